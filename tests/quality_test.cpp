// SPDX-License-Identifier: BSD-2-Clause
// The quality benchmark's scoring: CIEDE2000 against Sharma, Wu and Dalal's published
// pairs, grids read back from real output, and S-CIELAB on pictures whose score is known
// or bounded.
#include "quality_score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "colorspace.h"
#include "palette.h"

TEST(quality, ciede2000_gives_the_published_differences)
{
    struct {
        double l1, a1, b1, l2, a2, b2, expected;
    } pairs[] = {
        {50, 2.6772, -79.7751, 50, 0, -82.7485, 2.0425},
        {50, 3.1571, -77.2803, 50, 0, -82.7485, 2.8615},
        {50, -1.3802, -84.2814, 50, 0, -82.7485, 1.0000},
        {50, 0, 0, 50, -1, 2, 2.3669},
        {50, 2.49, -0.001, 50, -2.49, 0.0011, 7.2195},
        {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
        {22.7233, 20.0904, -46.694, 23.0331, 14.973, -42.5619, 2.0373},
        {90.8027, -2.0831, 1.441, 91.1528, -1.6435, 0.0447, 1.4441},
    };
    for (const auto &p : pairs)
        EXPECT_NEAR(ciede2000(p.l1, p.a1, p.b1, p.l2, p.a2, p.b2), p.expected, 1e-4)
            << p.l1 << " " << p.a1 << " " << p.b1;
}

namespace {

// Output for a grid of palette indices, two rows to a line, as the program writes it.
std::string cells_for(const std::vector<std::vector<unsigned long>> &rows)
{
    std::string out;
    for (std::size_t y = 0; y < rows.size(); y += 2) {
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            out += "\033[48;5;" + std::to_string(rows[y][x]) + "m\033[38;5;" +
                   std::to_string(rows[y + 1][x]) + "m\u2584";
        out += "\033[39;49m\n";
    }
    return out;
}

// The same colours as a source image: 0..1 RGBA, opaque.
std::vector<float> source_for(const std::vector<std::vector<unsigned long>> &rows)
{
    std::vector<float> rgba;
    for (const auto &row : rows)
        for (unsigned long index : row) {
            rgb_triple c = palette_rgb(index);
            rgba.insert(rgba.end(), {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f});
        }
    return rgba;
}

}  // namespace

TEST(quality, a_grid_shown_as_it_is_scores_zero_and_a_shifted_one_does_not)
{
    std::vector<std::vector<unsigned long>> rows = {
        {196, 21, 46, 231}, {16, 244, 226, 93}, {21, 196, 231, 46}, {244, 16, 93, 226}};
    pixel_grid reference = area_average(source_for(rows), 4, 4, 4, 4);
    pixel_grid shown;
    ASSERT_TRUE(shown_grid(cells_for(rows), 4, 4, shown));
    EXPECT_NEAR(mean_difference(shown, reference), 0, 1e-6);
    EXPECT_NEAR(mean_difference(blurred(shown), blurred(reference)), 0, 1e-6);

    std::vector<std::vector<unsigned long>> shifted = rows;
    for (auto &row : shifted)
        std::rotate(row.begin(), row.begin() + 1, row.end());
    ASSERT_TRUE(shown_grid(cells_for(shifted), 4, 4, shown));
    EXPECT_GT(mean_difference(shown, reference), 10);
    EXPECT_GT(mean_difference(blurred(shown), blurred(reference)), 1);
}

// An area average of a 2 x 2 checkerboard of black and white is a grey of half the
// light, not half the value; transparency shows as black.
TEST(quality, the_reference_averages_light_over_black)
{
    std::vector<float> checker = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1};
    pixel_grid grey = area_average(checker, 2, 2, 1, 1);
    EXPECT_NEAR(grey.at(0, 0).g, 0.5, 1e-9);
    std::vector<float> clear_white = {1, 1, 1, 0};
    EXPECT_NEAR(area_average(clear_white, 1, 1, 1, 1).at(0, 0).r, 0, 1e-9);
}

namespace {

pixel_grid flat(std::size_t width, std::size_t height, linear_rgb colour)
{
    return {width, height, std::vector<linear_rgb>(width * height, colour)};
}

// Squares of side `square` pixels, in two colours.
pixel_grid checkerboard(std::size_t width, std::size_t height, std::size_t square, linear_rgb first,
                        linear_rgb second)
{
    pixel_grid grid = flat(width, height, first);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            if ((x / square + y / square) % 2)
                grid.at(x, y) = second;
    return grid;
}

linear_rgb mean_of(linear_rgb first, linear_rgb second)
{
    return {(first.r + second.r) / 2, (first.g + second.g) / 2, (first.b + second.b) / 2};
}

// A deterministic jumble of colours, dark ones among them.
pixel_grid jumble(std::size_t width, std::size_t height, unsigned seed)
{
    pixel_grid grid = flat(width, height, {0, 0, 0});
    unsigned state = seed;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 16) & 0x7fff) / 0x7fff;
    };
    for (linear_rgb &p : grid.pixels) {
        double scale = next() < 0.3 ? 0.05 : 1;
        p = {scale * next(), scale * next(), scale * next()};
    }
    return grid;
}

