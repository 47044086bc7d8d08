// SPDX-License-Identifier: BSD-2-Clause
// The whole run on image bytes written to a file: it must draw the image or report it
// unreadable, within the image library's limits, and nothing else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver.h"
#include "fuzz_scratch.h"
#include "image.h"
#include "match.h"
#include "palette.h"
#include "render.h"

static std::string input_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_fuzz_scratch();
    if (!start_image_library())
        std::abort();
    input_path = fuzz_scratch + "/input";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    write_fuzz_file(input_path, data, size);
    run_settings settings;
    settings.input_name = input_path;
    settings.output_name = "/dev/null";
    settings.output_named = true;
    reset_writer();
    int status = show_image(settings, "cellpaint");
    if (status != status_ok && status != status_input_failed)
        std::abort();
    return 0;
}
