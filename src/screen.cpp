// SPDX-License-Identifier: BSD-2-Clause
#include "screen.h"

#include <algorithm>

#include "palette.h"
#include "render.h"

// Rounds pixel rows up to text lines: 5 pixel rows give 3 lines, and last_has_lower is false
// because the third line's lower half has no pixel row. Every cell starts as the transparent
// marker, and every line's drawn width starts at 1.
cell_grid make_grid(std::size_t columns, std::size_t pixel_rows)
{
    cell_grid grid;
    grid.columns = columns;
    grid.lines = (pixel_rows + 1) / 2;
    grid.last_has_lower = pixel_rows % 2 == 0;
    grid.upper.assign(columns * grid.lines, transparent_marker);
    grid.lower.assign(columns * grid.lines, transparent_marker);
    grid.drawn.assign(grid.lines, 1);
    return grid;
}

// An even y fills the upper half of line y / 2 and an odd y fills the lower half. indices must
// hold at least columns entries.
void set_grid_row(cell_grid &grid, std::size_t y, const unsigned long *indices, std::size_t drawn)
{
    std::vector<std::uint8_t> &half = y % 2 ? grid.lower : grid.upper;
    std::size_t line = y / 2;
    for (std::size_t x = 0; x < grid.columns; ++x)
        half[line * grid.columns + x] = static_cast<std::uint8_t>(indices[x]);
    grid.drawn[line] = y % 2 ? std::max(grid.drawn[line], drawn) : drawn;
}

namespace {

// A cell as the terminal shows it: past a line's drawn width nothing was written.
struct shown_cell {
    unsigned long upper, lower;
    bool operator==(const shown_cell &o) const { return upper == o.upper && lower == o.lower; }
};

shown_cell cell_at(const cell_grid &grid, std::size_t line, std::size_t x)
{
    if (x >= grid.drawn[line])
        return {transparent_marker, transparent_marker};
    std::size_t i = line * grid.columns + x;
    // An odd-height picture's last line has no lower pixel row, so whatever is stored there reads
    // as transparent, as write_line shows it.
    bool lower = line + 1 < grid.lines || grid.last_has_lower;
    return {grid.upper[i], lower ? grid.lower[i] : transparent_marker};
}

void put_line(std::FILE *output, const cell_grid &grid, std::size_t line, unsigned long margin)
{
    // write_line takes arrays of unsigned long, so the line's byte-wide indices are widened into
    // these copies first.
    std::vector<unsigned long> upper(grid.columns), lower(grid.columns);
    std::size_t first = line * grid.columns;
    std::copy_n(grid.upper.begin() + static_cast<std::ptrdiff_t>(first), grid.columns,
                upper.begin());
    std::copy_n(grid.lower.begin() + static_cast<std::ptrdiff_t>(first), grid.columns,
                lower.begin());
    bool has_lower = line + 1 < grid.lines || grid.last_has_lower;
    write_line(output, margin, upper.data(), grid.columns, lower.data(),
               has_lower ? grid.columns : 0, grid.drawn[line]);
}

// Relative moves: the picture may have scrolled up since it was first drawn.
void move_lines(std::FILE *output, long lines)
{
    if (lines < 0)
        std::fprintf(output, "\033[%ldA", -lines);
    else if (lines > 0)
        std::fprintf(output, "\033[%ldB", lines);
}

}  // namespace

void write_grid(std::FILE *output, const cell_grid &grid, unsigned long margin)
{
    // Lines end with end_line except the last, which ends with end_image. A grid with no lines
    // writes nothing.
    for (std::size_t line = 0; line < grid.lines; ++line) {
        put_line(output, grid, line, margin);
        if (line + 1 < grid.lines)
            end_line(output);
        else
            end_image(output);
    }
}

void write_changes(std::FILE *output, const cell_grid &shown, const cell_grid &next,
                   unsigned long margin)
{
    // Setting these tells write_cell which colours the terminal holds, so that the first changed
    // cell writes its sequences.
    current_fg = 0;  // the default colours are in force, as the still leaves them
    current_bg = transparent_marker;
    // The cursor starts on the line below the picture, so it starts shown.lines lines down from
    // the picture's top.
    auto at = static_cast<long>(shown.lines);  // the cursor's line, from the picture's top
    for (std::size_t line = 0; line < next.lines; ++line) {
        // The wider of the two widths is used so that cells which shown drew past next's width are
        // visited. cell_at gives them as transparent, and so they get the default colours.
        std::size_t width = std::max(shown.drawn[line], next.drawn[line]);
        // Starting past every x means the first changed cell on each line always moves the cursor
        // there.
        std::size_t column = width;  // the cursor's column, when it is on this line
        for (std::size_t x = 0; x < width; ++x) {
            shown_cell cell = cell_at(next, line, x);
            if (cell == cell_at(shown, line, x))
                continue;
            // After write_cell the cursor stands one column on, so a run of adjacent changed cells
            // needs only one move.
            if (column != x) {
                move_lines(output, static_cast<long>(line) - at);
                at = static_cast<long>(line);
                // The column is 1-based and counts the margin. For example, margin 2 and x 0 give
                // column 3.
                std::fprintf(output, "\033[%luG", margin + x + 1);
            }
            write_cell(output, cell.upper, cell.lower);
            column = x + 1;
        }
    }
    // The defaults are restored only when a written cell changed them.
    if (current_fg != 0 || current_bg != transparent_marker)
        std::fputs("\033[39;49m", output);
    move_lines(output, static_cast<long>(next.lines) - at);
    // at stays equal to next.lines only when no cell was written, and then the cursor has not left
    // the start of that line.
    if (at != static_cast<long>(next.lines))
        std::fputs("\r", output);
}
