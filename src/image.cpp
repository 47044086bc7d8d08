// SPDX-License-Identifier: BSD-2-Clause
#include "image.h"

#include <sys/types.h>

#include <vector>

#include "magick.h"
#include "reduction.h"

library_image *new_library_image()
{
    return new library_image{NewMagickWand()};
}

void destroy_library_image(library_image *image)
{
    // Null is accepted: the wand is destroyed only when there is an image, and deleting null does
    // nothing.
    if (image)
        DestroyMagickWand(image->wand);
    delete image;
}

// Straight into the wand, not made aside and added: adding copies the pixels, which for
// a frame of a large animation is the largest allocation of the run.
bool put_samples(library_image *image, const sample_picture &picture)
{
    // Samples are 8-bit (CharPixel) when narrow holds any, otherwise 16-bit (ShortPixel) from
    // wide.
    bool narrow = !picture.narrow.empty();
    const void *samples = narrow ? static_cast<const void *>(picture.narrow.data())
                                 : static_cast<const void *>(picture.wide.data());
    // Clearing first makes constituting replace the picture rather than add a frame beside it.
    ClearMagickWand(image->wand);
    return MagickConstituteImage(image->wand, picture.width, picture.height,
                                 picture.channels == 4 ? "RGBA" : "RGB",
                                 narrow ? CharPixel : ShortPixel, samples) == MagickTrue;
}

pixel_size image_size(const library_image *image)
{
    return {MagickGetImageWidth(image->wand), MagickGetImageHeight(image->wand)};
}

bool image_has_alpha(const library_image *image)
{
    return MagickGetImageAlphaChannel(image->wand) == MagickTrue;
}

void make_grey(library_image *image)
{
    MagickTransformImageColorspace(image->wand, GRAYColorspace);
}

// A picture the library read itself, reduced a row at a time: it is never copied out whole.
bool reduce_image(library_image *image, std::size_t factor)
{
    pixel_size size = image_size(image);
    bool alpha = image_has_alpha(image);
    std::size_t channels = alpha ? 4 : 3;
    reduction r = start_reduction(size, channels, factor);
    // One row of 16-bit samples: for a 1000-pixel-wide RGBA picture, 4000 values, reused for every
    // row.
    std::vector<std::uint16_t> row(channels * size.width);
    // The reduction, not the height, decides when enough rows have been fed; an export failure
    // stops with false and leaves the old picture.
    for (std::size_t y = 0; !reduction_done(r); ++y) {
        if (MagickExportImagePixels(image->wand, 0, static_cast<ssize_t>(y), size.width, 1,
                                    alpha ? "RGBA" : "RGB", ShortPixel, row.data()) == MagickFalse)
            return false;
        add_row(r, row.data());
    }
    // The reduced samples replace the library's picture in place.
    return put_samples(image, r.picture);
}

void fit_image(library_image *image, terminal_size terminal, pixel_size source)
{
    pixel_size size = fit_size(source.width, source.height, terminal);
    std::size_t factor = reduction_factor(source.width, source.height, size);
    // A width equal to source means no decoder of ours reduced it; a failed reduction is ignored
    // and resizing still runs.
    if (factor > 1 && image_size(image).width == source.width)
        reduce_image(image, factor);
    resize_image(image->wand, size.width, size.height, LanczosFilter);
}

bool export_row(library_image *image, std::size_t y, double *row)
{
    // Always four doubles per pixel, alpha included, so row must hold 4 times the width.
    return MagickExportImagePixels(image->wand, 0, static_cast<ssize_t>(y),
                                   MagickGetImageWidth(image->wand), 1, "RGBA", DoublePixel,
                                   row) == MagickTrue;
}
