// SPDX-License-Identifier: BSD-2-Clause
// An animated GIF as the image library reads and coalesces it, and as the GIF decoder of
// our own gives it, frame by frame in the same terms, for the tests and the fuzzer to
// compare; and the rule they are compared by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gif_decoder.h"
#include "magick.h"

struct animation_frame {
    bool alpha = false;
    std::size_t width = 0, height = 0, delay = 0;
    std::vector<std::uint8_t> samples;  // RGB, or RGBA with an alpha channel

    bool operator==(const animation_frame &o) const
    {
        return alpha == o.alpha && width == o.width && height == o.height && delay == o.delay &&
               samples == o.samples;
    }
};

struct animation {
    bool read = false;     // ours: opened; the library's: read and coalesced
    bool error = false;    // the library's read came with an error
    bool limited = false;  // the library ran out of a resource it is allowed
    gif_step end = gif_step::end;  // ours: how the frames ended
    std::string fault;
    std::size_t frames_end = 0;  // ours: where the last frame ends in the file
    std::size_t iterations = 0;
    std::vector<animation_frame> frames;
};

inline animation_frame exported_frame(MagickWand *wand)
{
    animation_frame f;
    f.alpha = MagickGetImageAlphaChannel(wand) == MagickTrue;
    f.width = MagickGetImageWidth(wand);
    f.height = MagickGetImageHeight(wand);
    f.delay = MagickGetImageDelay(wand);
    f.samples.resize((f.alpha ? 4 : 3) * f.width * f.height);
    MagickExportImagePixels(wand, 0, 0, f.width, f.height, f.alpha ? "RGBA" : "RGB", CharPixel,
                            f.samples.data());
    return f;
}

inline bool out_of_resources(ExceptionType type)
{
    return type == ResourceLimitError || type == ResourceLimitFatalError;
}

// MagickReadImage, its iterations with the last frame current (as the read leaves it),
// then MagickCoalesceImages.
inline animation library_animation(const std::string &path)
{
    animation a;
    MagickWand *wand = NewMagickWand();
    bool read = MagickReadImage(wand, path.c_str()) == MagickTrue;
    a.error = MagickGetExceptionType(wand) >= ErrorException;
    a.limited = out_of_resources(MagickGetExceptionType(wand));
    MagickWand *coalesced = read ? MagickCoalesceImages(wand) : nullptr;
    if (coalesced) {
        a.read = true;
        a.iterations = MagickGetImageIterations(wand);
        MagickResetIterator(coalesced);
        while (MagickNextImage(coalesced) == MagickTrue)
            a.frames.push_back(exported_frame(coalesced));
        DestroyMagickWand(coalesced);
    } else if (read) {
        a.limited = true;  // coalescing fails only for want of memory
    }
    DestroyMagickWand(wand);
    return a;
}

inline animation_frame decoded_frame(const gif_frame &g)
{
    animation_frame f;
    f.alpha = g.picture.channels == 4;
    f.width = g.picture.width;
    f.height = g.picture.height;
    f.delay = g.delay;
    f.samples = g.picture.narrow;
    return f;
}

inline animation our_animation(const std::string &path)
{
    animation a;
    gif_handle gif = open_gif(path);
    if (!gif)
        return a;
    a.read = true;
    gif_frame frame;
    gif_step step;
    while ((step = next_gif_frame(*gif, frame)) == gif_step::frame)
        a.frames.push_back(decoded_frame(frame));
    a.end = step;
    a.fault = gif_fault(*gif);
    a.frames_end = gif_frames_end(*gif);
    a.iterations = gif_loop_count(*gif).iterations;
    return a;
}

// The file cut where our decoder's last frame ends, and closed by a trailer: what the
// library reads of the frames before a fault.
inline std::string cut_after_frames(const std::string &bytes, std::size_t frames_end)
{
    return bytes.substr(0, frames_end) + ";";
}
