// SPDX-License-Identifier: BSD-2-Clause
// The GIF decoder of our own against the image library's read and coalescing, frame by
// frame (samples, alpha channel, delay), frame count and loop count: on the public GIF
// test suite, on animations convert makes (every disposal, transparency, offsets, frames
// past the canvas, local tables, interlacing), and on files written here byte by byte
// for what no encoder writes (no tables, stray bytes, a cut file, frames that fail).
#include "gif_decoder.h"
#include "image.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "coalesce_oracle.h"
#include "support.h"

namespace {

// GIF files byte by byte. The codes are all literals, of one width: a clear code comes
// before the table would widen them.
using colours = std::vector<std::array<std::uint8_t, 3>>;

// Low byte first. Only the low 16 bits of v reach the file: 329 gives 0x49, 0x01.
std::string le16(unsigned v)
{
    return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}

// Cuts data into blocks of at most 255 bytes, each preceded by its length, then a zero-length
// block that ends the run. E.g. 600 bytes give blocks of 255, 255 and 90. Empty data gives only
// the terminator.
std::string sub_blocks(const std::string &data)
{
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += 255) {
        std::string block = data.substr(at, 255);
        out += static_cast<char>(block.size()) + block;
    }
    return out + '\0';
}

std::string literal_codes(const std::vector<unsigned> &indexes, unsigned code_size)
{
    // The clear code is 1 << code_size, the end code is the next one, and every code is code_size
    // + 1 bits wide. E.g. code size 2 gives clear 4, end 5, 3-bit codes and a clear after every 2
    // indexes.
    unsigned clear = 1u << code_size, width = code_size + 1, run = clear - 2;
    std::vector<unsigned> codes{clear};
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (i > 0 && i % run == 0)
            codes.push_back(clear);
        codes.push_back(indexes[i]);
    }
    codes.push_back(clear + 1);
    std::string out;
    std::uint32_t bits = 0;
    unsigned count = 0;
    for (unsigned code : codes) {
        // Codes are packed from the least significant bit up. Each full byte is emitted as it
        // fills, and the leftover bits of the end code make one last byte.
        bits |= code << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8)
            out += static_cast<char>(bits & 0xff);
    }
    return count > 0 ? out + static_cast<char>(bits) : out;
}

// A colour table padded to a power of two, and the size bits that name it.
std::string colour_table(const colours &table, unsigned &size_bits)
{
    // Finds the smallest size_bits with 2 << size_bits entries holding the table: 4 colours give
    // 1, 5 give 2 (three black entries padded), and 0 to 2 give 0.
    for (size_bits = 0; (2u << size_bits) < table.size(); ++size_bits) {
    }
    std::string out;
    for (const auto &c : table)
        out += std::string{static_cast<char>(c[0]), static_cast<char>(c[1]),
                           static_cast<char>(c[2])};
    return out + std::string(3 * ((2u << size_bits) - table.size()), '\0');
}

// Without a table, size_bits still names a size (the library reads the frames' indexes
// against it).
std::string screen(unsigned width, unsigned height, const colours &table, unsigned background,
                   unsigned size_bits = 1)
{
    // A table sets size_bits through colour_table, overriding the argument. The descriptor is the
    // GIF89a signature, width, height, flags (0x80 for a global table, size bits low), background
    // index and a zero aspect byte.
    std::string entries = table.empty() ? "" : colour_table(table, size_bits);
    unsigned flags = (table.empty() ? 0 : 0x80) | size_bits;
    return "GIF89a" + le16(width) + le16(height) + static_cast<char>(flags) +
           static_cast<char>(background) + '\0' + entries;
}

std::string control(unsigned dispose, unsigned delay, int transparent = -1)
{
    // Disposal sits in bits 2 and up and bit 0 marks a transparent index, so control(2, 9) writes
    // flags 8. With no transparent index, the index byte is 0.
    unsigned flags = dispose << 2 | (transparent >= 0 ? 1 : 0);
    return std::string("\x21\xf9\x04", 3) + static_cast<char>(flags) + le16(delay) +
           static_cast<char>(transparent >= 0 ? transparent : 0) + '\0';
}

