// SPDX-License-Identifier: BSD-2-Clause
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

command_line scan(std::vector<std::string> args)
{
    // argv[0] is the program's name, which scan_arguments puts in its messages.
    args.insert(args.begin(), "cellpaint");
    std::vector<char *> argv;
    for (auto &arg : args)
        argv.push_back(arg.data());
    // argv ends in a null pointer, and argc counts only the arguments before it.
    argv.push_back(nullptr);
    return scan_arguments(static_cast<int>(args.size()), argv.data());
}

// The settings of a command line that runs.
run_settings parse(const std::vector<std::string> &args)
{
    command_line line = scan(args);
    // A status of -1 means the scan ended with a run to do. Other values are exit statuses, such
    // as 0 after --version and 1 for a usage error.
    EXPECT_EQ(line.status, -1) << line.message;
    return line.settings;
}

std::string quoted(const std::vector<std::string> &args)
{
    std::string text;
    // Single quotes show empty arguments and leading spaces in a failure message.
    for (const auto &arg : args)
        text += "'" + arg + "' ";
    return text;
}

}  // namespace

TEST(command_line, valid_arguments_give_these_settings)
{
    struct {
        std::vector<std::string> args;
        match_mode mode;
        double weight;
        unsigned long margin;
        bool black_white;
        const char *input, *output;
    } cases[] = {
        {{}, match_mode::rgb, 1, 0, false, "-", ""},
        {{"-yw", "2", "image.png"}, match_mode::yiq, 2, 0, false, "image.png", ""},
        {{"-py"}, match_mode::yiq, 1, 0, false, "-", ""},  // the last mode letter wins
        {{"-yp"}, match_mode::perceptive, 1, 0, false, "-", ""},
        {{"-m", "3x"}, match_mode::rgb, 1, 3, false, "-", ""},  // a trailing rest is ignored
        {{"-m", " 7"}, match_mode::rgb, 1, 7, false, "-", ""},
        {{"-m", "-0"}, match_mode::rgb, 1, 0, false, "-", ""},
        {{"-m", "65535"}, match_mode::rgb, 1, 65535, false, "-", ""},
        {{"-m", "4", "-m", ""}, match_mode::rgb, 1, 4, false, "-", ""},  // empty: unchanged
        {{"-w", "-1.5"}, match_mode::rgb, -1.5, 0, false, "-", ""},
        {{"-w", "0"}, match_mode::rgb, 0, 0, false, "-", ""},
        {{"--margin", "2", "--chroma-weight", "0.5", "--bw", "--perceptive"},
         match_mode::perceptive,
         0.5,
         2,
         true,
         "-",
         ""},
        {{"-b-yiq"}, match_mode::yiq, 1, 0, true, "-", ""},
        {{"-", "out.txt"}, match_mode::rgb, 1, 0, false, "out.txt", ""},  // a lone dash is skipped
        {{"in.png", "-p", "out.txt"}, match_mode::perceptive, 1, 0, false, "in.png", "out.txt"},
    };
    for (const auto &c : cases) {
        std::string shown = quoted(c.args);
        run_settings s = parse(c.args);
        EXPECT_EQ(s.mode, c.mode) << shown;
        EXPECT_EQ(s.chroma_weight, c.weight) << shown;
        EXPECT_EQ(s.margin, c.margin) << shown;
        EXPECT_EQ(s.black_white, c.black_white) << shown;
        EXPECT_EQ(s.input_name, c.input) << shown;
        EXPECT_EQ(s.output_name, c.output) << shown;
    }
}

