// SPDX-License-Identifier: BSD-2-Clause
#include "magick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "image.h"
#include "input.h"
#include "support.h"

// start_image_library may only lower each resource limit to its ceiling and must never raise a
// limit that was already lower. For example, a width limit of 10000 set beforehand stays 10000,
// while a default above 65535 drops to 65535.
TEST(image_library, limits_only_tighten)
{
    // The limits are read before start_image_library runs, so the library has to be started here
    // first.
    MagickWandGenesis();
    struct {
        ResourceType type;
        // The ceiling in the resource's own units: pixels for width and height, bytes for memory,
        // map and disk (256 MiB, 512 MiB and 1 GiB).
        MagickSizeType most;
    } limits[] = {
        {WidthResource, 65535},
        {HeightResource, 65535},
        {MemoryResource, MagickSizeType{256} << 20},
        {MapResource, MagickSizeType{512} << 20},
        {DiskResource, MagickSizeType{1} << 30},
    };
    // Five slots, one for each entry of limits, in the same order.
    MagickSizeType before[5];
    for (int i = 0; i < 5; ++i)
        before[i] = GetMagickResourceLimit(limits[i].type);
    ASSERT_TRUE(start_image_library());
    for (int i = 0; i < 5; ++i) {
        MagickSizeType now = GetMagickResourceLimit(limits[i].type);
        EXPECT_LE(now, limits[i].most) << i;
        EXPECT_LE(now, before[i]) << i;
        // This check implies the two above it; those two say which bound was broken when it fails.
        EXPECT_EQ(now, std::min(before[i], limits[i].most)) << i;
    }
}

// With the policy in force the library itself refuses a text file, also when nothing
// of ours has looked at the name.
TEST(image_library, policy_refuses_readers_inside_the_library)
{
    ASSERT_TRUE(start_image_library());
    // start_image_library leaves reader_policy_in_force false when the library would not take the
    // policy.
    if (!reader_policy_in_force)
        GTEST_SKIP() << "this build of the library refused the policy; the checks by name "
                        "and format stand alone (and SVG is refused)";
    std::string notes = scratch_dir() + "/notes";
    write_file(notes, "plain text, no picture\n");
    MagickWand *wand = NewMagickWand();
    // The text: prefix picks the text reader whatever the file holds, so a refusal here can only
    // come from the library.
    EXPECT_EQ(MagickReadImage(wand, ("text:" + notes).c_str()), MagickFalse);
    // MSL is refused before anything is read, even from an empty file.
    EXPECT_EQ(MagickReadImage(wand, "msl:/dev/null"), MagickFalse);
    DestroyMagickWand(wand);
}

TEST(image_library, refuses_readers_that_are_not_bitmaps)
{
    struct {
        const char *name;
        // Only SVG differs between the two settings: it is refused by name only when the policy is
        // not in force.
        bool refused, refused_without_policy;
    } cases[] = {
        {"msl:x", true, true},           {"MSL:x", true, true},
        {"text:notes", true, true},      {"mvg:drawing", true, true},
        {"x:root", true, true},          {"https://example/x.png", true, true},
        {"script.msl", true, true},  // the library goes by the extension
        {"notes.TXT", true, true},       {"drawing.mvg", true, true},
        {"drawing.mvg[0]", true, true},  {"photo.png", false, false},
        {"png:photo", false, false},     {"anim.gif[2]", false, false},
        {"dir.msl/photo", false, false}, {"dir:with/colon", false, false},
        {"drawing.svg", false, true},  // its drawing can name files in any reader
    };
    // The loop overwrites the global flag, so it is restored afterwards for the tests that follow.
    bool saved = reader_policy_in_force;
    for (bool policy : {true, false}) {
        reader_policy_in_force = policy;
        for (const auto &c : cases)
            EXPECT_EQ(names_refused_reader(c.name), policy ? c.refused : c.refused_without_policy)
                << c.name << (policy ? "" : " without the policy");
        for (const char *format : {"MSL", "MVG", "TEXT", "HTTP"})
            EXPECT_TRUE(is_refused_format(format)) << format;
        for (const char *format : {"PNG", "JPEG", "GIF"})
            EXPECT_FALSE(is_refused_format(format)) << format;
        // SVG is refused as a format only without the policy, matching the name case.
        EXPECT_EQ(is_refused_format("SVG"), !policy);
        // A null format is not refused.
        EXPECT_FALSE(is_refused_format(nullptr));
    }
    reader_policy_in_force = saved;
}
