// SPDX-License-Identifier: BSD-2-Clause
#include "perceptual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "match.h"
#include "palette.h"
#include "support.h"

namespace {

// This must be called inside a palette_scope, which sets the mode and weight the search runs
// under.
unsigned long nearest(match_mode mode, int red, int green, int blue)
{
    return search_for(mode)(red, green, blue);
}

// A spread of colours over the cube, with near-greys among them.
std::vector<rgb_triple> sample_colours()
{
    std::vector<rgb_triple> colours;
    // Steps of 37, 41 and 29 give 7 reds, 7 greens and 9 blues, which makes 441 colours.
    for (int r = 0; r < 256; r += 37)
        for (int g = 3; g < 256; g += 41)
            for (int b = 1; b < 256; b += 29)
                colours.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                   static_cast<std::uint8_t>(b)});
    // Greys 0, 5, … 255 add 52 more, so there are 493 colours in all.
    for (int v = 0; v < 256; v += 5)
        colours.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                           static_cast<std::uint8_t>(v)});
    return colours;
}

}  // namespace

TEST(perceptual, searches_pick_the_expected_palette_colours)
{
    struct {
        match_mode mode;
        int red, green, blue;
        // The palette index the search must return.
        unsigned long expected;
    } cases[] = {
        {match_mode::perceptive, 255, 0, 0, 196},
        {match_mode::yiq, 255, 0, 0, 196},
        {match_mode::perceptive, 0, 0, 255, 21},
        {match_mode::yiq, 0, 0, 255, 21},
        {match_mode::perceptive, 128, 128, 128, 244},
        {match_mode::yiq, 128, 128, 128, 244},
        {match_mode::perceptive, 100, 150, 200, 67},
        {match_mode::yiq, 100, 150, 200, 68},
        // greys: the dH radicand of nearly parallel chroma is a rounding residue
        {match_mode::perceptive, 254, 254, 254, 231},
        {match_mode::perceptive, 1, 1, 1, 16},
        {match_mode::perceptive, 90, 90, 90, 240},
        {match_mode::yiq, 4, 4, 4, 16},  // as far from 16 as from 232: the lower index wins
    };
    for (const auto &c : cases) {
        // Each case gets a fresh scope, so its search runs under its own mode.
        palette_scope scope(c.mode);
        EXPECT_EQ(nearest(c.mode, c.red, c.green, c.blue), c.expected)
            << static_cast<int>(c.mode) << ": " << c.red << "," << c.green << "," << c.blue;
    }
}

// The conversion by table against the formula it stands for, on every colour: the same
// bits, so that the yiq search is unchanged by it.
TEST(perceptual, yiq_by_table_is_the_formula_on_every_colour)
{
    // The weight scales only the two chroma terms and leaves luma alone; a negative and a
    // non-integer weight are covered too.
    for (double weight : {1.0, -0.5, 3.7}) {
        palette_scope scope(match_mode::yiq, weight);
        for (int red = 0; red < 256; ++red)
            for (int green = 0; green < 256; ++green)
                for (int blue = 0; blue < 256; ++blue) {
                    double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
                    color_point expected{0.299 * r + 0.587 * g + 0.114 * b,
                                         (0.595716 * r - 0.274453 * g - 0.321263 * b) * weight,
                                         (0.211456 * r - 0.522591 * g + 0.311135 * b) * weight};
                    color_point got = yiq_from_srgb(red, green, blue);
                    // memcmp compares bits, which is stricter than ==: it tells -0.0 from 0.0, so
                    // the table must round exactly as the formula does.
                    ASSERT_TRUE(std::memcmp(&got, &expected, sizeof got) == 0)
                        << "weight " << weight << ": " << red << "," << green << "," << blue;
                }
    }
}

TEST(perceptual, cie94_of_a_colour_with_itself_is_zero)
{
    for (const rgb_triple &c : sample_colours()) {
        color_point lab = lab_from_srgb(c.red, c.green, c.blue);
        // The distance must be exactly 0.0, not merely near it.
        EXPECT_EQ(cie94_distance(lab.l, lab.a, lab.b, lab.l, lab.a, lab.b), 0.0);
    }
}

