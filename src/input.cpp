// SPDX-License-Identifier: BSD-2-Clause
#include "input.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "magick.h"
#include "png_decoder.h"
#include "webp_decoder.h"

// Vector drawing: refused by format, not by the policy, since the SVG renderer draws
// through it. Without the policy, SVG is refused too: its drawings can name any file
// in any of the refused readers, and only the policy stops those nested reads.
static const char *const vector_formats[] = {"SVG", "SVGZ", "MSVG", "RSVG"};

static bool is_refused_name(const std::string &format)
{
    for (const char *refused : refused_readers)
        if (format == refused)
            return true;
    if (format == "MVG")
        return true;
    if (!reader_policy_in_force)
        for (const char *vector : vector_formats)
            if (format == vector)
                return true;
    return false;
}

bool is_refused_format(const char *format)
{
    return format && is_refused_name(format);
}

static std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An explicit "format:" prefix, or the extension, which the library goes by (a ping of
// "script.msl" would already run the script).
bool names_refused_reader(const std::string &name)
{
    std::size_t colon = name.find(':');
    if (colon != std::string::npos && is_refused_name(upper(name.substr(0, colon))))
        return true;
    std::string file = name.substr(0, name.find('['));  // "anim.gif[2]" picks a frame
    std::size_t slash = file.rfind('/'), dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return is_refused_name(upper(file.substr(dot + 1)));
}

// Stored sideways: upright, the width is the stored height.
static bool swaps_sides(unsigned orientation)
{
    return orientation >= 5 && orientation <= 8;  // EXIF's numbers, as the library's are
}

std::string jpeg_size_hint(std::size_t width, std::size_t height, unsigned orientation,
                           terminal_size terminal)
{
    bool sideways = swaps_sides(orientation);
    terminal =
        sideways ? needed_size(height, width, terminal) : needed_size(width, height, terminal);
    std::size_t across = 2 * std::size_t{terminal.columns};
    std::size_t down = 4 * std::size_t{terminal.lines};
    if (sideways)
        std::swap(across, down);
    if (width < across || height < down)
        return "";
    return std::to_string(across) + "x" + std::to_string(down);
}

input_name describe_input(const std::string &name)
{
    input_name n;
    n.standard_input = name == "-" || (name.size() > 2 && name.compare(name.size() - 2, 2, ":-") == 0);
    n.picks_frames = !name.empty() && name.back() == ']';
    struct stat info {};
    if (stat(name.c_str(), &info) == 0) {
        n.regular_file = S_ISREG(info.st_mode);
        n.other_file = !n.regular_file;
    }
    return n;
}

namespace {

void hint_jpeg_size(MagickWand *wand, MagickWand *ping, const char *format, terminal_size terminal)
{
    if (!format || std::strcmp(format, "JPEG") != 0)
        return;
    std::string hint = jpeg_size_hint(MagickGetImageWidth(ping), MagickGetImageHeight(ping),
                                      MagickGetImageOrientation(ping), terminal);
    if (!hint.empty())
        MagickSetOption(wand, "jpeg:size", hint.c_str());
}

bool starts_like_jpeg(const std::string &path)
{
    unsigned char start[3] = {};
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool jpeg = std::fread(start, 1, 3, file) == 3 && start[0] == 0xff && start[1] == 0xd8 &&
                start[2] == 0xff;
    std::fclose(file);
    return jpeg;
}

// A header-only look at a named input before it is read. Standard input and existing
// pipes or devices are never looked at: they can be read only once. Under the reader
// policy the library itself refuses what is not a bitmap, so only a JPEG, for its size
// hint, is looked at: some decoders decode the whole image even for a look (WebP).
bool inspect_input(MagickWand *wand, const std::string &name, const input_name &n,
                   terminal_size terminal)
{
    if (n.standard_input || n.other_file)
        return true;
    if (reader_policy_in_force && !(n.regular_file && starts_like_jpeg(name)))
        return true;
    bool accepted = true;
    MagickWand *ping = NewMagickWand();
    if (MagickPingImage(ping, name.c_str()) == MagickTrue) {
        char *format = MagickGetImageFormat(ping);
        accepted = !is_refused_format(format);
        if (accepted && n.regular_file)
            hint_jpeg_size(wand, ping, format, terminal);
        MagickRelinquishMemory(format);
    }
    DestroyMagickWand(ping);
    return accepted;
}

bool has_refused_format(MagickWand *wand)
{
    char *format = MagickGetImageFormat(wand);
    bool refused = is_refused_format(format);
    MagickRelinquishMemory(format);
    return refused;
}

// Colourspaces whose channels already are red, green and blue, or grey.
bool is_rgb_or_grey(ColorspaceType space)
{
    switch (space) {
    case sRGBColorspace:
    case RGBColorspace:
    case scRGBColorspace:
    case GRAYColorspace:
    case LinearGRAYColorspace:
    case TransparentColorspace:
    case UndefinedColorspace: return true;
    default: return false;
    }
}

// Photos store their pixels as the sensor saw them and say which way is up (EXIF,
// TIFF and PNG tags); TGA files may be stored from the bottom or the right.
void turn_upright(MagickWand *wand)
{
    OrientationType orientation = MagickGetImageOrientation(wand);
    if (orientation != UndefinedOrientation && orientation != TopLeftOrientation)
        MagickAutoOrientImage(wand);
}

bool library_read(MagickWand *wand, const std::string &name, const input_name &n,
                  terminal_size terminal)
{
    // Only the first frame is drawn, so only it is decoded: the later pages of a fax TIFF
    // cost more than the first. A name that picks its own frames keeps them.
    std::string frames = n.picks_frames ? name : name + "[0]";
    if (!inspect_input(wand, name, n, terminal) ||
        MagickReadImage(wand, frames.c_str()) == MagickFalse)
        return false;
    // Some decoders give up part way and still return the image, with an error: the
    // pixels they never wrote hold whatever the heap held (a truncated HDR file).
    if (MagickGetExceptionType(wand) >= ErrorException)
        return false;
    // After a read the current image is the last frame; an optimized GIF's last frame
    // is only the rectangle that changed.
    MagickSetFirstIterator(wand);
    // A truncated file can be read "successfully" as 0 x 0, which cannot be drawn.
    if (MagickGetImageWidth(wand) == 0 || MagickGetImageHeight(wand) == 0)
        return false;
    // What was not looked at before the read: a pipe, or a file the policy guards.
    if (has_refused_format(wand))
        return false;
    if (!is_rgb_or_grey(MagickGetImageColorspace(wand)))
        MagickTransformImageColorspace(wand, sRGBColorspace);
    turn_upright(wand);
    return true;
}

bool decode_ourselves(const std::string &name, terminal_size terminal, sample_picture &picture)
{
    return decode_png(name, terminal, picture) || decode_webp(name, terminal, picture);
}

}  // namespace

bool read_by_library(library_image *image, const std::string &name, terminal_size terminal)
{
    return !name.empty() && !names_refused_reader(name) &&
           library_read(image->wand, name, describe_input(name), terminal);
}

bool read_input(library_image *image, const std::string &name, terminal_size terminal, bool grey,
                pixel_size &source)
{
    if (name.empty() || names_refused_reader(name))
        return false;
    input_name n = describe_input(name);
    if (n.plain_file() && !grey) {
        sample_picture picture;
        if (decode_ourselves(name, terminal, picture) && put_samples(image, picture)) {
            source = picture.source;
            return true;
        }
    }
    if (!library_read(image->wand, name, n, terminal))
        return false;
    source = image_size(image);
    return true;
}