std::string netscape(unsigned count)
{
    // 16 bytes: extension introducer, application label, an 11-byte identifier, then a 3-byte
    // sub-block starting with 1, followed by the count, low byte first.
    return std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16) + le16(count) + '\0';
}

// The library's own application extension, which carries a gamma.
std::string gamma(const std::string &text)
{
    // The whole text goes in one sub-block whose length byte is text.size().
    return std::string("\x21\xff\x0bImageMagick", 14) + static_cast<char>(text.size()) + text +
           '\0';
}

struct rect {
    unsigned x, y, width, height;
};

// Rows are reordered into the four interlace passes: every eighth from 0, every eighth from 4,
// every fourth from 2, then every second from 1. With 11 rows that is 0, 8, 4, 2, 6, 10, 1, 3, 5,
// 7, 9. The indexes are taken in plain row order.
std::vector<unsigned> interlaced_order(const std::vector<unsigned> &indexes, rect r)
{
    std::vector<unsigned> out;
    const unsigned starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (unsigned y = starts[pass]; y < r.height; y += steps[pass])
            out.insert(out.end(), indexes.begin() + y * r.width,
                       indexes.begin() + (y + 1) * r.width);
    return out;
}

std::string image(rect r, const std::vector<unsigned> &indexes, unsigned code_size,
                  const colours &local = {}, bool interlaced = false)
{
    unsigned size_bits = 0;
    std::string table = local.empty() ? "" : colour_table(local, size_bits);
    // 0x80 and the size bits mark a local table, and 0x40 marks interlacing. The byte after the
    // table is the minimum code size that literal_codes was given.
    unsigned flags = (local.empty() ? 0 : 0x80 | size_bits) | (interlaced ? 0x40 : 0);
    std::vector<unsigned> order = interlaced ? interlaced_order(indexes, r) : indexes;
    return ',' + le16(r.x) + le16(r.y) + le16(r.width) + le16(r.height) +
           static_cast<char>(flags) + table + static_cast<char>(code_size) +
           sub_blocks(literal_codes(order, code_size));
}

// A fixed index sequence spread over the colours: with 4 colours, i = 0 to 5 gives 0, 3, 2, 1, 0,
// 0.
std::vector<unsigned> pattern(std::size_t count, unsigned colours_used)
{
    std::vector<unsigned> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned>((i * 7 + i / 5) % colours_used);
    return out;
}

