// SPDX-License-Identifier: BSD-2-Clause
// The library's picture exported whole as 16-bit samples, RGB or RGBA as it has alpha:
// what the tests and fuzz targets compare our decoders and reductions with.
#pragma once

#include "magick.h"
#include "reduction_oracle.h"

inline exported export_image(MagickWand *wand)
{
    exported e{MagickGetImageWidth(wand),
               MagickGetImageHeight(wand),
               MagickGetImageAlphaChannel(wand) == MagickTrue ? 4u : 3u,
               {}};
    e.samples.resize(e.width * e.height * e.channels);
    MagickExportImagePixels(wand, 0, 0, e.width, e.height, e.channels == 4 ? "RGBA" : "RGB",
                            ShortPixel, e.samples.data());
    return e;
}
