// SPDX-License-Identifier: BSD-2-Clause
#include "render.h"

#include "palette.h"

unsigned long current_fg = 0;
unsigned long current_bg = 0;

void reset_writer()
{
    current_fg = 0;
    current_bg = 0;
}

namespace {

// "\033[48;5;%lum" and "\033[38;5;%lum" for every palette index, made once: a photo
// changes colour at nearly every cell, and formatting each one costs more than the rest.
struct sgr_text {
    char text[12];
    std::size_t length;
};

struct sgr_table {
    sgr_text background[palette_size], foreground[palette_size];
    sgr_table()
    {
        for (unsigned long i = 0; i < palette_size; ++i) {
            background[i].length = make(background[i].text, "\033[48;5;%lum", i);
            foreground[i].length = make(foreground[i].text, "\033[38;5;%lum", i);
        }
    }
    static std::size_t make(char *text, const char *format, unsigned long index)
    {
        return static_cast<std::size_t>(std::snprintf(text, sizeof(sgr_text::text), format, index));
    }
};

const sgr_table sgr;

// Byte by byte without the stream's lock: a cell is a few bytes, and taking the lock
// and measuring the string for each of them costs more than writing them.
void put(std::FILE *output, const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        putc_unlocked(text[i], output);
}

void put(std::FILE *output, const sgr_text &s)
{
    put(output, s.text, s.length);
}

const char upper_half[] = "\u2580", lower_half[] = "\u2584";

}  // namespace

void write_cell(std::FILE *output, unsigned long upper, unsigned long lower)
{
    const char *glyph = " ";
    std::size_t glyph_length = 1;
    unsigned long bg = upper;
    unsigned long fg = current_fg;
    if (upper != lower && lower == transparent_marker) {
        glyph = upper_half, glyph_length = sizeof upper_half - 1;
        bg = transparent_marker;
        fg = upper;
    } else if (upper != lower) {
        glyph = lower_half, glyph_length = sizeof lower_half - 1;
        fg = lower;
    }
    if (bg != current_bg) {
        if (bg == transparent_marker)
            put(output, "\033[49m", 5);
        else
            put(output, sgr.background[bg]);
    }
    if (fg != current_fg) {
        if (fg == 0)
            put(output, "\033[39m", 5);
        else
            put(output, sgr.foreground[fg]);
    }
    current_bg = bg;
    current_fg = fg;
    put(output, glyph, glyph_length);
}

void write_line(std::FILE *output, unsigned long margin, const unsigned long *upper,
                std::size_t upper_count, const unsigned long *lower, std::size_t lower_count,
                std::size_t width)
{
    for (unsigned long i = 0; i < margin; ++i)
        std::fputc(' ', output);
    for (std::size_t column = 0; column < width; ++column)
        write_cell(output, column < upper_count ? upper[column] : transparent_marker,
                   column < lower_count ? lower[column] : transparent_marker);
}

void end_line(std::FILE *output)
{
    if (current_bg == transparent_marker) {
        std::fputs("\n", output);
        return;
    }
    std::fputs("\033[49m\n", output);
    current_bg = transparent_marker;
}

void end_image(std::FILE *output)
{
    std::fputs(current_bg == transparent_marker ? "\033[39m\n" : "\033[39;49m\n", output);
}
