// SPDX-License-Identifier: BSD-2-Clause
// A WebP decoder of our own: libwebp decodes the picture once, in 8-bit samples, which
// are the picture or, for a large one, go into the reduction; the library's own read of
// a WebP file is several times slower. It reads only what it reads exactly as the library does.
#pragma once

#include <string>

#include "geometry.h"
#include "pixels.h"

// Decodes the WebP file at path, reduced by the factor the fit to terminal calls for.
// False when it is not ours to read: not a WebP, an animation or a file with EXIF data
// (which the library may read an orientation from), a file libwebp cannot decode, or
// larger than 8192 x 8192; the library then reads the file as it always has.
bool decode_webp(const std::string &path, terminal_size terminal, sample_picture &picture);
