// SPDX-License-Identifier: BSD-2-Clause
#include "gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Disposal methods as the graphic control extension numbers them; the library treats
// every other number as "leave the frame in place".
constexpr unsigned dispose_background = 2, dispose_previous = 3;

// giflib reads through this, so that we know where the reader stands in the file (the
// library's reader stands at the same place), and the screen descriptor's raw bytes:
// giflib keeps no colour table size when the file has no global table.
struct byte_source {
    std::FILE *file = nullptr;
    std::size_t offset = 0;
    bool short_read = false;
    std::array<std::uint8_t, 13> head{};
};

int read_input(GifFileType *gif, GifByteType *into, int length)
{
    auto *source = static_cast<byte_source *>(gif->UserData);
    std::size_t wanted = static_cast<std::size_t>(length);
    std::size_t got = std::fread(into, 1, wanted, source->file);
    for (std::size_t i = 0; i < got && source->offset + i < source->head.size(); ++i)
        source->head[source->offset + i] = into[i];
    source->offset += got;
    source->short_read = got < wanted;
    return static_cast<int>(got);
}

// A frame's colours as the library's reader sets them up: the file's table, black past
// it (and throughout when the file has no table), and one more black entry when the
// transparent index names the first index past the table.
struct colour_table {
    std::array<std::uint8_t, 3 * 257> rgb{};
    std::size_t colours = 0;
    int transparent = -1;
};

struct frame_rect {
    std::size_t x = 0, y = 0, width = 0, height = 0;
};

struct frame_info {
    frame_rect rect;
    bool interlaced = false, local_table = false;
    colour_table table;
    unsigned dispose = 0;
    std::size_t delay = 0;
};

// The canvas as the library's coalescing holds it. Without an alpha channel every alpha
// here is 255: what the library keeps hidden there never shows.
struct canvas_image {
    std::vector<std::uint8_t> rgba;
    bool alpha = false;
};

constexpr std::size_t lzw_codes = 4096;
constexpr unsigned lzw_widest = 12;

// The LZW decoder of the library's reader, which differs from giflib's where it matters
// here: it stops reading a frame's blocks at its last pixel (the rest it reads as
// records), takes the first code after a clear code as a pixel whatever it is, takes any
// code past the table as the one being defined, and never resets its table's contents.
struct lzw_state {
    GifFileType *gif = nullptr;
    const GifByteType *block = nullptr;
    std::size_t block_length = 0, block_at = 0;
    std::uint32_t bits = 0;
    unsigned bit_count = 0;
    bool blocks_ended = false;
    unsigned code_size = 0, literal_max = 0, clear_code = 0, end_code = 0, width = 0;
    std::size_t width_limit = 0, slot = 0;
    bool string_start = true;
    std::size_t first = 0, last = 0;
    std::array<std::uint16_t, lzw_codes> prefix{}, suffix{};
    std::array<std::uint16_t, 2 * lzw_codes> stack{};
    std::size_t depth = 0;
};

}  // namespace

struct gif_stream {
    byte_source source;
    GifFileType *gif = nullptr;
    pixel_size canvas{0, 0};
    // What the extensions read so far set for the frames after them: the library keeps
    // the disposal, delay and loop count until another extension changes them, and the
    // transparent index for one frame.
    unsigned dispose = 0;
    std::size_t delay = 0;
    int transparent = -1;
    gif_loop set_loop, loop;
    std::array<std::uint8_t, 3 * 256> global_rgb{};
    std::size_t global_colours = 2;
    unsigned background = 0;
    frame_info next;
    bool have_next = false;
    frame_info previous;
    std::size_t frames_given = 0, frames_end = 0;
    canvas_image composed, saved;
    std::vector<std::uint8_t> row;
    lzw_state lzw;
    gif_step stopped = gif_step::frame;
    std::string fault, later_fault;

    ~gif_stream()
    {
        if (gif)
            DGifCloseFile(gif, nullptr);
        if (source.file)
            std::fclose(source.file);
    }
};

void gif_stream_closer::operator()(gif_stream *stream) const
{
    delete stream;
}