// Both tables have 4 entries, so they take size bits 1 and no padding.
const colours four = {{{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}, {{255, 255, 0}}};
const colours greys = {{{0, 0, 0}}, {{90, 90, 90}}, {{180, 180, 180}}, {{255, 255, 255}}};

// The frame whose end code falls alone in a block of its own, so that the byte the
// library reads next as a record is '!' (5-bit codes: the end code is 0x21).
std::string end_code_alone()
{
    // With 5-bit indexes the codes are 6 bits: 1 clear, 329 indexes, 10 more clears (one each 30
    // indexes) and the end code make 341 codes. That is 2046 bits, so 256 bytes, and the last byte
    // holds only the end code. sub_blocks then puts that byte in a block of its own after 255
    // bytes.
    std::vector<unsigned> indexes = pattern(329, 32);
    std::string codes = literal_codes(indexes, 5);
    EXPECT_EQ(codes.size(), 256u) << "the fixture no longer puts the end code alone";
    return image({0, 0, 329, 1}, indexes, 5);
}

// Used with 32 entries, so i * 8 stays at most 248 and never wraps.
colours ramp(std::size_t count)
{
    colours out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({static_cast<std::uint8_t>(i * 8), static_cast<std::uint8_t>(255 - i * 8),
                       static_cast<std::uint8_t>(i * 37 % 256)});
    return out;
}

struct gif_case {
    std::string name, path;
    // Compared with whether our walk ended at gif_step::fault rather than at the end.
    bool fault;  // our decoder stops at a fault after the frames before it
};

std::vector<gif_case> byte_cases(const std::string &dir)
{
    const std::string end = ";";
    // whole covers the 6x4 screen and takes the 24 indexes of full. inner (3x2 at 1,1) takes the 6
    // of part, and corner (2x2 at 4,2) takes the 4 of small.
    const rect whole{0, 0, 6, 4}, inner{1, 1, 3, 2}, corner{4, 2, 2, 2};
    std::vector<unsigned> full = pattern(24, 4), part = pattern(6, 4), small = pattern(4, 4);
    struct made {
        const char *name;
        std::string bytes;
        bool fault;
    } files[] = {
        {"no colour table at all", screen(6, 4, {}, 2, 1) + image(inner, part, 2) + end, false},
        {"screen of no size", screen(0, 0, four, 1) + image(inner, part, 2) + end, false},
        {"background past the table", screen(6, 4, four, 9) + image(inner, part, 2) + end, false},
        {"first frame with its own table, smaller than the canvas",
         screen(6, 4, four, 1) + image(inner, part, 2, greys) + end, false},
        {"transparent index just past the table",
         screen(6, 4, four, 6) + control(0, 3, 4) + image(inner, {0, 4, 1, 4, 2, 3}, 3) +
             image(corner, small, 2) + end,
         false},
        {"transparent index far past the table",
         screen(6, 4, four, 0) + control(0, 3, 9) + image(whole, full, 2) + end, false},
        {"one control for every frame after it",
         screen(6, 4, four, 0) + control(2, 9) + image(whole, full, 2) + image(inner, part, 2) +
             image(corner, small, 2) + end,
         false},
        {"an empty control resets delay and disposal",
         screen(6, 4, four, 0) + control(2, 9) + image(whole, full, 2) +
             std::string("\x21\xf9\x00", 3) + image(inner, part, 2) + image(corner, small, 2) + end,
         false},
        {"transparent over transparent",
         screen(6, 4, four, 0) + control(0, 1, 0) + image(whole, full, 2) + control(0, 1, 0) +
             image(whole, pattern(24, 2), 2) + end,
         false},
        {"background disposal of a frame past the canvas",
         screen(6, 4, four, 0) + image(whole, full, 2) + control(2, 5) +
             image({9, 0, 2, 2}, small, 2) + control(1, 5) + image(corner, small, 2) + end,
         false},
        {"transparent first frame reaching past the canvas",
         screen(6, 4, four, 2) + control(0, 4, 1) + image({2, 1, 8, 4}, pattern(32, 4), 2) +
             control(0, 4, 1) + image(corner, small, 2) + end,
         false},
        {"previous disposal of the first frame",
         screen(6, 4, four, 1) + control(3, 4, 0) + image(inner, part, 2) + control(1, 4) +
             image(corner, small, 2) + image({0, 0, 1, 1}, {3}, 2) + end,
         false},
        {"interlaced with a table of its own",
         screen(6, 11, four, 0) + image({0, 0, 6, 11}, pattern(66, 4), 2, greys, true) + end,
         false},
        {"stray bytes between records",
         screen(6, 4, four, 0) + image(whole, full, 2) + std::string("\0\x07\x80", 3) +
             image(inner, part, 2) + end,
         false},
        {"no trailer", screen(6, 4, four, 0) + image(whole, full, 2) + image(inner, part, 2),
         false},
        {"loop count after the first frame",
         screen(6, 4, four, 0) + image(whole, full, 2) + netscape(4) + image(inner, part, 2) + end,
         false},
        {"a gamma other than 1 before a colour frame on a grey canvas",
         screen(6, 4, greys, 0) + gamma("gamma=0.5") + image(whole, full, 2) +
             control(0, 2, 0) + image(inner, part, 2, four) + end,
         false},
        {"a gamma of 1 before a colour frame on a grey canvas",
         screen(6, 4, greys, 0) + image(whole, full, 2) + gamma("gamma=1") + control(0, 2, 0) +
             image(inner, part, 2, four) + end,
         true},
        {"a frame of no pixels",
         screen(6, 4, four, 0) + image(whole, full, 2) + image({0, 0, 0, 2}, {}, 2) + end, true},
        {"a pixel past its frame's table",
         screen(6, 4, four, 0) + image(whole, full, 2) + image(inner, {0, 1, 5, 0, 1, 2}, 3) + end,
         true},
        {"a frame's data ending before its last pixel",
         screen(6, 4, four, 0) + image(whole, full, 2) +
             image(inner, {0, 1, 2}, 2) + end,
         true},
        {"an end code alone in a block, which the library reads as a record",
         screen(329, 1, ramp(32), 0) + end_code_alone() + image(whole, full, 5) + end,
         true},
        {"an extension labelled as a frame",
         screen(6, 4, four, 0) + image(whole, full, 2) + std::string("\x21\x2c\x01\x00\x00", 5) +
             image(inner, part, 2) + end,
         true},
    };
    // Files are numbered in list order, bytes-1.gif onwards, so a path points back to its entry.
    std::vector<gif_case> cases;
    int n = 0;
    for (const made &m : files) {
        std::string path = dir + "/bytes-" + std::to_string(++n) + ".gif";
        write_file(path, m.bytes);
        cases.push_back({m.name, path, m.fault});
    }
    return cases;
}

std::vector<gif_case> convert_cases(const std::string &dir)
{
    // Three frames laid over the first at -repage offsets, two of them partly transparent (a
    // circle drawn on none, a gradient from none).
    const std::string frames = " \\( -size 20x15 xc:yellow -repage +10+10 \\)"
                               " \\( -size 16x12 xc:none -fill green -draw 'circle 8,6 8,1'"
                               " -repage +35+20 \\) \\( -size 30x20 gradient:none-blue"
                               " -repage +25+5 \\)";
    const std::string plasma = "-seed 4 -size 50x37 plasma:";
    struct {
        const char *name, *file;
        std::string recipe;
    } recipes[] = {
        {"no disposal", "none.gif", "-size 60x40 gradient:red-blue -delay 7" + frames},
        {"background disposal", "background.gif",
         "-size 60x40 gradient:red-blue -dispose Background -delay 7" + frames + " -loop 3"},
        {"previous disposal", "previous.gif",
         "-size 60x40 gradient:red-blue -dispose Previous -delay 7" + frames + " -loop 1"},
        {"every disposal in turn", "mixed.gif",
         "-size 60x40 gradient:red-blue -dispose None -delay 3 \\( -size 20x15 xc:yellow"
         " -repage +10+10 \\) -dispose Previous \\( -size 16x12 xc:none -fill green"
         " -draw 'circle 8,6 8,1' -repage +35+20 \\) -dispose Background \\( -size 30x20"
         " gradient:none-blue -repage +25+5 \\) -dispose Undefined \\( -size 9x9 xc:white"
         " -repage +2+2 \\)"},
        {"transparent first frame smaller than the canvas", "small-first.gif",
         "\\( -size 30x20 xc:none -fill red -draw 'rectangle 5,5 20,15' -repage 60x40+10+5 \\)"
         " -dispose Background" + frames},
        {"frames past the canvas", "outside.gif",
         "-size 60x40 gradient:red-blue -repage 60x40+0+0 -dispose Background"
         " \\( -size 20x20 xc:none -fill blue -draw 'circle 10,10 10,2' -repage +50+30 \\)"
         " \\( -size 20x20 xc:green -repage +100+0 \\) \\( -size 80x10 xc:white -repage +0+35 \\)"},
        {"local colour tables", "local.gif",
         plasma + " \\( -size 50x37 gradient:green-yellow \\) \\( -size 30x20 gradient:blue-black"
                  " -repage +5+5 \\)"},
        {"interlaced", "interlaced.gif",
         plasma + " \\( -size 50x37 gradient:green-yellow \\) \\( -size 30x21 gradient:blue-black"
                  " -repage +5+5 \\) -interlace GIF"},
        {"delays of their own", "delays.gif",
         "-delay 3 -size 20x20 xc:red -delay 250 xc:blue -delay 0 xc:green -loop 0"},
        {"a single frame", "single.gif", "-size 20x10 gradient:red-blue"},
    };
    std::vector<gif_case> cases;
    for (const auto &r : recipes)
        cases.push_back({r.name, made_by_convert_in(dir, r.file, r.recipe), false});
    return cases;
}

// An animation cut in the middle of its third frame.
gif_case cut_case(const std::string &dir)
{
    // Four frames, so a third exists to be cut.
    std::string path = made_by_convert_in(dir, "whole.gif", "-seed 2 -size 40x30 plasma: "
                                                            "-size 40x30 gradient:red-black "
                                                            "plasma:red-blue plasma:green-yellow");
    gif_handle gif = open_gif(path);
    gif_frame frame;
    std::size_t second_end = 0, third_end = 0;
    // Keeps the end offsets of the last two frames read, so after three frames second_end and
    // third_end bound the third. Cutting halfway between them, e.g. at 1400 for ends 1000 and
    // 1800, leaves the third frame's data unfinished.
    for (int i = 0; i < 3 && next_gif_frame(*gif, frame) == gif_step::frame; ++i) {
        second_end = third_end;
        third_end = gif_frames_end(*gif);
    }
    std::string cut = dir + "/cut.gif";
    write_file(cut, read_file(path).substr(0, (second_end + third_end) / 2));
    return {"cut in its third frame", cut, true};
}

std::vector<gif_case> suite_cases()
{
    std::vector<gif_case> cases;
    // A missing directory gives no cases. Any name longer than 4 characters ending in .gif is
    // taken, and the sort fixes an order readdir does not promise.
    if (DIR *dir = opendir(GIF_SUITE_DIR)) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0)
                cases.push_back({name, std::string(GIF_SUITE_DIR) + "/" + name, false});
        }
        closedir(dir);
    }
    std::sort(cases.begin(), cases.end(),
              [](const gif_case &a, const gif_case &b) { return a.name < b.name; });
    return cases;
}

