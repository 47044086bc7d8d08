// SPDX-License-Identifier: BSD-2-Clause
// The PNG decoder of our own against the image library's read, on every file of
// PngSuite (every colour type, depth, interlace and corruption): reduced or not, the
// fitted picture must be the one the library's read gives, sample for sample, alpha
// channel and all; what our decoder leaves, the library reads.
#include "png_decoder.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "support.h"

namespace {

std::vector<std::string> pngsuite_files()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(PNGSUITE_DIR)) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                names.push_back(std::string(PNGSUITE_DIR) + "/" + name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(png_decoder, every_pngsuite_file_reads_as_the_library_reads_it)
{
    std::vector<std::string> files = pngsuite_files();
    if (files.empty())
        GTEST_SKIP() << "PngSuite is not at " PNGSUITE_DIR;
    ASSERT_TRUE(start_image_library());
    int decoded_files = 0, reduced_files = 0;
    // 1 x 1 cells: a 32 x 32 picture is 16 times its fit and is reduced by 4; at 80 x 24
    // the rule does not apply.
    for (terminal_size terminal : {terminal_size{1, 1}, terminal_size{80, 24}}) {
        for (const std::string &path : files) {
            sample_picture decoded;
            bool ours_read = decode_png(path, terminal, decoded);
            fitted_picture ours = fitted_read(path, terminal, false);
            fitted_picture library = fitted_read(path, terminal, true);
            std::string what = path.substr(path.rfind('/') + 1) + " at " +
                               std::to_string(terminal.columns) + "x" +
                               std::to_string(terminal.lines);
            EXPECT_EQ(ours.read, library.read) << what;
            EXPECT_EQ(ours.alpha, library.alpha) << what;
            EXPECT_EQ(ours.width, library.width) << what;
            EXPECT_EQ(ours.height, library.height) << what;
            EXPECT_TRUE(ours.samples == library.samples) << what;
            decoded_files += ours_read;
            reduced_files += ours_read && decoded.width < decoded.source.width;
        }
    }
    // Most of the suite is plain: the decoder must really have read it, at both sizes.
    EXPECT_GT(decoded_files, 200) << "files read by our own decoder";
    EXPECT_GT(reduced_files, 100) << "files reduced as they were decoded, at 1 x 1";
    std::printf("read by our own decoder: %d of %zu files, twice\n", decoded_files / 2,
                files.size());
}
