// SPDX-License-Identifier: BSD-2-Clause
#include "match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "colorspace.h"
#include "palette.h"
#include "support.h"

namespace {

constexpr unsigned long T = transparent_marker;

}  // namespace

TEST(channels, values_are_clamped_and_truncated)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double value;
        int expected;
    } cases[] = {
        {-0.1, 0},  {0.0, 0},           {0.5, 127},        {std::nextafter(1.0, 0.0), 254},
        {1.0, 255}, {1.2, 255},         {std::nan(""), 0}, {inf, 255},
        {-inf, 0},  {100.0 / 255, 100},
    };
    for (const auto &c : cases)
        EXPECT_EQ(channel_to_8bit(c.value), c.expected) << c.value;
}

namespace {

// A row as the resize leaves it: red, green, blue and alpha, 0..1.
struct pixel_row {
    std::vector<double> values;
    explicit pixel_row(const std::vector<rgba> &pixels)
    {
        for (const rgba &p : pixels)
            for (std::uint8_t v : {p.r, p.g, p.b, p.a})
                values.push_back(v / 255.0);
    }
};

}  // namespace

TEST(convert_row, drawn_width_stops_after_the_last_opaque_pixel)
{
    palette_scope scope(match_mode::rgb);
    const rgba red = opaque(255, 0, 0), half{0, 0, 255, 128}, thin{0, 0, 255, 127};
    struct {
        const char *why;
        std::vector<rgba> pixels;
        std::size_t width;
        std::vector<unsigned long> indices;
    } cases[] = {
        {"transparent right end is not drawn", {red, clear, clear}, 1, {196, T, T}},
        {"transparent pixels before an opaque one are", {clear, red}, 2, {T, 196}},
        {"nothing opaque is still one cell", {clear, clear}, 1, {T, T}},
        {"an empty row is one cell", {}, 1, {}},
        {"alpha at one half or more is opaque", {thin, half}, 2, {T, 21}},
    };
    for (const auto &c : cases) {
        pixel_row row(c.pixels);
        std::vector<unsigned long> indices(c.pixels.size(), 99);
        EXPECT_EQ(convert_row(row.values.data(), indices.data(), c.pixels.size(), true), c.width)
            << c.why;
        EXPECT_EQ(indices, c.indices) << c.why;
    }
}

// The library can leave the alpha of an image without an alpha channel unset (0, or
// whatever the heap held): such pixels are opaque whatever their alpha says.
TEST(convert_row, without_an_alpha_channel_every_pixel_is_opaque)
{
    palette_scope scope(match_mode::rgb);
    pixel_row row({{255, 0, 0, 0}, {0, 0, 255, 127}, {0, 255, 0, 0}});
    std::vector<unsigned long> indices(3, 99);
    EXPECT_EQ(convert_row(row.values.data(), indices.data(), 3, false), 3u);
    EXPECT_EQ(indices, (std::vector<unsigned long>{196, 21, 46}));
}

TEST(convert_row, uses_the_search_of_the_mode)
{
    for (auto [mode, expected] :
         {std::pair{match_mode::rgb, 68UL}, std::pair{match_mode::perceptive, 67UL},
          std::pair{match_mode::yiq, 68UL}}) {
        palette_scope scope(mode);
        pixel_row row({opaque(100, 150, 200)});
        unsigned long index = 0;
        convert_row(row.values.data(), &index, 1, true);
        EXPECT_EQ(index, expected) << static_cast<int>(mode);
    }
}

// Colours come back, near and far, and more distinct ones than the run keeps: every
// pixel still gets its search's index, and the drawn width is the whole row.
TEST(convert_row, colours_met_before_take_the_index_of_their_search)
{
    for (match_mode mode : {match_mode::rgb, match_mode::perceptive, match_mode::yiq}) {
        palette_scope scope(mode);
        std::vector<rgba> pixels;
        std::uint32_t state = 7;
        for (int i = 0; i < 40000; ++i) {
            state = state * 1664525U + 1013904223U;
            std::uint32_t colour = state >> 8 & 0x3fff;  // 16384 colours
            pixels.push_back(opaque(static_cast<std::uint8_t>(colour >> 6 << 2),
                                    static_cast<std::uint8_t>((colour & 63) << 2),
                                    static_cast<std::uint8_t>(colour * 37)));
        }
        pixel_row row(pixels);
        std::vector<unsigned long> indices(pixels.size(), 99);
        ASSERT_EQ(convert_row(row.values.data(), indices.data(), pixels.size(), true),
                  pixels.size());
        nearest_search search = search_for(mode);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(indices[i], search(pixels[i].r, pixels[i].g, pixels[i].b))
                << static_cast<int>(mode) << ": pixel " << i;
    }
}

