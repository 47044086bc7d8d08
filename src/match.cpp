// SPDX-License-Identifier: BSD-2-Clause
#include "match.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "colorspace.h"
#include "palette.h"
#include "perceptual.h"
#include "pixels.h"

nearest_search search_for(match_mode mode)
{
    switch (mode) {
    case match_mode::perceptive: return nearest_cie94;
    case match_mode::yiq: return nearest_yiq;
    case match_mode::rgb: break;
    }
    return nearest_rgb;
}

nearest_search reference_search_for(match_mode mode)
{
    switch (mode) {
    case match_mode::perceptive: return nearest_cie94_reference;
    case match_mode::yiq: return nearest_yiq_reference;
    case match_mode::rgb: break;
    }
    return nearest_rgb_reference;
}

// Colours the perceptual searches have matched in this run, by their 8-bit RGB: a
// photograph repeats many colours, and not only side by side. Direct-mapped, so a colour
// can push out another; built and released with the palette table. The rgb search is
// about as cheap as a look-up, and has none.
namespace {

constexpr unsigned matched_bits = 12;
struct matched_colour {
    std::uint32_t key;  // the colour plus one; 0 is an empty slot
    std::uint32_t index;
};
matched_colour *matched = nullptr;

}  // namespace

static unsigned long nearest_remembered(int red, int green, int blue, nearest_search nearest)
{
    if (!matched)
        return nearest(red, green, blue);
    auto key = static_cast<std::uint32_t>(red << 16 | green << 8 | blue) + 1;
    matched_colour &slot = matched[key * 2654435761U >> (32 - matched_bits)];
    if (slot.key != key)
        slot = {key, static_cast<std::uint32_t>(nearest(red, green, blue))};
    return slot.index;
}

bool build_palette_table()
{
    if (matching_mode == match_mode::rgb)
        return build_rgb_table();
    matched = new (std::nothrow) matched_colour[std::size_t{1} << matched_bits]();
    return matched && build_perceptual_table();
}

void release_palette_table()
{
    release_rgb_table();
    release_perceptual_table();
    delete[] matched;
    matched = nullptr;
}

int channel_to_8bit(double value)
{
    double scaled = value * 255;
    if (!(scaled > 0))  // also NaN
        return 0;
    if (scaled >= 255)
        return 255;
    return static_cast<int>(scaled);
}

// A pixel the colour of the one before it takes its index: flat images repeat colours
// in runs.
template <bool has_alpha>
static std::size_t convert_pixels(const double *pixels, unsigned long *indices, std::size_t count,
                                  nearest_search nearest)
{
    std::size_t width = 1;
    int last_red = -1, last_green = -1, last_blue = -1;
    unsigned long last_index = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Exactly half opaque, and an alpha that is not a number, count as opaque.
        const double *pixel = pixels + row_channels * i;
        if (has_alpha && pixel[3] < 0.5) {
            indices[i] = transparent_marker;
            continue;
        }
        int red = channel_to_8bit(pixel[0]);
        int green = channel_to_8bit(pixel[1]);
        int blue = channel_to_8bit(pixel[2]);
        if (red != last_red || green != last_green || blue != last_blue) {
            last_index = nearest_remembered(red, green, blue, nearest);
            last_red = red, last_green = green, last_blue = blue;
        }
        indices[i] = last_index;
        width = i + 1;
    }
    return width;
}

std::size_t convert_row(const double *pixels, unsigned long *indices, std::size_t count,
                        bool has_alpha)
{
    nearest_search nearest = search_for(matching_mode);
    return has_alpha ? convert_pixels<true>(pixels, indices, count, nearest)
                     : convert_pixels<false>(pixels, indices, count, nearest);
}

// Floyd and Steinberg's weights, in sixteenths: to the pixel ahead in this row, then
// behind, below and ahead in the row below. Slots count from the spare pixel at the left.
static void spread(diffusion &state, std::size_t slot, bool leftward, const double error[3])
{
    std::size_t ahead = leftward ? slot - 1 : slot + 1, behind = leftward ? slot + 1 : slot - 1;
    for (std::size_t c = 0; c < 3; ++c) {
        double e = error[c] / 16;
        state.here[3 * ahead + c] += 7 * e;
        state.below[3 * behind + c] += 3 * e;
        state.below[3 * slot + c] += 5 * e;
        state.below[3 * ahead + c] += e;
    }
}

static double clamp_unit(double value)
{
    return value > 0 ? (value < 1 ? value : 1) : 0;  // NaN too goes to 0
}

// Every palette colour in linear light, worked out once.
struct linear_palette {
    double colour[palette_size][3];
    linear_palette()
    {
        for (unsigned long i = first_palette_colour; i < palette_size; ++i) {
            rgb_triple c = palette_rgb(i);
            colour[i][0] = srgb_to_linear(c.red);
            colour[i][1] = srgb_to_linear(c.green);
            colour[i][2] = srgb_to_linear(c.blue);
        }
    }
};

static const linear_palette linear_colours;

static unsigned long match_with_error(const double *channel, const double carried[3],
                                      nearest_search nearest, double error[3])
{
    double wanted[3];
    int component[3];
    for (int c = 0; c < 3; ++c) {
        auto rounded = static_cast<int>(255 * clamp_unit(channel[c]) + 0.5);
        wanted[c] = clamp_unit(linear_component(rounded) + carried[c]);
        component[c] = component_from_linear(wanted[c]);
    }
    unsigned long index = nearest_remembered(component[0], component[1], component[2], nearest);
    // A search that found no finite difference gives 0: nothing to reckon from.
    if (index < first_palette_colour) {
        error[0] = error[1] = error[2] = 0;
        return index;
    }
    for (int c = 0; c < 3; ++c)
        error[c] = wanted[c] - linear_colours.colour[index][c];
    return index;
}

std::size_t convert_row_diffused(const double *pixels, unsigned long *indices, std::size_t count,
                                 bool has_alpha, diffusion &state)
{
    nearest_search nearest = search_for(matching_mode);
    // One spare pixel at each end takes what would leave the picture, and drops it.
    state.here.swap(state.below);
    state.here.resize(3 * (count + 2));
    state.below.assign(3 * (count + 2), 0.0);
    std::size_t width = 1;
    for (std::size_t n = 0; n < count; ++n) {
        std::size_t i = state.leftward ? count - 1 - n : n;
        // Transparent pixels neither take error nor pass it on.
        const double *pixel = pixels + row_channels * i;
        if (has_alpha && pixel[3] < 0.5) {
            indices[i] = transparent_marker;
            continue;
        }
        double error[3];
        indices[i] = match_with_error(pixel, &state.here[3 * (i + 1)], nearest, error);
        spread(state, i + 1, state.leftward, error);
        width = std::max(width, i + 1);
    }
    state.leftward = !state.leftward;
    return width;
}

std::size_t match_row(const double *pixels, unsigned long *indices, std::size_t count,
                      bool has_alpha, diffusion *diffused)
{
    return diffused ? convert_row_diffused(pixels, indices, count, has_alpha, *diffused)
                    : convert_row(pixels, indices, count, has_alpha);
}
