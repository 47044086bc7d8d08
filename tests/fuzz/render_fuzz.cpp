// SPDX-License-Identifier: BSD-2-Clause
// Synthetic pixel rows (NaN, infinities, out-of-range channels, alpha around one half,
// empty and very long rows) through convert_row, alone or diffused, and the line writer. The output
// must read back as the cells of the rows' indices, every line ending in the default colours.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "cells.h"
#include "match.h"
#include "palette.h"
#include "pixels.h"
#include "render.h"
#include "settings.h"

namespace {

// Reads the fuzz input one byte at a time and gives 0 once the bytes run out, so a short input
// still fills whole rows, channels and settings with zeros instead of stopping part way; done() is
// what ends the row loop.
struct byte_reader {
    const std::uint8_t *data;
    std::size_t size, pos = 0;
    unsigned next() { return pos < size ? data[pos++] : 0; }
    bool done() const { return pos >= size; }
};

// Bytes below 128 give evenly spaced values from 0 to exactly 1 (127 / 127.0). Bytes from 128 up
// pick an entry of the table by the byte modulo its 14 entries, e.g. 128 % 14 = 2 gives negative
// infinity.
double channel_value(byte_reader &in)
{
    static const double special[] = {std::nan(""),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     -0.1,
                                     0.0,
                                     0.4999999,
                                     0.5,
                                     0.5000001,
                                     std::nextafter(1.0, 0.0),
                                     1.0,
                                     1.2,
                                     1e300,
                                     -1e300,
                                     4.0 / 255};
    unsigned b = in.next();
    if (b < 128)
        return b / 127.0;
    return special[b % (sizeof special / sizeof special[0])];
}

// Pixels hold row_channels values per pixel, indices hold one palette index per pixel as the
// conversion writes them, and width is what the conversion returns, which the written line and the
// check both use.
struct row {
    std::vector<double> pixels;  // unclamped, as a high-dynamic-range build may give them
    std::vector<unsigned long> indices;
    std::size_t width = 0;
};

// Diffused when given a state: rows of any length in turn, as the run converts them.
row make_row(byte_reader &in, diffusion *diffused)
{
    row r;
    // Lengths 0 to 250 are taken as they are, 0 giving an empty row. Larger bytes jump far past
    // that: 251 gives 1100 pixels and 255 gives 1500.
    unsigned length = in.next();
    if (length > 250)
        length = 1000 + 100 * (length - 250);  // some very long rows
    for (unsigned i = 0; i < row_channels * length; ++i)
        r.pixels.push_back(channel_value(in));
    r.indices.assign(length, 0);
    // The same diffusion state goes to every row in turn, so what one row carries reaches the
    // next. Without dithering, each row converts on its own.
    r.width = diffused
                  ? convert_row_diffused(r.pixels.data(), r.indices.data(), length, true, *diffused)
                  : convert_row(r.pixels.data(), r.indices.data(), length, true);
    return r;
}

// Maps the transparent marker to -1, the value the parsed cells use for a half with no colour.
long shown(unsigned long index)
{
    return index == transparent_marker ? -1 : long(index);
}

// A line must have exactly as many cells as the wider of its two rows. Positions past a row's
// indices, and every lower half when there is no lower row, must read as -1.
bool matches(const std::vector<cell> &line, const row &upper, const row *lower)
{
    std::size_t width = std::max(upper.width, lower ? lower->width : 0);
    if (line.size() != width)
        return false;
    for (std::size_t x = 0; x < width; ++x) {
        long up = x < upper.indices.size() ? shown(upper.indices[x]) : -1;
        long down = lower && x < lower->indices.size() ? shown(lower->indices[x]) : -1;
        if (line[x].upper != up || line[x].lower != down)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    byte_reader in{data, size};
    // The mode is the first byte modulo 3. The chroma weight runs from -4 for byte 0 to 3.96875
    // for byte 255, in steps of 1/32.
    matching_mode = static_cast<match_mode>(in.next() % 3);
    chroma_weight = (static_cast<int>(in.next()) - 128) / 32.0;
    // The low two bits give a margin of 0 to 3, and bit value 4 turns on diffusion.
    unsigned options = in.next();
    unsigned margin = options % 4;
    diffusion diffused;
    bool dither = options & 4;
    if (!build_palette_table())
        std::abort();
    std::vector<row> rows;
    // At most 64 rows are built, so at most 32 lines are written.
    while (!in.done() && rows.size() < 64)
        rows.push_back(make_row(in, dither ? &diffused : nullptr));

    char *text = nullptr;
    std::size_t length = 0;
    std::FILE *out = open_memstream(&text, &length);
    reset_writer();
    // Rows are paired as upper and lower halves of one line. An odd count leaves the last line
    // with only an upper row. With no rows, nothing is written and no line is expected.
    for (std::size_t y = 0; y < rows.size(); y += 2) {
        const row &upper = rows[y];
        const row *lower = y + 1 < rows.size() ? &rows[y + 1] : nullptr;
        write_line(out, margin, upper.indices.data(), upper.indices.size(),
                   lower ? lower->indices.data() : nullptr, lower ? lower->indices.size() : 0,
                   std::max(upper.width, lower ? lower->width : 0));
        if (y + 2 < rows.size())
            end_line(out);
        else
            end_image(out);
    }
    std::fclose(out);
    // The text is read back with the same margin it was written with, and is only complete after
    // fclose.
    parsed_output parsed = parse_cells(std::string(text, length), margin);
    std::free(text);

    // E.g. 5 rows give 3 lines: (5 + 1) / 2.
    bool sound = parsed.well_formed && parsed.lines.size() == (rows.size() + 1) / 2;
    for (std::size_t y = 0; sound && y < rows.size(); y += 2)
        sound = matches(parsed.lines[y / 2], rows[y], y + 1 < rows.size() ? &rows[y + 1] : nullptr);
    release_palette_table();
    if (!sound)
        std::abort();
    return 0;
}