namespace {

// The library reads an extension's blocks one over another into a zeroed buffer and
// takes what the buffer holds after the last.
using block_buffer = std::array<std::uint8_t, 256>;

void overlay(block_buffer &buffer, const GifByteType *block)
{
    std::memcpy(buffer.data(), block + 1, block[0]);
}

bool next_block(gif_stream &s, GifByteType *&block)
{
    return DGifGetExtensionNext(s.gif, &block) == GIF_OK;
}

const char *const cut_short = "the file ends part way";

bool failed(gif_stream &s, const char *why)
{
    s.fault = why;
    return false;
}

bool skip_blocks(gif_stream &s, GifByteType *block)
{
    while (block)
        if (!next_block(s, block))
            return failed(s, cut_short);
    return true;
}

bool read_control(gif_stream &s, GifByteType *block)
{
    block_buffer buffer{};
    while (block) {
        overlay(buffer, block);
        if (!next_block(s, block))
            return failed(s, cut_short);
    }
    s.dispose = (buffer[0] >> 2) & 7u;
    s.delay = buffer[1] | std::size_t{buffer[2]} << 8;
    if (buffer[0] & 1)
        s.transparent = buffer[3];
    return true;
}

// The library compares an application's name without regard to case.
bool names(const block_buffer &buffer, const char *lower_case_name)
{
    for (std::size_t i = 0; i < 11; ++i) {
        unsigned c = buffer[i];
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != static_cast<unsigned char>(lower_case_name[i]))
            return false;
    }
    return true;
}

void set_loop(gif_stream &s, const block_buffer &buffer)
{
    unsigned count = buffer[1] | unsigned{buffer[2]} << 8;
    s.set_loop.written = true;
    s.set_loop.file_count = count;
    s.set_loop.iterations = count == 0 ? 0 : std::size_t{count} + 1;
}

// The library's own application extension carries a gamma, which it keeps for the
// frames after it: the number from the data's seventh byte on, where the data run on into
// a zeroed buffer, or, from 255 bytes on, into whatever the buffer held. At exactly 1 it
// takes their colours as linear, and MagickWand 7 composes a colour frame on a grey
// canvas otherwise than 6 does. (The program sets no locale: strtod reads as the
// library's own parse does.)
bool sets_linear_gamma(const std::string &data)
{
    if (data.size() <= 6)
        return false;
    char *end = nullptr;
    double gamma = std::strtod(data.c_str() + 6, &end);
    bool runs_on = data.size() >= 255 && end == data.c_str() + data.size();
    return runs_on || gamma == 1.0;
}

bool read_gamma(gif_stream &s, GifByteType *block)
{
    std::string data;
    for (;;) {
        if (!next_block(s, block))
            return failed(s, cut_short);
        if (!block)
            break;
        if (data.size() < 4096)
            data.append(reinterpret_cast<const char *>(block + 1), block[0]);
    }
    if (sets_linear_gamma(data))
        return failed(s, "a gamma of 1, by which the library may compose the frames after it "
                         "otherwise");
    return true;
}

// The library takes every block after a NETSCAPE2.0 name as a loop count, whatever its
// length or first byte.
bool read_application(gif_stream &s, GifByteType *block)
{
    block_buffer buffer{};
    overlay(buffer, block);
    bool looping = names(buffer, "netscape2.0");
    if (!looping && names(buffer, "imagemagick"))
        return read_gamma(s, block);
    for (;;) {
        if (!next_block(s, block))
            return failed(s, cut_short);
        if (!block)
            return true;
        if (looping) {
            overlay(buffer, block);
            set_loop(s, buffer);
        }
    }
}

bool read_extension(gif_stream &s)
{
    int label = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(s.gif, &label, &block) == GIF_ERROR)
        return failed(s, cut_short);
    if (label == ',')
        return failed(s, "an extension labelled as a frame, which the library reads as one");
    if (label == 0xff && !block)
        return failed(s, "an application extension without a name: the library reads the "
                         "records after it as its blocks");
    if (label == 0xf9)
        return read_control(s, block);
    if (label == 0xff)
        return read_application(s, block);
    return skip_blocks(s, block);
}

