// The executable: everything it does is in the shell.
#include "shell/app.hpp"

int main(int argc, char **argv) { return tobrek::app::shell::run_app(argc, argv); }