namespace {

using pixel_grid = std::vector<std::vector<rgba>>;

// Every row of the grid through one diffusion, from the top, as the run does it.
std::vector<std::vector<unsigned long>> diffused(const pixel_grid &grid)
{
    diffusion state;
    std::vector<std::vector<unsigned long>> indices;
    for (const auto &pixels : grid) {
        pixel_row row(pixels);
        indices.emplace_back(pixels.size(), 99);
        convert_row_diffused(row.values.data(), indices.back().data(), pixels.size(), true, state);
    }
    return indices;
}

pixel_grid flat(rgba colour, std::size_t width, std::size_t height)
{
    return pixel_grid(height, std::vector<rgba>(width, colour));
}

// A channel's mean over a block of the grid as drawn, in linear light, where the eye
// adds neighbouring colours up.
double shown_mean(const std::vector<std::vector<unsigned long>> &indices, std::size_t x0,
                  std::size_t x1, int channel)
{
    double sum = 0;
    for (const auto &row : indices)
        for (std::size_t x = x0; x < x1; ++x) {
            rgb_triple c = palette_rgb(row[x]);
            sum += srgb_to_linear(channel == 0 ? c.red : channel == 1 ? c.green : c.blue);
        }
    return sum / static_cast<double>(indices.size() * (x1 - x0));
}

}  // namespace

// A palette colour leaves no error: no pattern, in any mode.
TEST(convert_row_diffused, a_flat_palette_colour_shows_no_pattern)
{
    for (match_mode mode : {match_mode::rgb, match_mode::perceptive, match_mode::yiq})
        for (rgba colour : {opaque(95, 135, 175), opaque(0, 0, 0), opaque(255, 255, 255),
                            opaque(238, 238, 238)}) {
            palette_scope scope(mode);
            unsigned long expected = search_for(mode)(colour.r, colour.g, colour.b);
            for (const auto &row : diffused(flat(colour, 23, 9)))
                for (unsigned long index : row)
                    ASSERT_EQ(index, expected) << static_cast<int>(mode) << " " << int{colour.r};
        }
}

// A smooth ramp has no bands: every stretch of it shows, on average, the light it holds,
// where matching each pixel alone shows steps of up to 40 levels.
TEST(convert_row_diffused, a_gradient_keeps_its_mean_colour_everywhere)
{
    for (match_mode mode : {match_mode::rgb, match_mode::perceptive, match_mode::yiq}) {
        palette_scope scope(mode);
        pixel_grid grid(16);
        for (auto &row : grid)
            for (int x = 0; x < 256; ++x)
                row.push_back(
                    opaque(static_cast<std::uint8_t>(x), 90, static_cast<std::uint8_t>(255 - x)));
        auto indices = diffused(grid);
        for (int x0 = 0; x0 < 256; x0 += 16) {
            double wanted_red = 0;
            for (int x = x0; x < x0 + 16; ++x)
                wanted_red += srgb_to_linear(x) / 16;
            auto from = static_cast<std::size_t>(x0);
            EXPECT_NEAR(shown_mean(indices, from, from + 16, 0), wanted_red, 0.015)
                << static_cast<int>(mode) << ": columns " << x0 << "-" << x0 + 15;
            EXPECT_NEAR(shown_mean(indices, from, from + 16, 1), srgb_to_linear(90), 0.015)
                << static_cast<int>(mode) << ": columns " << x0 << "-" << x0 + 15;
        }
    }
}

// Pixels less than half opaque neither take error nor pass it on, so the opaque half
// of a picture is drawn as if the rest were not there; and nothing is drawn into them.
TEST(convert_row_diffused, transparent_pixels_take_and_pass_no_error)
{
    palette_scope scope(match_mode::perceptive);
    const rgba colour = opaque(120, 60, 200);
    pixel_grid alone = flat(colour, 9, 8), beside = flat(colour, 9, 8);
    for (auto &row : beside)
        row.insert(row.begin(), 7, rgba{250, 250, 250, 100});
    auto expected = diffused(alone);
    auto drawn = diffused(beside);
    for (std::size_t y = 0; y < drawn.size(); ++y) {
        EXPECT_EQ(std::vector<unsigned long>(drawn[y].begin(), drawn[y].begin() + 7),
                  std::vector<unsigned long>(7, T))
            << "row " << y;
        EXPECT_EQ(std::vector<unsigned long>(drawn[y].begin() + 7, drawn[y].end()), expected[y])
            << "row " << y;
    }
}
