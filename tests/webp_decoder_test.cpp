// SPDX-License-Identifier: BSD-2-Clause
// The WebP decoder of our own against the image library's read, on WebP files made
// here: lossy and lossless, with and without alpha, and what it leaves to the library
// (an animation). Reduced or not, the fitted picture must be the one the library's read
// gives, sample for sample.
#include "webp_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "support.h"

TEST(webp_decoder, reads_as_the_library_reads)
{
    ASSERT_TRUE(start_image_library());
    std::string dir = scratch_dir();
    const std::string photo = "-seed 9 -size 150x100 plasma:fractal";
    const std::string alpha = photo + " \\( -size 150x100 radial-gradient:white-black \\) "
                                      "-alpha off -compose CopyOpacity -composite";
    struct {
        const char *why;
        std::string name, recipe;
        bool ours;  // whether our decoder reads it
    } cases[] = {
        {"lossy", "lossy.webp", photo + " -quality 80", true},
        {"lossless", "lossless.webp", photo + " -define webp:lossless=true", true},
        {"lossy with alpha", "lossy-alpha.webp", alpha + " -quality 70", true},
        {"lossless with alpha", "lossless-alpha.webp", alpha + " -define webp:lossless=true", true},
        {"an animation is the library's", "anim.webp",
         "-delay 10 " + photo + " -seed 10 -size 150x100 plasma:fractal -loop 0", false},
    };
    for (const auto &c : cases) {
        std::string path = made_by_convert_in(dir, c.name, c.recipe);
        for (terminal_size terminal : {terminal_size{3, 1}, terminal_size{80, 24}}) {
            std::string what = std::string(c.why) + " at " + std::to_string(terminal.columns) +
                               "x" + std::to_string(terminal.lines);
            sample_picture decoded;
            EXPECT_EQ(decode_webp(path, terminal, decoded), c.ours) << what;
            if (c.ours) {  // reduced where the rule applies
                EXPECT_EQ(decoded.width < decoded.source.width, terminal.columns == 3) << what;
            }
            fitted_picture ours = fitted_read(path, terminal, false);
            fitted_picture library = fitted_read(path, terminal, true);
            EXPECT_TRUE(ours.read) << what;
            EXPECT_EQ(ours.alpha, library.alpha) << what;
            EXPECT_TRUE(ours.samples == library.samples) << what;
        }
    }
}
