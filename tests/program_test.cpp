// SPDX-License-Identifier: BSD-2-Clause
// The built program, run as a user runs it: standard output on a pseudo-terminal of
// a chosen size, on real image files made here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry.h"
#include "image.h"
#include "magick.h"
#include "match.h"
#include "palette.h"
#include "render.h"
#include "support.h"

namespace {

// The two opaque colours used in the hand-made images; in the output bytes red shows as palette
// index 196 and blue as 21.
const rgba red = opaque(255, 0, 0), blue = opaque(0, 0, 255);

// Writes the given pixels as a width by height image in the scratch directory and returns its
// path, so the program can be run on a real file.
std::string image(const std::string &name, unsigned width, unsigned height,
                  const std::vector<rgba> &pixels)
{
    std::string path = scratch_dir() + "/" + name;
    write_image(path, width, height, pixels);
    return path;
}

// Builds an image in the scratch directory from convert-style arguments such as "-size 16x16
// xc:orange" and returns its path.
std::string made_by_convert(const std::string &name, const std::string &arguments)
{
    return made_by_convert_in(scratch_dir(), name, arguments);
}

// stat succeeds only when the path can be reached, which is enough to tell whether an output file
// was created or whether /dev/full is present.
bool exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The single colour of a one-colour image's output, or -2 when it has several.
long only_colour(const parsed_output &out)
{
    // -3 means no opaque half-cell seen yet, and the function returns it for output that is wholly
    // transparent; -1 halves are skipped. The first colour seen is kept, and any different one
    // turns the result into -2. Because indices are never negative, -2 never matches a later part
    // and so sticks: parts 196, 196 give 196, while 196, 21, 196 give -2.
    long colour = -3;
    for (const auto &line : out.lines)
        for (const cell &c : line)
            for (long part : {c.upper, c.lower})
                if (part != -1)
                    colour = colour == -3 || colour == part ? part : -2;
    return colour;
}

// What the output should show: the image scaled as the program scales it, every
// pixel matched with the mode's search, read back as cells.
std::vector<std::vector<cell>> expected_cells(const std::string &path, terminal_cells terminal,
                                              match_mode mode, double weight = 1.0)
{
    // The scope is built from the mode and weight before any search runs and lasts until the
    // function returns, so every search_for call below uses them.
    palette_scope scope(mode, weight);
    MagickWand *wand = NewMagickWand();
    EXPECT_TRUE(MagickReadImage(wand, path.c_str()));
    // Only the first frame is used, so the reference matches what the program shows for an
    // animated file.
    MagickSetFirstIterator(wand);
    library_image image{wand};
    // Resizes the wand in place to the same fit the program uses for the given columns and lines;
    // afterwards each pixel column is one cell and each pair of pixel rows is one line.
    fit_image(&image, {terminal.columns, terminal.lines}, image_size(&image));
    auto width = MagickGetImageWidth(wand), height = MagickGetImageHeight(wand);
    // -1 marks a pixel that is not drawn; it stays for every transparent pixel.
    std::vector<std::vector<long>> indices(height, std::vector<long>(width, -1));
    // drawn[y] is one past the rightmost opaque pixel of row y, so trailing transparent pixels
    // produce no cells, as in the program's output.
    std::vector<std::size_t> drawn(height, 0);
    PixelIterator *iterator = NewPixelIterator(wand);
    for (std::size_t y = 0; y < height; ++y) {
        std::size_t count = 0;
        PixelWand **row = PixelGetNextIteratorRow(iterator, &count);
        for (std::size_t x = 0; x < count; ++x) {
            // Alpha under one half counts as transparent and leaves -1 in place.
            if (PixelGetAlpha(row[x]) < 0.5)
                continue;
            int r = channel_to_8bit(PixelGetRed(row[x]));
            int g = channel_to_8bit(PixelGetGreen(row[x]));
            int b = channel_to_8bit(PixelGetBlue(row[x]));
            unsigned long index = search_for(mode)(r, g, b);
            indices[y][x] = static_cast<long>(index);
            drawn[y] = x + 1;
        }
    }
    DestroyPixelIterator(iterator);
    DestroyMagickWand(wand);
    std::vector<std::vector<cell>> lines;
    // Each line pairs row y as the upper half with row y + 1 as the lower half; when the height is
    // odd, the last line has no lower row and gets -1 there.
    for (std::size_t y = 0; y < height; y += 2) {
        bool lower = y + 1 < height;
        // A line is as wide as the further-reaching of its two rows, and never less than one cell,
        // because a fully transparent line still prints one blank cell. For example, rows drawn to
        // 3 and 5 pixels give a line of 5 cells.
        std::size_t line_width = std::max<std::size_t>({1, drawn[y], lower ? drawn[y + 1] : 0});
        std::vector<cell> line;
        for (std::size_t x = 0; x < line_width; ++x)
            line.push_back({indices[y][x], lower ? indices[y + 1][x] : -1});
        lines.push_back(line);
    }
    return lines;
}

// Parses the output of a run that must have succeeded, with exit status 0 and an empty standard
// error. The margin is the number given with -m, so the parser can skip it.
parsed_output shown(const program_result &result, unsigned margin = 0)
{
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    parsed_output parsed = parse_cells(result.out, margin);
    EXPECT_TRUE(parsed.well_formed) << parsed.problem;
    return parsed;
}

// The built program's path; it is also the name the program puts before its error messages and
// inside the usage text.
const std::string program = CELLPAINT_BINARY;

}  // namespace

