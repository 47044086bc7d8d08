// SPDX-License-Identifier: BSD-2-Clause
// Pairs of palette indices to half-block cells with SGR colour sequences. Owns the
// writer's state: the colours last written, so that a sequence is written only when a
// colour changes.
#pragma once

#include <cstddef>
#include <cstdio>

// Both start at 0; current_bg equal to the transparent marker means the default background.
extern unsigned long current_fg;
extern unsigned long current_bg;
// Back to the state a run starts in, for a second picture in one process.
void reset_writer();

void write_cell(std::FILE *output, unsigned long upper, unsigned long lower);
// One text line: the margin, then width cells of the two rows' indices; a column past
// the end of a row (or of a missing lower row, count 0) is transparent.
void write_line(std::FILE *output, unsigned long margin, const unsigned long *upper,
                std::size_t upper_count, const unsigned long *lower, std::size_t lower_count,
                std::size_t width);
void end_line(std::FILE *output);   // a line that another one follows
void end_image(std::FILE *output);  // the last line: leaves the terminal's default colours
