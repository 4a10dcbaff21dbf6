// The program's start: builds the shared state, installs the command handler
// and runs the window until it closes. Every failure ends the process.
#pragma once

namespace tavrek {

void run(int argc, char** argv);

}  // namespace tavrek