// Compares every byte. In the first case, the rows red/clear, blue/red and red/clear give a first
// line of two lower-half blocks: red over blue, then default background over red. The second line
// is a single upper-half block that reuses the red foreground still set. The transparent pixel to
// its right is not printed. Colours are reset only at the end of the output.
TEST(program, draws_tiny_images_byte_for_byte)
{
    std::string example = image("example.png", 2, 3, {red, clear, blue, red, red, clear});
    std::string clear_row = image("clear.png", 2, 1, {clear, clear});
    struct {
        const char *why;
        std::vector<std::string> args;
        terminal_cells terminal;
        std::string expected;
    } cases[] = {
        {"odd height, transparent right end",
         {example},
         {2, 2},
         "\033[48;5;196m\033[38;5;21m\u2584\033[49m\033[38;5;196m\u2584\n\u2580\033[39m\n"},
        {"nothing opaque", {clear_row}, {2, 1}, "\033[49m \033[39m\n"},
        {"with a margin", {"-m", "2", clear_row}, {2, 1}, "  \033[49m \033[39m\n"},
    };
    for (const auto &c : cases) {
        // Runs the program with standard output on a pseudo-terminal of the case's size.
        program_result result = run_on_pty(c.args, c.terminal);
        EXPECT_EQ(result.status, 0) << c.why << result.err;
        EXPECT_EQ(result.out, c.expected) << c.why;
    }
}

// In each case the width and height together bound the fit. For 640x480 on 80x24, the 24 lines are
// 48 pixel rows, so the width is 48 * 640 / 480 = 64. With -s 40x10 it is 20 * 640 / 480 = 26.7,
// shown as 26. With -s 60x, 60 columns need 45 rows, which take 23 lines. With x20, the 800x100
// image gets 40 rows and 320 columns. The 1x3000 sliver still keeps one column.
TEST(program, fits_the_image_to_the_terminal)
{
    std::string photo = made_by_convert("photo.png", "-size 640x480 gradient:red-blue");
    std::string wide = made_by_convert("wide.png", "-size 800x100 gradient:green-yellow");
    std::string icon = made_by_convert("icon.png", "-size 16x16 xc:orange");
    std::string sliver = made_by_convert("sliver.png", "-size 1x3000 xc:purple");
    struct {
        const char *why;
        std::string path;
        terminal_cells terminal;  // 0 x 0: the terminal reports no size
        std::size_t lines, widest;
        std::vector<std::string> options;
    } cases[] = {
        {"the height binds", photo, {80, 24}, 24, 64, {}},
        {"the width binds", wide, {80, 24}, 5, 80, {}},
        {"an icon is enlarged", icon, {80, 24}, 24, 48, {}},
        {"a sliver is one pixel wide", sliver, {80, 24}, 24, 1, {}},
        {"a wider terminal", photo, {200, 30}, 30, 80, {}},
        {"a terminal without a size counts as 80 x 24", photo, {0, 0}, 24, 64, {}},
        {"a size of one's own, not the terminal's", photo, {80, 24}, 10, 26, {"-s", "40x10"}},
        {"a size of one's own where there is no terminal size",
         photo,
         {0, 0},
         10,
         26,
         {"-s", "40x10"}},
        {"60 columns, as many lines as the shape needs", photo, {80, 24}, 23, 60, {"-s", "60x"}},
        {"20 lines, as many columns as the shape needs", wide, {80, 24}, 20, 320, {"-s", "x20"}},
    };
    // Options go before the file name, and the run is checked both for its number of lines and for
    // its widest line.
    for (const auto &c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(c.path);
        parsed_output out = shown(run_on_pty(args, c.terminal));
        EXPECT_EQ(out.lines.size(), c.lines) << c.why;
        std::size_t widest = 0;
        for (const auto &line : out.lines)
            widest = std::max(widest, line.size());
        EXPECT_EQ(widest, c.widest) << c.why;
    }
    // Standard output on a pipe has no terminal size either.
    EXPECT_EQ(shown(run_on_pipe({photo})).lines.size(), 24u);
}

