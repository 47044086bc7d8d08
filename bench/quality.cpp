// SPDX-License-Identifier: BSD-2-Clause
// quality CELLPAINT [KIND:]IMAGE...: runs the program on each image in every
// matching mode, with and without -d, at 80x24 and 160x48, reads its output back into
// the pixel grid a terminal shows, and prints the mean CIEDE2000 against the image's
// area average, per pixel, blurred and by S-CIELAB, as a Markdown table of the means for
// each kind of image (photo unless named: photo, dark photo, graphic); each image's own
// scores go to standard error. Two rows to measure against: each pixel's nearest colour
// by CIEDE2000 with no dithering, and the resized image with every colour as it is.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "geometry.h"
#include "magick.h"
#include "quality_score.h"

namespace {

// One image from the command line: the kind whose table it counts toward, its path, and its pixels
// as read and turned upright, as float RGBA in 0..1, four values to a pixel, row by row.
// area_average and resized_only both read that layout.
struct source {
    std::string kind, path;
    std::size_t width = 0, height = 0;
    std::vector<float> rgba;
};

// Returns false if either the read or the export fails; main then stops with status 2. The wand is
// destroyed on both paths.
bool load(source &image)
{
    MagickWand *wand = NewMagickWand();
    bool ok = MagickReadImage(wand, image.path.c_str()) == MagickTrue;
    if (ok) {
        MagickAutoOrientImage(wand);
        image.width = MagickGetImageWidth(wand);
        image.height = MagickGetImageHeight(wand);
        image.rgba.resize(4 * image.width * image.height);
        ok = MagickExportImagePixels(wand, 0, 0, image.width, image.height, "RGBA", FloatPixel,
                                     image.rgba.data()) == MagickTrue;
    }
    DestroyMagickWand(wand);
    return ok;
}

// Returns everything the shell command writes to standard output, read 64 KiB at a time, or an
// empty string if the pipe cannot be opened. The exit status is not looked at, so a failed run
// shows up only as output that shown_grid finds not well-formed.
std::string run(const std::string &command)
{
    std::string out;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

const terminal_size sizes[] = {{80, 24}, {160, 48}};
// "" is the default mode. Each mode is run with and without -d, so there are six program runs per
// size. These strings are also part of the score keys, which measure and print_table each build.
const char *const modes[] = {"", "-p", "-y"};

// For example {80, 24} gives "80x24", which serves both as the -s argument and as part of every
// score key.
std::string size_name(terminal_size size)
{
    return std::to_string(size.columns) + "x" + std::to_string(size.lines);
}

// Sums of per-image means, plus how many images went into them. compare returns a count of 1, so
// add can sum scores directly, and print_scores divides by count.
struct score {
    double per_pixel = 0, blurred = 0, scielab = 0;
    int count = 0;
};

// The reference in each form a score compares with, made once for all modes.
struct reference_views {
    pixel_grid grid, blurred;
    seen_grid seen;
};

// The shown grid is blurred and filtered again on each call. The reference's three forms are made
// once per size, in measure.
score compare(const pixel_grid &shown, const reference_views &reference)
{
    return {mean_difference(shown, reference.grid),
            mean_difference(blurred(shown), reference.blurred),
            mean_difference(scielab_seen(shown), reference.seen), 1};
}

void add(score &total, const score &one)
{
    total.per_pixel += one.per_pixel, total.blurred += one.blurred;
    total.scielab += one.scielab, total.count += one.count;
}

void print_details(const source &image, terminal_size size, const std::string &options,
                   const score &s)
{
    // The column widths match the header that main prints before any image is read.
    std::fprintf(stderr, "%-60s %-8s %-6s %6.3f %6.3f %6.3f\n", image.path.c_str(),
                 size_name(size).c_str(), options.c_str(), s.per_pixel, s.blurred, s.scielab);
}

// The image resized as the program resizes it, with every colour as it is: what the
// palette and the cells cost is the rest.
pixel_grid resized_only(const source &image, pixel_size fitted)
{
    MagickWand *wand = NewMagickWand();
    // The pixels are built from the floats already loaded, so the file is not read a second time.
    MagickConstituteImage(wand, image.width, image.height, "RGBA", FloatPixel, image.rgba.data());
    resize_image(wand, fitted.width, fitted.height, LanczosFilter);
    std::vector<float> rgba(4 * fitted.width * fitted.height);
    MagickExportImagePixels(wand, 0, 0, fitted.width, fitted.height, "RGBA", FloatPixel,
                            rgba.data());
    DestroyMagickWand(wand);
    // The source size equals the target size here, so each pixel covers exactly one source pixel.
    // This step only converts companded sRGB to linear light, weighted by alpha.
    return area_average(rgba, fitted.width, fitted.height, fitted.width, fitted.height);
}

// For each size, the image is fitted as the program fits it and the reference is built. Then come
// the two baseline rows and the six program runs. Keys take the form kind|options|size; for
// example, the default mode with dithering on a photo at 80x24 is "photo| -d|80x24".
void measure(const std::string &program, const source &image, std::map<std::string, score> &scores)
{
    for (terminal_size size : sizes) {
        pixel_size fitted = fit_size(image.width, image.height, size);
        reference_views reference;
        reference.grid =
            area_average(image.rgba, image.width, image.height, fitted.width, fitted.height);
        reference.blurred = blurred(reference.grid);
        reference.seen = scielab_seen(reference.grid);
        pixel_grid resized = resized_only(image, fitted);
        score floor = compare(resized, reference);
        add(scores[image.kind + "|resize|" + size_name(size)], floor);
        print_details(image, size, "resize", floor);
        score plain = compare(nearest_by_ciede2000(resized), reference);
        add(scores[image.kind + "|de2000|" + size_name(size)], plain);
        print_details(image, size, "de2000", plain);
        for (const char *mode : modes)
            for (bool dither : {false, true}) {
                std::string options = std::string(mode) + (dither ? " -d" : "");
                std::string out = run("'" + program + "' -s " + size_name(size) + " " + options +
                                      " '" + image.path + "'");
                pixel_grid shown;
                // A malformed output is still scored. shown_grid keeps what it parsed and leaves
                // the rest black, so only a warning is printed.
                if (!shown_grid(out, fitted.width, fitted.height, shown))
                    std::fprintf(stderr, "%s %s: output not well-formed\n", image.path.c_str(),
                                 options.c_str());
                score one = compare(shown, reference);
                add(scores[image.kind + "|" + options + "|" + size_name(size)], one);
                print_details(image, size, options, one);
            }
    }
}

void print_scores(const score &s)
{
    std::printf(" %.2f | %.2f | %.2f |", s.per_pixel / s.count, s.blurred / s.count,
                s.scielab / s.count);
}

// The header has seven columns: the kind, then three measures at each of the two sizes. The
// separator line must have the same count. The map is taken non-const because operator[] is used
// to look up keys.
void print_table(const std::string &kind, std::map<std::string, score> &scores)
{
    std::printf("| %ss |", kind.c_str());
    for (terminal_size size : sizes)
        for (const char *name : {"per pixel", "blurred", "S-CIELAB"})
            std::printf(" %s %s |", size_name(size).c_str(), name);
    std::printf("\n|---|---|---|---|---|---|---|\n");
    for (const char *mode : modes)
        for (bool dither : {false, true}) {
            std::string options = std::string(mode) + (dither ? " -d" : "");
            // No space is inserted when the options are empty or already start with one. So ""
            // gives `cellpaint`, " -d" gives `cellpaint -d`, and "-p -d" gives `cellpaint -p -d`.
            std::printf("| `cellpaint%s%s` |", options.empty() || options[0] == ' ' ? "" : " ",
                        options.c_str());
            for (terminal_size size : sizes)
                print_scores(scores[kind + "|" + options + "|" + size_name(size)]);
            std::printf("\n");
        }
    std::printf("| each pixel's nearest colour by CIEDE2000, no dithering |");
    for (terminal_size size : sizes)
        print_scores(scores[kind + "|de2000|" + size_name(size)]);
    std::printf("\n");
    std::printf("| the resized image, every colour as it is |");
    for (terminal_size size : sizes)
        print_scores(scores[kind + "|resize|" + size_name(size)]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CELLPAINT [KIND:]IMAGE...\n", argv[0]);
        return 2;
    }
    MagickWandGenesis();
    std::fprintf(stderr, "%-60s %-8s %-6s %6s %6s %6s\n", "image", "cells", "run", "pixel",
                 "blur", "S-CIE");
    std::map<std::string, score> scores;
    std::vector<std::string> kinds;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        source image;
        // The argument is split at its first colon: "graphic:logo.png" becomes kind graphic and
        // path logo.png. Without a colon, the kind is photo.
        std::size_t colon = arg.find(':');
        image.kind = colon == std::string::npos ? "photo" : arg.substr(0, colon);
        image.path = colon == std::string::npos ? arg : arg.substr(colon + 1);
        if (!load(image)) {
            std::fprintf(stderr, "cannot read %s\n", image.path.c_str());
            return 2;
        }
        // Kinds are kept in the order they first appear, so the tables come out in that order.
        bool known = false;
        for (const auto &k : kinds)
            known = known || k == image.kind;
        if (!known)
            kinds.push_back(image.kind);
        measure(argv[1], image, scores);
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (k)
            std::printf("\n");
        print_table(kinds[k], scores);
    }
    MagickWandTerminus();
    return 0;
}
