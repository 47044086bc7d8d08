// SPDX-License-Identifier: BSD-2-Clause
// Cost per pixel of the searches and of row conversion plus cell writing, on the pixels
// of a photo-like image scaled to a 240 x 67 terminal (nearly every colour distinct)
// and of a flat one (a few colours).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "geometry.h"
#include "image.h"
#include "magick.h"
#include "match.h"
#include "palette.h"
#include "perceptual.h"
#include "render.h"
#include "settings.h"

namespace {

// The picture as the run has it after the resize: rows of red, green, blue, alpha.
struct scaled {
    // The fitted size, whether the image has alpha, and row_channels doubles for each pixel, with
    // rows stored one after another.
    std::size_t width, height;
    bool has_alpha;
    std::vector<double> rows;
};

// Each call starts ImageMagick and reseeds its random generator with 7, so the plasma comes out
// the same on every call. The 640 x 480 size tells the built-in generators how big to draw. The
// picture is then fitted to a 240 x 67 terminal, as the program fits it. Aborts if the source
// cannot be read.
scaled scaled_image(const char *source)
{
    MagickWandGenesis();
    SeedPseudoRandomGenerator(7);
    library_image image{NewMagickWand()};
    MagickSetSize(image.wand, 640, 480);
    if (!MagickReadImage(image.wand, source))
        std::abort();
    fit_image(&image, {240, 67}, image_size(&image));
    pixel_size size = image_size(&image);
    scaled s{size.width, size.height, image_has_alpha(&image),
             std::vector<double>(row_channels * size.width * size.height)};
    for (std::size_t y = 0; y < size.height; ++y)
        export_row(&image, y, &s.rows[row_channels * size.width * y]);
    DestroyMagickWand(image.wand);
    return s;
}

// ImageMagick's built-in pictures, so no file is needed: fractal plasma gives nearly every pixel
// its own colour, while the checkerboard has only a few.
const char *const photo = "plasma:fractal";
const char *const flat = "pattern:checkerboard";

std::vector<rgb_triple> pixels_of(const char *source)
{
    scaled image = scaled_image(source);
    std::vector<rgb_triple> pixels;
    // Steps one pixel at a time (row_channels values) and keeps red, green and blue as 8-bit
    // values; alpha is dropped.
    for (std::size_t i = 0; i < image.rows.size(); i += row_channels)
        pixels.push_back({static_cast<std::uint8_t>(channel_to_8bit(image.rows[i])),
                          static_cast<std::uint8_t>(channel_to_8bit(image.rows[i + 1])),
                          static_cast<std::uint8_t>(channel_to_8bit(image.rows[i + 2]))});
    return pixels;
}

void per_pixel(benchmark::State &state, std::size_t pixels)
{
    // Seconds per pixel, shown with its SI prefix (for example "160n" for 160 ns).
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(pixels),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

using search = unsigned long (*)(int, int, int);

void search_bench(benchmark::State &state, search nearest, match_mode mode, const char *source)
{
    // The mode is set before the table is built, and put back to rgb once the table is released,
    // so one benchmark's setting does not carry into the next. The image is prepared outside the
    // timed loop.
    matching_mode = mode;
    build_palette_table();
    std::vector<rgb_triple> pixels = pixels_of(source);
    for (auto _ : state)
        for (const rgb_triple &p : pixels)
            benchmark::DoNotOptimize(nearest(p.red, p.green, p.blue));
    per_pixel(state, pixels.size());
    release_palette_table();
    matching_mode = match_mode::rgb;
}

void convert_and_write(benchmark::State &state, match_mode mode, const char *source,
                       bool dither = false)
{
    matching_mode = mode;
    build_palette_table();
    scaled image = scaled_image(source);
    std::size_t width = image.width, height = image.height;
    std::vector<unsigned long> upper(width), lower(width);
    std::FILE *sink = std::fopen("/dev/null", "w");
    // setvbuf needs its buffer to stay valid until fclose. Making it static satisfies that and
    // keeps 64 KiB off the stack. With full buffering to /dev/null, the time measured is the
    // formatting, not a device.
    static char buffer[1 << 16];
    std::setvbuf(sink, buffer, _IOFBF, sizeof buffer);
    auto convert = [&](std::size_t y, unsigned long *indices, diffusion &diffused) {
        const double *row = &image.rows[row_channels * width * y];
        return match_row(row, indices, width, image.has_alpha, dither ? &diffused : nullptr);
    };
    for (auto _ : state) {
        // A fresh diffusion on each iteration stops error carried from one pass from spilling into
        // the next. It is only passed to match_row when dither is set.
        diffusion diffused;
        for (std::size_t y = 0; y < height; y += 2) {
            // Each terminal line takes two image rows, upper and lower. When the height is odd,
            // the last line has no lower row and is written with a lower width of 0. w is the
            // larger of what match_row returns for the two rows.
            std::size_t w = convert(y, upper.data(), diffused);
            bool has_lower = y + 1 < height;
            if (has_lower)
                w = std::max(w, convert(y + 1, lower.data(), diffused));
            write_line(sink, 0, upper.data(), width, lower.data(), has_lower ? width : 0, w);
            end_line(sink);
        }
    }
    per_pixel(state, width * height);
    std::fclose(sink);
    release_palette_table();
    matching_mode = match_mode::rgb;
}

}  // namespace

// Each mode's search is timed on both images. Its _reference counterpart is timed on the photo
// only, for comparison on the same pixels.
BENCHMARK_CAPTURE(search_bench, rgb_photo, nearest_rgb, match_mode::rgb, photo);
BENCHMARK_CAPTURE(search_bench, rgb_flat, nearest_rgb, match_mode::rgb, flat);
BENCHMARK_CAPTURE(search_bench, rgb_plain_photo, nearest_rgb_reference, match_mode::rgb, photo);
BENCHMARK_CAPTURE(search_bench, cie94_photo, nearest_cie94, match_mode::perceptive, photo);
BENCHMARK_CAPTURE(search_bench, cie94_flat, nearest_cie94, match_mode::perceptive, flat);
BENCHMARK_CAPTURE(search_bench, cie94_plain_photo, nearest_cie94_reference, match_mode::perceptive,
                  photo);
BENCHMARK_CAPTURE(search_bench, yiq_photo, nearest_yiq, match_mode::yiq, photo);
BENCHMARK_CAPTURE(search_bench, yiq_flat, nearest_yiq, match_mode::yiq, flat);
BENCHMARK_CAPTURE(search_bench, yiq_plain_photo, nearest_yiq_reference, match_mode::yiq, photo);
// Conversion and writing are timed for every mode on the photo, but only for rgb on the flat
// image. The dithered variants run on the photo only.
BENCHMARK_CAPTURE(convert_and_write, rgb_photo, match_mode::rgb, photo);
BENCHMARK_CAPTURE(convert_and_write, cie94_photo, match_mode::perceptive, photo);
BENCHMARK_CAPTURE(convert_and_write, yiq_photo, match_mode::yiq, photo);
BENCHMARK_CAPTURE(convert_and_write, rgb_flat, match_mode::rgb, flat);
BENCHMARK_CAPTURE(convert_and_write, rgb_photo_dithered, match_mode::rgb, photo, true);
BENCHMARK_CAPTURE(convert_and_write, cie94_photo_dithered, match_mode::perceptive, photo, true);
BENCHMARK_CAPTURE(convert_and_write, yiq_photo_dithered, match_mode::yiq, photo, true);

// BENCHMARK_MAIN supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
