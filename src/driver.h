// SPDX-License-Identifier: BSD-2-Clause
// The run, from the command line to the exit status: the only code that writes
// messages or chooses exit statuses.
#pragma once

#include "settings.h"

// The whole program: the command line, then the picture.
int run_program(int argc, char **argv);
// The run once the command line is read: sets up the image library, then shows the image.
int run_image(const run_settings &settings, const char *program);
// Reads, scales and writes the image, once the library is set up.
int show_image(const run_settings &settings, const char *program);