// The first frame that differs, or the number compared when none does.
std::size_t first_difference(const std::vector<animation_frame> &a,
                             const std::vector<animation_frame> &b)
{
    // E.g. frames a, b, c against a, b, x give 2. Against a, b alone they also give 2.
    std::size_t n = std::min(a.size(), b.size()), i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Where ours reach the end, the library's frames and loop count; where ours stop at a
// fault, the library's first frames, and those it reads of the file cut where ours end.
void expect_the_library_frames(const std::string &path, const animation &ours,
                               const std::string &dir)
{
    // When ours reach the end, frame and loop counts must match the library's. Whenever the
    // library reads, ours must equal its first frames, which with equal counts means all of them.
    // The file cut at our frames' end offset must then read cleanly to exactly our frames.
    animation library = library_animation(path);
    if (ours.end == gif_step::end) {
        EXPECT_TRUE(library.read && !library.error);
        EXPECT_EQ(ours.frames.size(), library.frames.size());
        EXPECT_EQ(ours.iterations, library.iterations);
    }
    if (library.read) {
        EXPECT_LE(ours.frames.size(), library.frames.size());
        EXPECT_EQ(first_difference(ours.frames, library.frames), ours.frames.size());
    }
    if (ours.frames.empty())
        return;
    // The same scratch name is overwritten by each call.
    std::string cut = dir + "/cut-after-frames.gif";
    write_file(cut, cut_after_frames(read_file(path), ours.frames_end));
    animation before = library_animation(cut);
    EXPECT_TRUE(before.read && !before.error);
    EXPECT_EQ(before.frames.size(), ours.frames.size());
    EXPECT_EQ(first_difference(ours.frames, before.frames), ours.frames.size());
}

void expect_as_the_library_reads(const gif_case &c, const std::string &dir)
{
    SCOPED_TRACE(c.name);
    animation ours = our_animation(c.path);
    ASSERT_TRUE(ours.read);
    // The fault message is printed only when the expectation fails.
    EXPECT_EQ(ours.end == gif_step::fault, c.fault) << ours.fault;
    EXPECT_FALSE(ours.frames.empty());
    expect_the_library_frames(c.path, ours, dir);
}

// Animations thrown together: screens of no size, tables or none, every disposal, any
// transparent index, frames anywhere, interlaced or not, loop counts before and between.
// The dice are the engine's own numbers, the same with any standard library.
struct dice {
    std::mt19937 engine;
    // Gives 0 to sides - 1 from the raw engine output, so sides must be at least 1.
    unsigned operator()(unsigned sides) { return static_cast<unsigned>(engine() % sides); }
};

colours random_colours(dice &roll, std::size_t count)
{
    colours out(count);
    for (auto &colour : out)
        for (std::uint8_t &v : colour)
            v = static_cast<std::uint8_t>(roll(4) ? roll(256) : 255 * roll(2));
    return out;
}

std::string random_frame(dice &roll, std::size_t global_entries)
{
    // 2 and 3 come twice as often. 4 and 7 are values past 0 to 3 that control still packs into
    // the flags.
    static const unsigned disposals[] = {0, 1, 2, 3, 2, 3, 4, 7};
    std::string out;
    // A control in 7 of 10 frames. roll(11) - 1 gives -1 (no transparent index) or 0 to 9, which
    // may lie past a small table.
    if (roll(10) < 7)
        out += control(disposals[roll(8)], roll(300), static_cast<int>(roll(11)) - 1);
    // Two times in three a frame sits at 0, otherwise at up to 13 by 11. Sizes run from 1 to 16 by
    // 1 to 12, so frames can reach past the canvas.
    rect r{roll(3) ? 0 : roll(14), roll(3) ? 0 : roll(12), 1 + roll(16), 1 + roll(12)};
    // A local table in 2 of 5 frames, of 2, 4, 8 or 16 entries.
    colours local = roll(5) < 2 ? random_colours(roll, std::size_t{2} << roll(4)) : colours{};
    std::size_t entries = local.empty() ? global_entries : local.size();
    // global_entries comes from the size bits even when the screen has no table, so indexes are
    // drawn against the size the flags name.
    unsigned used = static_cast<unsigned>(std::min<std::size_t>(entries, roll(2) ? 4 : 16));
    std::vector<unsigned> indexes(r.width * r.height);
    for (unsigned &index : indexes)
        index = roll(used);
    // Code size 2 or 3, raised until it covers every used index: 16 colours give 4.
    unsigned code_size = 2 + roll(2);
    while ((1u << code_size) < used)
        ++code_size;
    return out + image(r, indexes, code_size, local, roll(4) == 0);
}

std::string random_animation(dice &roll)
{
    unsigned size_bits = roll(8);
    colours global = roll(5) ? random_colours(roll, std::size_t{2} << size_bits) : colours{};
    // Each side is 0 once in four. roll(260) % 256 maps 256 to 259 back onto 0 to 3, making those
    // four backgrounds twice as likely.
    std::string out = screen(roll(4) ? 4 + roll(14) : 0, roll(4) ? 3 + roll(10) : 0, global,
                             roll(260) % 256, size_bits);
    // One to six frames. Before any frame, once in four, comes a loop extension of 0 to 3, or
    // 65535 one time in three.
    for (unsigned frames = 1 + roll(6); frames > 0; --frames) {
        if (roll(4) == 0)
            out += netscape(roll(3) ? roll(4) : 65535);
        out += random_frame(roll, std::size_t{2} << size_bits);
    }
    return out + ";";
}

}  // namespace

