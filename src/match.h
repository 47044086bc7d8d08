// SPDX-License-Identifier: BSD-2-Clause
// Pixels to palette indices: which search picks a pixel's index in each mode, the run's
// palette table that the search reads (built once, released at the end), and the rows of
// the resized picture matched pixel by pixel or with their error diffused.
#pragma once

#include <cstddef>
#include <vector>

#include "settings.h"

// A palette index 16-255 (0 when a perceptual search finds no finite difference).
using nearest_search = unsigned long (*)(int red, int green, int blue);

nearest_search search_for(match_mode mode);
// The plain loop over the table that the mode's fast search is checked against.
nearest_search reference_search_for(match_mode mode);

// Builds the table of the process-wide matching mode; false when out of memory.
bool build_palette_table();
void release_palette_table();

// A channel value of 0..1 as an 8-bit component: clamped, truncated, and 0 for NaN.
int channel_to_8bit(double value);

// Fills one palette index per pixel of a row of red, green, blue and alpha values
// (pixels.h); gives the drawn width (transparent pixels at the right end are not drawn,
// and a row with nothing opaque is still one cell wide). Without an alpha channel every
// pixel is opaque, whatever its alpha value says.
std::size_t convert_row(const double *pixels, unsigned long *indices, std::size_t count,
                        bool has_alpha);

// Error diffusion down one picture, a row at a time from the top: what each pixel's match
// missed by is carried to the pixels ahead of it and below it, and each pixel takes the
// palette colour that best pays back what it was given, its own distance weighed in.
struct diffusion {
    std::vector<double> here, below;  // three channels a pixel, one spare pixel each end
    bool leftward = false;            // every other row is scanned right to left
    std::size_t row = 0;              // rows dithered
};
// convert_row with the error of the rows above taken in and passed on.
std::size_t convert_row_diffused(const double *pixels, unsigned long *indices, std::size_t count,
                                 bool has_alpha, diffusion &state);
// The run's row: diffused when given a state, each pixel alone when not.
std::size_t match_row(const double *pixels, unsigned long *indices, std::size_t count,
                      bool has_alpha, diffusion *diffused);
