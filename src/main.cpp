// SPDX-License-Identifier: MIT
#include "program_run.h"

// The process's exit status is whatever run_lumeko returns for these arguments.
int main(int argc, char** argv) { return lumeko::run_lumeko(argc, argv); }
