// SPDX-License-Identifier: BSD-2-Clause
// A picture as the cells a terminal shows, and the text that puts it there: the whole
// picture as the still writes it, or, for the frames of an animation, only the cells
// that differ from what the terminal shows, reached by moving the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Palette indices two pixels a cell, row by row; the transparent marker where nothing is
// drawn. A line is drawn as wide as its last opaque pixel, as the still draws it.
struct cell_grid {
    std::size_t columns = 0, lines = 0;
    bool last_has_lower = true;  // false when the picture has an odd number of pixel rows
    std::vector<std::uint8_t> upper, lower;
    std::vector<std::size_t> drawn;  // each line's width
};

cell_grid make_grid(std::size_t columns, std::size_t pixel_rows);
// Stores a converted pixel row (row y of the picture) and its drawn width.
void set_grid_row(cell_grid &grid, std::size_t y, const unsigned long *indices, std::size_t drawn);

// The picture as the still writes it, from the cursor's line; it ends at the start of
// the line below, in the default colours.
void write_grid(std::FILE *output, const cell_grid &grid, unsigned long margin);
// From the start of the line below shown (the picture on the terminal), in the default
// colours: rewrites the cells where next differs and comes back there. A cell that shown
// drew and next leaves transparent gets the default colours. Both grids have one size.
void write_changes(std::FILE *output, const cell_grid &shown, const cell_grid &next,
                   unsigned long margin);
