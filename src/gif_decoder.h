// SPDX-License-Identifier: BSD-2-Clause
// A GIF decoder of our own for animations: frames come one at a time, each the whole
// canvas composed as the image library's coalescing composes it, so that memory holds the
// canvas and what "previous" disposal restores, never the whole animation.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "pixels.h"

// The largest canvas, and the largest frame, decoded (an 8K picture fits): the canvas is
// held up to three times (as composed, as "previous" disposal restores it, as given), and
// a frame's decoding time grows with its area wherever it lands.
constexpr std::size_t largest_gif_area = std::size_t{1} << 25;

// The loop count, as the file writes it and as the library reports it
// (MagickGetImageIterations after MagickReadImage, which leaves the last frame current).
// The library takes a NETSCAPE2.0 extension's count for the frames after it: none gives
// 1, a count of 0 (for ever) gives 0, a count of N gives N + 1.
struct gif_loop {
    bool written = false;     // a NETSCAPE2.0 loop count came before a frame read so far
    unsigned file_count = 0;  // that count as written, 0 to 65535
    std::size_t iterations = 1;
};

struct gif_frame {
    // The canvas: 8-bit RGBA samples in narrow when the library's coalesced frame has an
    // alpha channel, RGB when it has none.
    sample_picture picture;
    std::size_t delay = 0;  // in hundredths of a second, as the library reports it
};

enum class gif_step {
    frame,  // the next frame is in the gif_frame
    end,    // the file ended where a GIF may end: every frame was given
    fault,  // the file ended part way, a frame did not decode, or the library would read
            // the rest otherwise: the frames given before it stand; gif_fault says why
};

struct gif_stream;  // giflib's handle, the canvas, and what the file set so far
struct gif_stream_closer {
    void operator()(gif_stream *stream) const;
};
using gif_handle = std::unique_ptr<gif_stream, gif_stream_closer>;

// Opens the GIF file at path and reads up to its first frame; null when it is not a GIF,
// its header or first frame's header is bad, or its canvas or first frame is larger than
// largest_gif_area.
gif_handle open_gif(const std::string &path);

pixel_size gif_canvas(const gif_stream &stream);
// What the frames read so far set: after the last frame, what the library reports.
gif_loop gif_loop_count(const gif_stream &stream);

// Composes the next frame into frame (whose vectors it reuses). After end or fault, gives
// the same again.
gif_step next_gif_frame(gif_stream &stream, gif_frame &frame);
// Why the stream stopped at a fault; empty otherwise.
const std::string &gif_fault(const gif_stream &stream);
// Where the last frame given ends as the library reads the file: the file cut there and
// closed by a trailer gives the library the frames given so far.
std::size_t gif_frames_end(const gif_stream &stream);