// Compares the program's cells against expected_cells, which matches each pixel in process with
// the same mode and weight. Any difference in scaling, alpha handling or matching therefore shows
// up as a mismatch.
TEST(program, every_mode_shows_the_searches_result)
{
    std::string photo = made_by_convert("plasma.png", "-seed 7 -size 300x200 plasma:fractal");
    std::string alpha = made_by_convert(
        "alpha.png",
        "-size 120x120 radial-gradient:white-none -fill none -draw 'rectangle 0,0 30,30'");
    // 16 times its 28 x 20 pixels at 30 x 10 cells: reduced by 4 before the resize.
    std::string large = made_by_convert("large.png", "-seed 8 -size 1000x700 plasma:fractal");
    terminal_cells terminal{60, 20};
    struct {
        std::vector<std::string> options;
        match_mode mode;
        double weight;
    } cases[] = {
        {{}, match_mode::rgb, 1},
        {{"-p"}, match_mode::perceptive, 1},
        {{"-y"}, match_mode::yiq, 1},
        {{"-yw", "2"}, match_mode::yiq, 2},
        {{"-p", "-w", "0.5"}, match_mode::perceptive, 0.5},
    };
    for (const std::string &path : {photo, alpha, large}) {
        // The large image is drawn at 30x10 cells, where it is more than four times the final
        // size. The other two images use the 60x20 terminal.
        terminal_cells cells = path == large ? terminal_cells{30, 10} : terminal;
        for (const auto &c : cases) {
            std::vector<std::string> args = c.options;
            args.push_back(path);
            parsed_output out = shown(run_on_pty(args, cells));
            EXPECT_EQ(out.lines, expected_cells(path, cells, c.mode, c.weight))
                << path << " mode " << static_cast<int>(c.mode);
        }
    }
}

// Diffusion changes which colours are drawn, not where: the same cells are drawn and
// transparent, and the same input gives the same bytes every time.
TEST(program, dithering_keeps_the_shape_and_gives_the_same_bytes_each_time)
{
    // A gradient whose opacity comes from a radial gradient, so the image has both opaque and
    // transparent areas for the diffusion to work across.
    std::string alpha = made_by_convert(
        "dither-alpha.png",
        "-size 120x90 gradient:'#2060c0-#f0c080' \\( -size 120x90 radial-gradient:white-black \\) "
        "-alpha off -compose CopyOpacity -composite");
    struct {
        std::vector<std::string> dithered, plain;
    } cases[] = {
        {{"-d"}, {}},
        {{"-pd"}, {"-p"}},
        {{"-yd", "-w", "2"}, {"-y", "-w", "2"}},
        {{"-d", "-b"}, {"-b"}},
        {{"-d", "-m", "3"}, {"-m", "3"}},
    };
    for (auto c : cases) {
        std::vector<std::string> options = c.dithered, plain_args = c.plain;
        options.push_back(alpha);
        plain_args.push_back(alpha);
        // Only the case whose plain options start with -m has a margin, and it is 3 columns.
        unsigned margin = c.plain.size() > 1 && c.plain[0] == "-m" ? 3 : 0;
        program_result first = run_on_pty(options, {50, 20});
        parsed_output dithered = shown(first, margin);
        parsed_output plain = shown(run_on_pty(plain_args, {50, 20}), margin);
        // A second dithered run must give the same bytes as the first, so diffusion has no
        // randomness or state between runs.
        EXPECT_EQ(run_on_pty(options, {50, 20}).out, first.out);
        // The dithered and plain runs must have the same lines and line widths, and the same
        // transparent halves, at every cell.
        ASSERT_EQ(dithered.lines.size(), plain.lines.size());
        std::size_t changed = 0;
        for (std::size_t y = 0; y < plain.lines.size(); ++y) {
            ASSERT_EQ(dithered.lines[y].size(), plain.lines[y].size()) << "line " << y;
            for (std::size_t x = 0; x < plain.lines[y].size(); ++x) {
                EXPECT_EQ(dithered.lines[y][x].upper == -1, plain.lines[y][x].upper == -1);
                EXPECT_EQ(dithered.lines[y][x].lower == -1, plain.lines[y][x].lower == -1);
                changed += !(dithered.lines[y][x] == plain.lines[y][x]);
            }
        }
        // At least 51 cells must differ, so that the test fails when -d is accepted but does
        // nothing.
        EXPECT_GT(changed, 50u) << "diffusion changed next to nothing";
    }
}