void set_colours(const gif_stream &s, colour_table &table, const ColorMapObject *local)
{
    table.rgb.fill(0);
    if (local) {
        table.colours = static_cast<std::size_t>(local->ColorCount);
        for (std::size_t i = 0; i < table.colours; ++i) {
            table.rgb[3 * i] = local->Colors[i].Red;
            table.rgb[3 * i + 1] = local->Colors[i].Green;
            table.rgb[3 * i + 2] = local->Colors[i].Blue;
        }
    } else {
        table.colours = s.global_colours;
        std::copy(s.global_rgb.begin(), s.global_rgb.end(), table.rgb.begin());
    }
    // An index past the table and the one more entry means no transparency at all.
    table.transparent = -1;
    if (s.transparent >= 0 && static_cast<std::size_t>(s.transparent) <= table.colours) {
        table.transparent = s.transparent;
        if (static_cast<std::size_t>(s.transparent) == table.colours)
            ++table.colours;
    }
}

bool read_descriptor(gif_stream &s)
{
    if (DGifGetImageDesc(s.gif) == GIF_ERROR)
        return failed(s, "a frame's header is cut short or bad");
    const GifImageDesc &d = s.gif->Image;
    frame_info &f = s.next;
    f.rect = {static_cast<std::size_t>(d.Left), static_cast<std::size_t>(d.Top),
              static_cast<std::size_t>(d.Width), static_cast<std::size_t>(d.Height)};
    f.interlaced = d.Interlace;
    f.local_table = d.ColorMap != nullptr;
    set_colours(s, f.table, d.ColorMap);
    f.dispose = s.dispose;
    f.delay = s.delay;
    s.transparent = -1;
    s.loop = s.set_loop;
    // giflib keeps every frame's header (and colour table) otherwise.
    GifFreeSavedImages(s.gif);
    s.gif->ImageCount = 0;
    if (f.rect.width == 0 || f.rect.height == 0)
        return failed(s, "a frame without pixels, for which the library refuses the file");
    if (f.rect.width * f.rect.height > largest_gif_area)
        return failed(s, "a frame larger than this decoder takes");
    s.have_next = true;
    return true;
}

enum class record { frame, end, fault };

// Up to the next frame's header. The library skips stray bytes between records, and
// ends without complaint where the file ends between records.
record read_to_frame(gif_stream &s)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(s.gif, &type) == GIF_ERROR) {
            if (s.gif->Error == D_GIF_ERR_WRONG_RECORD)
                continue;
            if (s.source.short_read)
                return record::end;
            failed(s, cut_short);
            return record::fault;
        }
        if (type == TERMINATE_RECORD_TYPE)
            return record::end;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!read_extension(s))
                return record::fault;
            continue;
        }
        return read_descriptor(s) ? record::frame : record::fault;
    }
}

void read_screen(gif_stream &s)
{
    std::uint8_t flags = s.source.head[10];
    s.global_colours = std::size_t{2} << (flags & 7);
    s.background = s.source.head[11];
    if (const ColorMapObject *map = s.gif->SColorMap) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(map->ColorCount); ++i) {
            s.global_rgb[3 * i] = map->Colors[i].Red;
            s.global_rgb[3 * i + 1] = map->Colors[i].Green;
            s.global_rgb[3 * i + 2] = map->Colors[i].Blue;
        }
    }
}

// The library reads GIF87a and GIF89a (in either case); giflib only looks at "GIF".
bool known_version(const std::array<std::uint8_t, 13> &head)
{
    return head[3] == '8' && (head[4] == '7' || head[4] == '9');
}

// Outside the first frame the canvas shows the first frame's background: the global
// table's entry the screen names (the last entry when it names one past it), or white,
// the library's own default, when the first frame has a table of its own.
std::array<std::uint8_t, 3> background_colour(const gif_stream &s)
{
    const frame_info &f = s.next;
    if (f.local_table)
        return {255, 255, 255};
    std::size_t i = std::min(std::size_t{s.background}, f.table.colours - 1);
    return {f.table.rgb[3 * i], f.table.rgb[3 * i + 1], f.table.rgb[3 * i + 2]};
}

