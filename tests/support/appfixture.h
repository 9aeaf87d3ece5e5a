#pragma once

// Starts the whole program's forms as the program does (main window, splash,
// every page, the first show) and closes it again after the test.
#include "fakes.h"

#include <gtest/gtest.h>

class AppFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Closes the main window as the operator would (runs the close handler).
    void CloseMain();

    bool closed_ = false;
};