TEST(command_line, dither_and_a_size_of_ones_own)
{
    struct {
        std::vector<std::string> args;
        bool dither;
        unsigned columns, lines;  // 0 x 0: the terminal's
        match_mode mode;
    } cases[] = {
        {{}, false, 0, 0, match_mode::rgb},
        {{"-d"}, true, 0, 0, match_mode::rgb},
        {{"--dither", "-p"}, true, 0, 0, match_mode::perceptive},
        {{"-pd"}, true, 0, 0, match_mode::perceptive},  // flags still group
        {{"-s", "80x24"}, false, 80, 24, match_mode::rgb},
        {{"-ds", "60x"}, true, 60, 65535, match_mode::rgb},  // the lines are the picture's
        {{"--size", "x20"}, false, 65535, 20, match_mode::rgb},
        {{"-s", "1x1"}, false, 1, 1, match_mode::rgb},
        {{"-s", "65535x65535"}, false, 65535, 65535, match_mode::rgb},
        {{"-s", "007x08"}, false, 7, 8, match_mode::rgb},
        {{"-s", "10x10", "-s", "x5"}, false, 65535, 5, match_mode::rgb},  // the last one holds
        {{"-b-size", "3x4"}, false, 3, 4, match_mode::rgb},
    };
    for (const auto &c : cases) {
        std::string shown = quoted(c.args);
        run_settings s = parse(c.args);
        EXPECT_EQ(s.dither, c.dither) << shown;
        EXPECT_EQ(s.columns, c.columns) << shown;
        EXPECT_EQ(s.lines, c.lines) << shown;
        EXPECT_EQ(s.mode, c.mode) << shown;
    }
}

// An output name given empty is still given: the run must fail to open it, not write
// to standard output.
TEST(command_line, an_output_name_is_named_even_when_empty)
{
    struct {
        std::vector<std::string> args;
        bool named;
    } cases[] = {
        {{}, false},
        {{"in.png"}, false},
        {{"in.png", "out.txt"}, true},
        {{"in.png", ""}, true},
        {{"", ""}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.args).output_named, c.named) << quoted(c.args);
}

TEST(command_line, help_and_the_version_end_the_scan)
{
    struct {
        std::vector<std::string> args;
        int status;
        bool version;
    } cases[] = {
        {{"--version"}, 0, true},
        {{"-p", "--version", "x", "y", "z"}, 0, true},  // what follows is not read
        {{"-b-version"}, 0, true},
        {{"-h", "--version"}, 0, false},                 // the first one wins
        {{"--version", "-h"}, 0, true},
        {{"--versio"}, 1, false},                        // no abbreviations
        {{"--version=1"}, 1, false},
    };
    for (const auto &c : cases) {
        command_line line = scan(c.args);
        EXPECT_EQ(line.status, c.status) << quoted(c.args);
        EXPECT_EQ(line.version, c.version) << quoted(c.args);
    }
}

TEST(command_line, animate_and_loops)
{
    struct {
        std::vector<std::string> args;
        int status;
        bool animate;
        unsigned loops;  // 0: as the file says
    } cases[] = {
        {{}, -1, false, 0},
        {{"-a"}, -1, true, 0},
        {{"--animate", "--loops", "3"}, -1, true, 3},
        {{"-pa"}, -1, true, 0},  // a flag groups
        {{"--loops", "1"}, -1, false, 1},
        {{"--loops", "65535"}, -1, false, 65535},
        {{"--loops", "007"}, -1, false, 7},
        {{"--loops", "0"}, 1, false, 0},       // at least once
        {{"--loops", "65536"}, 1, false, 0},   // as -s's numbers, at most 65535
        {{"--loops", "3x"}, 1, false, 0},      // digits only
        {{"--loops", " 3"}, 1, false, 0},
        {{"--loops", ""}, 1, false, 0},
        {{"--loops"}, 1, false, 0},            // a value is needed
    };
    for (const auto &c : cases) {
        command_line line = scan(c.args);
        EXPECT_EQ(line.status, c.status) << quoted(c.args);
        EXPECT_EQ(line.settings.animate, c.animate) << quoted(c.args);
        EXPECT_EQ(line.settings.loops, c.loops) << quoted(c.args);
    }
    // The message is the program's name from argv[0], then the rejected value as given, ending in
    // a newline.
    EXPECT_EQ(scan({"--loops", "0"}).message, "cellpaint: invalid loops 0\n");
}
