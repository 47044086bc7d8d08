// SPDX-License-Identifier: BSD-2-Clause
// The command line: one table of options, the scan of the arguments into the run's
// settings, and the usage text. Help, the version and usage errors end the run before
// the image library is touched; the driver writes them.
#pragma once

#include <string>

#include "settings.h"

// What the command line asks for: a run with these settings, help, or a usage error.
struct command_line {
    run_settings settings;
    int status = -1;       // -1: run; 0: help or the version; 1: a usage error
    bool version = false;  // --version: "cellpaint VERSION" instead of the usage text
    std::string message;   // written before the usage text of a usage error
};
command_line scan_arguments(int argc, char **argv);
// The usage text, naming the program as it was called.
std::string usage(const char *program);