// The canvas is the screen's size; a screen of no width or height takes the first
// frame's. It has an alpha channel when the first frame has.
bool set_up_canvas(gif_stream &s)
{
    const frame_rect &r = s.next.rect;
    std::size_t width = s.gif->SWidth ? static_cast<std::size_t>(s.gif->SWidth) : r.width;
    std::size_t height = s.gif->SHeight ? static_cast<std::size_t>(s.gif->SHeight) : r.height;
    if (width * height > largest_gif_area)
        return false;
    s.canvas = {width, height};
    s.composed.alpha = s.next.table.transparent >= 0;
    std::array<std::uint8_t, 3> colour = background_colour(s);
    std::uint8_t alpha = s.composed.alpha ? 0 : 255;
    s.composed.rgba.resize(4 * width * height);
    for (std::size_t i = 0; i < s.composed.rgba.size(); i += 4) {
        std::copy(colour.begin(), colour.end(), s.composed.rgba.begin() + static_cast<long>(i));
        s.composed.rgba[i + 3] = alpha;
    }
    return true;
}

// Background disposal makes the area the frame covered transparent, its colours kept;
// the library gives the canvas an alpha channel first, even when that area is empty.
void clear_to_background(gif_stream &s)
{
    s.composed.alpha = true;
    const frame_rect &r = s.previous.rect;
    if (r.x >= s.canvas.width || r.y >= s.canvas.height)
        return;
    std::size_t right = std::min(r.x + r.width, s.canvas.width);
    std::size_t bottom = std::min(r.y + r.height, s.canvas.height);
    for (std::size_t y = r.y; y < bottom; ++y)
        for (std::size_t x = r.x; x < right; ++x)
            s.composed.rgba[4 * (y * s.canvas.width + x) + 3] = 0;
}

// "Previous" disposal restores the canvas as it was before the frame was laid on it,
// after the disposal of the frame before: kept only while a frame asks for it.
void dispose_previous_frame(gif_stream &s)
{
    bool after_first = s.frames_given > 0;
    if (after_first && s.previous.dispose == dispose_previous) {
        s.composed = s.saved;
        return;
    }
    if (after_first && s.previous.dispose == dispose_background)
        clear_to_background(s);
    if (s.next.dispose == dispose_previous)
        s.saved = s.composed;
}

void restart_table(lzw_state &z)
{
    z.width = z.code_size + 1;
    z.width_limit = std::size_t{1} << z.width;
    z.slot = z.clear_code + 2;
    z.string_start = true;
}

bool fetch_block(lzw_state &z)
{
    GifByteType *block = nullptr;
    if (z.blocks_ended || DGifGetCodeNext(z.gif, &block) == GIF_ERROR || !block) {
        z.blocks_ended = true;
        return false;
    }
    z.block = block + 1;
    z.block_length = block[0];
    z.block_at = 0;
    return true;
}

// Codes run on from block to block; the next block is read only when a code needs it.
int read_code(lzw_state &z)
{
    while (z.bit_count < z.width) {
        if (z.block_at == z.block_length && !fetch_block(z))
            return -1;
        z.bits |= std::uint32_t{z.block[z.block_at++]} << z.bit_count;
        z.bit_count += 8;
    }
    int code = static_cast<int>(z.bits & ((1u << z.width) - 1));
    z.bits >>= z.width;
    z.bit_count -= z.width;
    return code;
}

void push(lzw_state &z, std::size_t value)
{
    if (z.depth < z.stack.size())
        z.stack[z.depth++] = static_cast<std::uint16_t>(value);
}

int start_string(lzw_state &z)
{
    z.string_start = false;
    int code = 0;
    do
        code = read_code(z);
    while (code == static_cast<int>(z.clear_code));
    z.first = z.last = static_cast<std::size_t>(code);
    return code;
}

void add_entry(lzw_state &z)
{
    if (z.slot >= lzw_codes)
        return;
    z.prefix[z.slot] = static_cast<std::uint16_t>(z.last);
    z.suffix[z.slot] = static_cast<std::uint16_t>(z.first);
    if (++z.slot >= z.width_limit && z.width < lzw_widest) {
        ++z.width;
        z.width_limit <<= 1;
    }
}

