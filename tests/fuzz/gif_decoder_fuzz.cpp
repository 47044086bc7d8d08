// SPDX-License-Identifier: BSD-2-Clause
// Bytes written to a file and read by the GIF decoder of our own: whatever frames it
// gives must be the library's coalesced frames (samples, alpha channel, delay), all of
// them with the same loop count when it reaches the end, and when it stops at a fault,
// the frames the library reads of the file cut where ours end. The library's side is
// compared on small canvases only: its coalescing holds every frame at the canvas's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "coalesce_oracle.h"
#include "fuzz_scratch.h"
#include "gif_decoder.h"
#include "image.h"
#include "magick.h"

namespace {

std::string input_path, cut_path;

// Canvases compared with the library, and the pixels given walked per input: a few bytes
// can claim a canvas of 33 million pixels and thousands of frames.
constexpr std::size_t compared_area = std::size_t{1} << 16;
constexpr std::size_t walked_pixels = std::size_t{1} << 24;

void must(bool holds)
{
    if (!holds)
        std::abort();
}

bool starts_with(const std::vector<animation_frame> &whole,
                 const std::vector<animation_frame> &part)
{
    if (part.size() > whole.size())
        return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (!(whole[i] == part[i]))
            return false;
    return true;
}

// Our frames, checked for shape as they come; false when the walk was cut short.
bool walk(gif_stream &gif, bool keep, animation &ours)
{
    pixel_size canvas = gif_canvas(gif);
    std::size_t area = canvas.width * canvas.height, walked = 0;
    gif_frame frame;
    // A canvas of tens of millions of pixels takes seconds a frame under the sanitizers.
    if (area > walked_pixels / 4)
        return false;
    while ((ours.end = next_gif_frame(gif, frame)) == gif_step::frame) {
        const sample_picture &p = frame.picture;
        must(p.width == canvas.width && p.height == canvas.height);
        must((p.channels == 3 || p.channels == 4) && p.narrow.size() == p.channels * area);
        if (keep)
            ours.frames.push_back(decoded_frame(frame));
        if ((walked += area) > walked_pixels)
            return false;
    }
    must(ours.end == gif_step::end || !gif_fault(gif).empty());
    ours.frames_end = gif_frames_end(gif);
    ours.iterations = gif_loop_count(gif).iterations;
    return true;
}

void compare(const animation &ours, const std::string &bytes)
{
    animation library = library_animation(input_path);
    if (library.limited)
        return;
    if (ours.end == gif_step::end) {
        must(library.read && !library.error);
        must(library.frames == ours.frames && library.iterations == ours.iterations);
    } else if (library.read) {
        must(starts_with(library.frames, ours.frames));
    }
    if (ours.frames.empty())
        return;
    const std::string cut = cut_after_frames(bytes, ours.frames_end);
    write_fuzz_file(cut_path, cut.data(), cut.size());
    animation before = library_animation(cut_path);
    if (!before.limited)
        must(before.read && !before.error && before.frames == ours.frames);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_fuzz_scratch();
    if (!start_image_library())
        std::abort();
    // A frame the library cannot hold in memory fails its read at once instead of going
    // to disk; a long animation fails once it has more frames than any compared here.
    SetMagickResourceLimit(MapResource, 0);
    SetMagickResourceLimit(DiskResource, 0);
    SetMagickResourceLimit(ListLengthResource, 256);
    input_path = fuzz_scratch + "/input.gif";
    cut_path = fuzz_scratch + "/cut.gif";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    write_fuzz_file(input_path, data, size);
    gif_handle gif = open_gif(input_path);
    if (!gif)
        return 0;
    pixel_size canvas = gif_canvas(*gif);
    bool compared = canvas.width * canvas.height <= compared_area;
    animation ours;
    ours.read = true;
    if (walk(*gif, compared, ours) && compared)
        compare(ours, bytes);
    return 0;
}