pixel_grid mirrored(const pixel_grid &grid)
{
    pixel_grid out = grid;
    for (std::size_t y = 0; y < grid.height; ++y)
        for (std::size_t x = 0; x < grid.width; ++x)
            out.at(grid.width - 1 - x, y) = grid.at(x, y);
    return out;
}

pixel_grid transposed(const pixel_grid &grid)
{
    pixel_grid out = flat(grid.height, grid.width, {0, 0, 0});
    for (std::size_t y = 0; y < grid.height; ++y)
        for (std::size_t x = 0; x < grid.width; ++x)
            out.at(y, x) = grid.at(x, y);
    return out;
}

}  // namespace

TEST(quality, scielab_of_a_picture_against_itself_is_zero)
{
    pixel_grid picture = jumble(23, 11, 1);
    EXPECT_EQ(scielab_difference(picture, picture), 0);
    seen_grid seen = scielab_seen(picture);
    EXPECT_EQ(seen.width, 8 * picture.width);
    EXPECT_EQ(seen.height, 8 * picture.height);
}

// Each Gaussian renormalised at the edges keeps a flat field flat, and the opponent
// channels go back to the colour they came from: two flat colours differ by their
// CIEDE2000, whatever the size, even where the widest Gaussian reaches past every edge.
TEST(quality, scielab_of_two_flat_colours_is_their_ciede2000)
{
    struct {
        linear_rgb first, second;
    } pairs[] = {
        {{0, 0, 0}, {1, 1, 1}},
        {{0.5, 0.5, 0.5}, {0.52, 0.5, 0.48}},
        {{0.002, 0.001, 0.004}, {0.01, 0.01, 0.01}},
        {{0.8, 0.05, 0.02}, {0.02, 0.6, 0.1}},
        {{0.05, 0.1, 0.9}, {0.9, 0.85, 0.05}},
    };
    struct {
        std::size_t width, height;
    } sizes[] = {{1, 1}, {3, 2}, {80, 48}};
    for (const auto &size : sizes)
        for (const auto &p : pairs) {
            pixel_grid first = flat(size.width, size.height, p.first);
            pixel_grid second = flat(size.width, size.height, p.second);
            EXPECT_NEAR(scielab_difference(first, second), mean_difference(first, second), 1e-9)
                << size.width << "x" << size.height << " " << p.first.r << " " << p.second.r;
        }
}

// The filters are symmetric and alike across and down: a picture and its reference
// mirrored, or turned on their side, score as they did.
TEST(quality, scielab_does_not_care_which_way_a_picture_faces)
{
    pixel_grid shown = jumble(37, 13, 2), reference = jumble(37, 13, 3);
    double score = scielab_difference(shown, reference);
    EXPECT_GT(score, 1);
    EXPECT_NEAR(scielab_difference(mirrored(shown), mirrored(reference)), score, 1e-9);
    EXPECT_NEAR(scielab_difference(transposed(shown), transposed(reference)), score, 1e-9);
}

// Seen from 50 cm a pixel is a quarter of a degree. The eye resolves colour far less
// finely than light: a checkerboard of two colours of one luminance loses most of its
// difference from its mean when its squares are single pixels and keeps nearly all of it
// when they are 32 pixels (8 degrees); one of black and white keeps all of it even in
// single pixels (2 cycles a degree, where the eye sees contrast best).
TEST(quality, scielab_sees_fine_colour_patterns_blurred_and_fine_light_ones_sharp)
{
    // Red and green in the ratio that gives the luminance channel the same value.
    const linear_rgb red{0.6, 0.1, 0.1}, green{0.1, 0.1 + 0.5 * 0.266413 / 0.603172, 0.1};
    const linear_rgb yellow{0.2, 0.2, 0}, blue{0.2, 0.2, 0.8};
    struct {
        linear_rgb first, second;
        double fine_at_most;
    } cases[] = {{red, green, 0.6}, {yellow, blue, 0.45}};
    const std::size_t squares[] = {1, 2, 4, 8, 16, 32};
    for (const auto &c : cases) {
        pixel_grid mean = flat(64, 64, mean_of(c.first, c.second));
        double previous = 0;
        for (std::size_t square : squares) {
            pixel_grid board = checkerboard(64, 64, square, c.first, c.second);
            double ratio = scielab_difference(board, mean) / mean_difference(board, mean);
            EXPECT_GT(ratio, previous) << square << " " << c.second.b;
            previous = ratio;
            if (square == 1) {
                EXPECT_LT(ratio, c.fine_at_most) << c.second.b;
            }
        }
        EXPECT_GT(previous, 0.95) << c.second.b;
    }
    // Light at two cycles a degree is seen nearly as sharp as it is, unlike colour.
    pixel_grid board = checkerboard(64, 64, 1, {0, 0, 0}, {1, 1, 1});
    pixel_grid grey = flat(64, 64, {0.5, 0.5, 0.5});
    EXPECT_GT(scielab_difference(board, grey) / mean_difference(board, grey), 0.8);
}