TEST(gif_decoder, composes_every_frame_as_the_library_coalesces_it)
{
    ASSERT_TRUE(start_image_library());
    std::string dir = scratch_dir();
    std::vector<gif_case> cases = suite_cases();
    if (cases.empty())
        std::printf("the GIF test suite is not at %s: only the files made here\n", GIF_SUITE_DIR);
    // The suite files come first, then the convert recipes, the byte-built files and the cut
    // animation.
    for (const std::vector<gif_case> &more : {convert_cases(dir), byte_cases(dir)})
        cases.insert(cases.end(), more.begin(), more.end());
    cases.push_back(cut_case(dir));
    for (const gif_case &c : cases)
        expect_as_the_library_reads(c, dir);
}

TEST(gif_decoder, random_animations_compose_as_the_library_coalesces_them)
{
    ASSERT_TRUE(start_image_library());
    std::string dir = scratch_dir(), path = dir + "/random.gif";
    // A fixed seed makes the same 300 files on every run.
    dice roll{std::mt19937(2026)};
    int faults = 0;
    for (int i = 0; i < 300; ++i) {
        write_file(path, random_animation(roll));
        SCOPED_TRACE("random animation " + std::to_string(i));
        animation ours = our_animation(path);
        ASSERT_TRUE(ours.read);
        // Faults are only counted for the printed line. Each file is still held to the library's
        // frames.
        faults += ours.end == gif_step::fault;
        expect_the_library_frames(path, ours, dir);
    }
    std::printf("random animations stopped at a fault: %d of 300\n", faults);
}

