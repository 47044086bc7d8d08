// SPDX-License-Identifier: BSD-2-Clause
// The library's side of the path: the reduction of a picture the library read, the fit
// that applies it, and the rows that leave the library in one export each, which must
// give the text the library's pixel iterator gave, byte for byte, in every mode.
#include "image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input.h"
#include "magick.h"
#include "match.h"
#include "reduction.h"
#include "exported_image.h"
#include "reduction_oracle.h"
#include "render.h"
#include "support.h"

// The library's own read of real files, reduced, against the plain loop: sizes that f
// does not divide, 16-bit samples, grey, partial and wholly transparent blocks.
TEST(reduce_image, equals_the_plain_mean_of_every_block)
{
    std::string dir = scratch_dir();
    // Each case names its file, the convert recipe that makes it, the block size to reduce by, and
    // a label for failure messages. In the first case 333 = 66 × 5 + 3 and 242 = 48 × 5 + 2, so a
    // partial column strip and a partial row strip are left.
    struct {
        const char *why;
        const char *name, *recipe;
        std::size_t factor;
    } cases[] = {
        {"8-bit RGB, 3 columns and 2 rows left over", "rgb.png",
         "-seed 1 -size 333x242 plasma:fractal -depth 8", 5},
        {"16-bit RGB", "deep.png", "-seed 2 -size 200x130 plasma:fractal -depth 16", 4},
        {"grey", "grey.png", "-seed 3 -size 130x99 plasma:fractal -colorspace Gray -depth 8", 3},
        {"alpha, with wholly transparent blocks", "alpha.png",
         "-seed 4 -size 160x120 plasma:fractal \\( -size 160x120 radial-gradient:white-black "
         "-fill black -draw 'rectangle 0,0 40,40' \\) -alpha off -compose CopyOpacity -composite "
         "-depth 16",
         6},
    };
    // The wand library is started before any wand is made.
    MagickWandGenesis();
    for (const auto &c : cases) {
        std::string path = made_by_convert_in(dir, c.name, c.recipe);
        library_image image{NewMagickWand()};
        MagickWand *wand = image.wand;
        ASSERT_TRUE(MagickReadImage(wand, path.c_str())) << c.why;
        // The expected result is built from the pixels the library read, exported before
        // reduction, not from the file. So the oracle and reduce_image work from the same samples.
        exported before = export_image(wand);
        ASSERT_TRUE(reduce_image(&image, c.factor)) << c.why;
        exported after = export_image(wand);
        exported expected = plainly_reduced(before, c.factor);
        EXPECT_EQ(after.width, expected.width) << c.why;
        EXPECT_EQ(after.height, expected.height) << c.why;
        // Channels are compared with the source, not with the oracle, so the reduced picture keeps
        // alpha exactly when the read one had it.
        EXPECT_EQ(after.channels, before.channels)
            << c.why << ": alpha exactly when the source has it";
        // Comparing with == inside EXPECT_TRUE reports only the case label on a mismatch, not the
        // sample vectors.
        EXPECT_TRUE(after.samples == expected.samples) << c.why;
        DestroyMagickWand(wand);
    }
}

// Just below the threshold the picture is resized as it is; at it, reduced first.
TEST(fit_image, reduces_only_from_sixteen_times_the_fit)
{
    std::string dir = scratch_dir();
    MagickWandGenesis();
    terminal_size terminal{10, 30};  // the width binds: 10 x 6 pixels
    // The source is 96 rows, which is 16 times the fitted 6. So the width alone decides: 159 is
    // just under 16 × 10 and expects factor 1, while 160 is at it and expects factor 2.
    for (auto [width, factor] : {std::pair{159u, 1u}, std::pair{160u, 2u}}) {
        std::string path = made_by_convert_in(dir, "wide" + std::to_string(width) + ".png",
                                              "-seed 5 -size " + std::to_string(width) +
                                                  "x96 plasma:fractal -depth 8");
        pixel_size size = fit_size(width, 96, terminal);
        // The factor is asserted first, so the comparison below really checks the case each width
        // is meant to hit.
        ASSERT_EQ(reduction_factor(width, 96, size), factor);
        // Both wands read the same file. One goes through fit_image, and the other through
        // explicit steps: reduce only when the factor exceeds 1, then a Lanczos resize to the same
        // size.
        library_image fitted{NewMagickWand()}, plain{NewMagickWand()};
        ASSERT_TRUE(MagickReadImage(fitted.wand, path.c_str()));
        ASSERT_TRUE(MagickReadImage(plain.wand, path.c_str()));
        fit_image(&fitted, terminal, image_size(&fitted));
        if (factor > 1) {
            ASSERT_TRUE(reduce_image(&plain, factor));
        }
        resize_image(plain.wand, size.width, size.height, LanczosFilter);
        // The samples must match exactly, so fit_image has to apply the same reduction and the
        // same filter in this order.
        EXPECT_TRUE(export_image(fitted.wand).samples == export_image(plain.wand).samples)
            << width;
        DestroyMagickWand(fitted.wand);
        DestroyMagickWand(plain.wand);
    }
}

