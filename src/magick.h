// SPDX-License-Identifier: BSD-2-Clause
// What differs between the ImageMagick versions the program builds against (the
// header's path, the resize call, the filter type's name), and how the library is set
// up before it sees untrusted input. Included only where the library is called.
#pragma once

#include <cstddef>
#include <string>

#ifdef CELLPAINT_MAGICK7
#include <MagickWand/MagickWand.h>
using magick_filter = FilterType;
#else
#include <wand/MagickWand.h>
using magick_filter = FilterTypes;
#endif

inline MagickBooleanType resize_image(MagickWand *wand, std::size_t columns, std::size_t rows,
                                      magick_filter filter)
{
#ifdef CELLPAINT_MAGICK7
    return MagickResizeImage(wand, columns, rows, filter);
#else
    return MagickResizeImage(wand, columns, rows, filter, 1.0);  // 1.0: no extra blur
#endif
}

// The library frees and allocates image-sized buffers all through a run. Served from
// the heap and kept there when freed, they reuse pages already touched instead of
// faulting in fresh ones (a fault costs microseconds on a virtual machine).
void keep_freed_memory();

// Whether the library took the policy that refuses non-bitmap readers, even in reads
// that other images make (an SVG drawing can name any file). Set by start_image_library.
extern bool reader_policy_in_force;

// Readers that are not bitmap images, and that run scripts, fetch from the network,
// read other files or open windows when named (an MSL file can write files; on
// 6.9.11 "msl:x" crashes and "text:/etc/hostname" aborts). The policy denies them.
inline constexpr const char *refused_readers[] = {
    "MSL", "TEXT", "TXT", "URL",   "HTTP",    "HTTPS", "FTP",  "EPHEMERAL", "SHOW",
    "WIN", "X",    "VID", "LABEL", "CAPTION", "PANGO", "INFO", "PS",        "PS2",
    "PS3", "EPS",  "EPI", "EPSF",  "EPSI",    "PDF",   "XPS",
};

// The picture the run draws, in the library's hands (image.h).
struct library_image {
    MagickWand *wand;
};
