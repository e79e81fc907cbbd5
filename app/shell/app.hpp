// The program's body: reads the options, builds the desktop shell with the
// command switch and the setup step, and runs it until the program ends.
#pragma once

namespace tobrek::app::shell {

// Returns the process's exit code: the event loop's, 101 when the
// application configuration or the shell cannot be built, 2 for an option
// the program cannot use. A restart asked while running executes the
// program again and does not return.
int run_app(int argc, char **argv);

} // namespace tobrek::app::shell
