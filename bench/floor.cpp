// SPDX-License-Identifier: BSD-2-Clause
// What reading and resizing alone cost for cellpaint's work: the same read (our decoders
// where they apply, else the library's with the same JPEG size hint), the same reduction,
// fit and Lanczos resize to the terminal on standard output, and the rows exported; no
// matching, no output.
#include <cstdio>
#include <vector>

#include "geometry.h"
#include "image.h"
#include "input.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s image\n", argv[0]);
        return 1;
    }
    // The library and the heap set up as cellpaint sets them up: the same limits, and
    // the same reader policy, under which only a JPEG is looked at before its read.
    if (!start_image_library())
        return 3;
    library_image *image = new_library_image();
    terminal_size terminal = query_terminal_size();
    pixel_size source{};
    if (!read_input(image, argv[1], terminal, false, source))
        return 3;
    fit_image(image, terminal, source);
    pixel_size size = image_size(image);
    std::vector<double> row(row_channels * size.width);
    double sum = 0;
    for (std::size_t y = 0; y < size.height; ++y) {
        export_row(image, y, row.data());
        sum += row[0];
    }
    destroy_library_image(image);
    return sum < -1;  // keeps the export from being optimised away
}
