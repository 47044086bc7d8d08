// SPDX-License-Identifier: BSD-2-Clause
#include "webp_decoder.h"

#include <webp/decode.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "reduction.h"

namespace {

// The picture is decoded whole, four bytes a pixel: no more than 256 MB of them. Past
// this (8192 x 8192) the library decides.
constexpr std::size_t largest_decoded_area = std::size_t{1} << 26;

// The first bytes of the file: enough for the header that gives the size and the flags.
std::vector<std::uint8_t> read_head(std::FILE *file)
{
    std::vector<std::uint8_t> bytes(64);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    return bytes;
}

// The rest of the file, as long as it stays within limit bytes in all.
bool read_rest(std::FILE *file, std::vector<std::uint8_t> &bytes, std::size_t limit)
{
    std::uint8_t buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() + n <= limit)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return n == 0 && !std::ferror(file);
}

// The extended format's flags: an animation, or EXIF data, leave the file to the library.
bool plain_still(const std::vector<std::uint8_t> &bytes)
{
    if (bytes.size() < 21 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WEBP", 4) != 0)
        return false;
    if (std::memcmp(bytes.data() + 12, "VP8X", 4) != 0)
        return true;
    const std::uint8_t animation = 0x02, exif = 0x08;
    return (bytes[20] & (animation | exif)) == 0;
}

// The library decodes the RIFF container's bytes and no more: data past it must not
// complete a bitstream that the container cuts short. A file shorter than its
// container says is the library's to refuse.
bool keep_riff(std::vector<std::uint8_t> &bytes)
{
    std::size_t length = 8 + (std::size_t{bytes[4]} | std::size_t{bytes[5]} << 8 |
                              std::size_t{bytes[6]} << 16 | std::size_t{bytes[7]} << 24);
    if (bytes.size() < length)
        return false;
    bytes.resize(length);
    return true;
}

// A simple file's alpha is in its bitstream; an extended file's header announces it.
bool alpha_as_announced(const std::vector<std::uint8_t> &bytes, bool has_alpha)
{
    if (std::memcmp(bytes.data() + 12, "VP8X", 4) != 0)
        return true;
    const std::uint8_t alpha = 0x10;
    return ((bytes[20] & alpha) != 0) == has_alpha;
}

// In 8-bit RGB or RGBA, as the library asks for it; the filtering on a second thread,
// which changes no sample.
bool decode(const std::vector<std::uint8_t> &bytes, bool alpha, std::size_t width,
            std::vector<std::uint8_t> &decoded)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    config.options.use_threads = 1;
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.data();
    config.output.u.RGBA.stride = static_cast<int>((alpha ? 4 : 3) * width);
    config.output.u.RGBA.size = decoded.size();
    bool ok = WebPDecode(bytes.data(), bytes.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return ok;
}

}  // namespace

bool decode_webp(const std::string &path, terminal_size terminal, sample_picture &picture)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                          std::fclose);
    if (!file)
        return false;
    std::vector<std::uint8_t> bytes = read_head(file.get());
    WebPBitstreamFeatures features;
    if (!plain_still(bytes) ||
        WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        features.has_animation || features.width <= 0 || features.height <= 0)
        return false;
    pixel_size source{static_cast<std::size_t>(features.width),
                      static_cast<std::size_t>(features.height)};
    // No larger than a picture of the largest area decoded here could be stored plainly.
    if (source.width * source.height > largest_decoded_area ||
        !read_rest(file.get(), bytes, 4 * largest_decoded_area) || !keep_riff(bytes))
        return false;
    // An alpha chunk that the extended header's flags do not announce is read otherwise
    // by the library (it gives such pixels no colour): it is the library's file.
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        !alpha_as_announced(bytes, features.has_alpha != 0))
        return false;
    std::size_t channels = features.has_alpha ? 4 : 3;
    std::vector<std::uint8_t> decoded(channels * source.width * source.height);
    if (!decode(bytes, features.has_alpha != 0, source.width, decoded))
        return false;
    bytes = {};
    picture = sample_picture{source.width, source.height, channels, std::move(decoded), {}, source};
    // 8-bit samples, which the reduction takes as the library holds them: v x 257.
    std::size_t factor = reduction_factor(source.width, source.height,
                                          fit_size(source.width, source.height, terminal));
    if (factor > 1)
        picture = reduced_picture(picture, factor);
    return true;
}