TEST(program, reports_failures_with_their_status)
{
    std::string dir = scratch_dir();
    std::string good = image("good.png", 1, 1, {red});
    std::string truncated = dir + "/truncated.jpg";
    // The first 200 bytes of a whole JPEG; the case below expects it to be reported as an input
    // that cannot be opened.
    write_file(truncated,
               read_file(made_by_convert("whole.jpg", "-seed 3 -size 400x300 plasma:fractal"))
                   .substr(0, 200));
    struct {
        const char *why;
        std::vector<std::string> args;
        std::string stdin_data;
        int status;
        std::string err;
        std::string not_created;
    } cases[] = {
        {"no such input",
         {dir + "/missing.png"},
         "",
         3,
         "couldn't open input file " + dir + "/missing.png\n",
         ""},
        {"empty standard input", {}, "", 3, "couldn't open input file <stdin>\n", ""},
        {"not an image on standard input",
         {},
         "hello\n",
         3,
         "couldn't open input file <stdin>\n",
         ""},
        {"a truncated JPEG that reads as 0 x 0",
         {truncated},
         "",
         3,
         "couldn't open input file " + truncated + "\n",
         ""},
        {"an output in a missing directory",
         {good, dir + "/no/out.txt"},
         "",
         2,
         "couldn't open output file " + dir + "/no/out.txt\n",
         ""},
        {"an empty output name is no name for standard output",
         {good, ""},
         "",
         2,
         "couldn't open output file \n",
         ""},
        {"an empty input name", {""}, "", 3, "couldn't open input file \n", ""},
        {"an empty input name to play", {"-a", ""}, "", 3, "couldn't open input file \n", ""},
        {"a bad input is reported first, and creates no output",
         {dir + "/missing.png", dir + "/out.txt"},
         "",
         3,
         "couldn't open input file " + dir + "/missing.png\n",
         dir + "/out.txt"},
    };
    for (const auto &c : cases) {
        // Every case runs on an 80x24 pseudo-terminal with the case's data on standard input. An
        // empty argument list reads from standard input.
        program_result result = run_on_pty(c.args, {80, 24}, c.stdin_data);
        EXPECT_EQ(result.status, c.status) << c.why;
        // Failures in input give status 3 and failures in output give status 2. Each message is
        // prefixed with the program's path, and nothing reaches standard output.
        EXPECT_EQ(result.err, program + ": " + c.err) << c.why;
        EXPECT_EQ(result.out, "") << c.why;
        // Only the last case names a file. Its input fails, so the output file must not be
        // created.
        if (!c.not_created.empty()) {
            EXPECT_FALSE(exists(c.not_created)) << c.why;
        }
    }
}