TEST(perceptual, negative_weight_chooses_as_its_positive)
{
    for (match_mode mode : {match_mode::perceptive, match_mode::yiq}) {
        std::vector<unsigned long> positive;
        {
            palette_scope scope(mode, 1.5);
            for (const rgb_triple &c : sample_colours())
                positive.push_back(nearest(mode, c.red, c.green, c.blue));
        }
        palette_scope scope(mode, -1.5);
        // sample_colours returns the same colours in the same order, so i walks positive in step
        // with the loop.
        std::size_t i = 0;
        for (const rgb_triple &c : sample_colours())
            EXPECT_EQ(nearest(mode, c.red, c.green, c.blue), positive[i++]);
    }
}

// With weight 0 only lightness counts: the first palette entry of the nearest
// lightness (luma) wins.
TEST(perceptual, weight_zero_matches_by_lightness_alone)
{
    for (match_mode mode : {match_mode::perceptive, match_mode::yiq}) {
        palette_scope scope(mode, 0.0);
        for (const rgb_triple &c : sample_colours()) {
            // Lightness is Lab L in perceptive mode and luma in yiq mode; both sit in the l field.
            double light = mode == match_mode::perceptive ? lab_from_srgb(c.red, c.green, c.blue).l
                                                          : yiq_from_srgb(c.red, c.green, c.blue).l;
            unsigned long expected = 0;
            double best = std::numeric_limits<double>::infinity();
            // Only entries from first_palette_colour onwards are candidates. The strict < keeps
            // the first of equally near entries, which is the lowest index.
            for (unsigned long p = first_palette_colour; p < palette_size; ++p) {
                double d = std::fabs(light - perceptual_table[p].l);
                if (d < best) {
                    best = d;
                    expected = p;
                }
            }
            EXPECT_EQ(nearest(mode, c.red, c.green, c.blue), expected);
        }
    }
}

TEST(perceptual, a_distance_that_is_not_a_number_never_wins)
{
    for (match_mode mode : {match_mode::perceptive, match_mode::yiq}) {
        palette_scope scope(mode, std::nan(""));
        // With a NaN weight each distance is NaN and every comparison with it is false, so no
        // palette entry wins and the search returns 0.
        EXPECT_EQ(nearest(mode, 100, 150, 200), 0UL);
    }
}

// The full cube at the first five weights is checked by make verify; this samples it.
// At 1e6 the estimated Lab proves nothing and CIE94 falls back to the exact search.
TEST(perceptual, fast_searches_equal_the_plain_loops)
{
    for (match_mode mode : {match_mode::perceptive, match_mode::yiq}) {
        for (double weight : {1.0, 0.0, 2.0, -1.0, 0.5, 3.7, 1e6}) {
            palette_scope scope(mode, weight);
            // Both searches are taken under the same scope, so they share its mode and weight.
            nearest_search fast = search_for(mode), plain = reference_search_for(mode);
            // The grid has 29 × 28 × 29 = 23548 colours per weight. The near-grey pass below adds
            // 768, each off by at most one level in green.
            for (int r = 0; r < 256; r += 9)
                for (int g = 4; g < 256; g += 9)
                    for (int b = 2; b < 256; b += 9)
                        ASSERT_EQ(fast(r, g, b), plain(r, g, b))
                            << static_cast<int>(mode) << " weight " << weight << ": " << r << ","
                            << g << "," << b;
            // Near-greys, where rounding residues decide.
            for (int v = 0; v < 256; ++v)
                for (int d : {-1, 0, 1})
                    ASSERT_EQ(fast(v, std::clamp(v + d, 0, 255), v),
                              plain(v, std::clamp(v + d, 0, 255), v))
                        << static_cast<int>(mode) << " weight " << weight << ": grey " << v;
        }
    }
}
