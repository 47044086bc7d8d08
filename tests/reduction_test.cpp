// SPDX-License-Identifier: BSD-2-Clause
// The reduction fed a row at a time against the plain loop over the whole picture:
// 8- and 16-bit samples, with and without alpha, sizes the factor does not divide, and
// wholly transparent blocks; and a factor of 1 keeps the rows as they come.
#include "reduction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "reduction_oracle.h"

// The expected factors agree with the lesser of width over fitted width and height over fitted
// height, divided by 8 and rounded down. For example, 3840/80 and 2160/45 are both 48, and 48/8
// gives 6. In the second case, 16000/80 is 200 but 800/48 is about 16.7, which gives 2. Just below
// sixteen times, 1279/80 is under 16 and gives 1.
TEST(reduction_factor, applies_from_sixteen_times_the_fit)
{
    struct {
        const char *why;
        std::size_t width, height;
        pixel_size fitted;
        std::size_t factor;
    } cases[] = {
        {"just below, across", 1279, 768, {80, 48}, 1},
        {"just below, down", 1280, 767, {80, 48}, 1},
        {"just at sixteen times", 1280, 768, {80, 48}, 2},
        {"a 4K screenshot at 80 x 24", 3840, 2160, {80, 45}, 6},
        {"the lesser side decides", 16000, 800, {80, 48}, 2},
        {"a large photo at a small size", 6000, 4000, {10, 6}, 75},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reduction_factor(c.width, c.height, c.fitted), c.factor) << c.why;
}

namespace {

// Random samples with runs of wholly transparent pixels, so that some blocks have none.
exported random_picture(std::size_t width, std::size_t height, std::size_t channels,
                        unsigned depth, unsigned seed)
{
    // A fixed seed makes each case the same picture on every run, so a failure can be reproduced.
    std::mt19937 random(seed);
    exported e{width, height, channels, {}};
    // 8-bit samples are drawn from 0..255, so they fit the narrow copy made in fed without loss.
    std::uint32_t top = depth == 16 ? 65535 : 255;
    for (std::size_t i = 0; i < width * height; ++i) {
        // Pixel indices 0..6, 35..41, 70..76 and so on get alpha 0: a run of 7 in every 35. Their
        // colour samples stay random, so a wrong weighting shows in the output. This happens only
        // with four channels.
        bool cleared = channels == 4 && (i / 7) % 5 == 0;
        for (std::size_t c = 0; c < channels; ++c)
            e.samples.push_back(static_cast<std::uint16_t>(
                c == 3 && cleared ? 0 : random() % (top + 1)));
    }
    return e;
}

// Hands the picture to the reduction one row at a time, as the program would. For 8-bit depth,
// each row is copied into bytes before it is added.
sample_picture fed(const exported &in, unsigned depth, std::size_t factor)
{
    reduction r = start_reduction({in.width, in.height}, in.channels, factor);
    std::size_t length = in.channels * in.width;
    for (std::size_t y = 0; y < in.height; ++y) {
        const std::uint16_t *row = &in.samples[length * y];
        if (depth == 16) {
            add_row(r, row);
        } else {
            std::vector<std::uint8_t> narrow(row, row + length);
            add_row(r, narrow.data());
        }
    }
    // Every row of the height has been added, so the reduction must report itself finished.
    EXPECT_TRUE(reduction_done(r));
    return r.picture;
}

// 8-bit samples as the library holds them: v x 257.
exported widened(exported e)
{
    // Multiplying by 257 maps 255 to 65535 and 0 to 0, so the oracle works on the same 16-bit
    // scale the reduction holds.
    for (std::uint16_t &s : e.samples)
        s = static_cast<std::uint16_t>(s * 257);
    return e;
}

}  // namespace

TEST(reduction, equals_the_plain_mean_of_every_block)
{
    struct {
        const char *why;
        std::size_t width, height, channels;
        unsigned depth;
        std::size_t factor;
    } cases[] = {
        {"8-bit RGB, 3 columns and 2 rows left over", 333, 242, 3, 8, 5},
        {"16-bit RGB", 200, 130, 3, 16, 4},
        {"8-bit alpha, wholly transparent blocks", 160, 120, 4, 8, 6},
        {"16-bit alpha", 97, 61, 4, 16, 3},
        {"one block", 7, 7, 4, 8, 7},
    };
    for (const auto &c : cases) {
        exported in = random_picture(c.width, c.height, c.channels, c.depth, 7);
        sample_picture out = fed(in, c.depth, c.factor);
        // The reduced picture holds wide samples whatever the input depth (narrow stays empty
        // below), so 8-bit input is widened before the oracle sees it. For the first case, 333 = 5
        // × 66 + 3 and 242 = 5 × 48 + 2, so the leftover columns and rows are dropped.
        exported expected = plainly_reduced(c.depth == 8 ? widened(in) : in, c.factor);
        EXPECT_EQ(out.width, expected.width) << c.why;
        EXPECT_EQ(out.height, expected.height) << c.why;
        EXPECT_EQ(out.channels, c.channels) << c.why;
        // The source size stays the unreduced one.
        EXPECT_EQ(out.source.width, c.width) << c.why;
        EXPECT_TRUE(out.narrow.empty()) << c.why;
        EXPECT_TRUE(out.wide == expected.samples) << c.why;
    }
}

// With no reduction, an 8-bit picture stays in narrow and a 16-bit one in wide, sample for sample.
TEST(reduction, a_factor_of_one_keeps_the_rows_as_they_come)
{
    for (unsigned depth : {8u, 16u}) {
        exported in = random_picture(13, 5, 4, depth, 3);
        sample_picture out = fed(in, depth, 1);
        EXPECT_EQ(out.width, 13u);
        EXPECT_EQ(out.height, 5u);
        if (depth == 8)
            EXPECT_EQ(out.narrow, std::vector<std::uint8_t>(in.samples.begin(), in.samples.end()));
        else
            EXPECT_EQ(out.wide, in.samples);
    }
}