// The version, as the changelog has it, and nothing else is read or done.
TEST(program, version)
{
    // The second argument list puts an option before --version and adds a missing input and an
    // output name. The version is still printed alone, and no file is opened.
    for (auto args : {std::vector<std::string>{"--version"},
                      std::vector<std::string>{"-p", "--version", "/no/such/file", "x"}}) {
        program_result result = run_on_pipe(args);
        EXPECT_EQ(result.status, 0);
        // CELLPAINT_VERSION is a string literal, so it joins the surrounding literals into one
        // expected line.
        EXPECT_EQ(result.out, "cellpaint " CELLPAINT_VERSION "\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST(program, a_full_device_fails_at_the_last_write)
{
    if (!exists("/dev/full"))
        GTEST_SKIP() << "this system has no /dev/full";
    // Writes to /dev/full are rejected for lack of space, so the program must report the write
    // failure with status 2 rather than succeed.
    program_result result = run_on_pty({image("good.png", 1, 1, {red}), "/dev/full"}, {80, 24});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, program + ": couldn't write output file /dev/full\n");
}

TEST(program, writes_a_file_for_later_display)
{
    std::string photo = made_by_convert("banner.png", "-size 90x30 gradient:yellow-navy");
    std::string motd = scratch_dir() + "/motd";
    // With an output file named, standard output stays empty, but the pseudo-terminal's 40x10 size
    // still sets the fit.
    program_result saved = run_on_pty({photo, motd}, {40, 10});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "");
    // The terminal on standard output sets the size, also for a file.
    EXPECT_EQ(read_file(motd), run_on_pty({photo}, {40, 10}).out);
    // 90x30 fitted to 40 columns gives 40 * 30 / 90 = 13.3 pixel rows, and those 13 rows take 7
    // lines.
    EXPECT_EQ(shown(run_on_pty({photo}, {40, 10})).lines.size(), 7u);
}

TEST(program, reads_what_the_image_library_reads)
{
    // The first frame is all red; the second adds a blue square. After -layers optimize, the
    // second frame read alone by the [1] suffix shows only blue, index 21.
    std::string first_frame_red =
        made_by_convert("anim.gif", "-size 40x40 xc:red \\( -size 40x40 xc:red -fill blue -draw "
                                    "'rectangle 10,10 20,20' \\) -layers optimize");
    std::string cmyk = made_by_convert("cmyk.jpg", "-size 20x20 xc:red -colorspace CMYK");
    std::string grey = made_by_convert("grey.png", "-size 20x20 xc:'rgb(128,128,128)'");
    std::string cyan = image("cyan.png", 1, 1, {opaque(0, 255, 255)});
    struct {
        const char *why;
        std::vector<std::string> args;
        long colour;
    } cases[] = {
        {"an optimized GIF shows its first frame whole", {first_frame_red}, 196},
        {"a named frame is that frame", {first_frame_red + "[1]"}, 21},
        {"CMYK channels are turned into RGB", {cmyk}, 196},
        {"a grey image", {grey}, 244},
        {"black/white mode: cyan's luma of 201 is nearest the ramp's 198", {"-b", cyan}, 251},
    };
    // Each image must come out as a single palette index over all its cells.
    for (const auto &c : cases)
        EXPECT_EQ(only_colour(shown(run_on_pty(c.args, {20, 10}))), c.colour) << c.why;
}

// A large JPEG is decoded at reduced size, but only when that changes nothing a
// smaller one would show: below four times the final size it is drawn exactly as
// from a pipe, which is never given the hint.
TEST(program, jpeg_size_hint_keeps_small_jpegs_exact)
{
    // In each size here, the image is under four times the size it is fitted to: for example,
    // 300x200 on 80x24 becomes 72x48. Reading the file must therefore give the same bytes as
    // reading the same data from a pipe.
    for (const char *size : {"100x80", "200x150", "300x200"}) {
        std::string path =
            made_by_convert(std::string("p") + size + ".jpg",
                            std::string("-seed 9 -size ") + size + " plasma:fractal");
        program_result from_file = run_on_pty({path}, {80, 24});
        program_result from_pipe = run_on_pty({}, {80, 24}, read_file(path));
        EXPECT_EQ(from_file.status, 0) << size;
        EXPECT_EQ(from_file.out, from_pipe.out) << size;
    }
    // At 1300x1000, the 48 pixel rows give a width of 62.4, so 62 columns. This checks that the
    // reduced decode still gives the full fit.
    std::string large = made_by_convert("large.jpg", "-seed 9 -size 1300x1000 plasma:fractal");
    parsed_output out = shown(run_on_pty({large}, {80, 24}));
    EXPECT_EQ(out.lines.size(), 24u);
    EXPECT_EQ(out.lines[0].size(), 62u);
}

namespace {

// The exact help text with the program's name inserted. It is printed to standard output for help
// and after the error on standard error for a usage error.
std::string usage(const std::string &name)
{
    return "Usage: " + name + R"( [ options ] [ infile ] [ outfile ]

Convert bitmap images to 256 color block elements suitable for display in xterm
and similar terminal emulators.

Options:
  -h, --help                  display this message
  -m, --margin [width]        add a margin to the left of the image
  -b, --bw                    display image in black/white mode
  -p, --perceptive            use the CIE94 color difference formula for color
                              conversion instead of simple RGB linear distance
  -w, --chroma-weight [mult]  weighting for chroma in --perceptive and --yiq
                              modes (default: 1)
  -y, --yiq                   use linear distance in the YIQ color space
                              instead of RGB for color conversion
  -d, --dither                diffuse each pixel's color error to the pixels
                              next to it (smoother gradients)
  -s, --size [cols]x[lines]   fit this many columns and lines instead of the
                              terminal's; either number may be left out
      --version               display the version of cellpaint
  -a, --animate               play an animated image on the terminal
      --loops [count]         play it this many times (default: as the
                              file says)

If the output file name is omitted the image is written to stdout. If both the
input file name and the output file name are missing, cellpaint will act as a
filter.

Examples:
  cellpaint -yw 2 image.png   display a bitmap image on the terminal using the
                              YIQ color space for conversion with weighted
                              chroma
  cellpaint banner.png motd   save a bitmap image as a text file to display
                              later
)";
}

}  // namespace