// The string of a code, last pixel first on the stack; a chain longer than the table
// can hold means a broken one.
int expand(lzw_state &z, std::size_t code)
{
    std::size_t value = code;
    if (code >= z.slot) {
        push(z, z.first);
        value = z.last;
    }
    for (std::size_t steps = 0; value > z.literal_max; ++steps) {
        if (steps > lzw_codes || value >= lzw_codes)
            return -1;
        push(z, z.suffix[value]);
        value = z.prefix[value];
    }
    z.first = value;
    push(z, value);
    add_entry(z);
    z.last = code;
    return z.stack[--z.depth];
}

// The next pixel's index; negative when the data ends before it.
int next_index(lzw_state &z)
{
    if (z.depth > 0)
        return z.stack[--z.depth];
    if (z.string_start)
        return start_string(z);
    int code = read_code(z);
    if (code < 0 || code == static_cast<int>(z.end_code))
        return -1;
    if (code == static_cast<int>(z.clear_code)) {
        restart_table(z);
        return start_string(z);
    }
    return expand(z, static_cast<std::size_t>(code));
}

bool start_lzw(gif_stream &s)
{
    lzw_state &z = s.lzw;
    int code_size = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(s.gif, &code_size, &block) == GIF_ERROR)
        return failed(s, cut_short);
    z.gif = s.gif;
    z.block = block ? block + 1 : nullptr;
    z.block_length = block ? block[0] : 0;
    z.block_at = 0;
    z.blocks_ended = !block;
    z.bits = 0;
    z.bit_count = 0;
    z.depth = 0;
    z.code_size = static_cast<unsigned>(code_size);
    z.literal_max = (1u << z.code_size) - 1;
    z.clear_code = z.literal_max + 1;
    z.end_code = z.clear_code + 1;
    z.prefix.fill(0);
    for (std::size_t i = 0; i < lzw_codes; ++i)
        z.suffix[i] = static_cast<std::uint16_t>(i <= z.literal_max ? i : 0);
    restart_table(z);
    return true;
}

// MagickWand 7 copies a first frame that reaches past the canvas as a blend, which leaves
// its transparent pixels black; one within the canvas it copies as it is, as 6 copies any.
bool copies_transparent_as_black(const gif_stream &s)
{
#ifdef CELLPAINT_MAGICK7
    const frame_rect &r = s.next.rect;
    return r.x + r.width > s.canvas.width || r.y + r.height > s.canvas.height;
#else
    (void)s;
    return false;
#endif
}

// The first frame, and a frame without a transparent index, replace what they cover; a
// frame with one is laid over the canvas, where a transparent pixel over a transparent
// one leaves transparent black (the library's blend divides by no alpha).
void compose_row(gif_stream &s, std::size_t frame_y)
{
    const frame_info &f = s.next;
    std::size_t y = f.rect.y + frame_y;
    if (y >= s.canvas.height || f.rect.x >= s.canvas.width)
        return;
    std::size_t count = std::min(f.rect.width, s.canvas.width - f.rect.x);
    std::uint8_t *out = &s.composed.rgba[4 * (y * s.canvas.width + f.rect.x)];
    bool over = s.frames_given > 0 && f.table.transparent >= 0;
    bool black = !over && copies_transparent_as_black(s);
    for (std::size_t i = 0; i < count; ++i, out += 4) {
        unsigned index = s.row[i];
        const std::uint8_t *colour = &f.table.rgb[3 * index];
        bool clear = static_cast<int>(index) == f.table.transparent;
        if (clear && (over || black)) {
            if (black || (s.composed.alpha && out[3] == 0))
                std::fill(out, out + 4, std::uint8_t{0});
            continue;
        }
        std::copy(colour, colour + 3, out);
        out[3] = clear ? 0 : 255;
    }
}

bool decode_row(gif_stream &s, std::size_t frame_y)
{
    const colour_table &table = s.next.table;
    for (std::uint8_t &pixel : s.row) {
        int index = next_index(s.lzw);
        if (index < 0)
            return failed(s, "a frame's data ends before its last pixel");
        // The library reads such a pixel as the first colour, and the file with an error.
        if (static_cast<std::size_t>(index) >= table.colours)
            return failed(s, "a pixel names a colour past its frame's table");
        pixel = static_cast<std::uint8_t>(index);
    }
    compose_row(s, frame_y);
    return true;
}