namespace {

// The text of one picture, rows fetched by get_row(y, pixels) as red, green, blue, alpha.
template <typename fetch>
std::string text_of(std::size_t width, std::size_t height, bool alpha, bool dither, fetch get_row)
{
    // Called before each text, so the export path and the iterator path start from the same writer
    // state.
    reset_writer();
    char *data = nullptr;
    std::size_t size = 0;
    // open_memstream collects the output in a growing buffer. data and size are valid only after
    // the fclose below.
    std::FILE *out = open_memstream(&data, &size);
    // One diffusion state serves every row of the picture, so dither error carries from row to
    // row. Passing nullptr instead turns dithering off.
    diffusion state;
    std::vector<double> pixels(row_channels * width);
    std::vector<unsigned long> upper(width), lower(width);
    auto convert = [&](std::size_t y, unsigned long *indices) {
        get_row(y, pixels.data());
        return match_row(pixels.data(), indices, width, alpha, dither ? &state : nullptr);
    };
    // Rows are taken in pairs, upper and lower, for one text line. With an odd height the last
    // line has no lower row and passes a lower width of 0.
    for (std::size_t y = 0; y < height; y += 2) {
        std::size_t drawn = convert(y, upper.data());
        bool has_lower = y + 1 < height;
        if (has_lower)
            drawn = std::max(drawn, convert(y + 1, lower.data()));
        write_line(out, 0, upper.data(), width, lower.data(), has_lower ? width : 0, drawn);
        // Every line but the last ends with end_line and the last with end_image. For a height of
        // 5, y = 0 and y = 2 end lines, and y = 4 ends the image, since 6 is not below 5.
        y + 2 < height ? end_line(out) : end_image(out);
    }
    std::fclose(out);
    // The text is copied out before the buffer is freed.
    std::string text(data, size);
    std::free(data);
    return text;
}

// The rows as a pixel iterator walks them, one library object a pixel.
std::string through_the_iterator(library_image *image, bool dither)
{
    pixel_size size = image_size(image);
    PixelIterator *iterator = NewPixelIterator(image->wand);
    std::string text = text_of(size.width, size.height, image_has_alpha(image), dither,
                               [&](std::size_t, double *row) {
                                   std::size_t count = 0;
                                   PixelWand **pixels = PixelGetNextIteratorRow(iterator, &count);
                                   for (std::size_t x = 0; x < count; ++x) {
                                       // Four values per pixel, in red, green, blue, alpha order,
                                       // as text_of's rows take them.
                                       row[4 * x] = PixelGetRed(pixels[x]);
                                       row[4 * x + 1] = PixelGetGreen(pixels[x]);
                                       row[4 * x + 2] = PixelGetBlue(pixels[x]);
                                       row[4 * x + 3] = PixelGetAlpha(pixels[x]);
                                   }
                               });
    DestroyPixelIterator(iterator);
    return text;
}

std::string through_the_export(library_image *image, bool dither)
{
    pixel_size size = image_size(image);
    return text_of(size.width, size.height, image_has_alpha(image), dither,
                   [&](std::size_t y, double *row) { EXPECT_TRUE(export_row(image, y, row)); });
}

std::vector<std::string> pictures_to_draw(const std::string &dir)
{
    // Sample photos from this directory are added only when they can be opened, so the test also
    // runs where they are absent.
    std::string photos = "/usr/lib/python3/dist-packages/skimage/data/";
    std::vector<std::string> paths = {
        made_by_convert_in(dir, "plasma.png", "-seed 1 -size 200x150 plasma:fractal -depth 8"),
        made_by_convert_in(dir, "deep.png", "-seed 2 -size 90x70 plasma:fractal -depth 16"),
        made_by_convert_in(dir, "alpha.png",
                           "-seed 3 -size 120x90 plasma:fractal \\( -size 120x90 "
                           "radial-gradient:white-black \\) -alpha off -compose CopyOpacity "
                           "-composite"),
        made_by_convert_in(dir, "photo.jpg", "-seed 4 -size 300x200 plasma:fractal -quality 85"),
        made_by_convert_in(dir, "lossy.webp", "-seed 5 -size 150x100 plasma:fractal -quality 80"),
        made_by_convert_in(dir, "grey.gif", "-size 64x200 gradient:black-white"),
    };
    for (const char *photo : {"astronaut.png", "coffee.png", "hubble_deep_field.jpg"})
        if (FILE *f = std::fopen((photos + photo).c_str(), "rb")) {
            std::fclose(f);
            paths.push_back(photos + photo);
        }
    return paths;
}

}  // namespace

// The export gives the values the iterator gives, on real files read both by our
// decoders and by the library, made grey or not, at sizes that reduce them or not.
TEST(export_row, gives_the_text_the_pixel_iterator_gave)
{
    // The library is started once, before any library_image is made or any input is read.
    ASSERT_TRUE(start_image_library());
    std::string dir = scratch_dir();
    for (const std::string &path : pictures_to_draw(dir))
        for (terminal_size terminal : {terminal_size{80, 24}, terminal_size{9, 4}})
            for (bool grey : {false, true}) {
                library_image *image = new_library_image();
                pixel_size source{};
                // read_input stores the size as read in source, and that size, not the image's
                // current size, is what fit_image is given.
                ASSERT_TRUE(read_input(image, path, terminal, grey, source)) << path;
                // Making the picture grey happens after the read and before the fit, so the grey
                // pixels are what get fitted.
                if (grey)
                    make_grey(image);
                fit_image(image, terminal, source);
                for (match_mode mode : {match_mode::rgb, match_mode::perceptive, match_mode::yiq})
                    for (bool dither : {false, true}) {
                        // The palette mode holds for this scope only, and both texts of one
                        // comparison are drawn under it.
                        palette_scope scope(mode);
                        EXPECT_EQ(through_the_export(image, dither),
                                  through_the_iterator(image, dither))
                            << path << " at " << terminal.columns << "x" << terminal.lines
                            << (grey ? " grey" : "") << " mode " << static_cast<int>(mode)
                            << (dither ? " dithered" : "");
                    }
                // Each image is destroyed before the next terminal size or grey setting reads the
                // file again.
                destroy_library_image(image);
            }
    // The writer is reset at the end so state from this test does not reach the next one.
    reset_writer();
}