TEST(program, help_and_usage_errors)
{
    const std::string text = usage(program);
    // An image on standard input shows that the run never started.
    std::string photo = read_file(image("in.png", 2, 2, {red, red, red, red}));
    struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // before the usage text
    } cases[] = {
        {{"-h"}, 0, ""},
        {{"--help", "-x"}, 0, ""},  // the scan stops at help
        {{"-b", "-h", "a", "b", "c"}, 0, ""},
        {{"-wy", "2"}, 1, ""},  // a value letter must end its group
        {{"-m5"}, 1, ""},
        {{"-m"}, 1, ""},
        {{"-w"}, 1, ""},
        {{"-m", "abc"}, 1, ""},
        {{"-w", "x1"}, 1, ""},
        {{"-x"}, 1, program + ": unrecognised option -x\n"},
        {{"-bx"}, 1, program + ": unrecognised option -x\n"},
        {{"--"}, 1, program + ": unrecognised long option --\n"},
        {{"--margin=3"}, 1, program + ": unrecognised long option --margin=3\n"},
        {{"--hel"}, 1, program + ": unrecognised long option --hel\n"},
        {{"a", "b", "c"}, 1, ""},
        {{"-m", "-1"}, 1, program + ": invalid margin -1\n"},
        {{"-m", "-18446744073709551615"}, 1, program + ": invalid margin -18446744073709551615\n"},
        {{"-m", "65536"}, 1, program + ": invalid margin 65536\n"},
        {{"--margin", " 99999999999999999999999"},
         1,
         program + ": invalid margin  99999999999999999999999\n"},
        {{"-w", "nan"}, 1, program + ": invalid chroma weight nan\n"},
        {{"-w", "-nan"}, 1, program + ": invalid chroma weight -nan\n"},
        {{"-w", "inf"}, 1, program + ": invalid chroma weight inf\n"},
        {{"--chroma-weight", "1e999"}, 1, program + ": invalid chroma weight 1e999\n"},
        {{"-s"}, 1, ""},
        {{"-sd", "60x"}, 1, ""},  // a value letter ends its group
        {{"-s", "0x10"}, 1, program + ": invalid size 0x10\n"},
        {{"-s", "-5x3"}, 1, program + ": invalid size -5x3\n"},
        {{"-s", "60"}, 1, program + ": invalid size 60\n"},
        {{"-s", "x"}, 1, program + ": invalid size x\n"},
        {{"-s", "abc"}, 1, program + ": invalid size abc\n"},
        {{"-s", "10x10px"}, 1, program + ": invalid size 10x10px\n"},
        {{"-s", "65536x1"}, 1, program + ": invalid size 65536x1\n"},
        {{"-s", "1x000065535"}, 1, program + ": invalid size 1x000065535\n"},
        {{"-s", " 60x"}, 1, program + ": invalid size  60x\n"},
        {{"-s", "60x+2"}, 1, program + ": invalid size 60x+2\n"},
        {{"--size", ""}, 1, program + ": invalid size \n"},
        {{"--size=60x"}, 1, program + ": unrecognised long option --size=60x\n"},
        {{"-Dx"}, 1, program + ": unrecognised option -D\n"},
    };
    for (const auto &c : cases) {
        // Status 0 means help, with the usage text on standard output and nothing on standard
        // error. Any other status must leave standard output empty and put the case's message, if
        // any, before the usage text on standard error.
        program_result result = run_on_pipe(c.args, photo);
        std::string shown_args;
        // The arguments joined with spaces, to name the failing case in messages.
        for (const auto &arg : c.args)
            shown_args += arg + " ";
        EXPECT_EQ(result.status, c.status) << shown_args;
        EXPECT_EQ(result.out, c.status == 0 ? text : "") << shown_args;
        EXPECT_EQ(result.err, c.status == 0 ? "" : c.err + text) << shown_args;
    }
}
