// SPDX-License-Identifier: BSD-2-Clause
// The plain pictures that pass from the decoders through the resize to the writer:
// integer samples as a decoder gives them, and rows of 0..1 values as the resize
// leaves them. Nothing here knows the image library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct pixel_size {
    std::size_t width, height;
};

// A decoded picture, row after row: RGB or RGBA (alpha last, not premultiplied). Samples
// are 16-bit, or 8-bit where each stands for v x 257, as the image library widens them;
// exactly one of the two vectors holds them.
struct sample_picture {
    std::size_t width = 0, height = 0, channels = 3;
    std::vector<std::uint8_t> narrow;
    std::vector<std::uint16_t> wide;
    // The picture's own size: larger than width x height when the decoder reduced it.
    pixel_size source{0, 0};
};

// One row of the resized picture: red, green, blue and alpha of each pixel, each 0..1
// (a build of the library that keeps unrounded values may go past either end, or give
// NaN); the writer's matching takes them as they are.
constexpr std::size_t row_channels = 4;
