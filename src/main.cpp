// SPDX-License-Identifier: BSD-2-Clause
#include "driver.h"

int main(int argc, char **argv)
{
    // The program's exit status is whatever run_program returns.
    return run_program(argc, argv);
}
