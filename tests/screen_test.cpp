// SPDX-License-Identifier: BSD-2-Clause
// The text of a frame against a small terminal that follows it: drawing one picture and
// then only the changes to the next must leave the screen as drawing the next alone on
// a clean screen would, the cursor below the picture and the default colours in force.
#include "screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "palette.h"
#include "render.h"

namespace {

// What a terminal shows: the two colours of each cell (-1: the default), the cursor and
// the colours in force. Knows only the sequences the writer uses.
struct terminal {
    // row and column are the cursor. fg and bg are the colours in force, and -1 is the default.
    std::size_t width, height, row = 0, column = 0;
    long fg = -1, bg = -1;
    std::vector<std::vector<std::pair<long, long>>> cells;
    terminal(std::size_t w, std::size_t h)
        : width(w), height(h), cells(h, std::vector<std::pair<long, long>>(w, {-1, -1}))
    {
    }

    // at() throws if the writer draws outside the terminal, so a write past the grid fails the
    // test instead of going unseen.
    void put(long upper, long lower)
    {
        cells.at(row).at(column++) = {upper, lower};
    }

    // Parses one control sequence that starts with ESC and '[', hence pos + 2. An empty parameter
    // counts as 1, so ESC [ A moves up one row. G counts columns from 1, so ESC [ 3 G puts the
    // cursor at column 2.
    std::size_t sequence(const std::string &text, std::size_t pos)
    {
        std::size_t end = text.find_first_of("mABG", pos + 2);
        std::string p = text.substr(pos + 2, end - pos - 2);
        long n = p.empty() ? 1 : std::atol(p.c_str());
        switch (text[end]) {
        case 'A': row -= static_cast<std::size_t>(n); break;
        case 'B': row += static_cast<std::size_t>(n); break;
        case 'G': column = static_cast<std::size_t>(n - 1); break;
        default:
            // Only the exact pair 39;49 is taken as a combined reset. Any other parameter list
            // fails as unknown.
            if (p == "39;49")
                fg = bg = -1;
            else if (p == "39")
                fg = -1;
            else if (p == "49")
                bg = -1;
            else if (p.rfind("38;5;", 0) == 0)
                fg = std::atol(p.c_str() + 5);
            else if (p.rfind("48;5;", 0) == 0)
                bg = std::atol(p.c_str() + 5);
            else
                ADD_FAILURE() << "unknown sequence " << p;
        }
        return end + 1;
    }

    // A space paints both halves with the background. An upper half block shows the foreground
    // above the background, and a lower half block the reverse. Each block is 3 bytes in UTF-8.
    void feed(const std::string &text)
    {
        for (std::size_t pos = 0; pos < text.size();) {
            if (text[pos] == '\033') {
                pos = sequence(text, pos);
            } else if (text[pos] == '\n') {  // as a terminal's line discipline sends it
                ++row, column = 0, ++pos;
            } else if (text[pos] == '\r') {
                column = 0, ++pos;
            } else if (text[pos] == ' ') {
                put(bg, bg), ++pos;
            } else if (text.compare(pos, 3, "\u2580") == 0) {
                put(fg, bg), pos += 3;
            } else {
                EXPECT_EQ(text.compare(pos, 3, "\u2584"), 0) << "at " << pos;
                put(bg, fg), pos += 3;
            }
        }
    }
};

// Runs a writer into a memory stream and gives back the bytes it wrote, freeing the buffer once
// copied.
std::string text_of(const std::function<void(std::FILE *)> &write)
{
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&data, &size);
    write(out);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// Opaque colours, transparent runs and lines of every drawn width.
cell_grid random_grid(std::mt19937 &random, std::size_t columns, std::size_t rows, int colours)
{
    // drawn ends up one past the last opaque cell, but never below 1. A row that is wholly
    // transparent is still given a drawn width of 1.
    cell_grid grid = make_grid(columns, rows);
    std::vector<unsigned long> row(columns);
    for (std::size_t y = 0; y < rows; ++y) {
        std::size_t drawn = 1;
        for (std::size_t x = 0; x < columns; ++x) {
            // pick 0 is transparent and pick k is colour 16 + k. With colours = 3, picks run 0..3
            // and the colours are 17, 18 and 19.
            int pick = static_cast<int>(random() % static_cast<unsigned>(colours + 1));
            row[x] = pick == 0 ? transparent_marker : 16 + static_cast<unsigned long>(pick);
            if (row[x] != transparent_marker)
                drawn = x + 1;
        }
        set_grid_row(grid, y, row.data(), drawn);
    }
    return grid;
}

}  // namespace

