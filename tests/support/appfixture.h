#pragma once

// Starts the whole program's forms as the program does (main window, splash,
// every page, the first show) and closes it again after the test. The probe
// page gets a simulated probe port unless the test sets realSerialPort_, in
// which case the installed port factory (the real port by default) is used.
#include "fakes.h"
#include "instruments/simep600.h"

#include <gtest/gtest.h>

#include <memory>

class AppFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Closes the main window as the operator would (runs the close handler).
    void CloseMain();

    bool closed_ = false;
    bool realSerialPort_ = false;
    std::shared_ptr<zuva::CSimEP600> simProbe = std::make_shared<zuva::CSimEP600>();
    zuva::SimProbePort* simPort = nullptr;  // owned by the probe page
};
