// SPDX-License-Identifier: BSD-2-Clause
#include "render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "palette.h"

namespace {

// Captures what the writer writes, from a fresh writer state.
class writer : public ::testing::Test {
protected:
    // The writer's colour state is process-wide, so it is reset before each test and capture
    // starts from default colours.
    void SetUp() override
    {
        reset_writer();
        stream = open_memstream(&data, &size);
    }
    // The stream must be closed before its buffer is freed. The state is reset again so the next
    // test does not inherit it.
    void TearDown() override
    {
        text();
        std::free(data);
        reset_writer();
    }
    // open_memstream fills data and size only on flush or close, so the stream is closed first.
    // Once closed, later calls return the same text.
    std::string text()
    {
        if (stream) {
            std::fclose(stream);
            stream = nullptr;
        }
        return std::string(data, size);
    }
    void cell(unsigned long upper, unsigned long lower) { write_cell(stream, upper, lower); }

    std::FILE *stream = nullptr;
    char *data = nullptr;
    std::size_t size = 0;
};

constexpr unsigned long T = transparent_marker;

}  // namespace

// Traced: (196, 21) sets background 196 and foreground 21, then draws a lower half block. (T, 196)
// returns to the default background, sets foreground 196, and draws a lower half block. After the
// newline, (196, T) needs no sequence, since foreground 196 and the default background are already
// in force, so it draws an upper half block. end_image then restores the default foreground.
TEST_F(writer, two_lines_of_cells_write_only_the_colour_changes)
{
    // Rows (red, clear), (blue, red), (red, clear) in rgb mode.
    cell(196, 21);
    cell(T, 196);
    end_line(stream);
    cell(196, T);
    end_image(stream);
    EXPECT_EQ(text(), "\033[48;5;196m\033[38;5;21m\u2584\033[49m\033[38;5;196m\u2584\n"
                      "\u2580\033[39m\n");
}

TEST_F(writer, state_rules)
{
    struct {
        const char *why;
        std::vector<std::pair<unsigned long, unsigned long>> cells;
        const char *expected;
    } cases[] = {
        {"the first cell writes its background; its foreground is the state's 0",
         {{30, 30}},
         "\033[48;5;30m "},
        {"a repeated cell writes no sequence",
         {{196, 21}, {196, 21}},
         "\033[48;5;196m\033[38;5;21m\u2584\u2584"},
        {"a space keeps the foreground in force",
         {{196, 21}, {50, 50}, {50, 21}},
         "\033[48;5;196m\033[38;5;21m\u2584\033[48;5;50m \u2584"},
        {"two transparent pixels are a space on the default background", {{T, T}}, "\033[49m "},
        {"foreground 0 is the default foreground",
         {{196, 21}, {196, 0}},
         "\033[48;5;196m\033[38;5;21m\u2584\033[39m\u2584"},
        {"background 0 is written as a colour",
         {{196, 21}, {0, 0}},
         "\033[48;5;196m\033[38;5;21m\u2584\033[48;5;0m "},
    };
    for (const auto &c : cases) {
        // Each case starts from the state 0/0, so the first case's foreground 0 needs no sequence
        // and its equal colours become a space on background 30.
        current_fg = current_bg = 0;
        char *buffer = nullptr;
        std::size_t length = 0;
        std::FILE *out = open_memstream(&buffer, &length);
        for (auto [upper, lower] : c.cells)
            write_cell(out, upper, lower);
        std::fclose(out);
        EXPECT_EQ(std::string(buffer, length), c.expected) << c.why;
        std::free(buffer);
    }
}

// A line ending resets the background only when it is not the default. end_image resets both with
// one combined sequence.
TEST_F(writer, line_endings_reset_the_background_only)
{
    cell(196, 21);
    end_line(stream);  // coloured background: reset it
    cell(T, 21);
    end_line(stream);  // already default: a bare newline
    cell(21, 21);
    end_image(stream);
    EXPECT_EQ(text(), "\033[48;5;196m\033[38;5;21m\u2584\033[49m\n"
                      "\u2584\n"
                      "\033[48;5;21m \033[39;49m\n");
}
