// SPDX-License-Identifier: BSD-2-Clause
// From an input name to the picture the run draws: what the name is (standard input, a
// plain file, or a name the library interprets), which names and formats are refused as
// not bitmaps, our decoders for the files they read exactly as the library does, and the
// library's read, of the first frame only, upright and in RGB or grey, for the rest.
#pragma once

#include <cstddef>
#include <string>

#include "geometry.h"
#include "image.h"

// The decoder may scale a JPEG down by a power of two while it stays at least twice the
// final size: the "jpeg:size" to ask for, or "" for a JPEG too small to gain from it (the
// hint would enlarge it). The terminal's sides are those of the upright picture
// (orientation as EXIF numbers it, 1-8); a side left free is reckoned from the fitted picture.
std::string jpeg_size_hint(std::size_t width, std::size_t height, unsigned orientation,
                           terminal_size terminal);

// What an input name is, asked once.
struct input_name {
    bool standard_input = false;  // "-", or "tga:-" (formats without a signature need it)
    bool picks_frames = false;    // "anim.gif[2]": the library's to pick
    bool regular_file = false;    // names an existing regular file as it stands
    bool other_file = false;      // an existing pipe or device: it can be read only once
    bool plain_file() const { return regular_file && !standard_input && !picks_frames; }
};
input_name describe_input(const std::string &name);

// Formats, and names (by "format:" prefix or extension), that are not bitmap images.
bool is_refused_format(const char *format);
bool names_refused_reader(const std::string &name);

// Reads the input into image; false when it cannot be read or is refused. A picture that
// is to be made grey is the library's to read: the grey conversion comes before any
// reduction. source is the picture's own size, which a decoder of ours may have reduced.
bool read_input(library_image *image, const std::string &name, terminal_size terminal, bool grey,
                pixel_size &source);
// The library's read alone, as for a file no decoder of ours reads.
bool read_by_library(library_image *image, const std::string &name, terminal_size terminal);