// Interlaced rows come in four passes: every eighth row from row 0, every eighth from 4,
// every fourth from 2, every second from 1.
bool decode_frame(gif_stream &s)
{
    if (!start_lzw(s))
        return false;
    const frame_rect &r = s.next.rect;
    s.row.resize(r.width);
    static const std::size_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    std::size_t passes = s.next.interlaced ? 4 : 1;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        std::size_t step = s.next.interlaced ? steps[pass] : 1;
        for (std::size_t y = starts[pass]; y < r.height; y += step)
            if (!decode_row(s, y))
                return false;
    }
    return true;
}

bool starts_record(std::uint8_t byte)
{
    return byte == '!' || byte == ',' || byte == ';';
}

// The library leaves a frame's data at the block that holds its last pixel and reads the
// blocks after it, lengths and all, as stray bytes between records: harmless unless one
// of them starts a record, from where it reads the file otherwise.
void skip_leftover(gif_stream &s)
{
    for (;;) {
        GifByteType *block = nullptr;
        if (DGifGetCodeNext(s.gif, &block) == GIF_ERROR) {
            s.later_fault = cut_short;
            return;
        }
        if (!block)
            return;
        if (std::any_of(block, block + 1 + block[0], starts_record)) {
            s.later_fault = "data past a frame's last pixel that the library reads as records";
            return;
        }
    }
}

void give_canvas(const gif_stream &s, gif_frame &frame)
{
    sample_picture &p = frame.picture;
    p.width = s.canvas.width;
    p.height = s.canvas.height;
    p.source = s.canvas;
    p.channels = s.composed.alpha ? 4 : 3;
    p.wide.clear();
    const std::vector<std::uint8_t> &rgba = s.composed.rgba;
    if (s.composed.alpha) {
        p.narrow.assign(rgba.begin(), rgba.end());
    } else {
        p.narrow.resize(3 * p.width * p.height);
        const std::uint8_t *in = rgba.data();
        std::uint8_t *out = p.narrow.data();
        for (std::size_t n = p.width * p.height; n > 0; --n, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    frame.delay = s.next.delay;
}

gif_step stop(gif_stream &s, gif_step step)
{
    s.stopped = step;
    return step;
}

}  // namespace

gif_handle open_gif(const std::string &path)
{
    gif_handle s(new gif_stream);
    s->source.file = std::fopen(path.c_str(), "rb");
    if (!s->source.file)
        return nullptr;
    int error = 0;
    s->gif = DGifOpen(&s->source, read_input, &error);
    if (!s->gif || !known_version(s->source.head))
        return nullptr;
    read_screen(*s);
    if (read_to_frame(*s) != record::frame || !set_up_canvas(*s))
        return nullptr;
    return s;
}

pixel_size gif_canvas(const gif_stream &stream)
{
    return stream.canvas;
}

gif_loop gif_loop_count(const gif_stream &stream)
{
    return stream.loop;
}

gif_step next_gif_frame(gif_stream &s, gif_frame &frame)
{
    if (s.stopped != gif_step::frame)
        return s.stopped;
    if (!s.later_fault.empty()) {
        s.fault = s.later_fault;
        return stop(s, gif_step::fault);
    }
    if (!s.have_next) {
        record r = read_to_frame(s);
        if (r != record::frame)
            return stop(s, r == record::end ? gif_step::end : gif_step::fault);
    }
    s.have_next = false;
    dispose_previous_frame(s);
    if (!decode_frame(s))
        return stop(s, gif_step::fault);
    s.frames_end = s.source.offset;
    skip_leftover(s);
    s.previous = s.next;
    ++s.frames_given;
    give_canvas(s, frame);
    return gif_step::frame;
}

const std::string &gif_fault(const gif_stream &stream)
{
    return stream.fault;
}

std::size_t gif_frames_end(const gif_stream &stream)
{
    return stream.frames_end;
}
