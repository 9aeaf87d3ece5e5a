#pragma once

// The whole program: its command line, the stand, the windows, the event
// loop. main() runs it as it is; a test may put its own answers in place of
// the message boxes and act once the window is up, as an operator would.

#include "platform/platform.h"

#include <functional>

struct ProgramHooks {
    // Answers the message boxes and file prompts (the real ones when null).
    zuva::IPrompter* prompter = nullptr;
    // Called once the main window is up and the start-up questions are
    // answered.
    std::function<void()> started;
};

int RunProgram(int argc, char** argv, const ProgramHooks& hooks = {});