TEST(gif_decoder, loop_count_as_written_and_as_the_library_reports_it)
{
    ASSERT_TRUE(start_image_library());
    std::string dir = scratch_dir();
    // A 2 by 1 screen and one frame with indexes 0 and 1.
    const std::string head = screen(2, 1, four, 0), frame = image({0, 0, 2, 1}, {0, 1}, 2);
    struct {
        const char *name;
        std::string bytes;
        bool written;
        unsigned file_count;
    } cases[] = {
        {"no loop extension", head + frame + ";", false, 0},
        {"for ever", head + netscape(0) + frame + ";", true, 0},
        {"once more", head + netscape(1) + frame + ";", true, 1},
        {"the most", head + netscape(65535) + frame + ";", true, 65535},
        {"after the first frame", head + frame + netscape(7) + frame + ";", true, 7},
        {"after the last frame", head + frame + netscape(7) + ";", false, 0},
        {"the second of two", head + netscape(3) + netscape(5) + frame + ";", true, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/loop.gif";
        write_file(path, c.bytes);
        gif_handle gif = open_gif(path);
        ASSERT_TRUE(gif);
        gif_frame f;
        while (next_gif_frame(*gif, f) == gif_step::frame) {
        }
        gif_loop loop = gif_loop_count(*gif);
        EXPECT_EQ(loop.written, c.written);
        EXPECT_EQ(loop.file_count, c.file_count);
        // Iterations are held to what the library reports, whatever the count written in the file.
        EXPECT_EQ(loop.iterations, library_animation(path).iterations);
    }
}

TEST(gif_decoder, refuses_what_it_cannot_open)
{
    ASSERT_TRUE(start_image_library());
    std::string dir = scratch_dir();
    const std::string frame = image({0, 0, 2, 1}, {0, 1}, 2);
    // The screen is 13 bytes and the table 12, so the first frame's 10-byte descriptor starts at
    // byte 25. Cuts at 11, 20 and 30 thus stop inside the screen, the table and that descriptor.
    // Bytes 3 to 5 are the version.
    std::string gif = screen(2, 1, four, 0) + frame + ";";
    struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another version", std::string(gif).replace(3, 3, "90a")},
        {"screen cut short", gif.substr(0, 11)},
        {"global table cut short", gif.substr(0, 20)},
        {"no frame", screen(2, 1, four, 0) + ";"},
        {"first frame cut short", gif.substr(0, 30)},
        {"first frame of no pixels", screen(2, 1, four, 0) + image({0, 0, 0, 1}, {}, 2) + ";"},
        {"canvas too large", screen(65535, 65535, four, 0) + frame + ";"},
        {"first frame too large", screen(2, 1, four, 0) + image({0, 0, 65535, 1024}, {}, 2)},
    };
    for (const auto &c : cases) {
        std::string path = dir + "/refused.gif";
        write_file(path, c.bytes);
        EXPECT_FALSE(open_gif(path)) << c.name;
    }
    // A missing file and a file of another format are refused as well.
    EXPECT_FALSE(open_gif(dir + "/missing.gif"));
    EXPECT_FALSE(open_gif(made_by_convert_in(dir, "picture.png", "-size 4x4 xc:red")));
}

TEST(gif_decoder, gives_the_same_end_again)
{
    std::string dir = scratch_dir();
    std::string path = dir + "/one.gif";
    write_file(path, screen(2, 1, four, 0) + image({0, 0, 2, 1}, {0, 1}, 2) + ";");
    gif_handle gif = open_gif(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif_canvas(*gif).width, 2u);
    gif_frame frame;
    EXPECT_EQ(next_gif_frame(*gif, frame), gif_step::frame);
    // Asking past the end gives the end again, with no fault recorded.
    EXPECT_EQ(next_gif_frame(*gif, frame), gif_step::end);
    EXPECT_EQ(next_gif_frame(*gif, frame), gif_step::end);
    EXPECT_TRUE(gif_fault(*gif).empty());
}
