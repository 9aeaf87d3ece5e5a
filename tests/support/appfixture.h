#pragma once

// Starts the whole program's forms as the program does (main window, splash,
// every page, the first show) on the stand of `stand_` and closes it again
// after the test. With no port factory in `stand_` the probe page gets a
// simulated probe port, unless the test sets realSerialPort_ (the real port).
#include "fakes.h"
#include "instruments/simep600.h"
#include "instruments/standconfig.h"

#include <gtest/gtest.h>

#include <memory>

namespace zuva {
class CGeneratorLink;
class CStand;
}  // namespace zuva

class AppFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Closes the main window as the operator would (runs the close handler).
    void CloseMain();
    // The stand's instruments the forms were built with.
    zuva::CStand& Stand();
    zuva::CGeneratorLink& Generator();

    bool closed_ = false;
    bool realSerialPort_ = false;
    zuva::StandConfig stand_;
    std::shared_ptr<zuva::CSimEP600> simProbe = std::make_shared<zuva::CSimEP600>();
    zuva::SimProbePort* simPort = nullptr;  // owned by the probe page
};
