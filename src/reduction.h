// SPDX-License-Identifier: BSD-2-Clause
// The exact reduction of a large picture before the resize: each pixel the mean of an
// f x f block, made a row at a time, so that a decoder can feed it rows as it decodes
// them and the whole picture is never held. With a factor of 1 rows are kept as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels.h"

// A picture at least 16 times its fitted size both ways is first reduced by a whole
// factor to between 8 and 16 times it: the resize that follows then reads a few pixels
// each, not hundreds. Gives f, or 1 for no reduction.
std::size_t reduction_factor(std::size_t width, std::size_t height, pixel_size fitted);

// Samples are 8- or 16-bit RGB or RGBA (alpha last); an 8-bit sample v stands for v x 257,
// which is applied to the sums, exactly, so that no decoder widens every sample. With
// alpha, the alpha is the plain mean and each colour the mean weighted by alpha (0 where
// the block is wholly transparent); every mean is rounded to nearest, halves up, in
// integers. Rows and columns past the last whole block are left out.
struct reduction {
    std::size_t width, channels, factor;  // of the rows fed in
    std::vector<std::uint64_t> sums;      // four a block: the weighted colours, the weight
    std::size_t rows = 0;                 // fed in since the last row came out
    std::size_t made = 0;                 // rows of the picture made so far
    sample_picture picture;               // what comes out: 16-bit, or as fed with factor 1
};
reduction start_reduction(pixel_size source, std::size_t channels, std::size_t factor);
void add_row(reduction &r, const std::uint8_t *row);
void add_row(reduction &r, const std::uint16_t *row);
// Whether every row of the picture has been made.
bool reduction_done(const reduction &r);
// A whole picture held in memory, reduced.
sample_picture reduced_picture(const sample_picture &picture, std::size_t factor);
