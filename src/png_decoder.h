// SPDX-License-Identifier: BSD-2-Clause
// A PNG decoder of our own: rows come from libpng one at a time, into the picture or,
// for a large one, straight into the reduction, so that memory grows with the width,
// not the area. It reads only what it reads exactly as the image library does.
#pragma once

#include <cstddef>
#include <string>

#include "geometry.h"
#include "pixels.h"

// The largest picture it decodes: about 16384 x 16384, a few seconds of decoding. Past
// it, or past 65535 either way, the library decides (and refuses).
constexpr std::size_t largest_streamed_area = std::size_t{1} << 28;

// Decodes the PNG file at path, reduced by the factor the fit to terminal calls for.
// False when it is not ours to read: not a PNG, a kind of file the library reads
// otherwise (interlaced, an eXIf chunk, anything libpng warns of or fails on), too large,
// or, unreduced, larger than the library would hold in memory; the library then reads
// the file as it always has.
bool decode_png(const std::string &path, terminal_size terminal, sample_picture &picture);
