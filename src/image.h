// SPDX-License-Identifier: BSD-2-Clause
// The picture while the image library holds it, for what only the library does: it
// takes our decoders' samples or the library's own read (input.h), is made grey, reduced
// and resized with Lanczos, and its rows leave it as plain samples (pixels.h).
#pragma once

#include <cstddef>

#include "geometry.h"
#include "pixels.h"

struct library_image;  // a wand, known only where the library is

// Initialises the library (shut down at exit), refuses its non-bitmap readers where the
// library lets it, and tightens its resource limits; false when the limits did not take.
bool start_image_library();

library_image *new_library_image();
void destroy_library_image(library_image *image);

// Replaces the picture by these samples; false when the library fails (out of memory),
// and there is then no picture.
bool put_samples(library_image *image, const sample_picture &picture);
pixel_size image_size(const library_image *image);
bool image_has_alpha(const library_image *image);
void make_grey(library_image *image);
// Replaces the picture by its reduction by factor; false when the library fails.
bool reduce_image(library_image *image, std::size_t factor);
// Reduces the picture when the rule of reduction.h applies to its own size (source),
// unless a decoder of ours has reduced it already, then resizes it to fit the terminal.
void fit_image(library_image *image, terminal_size terminal, pixel_size source);
// Row y as red, green, blue and alpha values; false when the library fails.
bool export_row(library_image *image, std::size_t y, double *row);