// Over 300 random sizes, margins and grids, one terminal is given the first frame and then the
// changes to the next, and another is given the next frame alone. Their cells must match.
TEST(screen, changes_leave_the_screen_the_next_frame_alone_would)
{
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::size_t columns = 1 + random() % 12, rows = 1 + random() % 9;
        unsigned long margin = random() % 3;
        int colours = 1 + static_cast<int>(random() % 4);  // few colours: runs of equal cells
        cell_grid first = random_grid(random, columns, rows, colours);
        cell_grid next = random_grid(random, columns, rows, colours);
        // The terminals are one column wider and one line taller than the margin and picture, so
        // the cursor can come to rest on the line below the picture.
        terminal drawn(margin + columns + 1, first.lines + 1), alone(margin + columns + 1,
                                                                      first.lines + 1);
        // Writer state carries from the first write into the changes, as it would on a real
        // screen. It is reset before the fresh draw, so that draw starts from default colours.
        reset_writer();
        drawn.feed(text_of([&](std::FILE *out) { write_grid(out, first, margin); }));
        drawn.feed(text_of([&](std::FILE *out) { write_changes(out, first, next, margin); }));
        reset_writer();
        alone.feed(text_of([&](std::FILE *out) { write_grid(out, next, margin); }));
        ASSERT_EQ(drawn.cells, alone.cells) << "round " << round;
        // After the changes, the cursor must be at column 0 of the line just below the picture,
        // with both colours back to their defaults.
        EXPECT_EQ(drawn.row, first.lines);
        EXPECT_EQ(drawn.column, 0u);
        EXPECT_EQ(drawn.fg, -1);
        EXPECT_EQ(drawn.bg, -1);
    }
    reset_writer();
}

// Identical grids must produce no bytes at all, not even cursor moves.
TEST(screen, a_frame_that_changes_nothing_writes_nothing)
{
    std::mt19937 random(9);
    cell_grid grid = random_grid(random, 40, 20, 6);
    EXPECT_EQ(text_of([&](std::FILE *out) { write_changes(out, grid, grid, 2); }), "");
    reset_writer();
}

// Rows pair into lines: rows 0 and 1 form the first line, with drawn width 2, and row 2 forms the
// second with no lower row. write_grid at margin 1 must give the same bytes as these direct calls.
TEST(screen, a_grid_is_written_as_the_still_writes_its_rows)
{
    const unsigned long T = transparent_marker;
    cell_grid grid = make_grid(3, 3);
    const unsigned long rows[3][3] = {{196, T, T}, {21, 196, T}, {196, T, T}};
    set_grid_row(grid, 0, rows[0], 1);
    set_grid_row(grid, 1, rows[1], 2);
    set_grid_row(grid, 2, rows[2], 1);
    reset_writer();
    std::string expected = text_of([&](std::FILE *out) {
        write_line(out, 1, rows[0], 3, rows[1], 3, 2);
        end_line(out);
        write_line(out, 1, rows[2], 3, nullptr, 0, 1);
        end_image(out);
    });
    reset_writer();
    EXPECT_EQ(text_of([&](std::FILE *out) { write_grid(out, grid, 1); }), expected);
    reset_writer();
}
