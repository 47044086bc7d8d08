// SPDX-License-Identifier: BSD-2-Clause
#include "match.h"

#include <algorithm>
#include <cmath>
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

// A number for each pixel, the same on every run: which of the pixels' weights below are
// shifted, and how far.
static unsigned pixel_hash(std::size_t column, std::size_t row)
{
    auto h = static_cast<std::uint32_t>(column * 0x9E3779B1u ^ row * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Floyd and Steinberg's weights, in sixteenths: to the pixel ahead in this row, then
// behind, below and ahead in the row below. Slots count from the spare pixel at the left.
// Fixed weights lay an area between two palette colours out in a lattice, rows of dots at
// one spacing; each pixel shifts up to 1/32 between the pixel ahead and the one ahead
// below, and up to 2/16 between the one behind below and the one below, which breaks the
// lattice and keeps the sum.
static void spread(diffusion &state, std::size_t slot, bool leftward, const double error[3])
{
    std::size_t ahead = leftward ? slot - 1 : slot + 1, behind = leftward ? slot + 1 : slot - 1;
    unsigned h = pixel_hash(slot, state.row);
    double across = (h & 0xffff) * (1.0 / 65536) - 0.5, down = (h >> 16) * (1.0 / 65536) - 0.5;
    double to_ahead = 7 + across, to_below_ahead = 1 - across;
    double to_behind = 3 + 4 * down, to_below = 5 - 4 * down;
    for (std::size_t c = 0; c < 3; ++c) {
        double e = error[c] / 16;
        state.here[3 * ahead + c] += to_ahead * e;
        state.below[3 * behind + c] += to_behind * e;
        state.below[3 * slot + c] += to_below * e;
        state.below[3 * ahead + c] += to_below_ahead * e;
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

// The palette as the diffusion weighs it in the run's mode: each colour in the mode's own
// space (8-bit RGB, or CIELAB or YIQ with the run's chroma weight) and its chroma.
struct mode_palette {
    color_point point[palette_size];
    double chroma[palette_size];
};

static mode_palette mode_colours;

static void build_mode_palette()
{
    for (unsigned long i = first_palette_colour; i < palette_size; ++i) {
        rgb_triple c = palette_rgb(i);
        color_point p = matching_mode == match_mode::rgb
                            ? color_point{double(c.red), double(c.green), double(c.blue)}
                            : perceptual_table[i];
        mode_colours.point[i] = p;
        mode_colours.chroma[i] = std::sqrt(p.a * p.a + p.b * p.b);
    }
}

bool build_palette_table()
{
    bool built = false;
    if (matching_mode == match_mode::rgb) {
        built = build_rgb_table();
    } else {
        matched = new (std::nothrow) matched_colour[std::size_t{1} << matched_bits]();
        built = matched && build_perceptual_table();
    }
    if (built)
        build_mode_palette();
    return built;
}

// How much a colour's own distance from the pixel counts against the distance from what
// the pixel wants with its carried error: a colour far from the pixel that pays the error
// back at once shows as a speckle. CIE94 keeps a colour's lightness close by itself and
// can take more; plain RGB distance pays its error back worst and takes least.
static double own_distance_weight()
{
    switch (matching_mode) {
    case match_mode::perceptive: return 0.45;
    case match_mode::yiq: return 0.2;
    case match_mode::rgb: break;
    }
    return 0.1;
}

// How far past the palette's gamut (0..1 in linear light) the wanted colour may go: a
// pixel can want less of a primary than none, when its neighbours took a colour with too
// much of it (a grey for a brown that has no blue), and only colours without that primary
// pay such an error back; more than this the palette cannot pay back soon, and is dropped.
constexpr double gamut_margin = 0.05;

// The lightness error is carried in full up to two steps of the grey ramp at the pixel's
// luminance, and beyond that only in part: at reading distance the eye sees each pixel's
// light, and averages only its colour, so a dot far lighter or darker than the pixel is
// better left than answered by another one.
constexpr double lightness_steps_carried = 2;
constexpr double lightness_share_beyond = 0.3;

// The cells of the palette's cube along one channel: for each 8-bit component the cube
// level at or below it, and how far it lies from that level to the next one in linear
// light (-1 on a level, where the cell has no width along the channel).
struct cube_cells {
    int lower[256];
    double along[256];
    double level_linear[6], inverse_width[5];
    cube_cells()
    {
        for (int i = 0; i < 6; ++i)
            level_linear[i] = srgb_to_linear(cube_levels[i]);
        for (int i = 0; i < 5; ++i)
            inverse_width[i] = 1 / (level_linear[i + 1] - level_linear[i]);
        int level = 0;
        for (int c = 0; c < 256; ++c) {
            while (level < 5 && cube_levels[level + 1] <= c)
                ++level;
            lower[c] = level;
            along[c] = cube_levels[level] == c ? -1 : fraction(level, srgb_to_linear(c));
        }
    }
    double fraction(int level, double value) const
    {
        return (value - level_linear[level]) * inverse_width[level];
    }
};

static const cube_cells cells;

// For each 8-bit grey the pixel's luminance can round to, how much lightness error is
// carried in full: lightness_steps_carried steps of the grey ramp there, in linear light.
struct lightness_limits {
    double carried[256];
    lightness_limits()
    {
        for (int k = 0; k < 256; ++k)
            carried[k] = lightness_steps_carried * (srgb_to_linear(std::min(k + 5, 255)) -
                                                    srgb_to_linear(std::max(k - 5, 0)));
    }
};

static const lightness_limits lightness_limit;

// The pixel as the diffusion sees it: its own colour, and the colour it should take for
// the error carried to it to be paid back, bounded to what the palette can pay, with the
// 8-bit components that colour rounds to inside the gamut.
struct dither_pixel {
    int component[3], wanted_component[3];
    double own[3], wanted[3], wanted_in_gamut[3];
    int lightness;  // the 8-bit grey the pixel's luminance rounds to
};

static double luminance(const double v[3])
{
    return luminance_from_linear(v[0], v[1], v[2]);
}

static dither_pixel pixel_with_error(const double *channel, const double carried[3])
{
    dither_pixel p;
    for (int c = 0; c < 3; ++c) {
        p.component[c] = static_cast<int>(255 * clamp_unit(channel[c]) + 0.5);
        p.own[c] = linear_component(p.component[c]);
        double wanted = p.own[c] + carried[c];
        wanted = wanted > -gamut_margin ? wanted : -gamut_margin;  // NaN too
        p.wanted[c] = wanted < 1 + gamut_margin ? wanted : 1 + gamut_margin;
        p.wanted_in_gamut[c] = clamp_unit(p.wanted[c]);
        p.wanted_component[c] = component_from_linear(p.wanted_in_gamut[c]);
    }
    p.lightness = component_from_linear(luminance(p.own));
    return p;
}

// A linear value as a companded component, 0..255: the 8-bit level it rounds to inside
// the gamut, and past either end on with the curve's slope there.
static double companded_component(double value, int level)
{
    if (value < 0)
        return 12.92 * 255 * value;
    if (value > 1)
        return 255 + 255 * (1.055 / 2.4) * (value - 1);
    return level;
}

// A point in the mode's space and its chroma: what its distances to the palette are
// measured from.
struct measured_point {
    color_point point;
    double chroma;
};

// Only CIE94 reads the chroma.
static measured_point measured(const color_point &p)
{
    if (matching_mode != match_mode::perceptive)
        return {p, 0};
    return {p, std::sqrt(p.a * p.a + p.b * p.b)};
}

static measured_point own_point(const dither_pixel &p)
{
    const int *k = p.component;
    switch (matching_mode) {
    case match_mode::perceptive: return measured(lab_estimate_from_srgb(k[0], k[1], k[2]));
    case match_mode::yiq: return measured(yiq_from_srgb(k[0], k[1], k[2]));
    case match_mode::rgb: break;
    }
    return measured({double(k[0]), double(k[1]), double(k[2])});
}

// The wanted colour, which may lie a little past the gamut, in the mode's space.
static measured_point wanted_point(const dither_pixel &p)
{
    const double *v = p.wanted;
    if (matching_mode == match_mode::perceptive)
        return measured(lab_estimate_from_linear(v[0], v[1], v[2]));
    double r = companded_component(v[0], p.wanted_component[0]),
           g = companded_component(v[1], p.wanted_component[1]),
           b = companded_component(v[2], p.wanted_component[2]);
    if (matching_mode == match_mode::rgb)
        return measured({r, g, b});
    const double scale = 1.0 / 255;
    return measured(yiq_from_unit(r * scale, g * scale, b * scale));
}

// CIE94's tolerances for chroma and hue come from the pixel's own chroma, never from the
// wanted colour's: error can make that as saturated as no colour is, and CIE94 would
// then let every chroma error pass, and with it the hue.
struct cie94_tolerance {
    double inverse_sc2, inverse_sh2;
};

static cie94_tolerance tolerance_of(double chroma)
{
    double sc = 1 + 0.045 * chroma, sh = 1 + 0.015 * chroma;
    return {1 / (sc * sc), 1 / (sh * sh)};
}

// The mode's squared distance to a palette colour: RGB or YIQ distance, or CIE94.
template <match_mode mode>
static double squared_distance(const measured_point &m, unsigned long index,
                               const cie94_tolerance &tolerance)
{
    const color_point &q = mode_colours.point[index];
    double dl = m.point.l - q.l, da = m.point.a - q.a, db = m.point.b - q.b;
    if (mode != match_mode::perceptive)
        return dl * dl + da * da + db * db;
    double dc = m.chroma - mode_colours.chroma[index];
    double hue = da * da + db * db - dc * dc;
    return dl * dl + dc * dc * tolerance.inverse_sc2 + (hue > 0 ? hue : 0) * tolerance.inverse_sh2;
}

// The corners of the cube's cell around a colour that hold it: from the cell's darkest
// corner a step at a time along the channel the colour lies furthest along, to the
// lightest corner. Between them they pay back any colour of the cell.
static std::size_t cell_corners(const int lower[3], const double along[3], unsigned long *out)
{
    static const unsigned long stride[3] = {36, 6, 1};
    int first = 0, second = 1, third = 2;  // the channels, furthest along first
    if (along[second] > along[first])
        std::swap(first, second);
    if (along[third] > along[second])
        std::swap(second, third);
    if (along[second] > along[first])
        std::swap(first, second);
    unsigned long index = static_cast<unsigned long>(16 + 36 * lower[0] + 6 * lower[1] + lower[2]);
    std::size_t n = 0;
    out[n++] = index;
    for (int channel : {first, second, third}) {
        if (along[channel] < 0)  // on a level: the cell has no width along it
            break;
        index += stride[channel];
        out[n++] = index;
    }
    return n;
}

static std::size_t own_corners(const dither_pixel &p, unsigned long *out)
{
    int lower[3];
    double along[3];
    for (int c = 0; c < 3; ++c) {
        lower[c] = cells.lower[p.component[c]];
        along[c] = cells.along[p.component[c]];
    }
    return cell_corners(lower, along, out);
}

// The same for the wanted colour, which lies between 8-bit levels: in the cell below the
// level it rounds to when it lies below that level.
static std::size_t wanted_corners(const dither_pixel &p, unsigned long *out)
{
    int lower[3];
    double along[3];
    for (int c = 0; c < 3; ++c) {
        double value = p.wanted_in_gamut[c];
        int level = cells.lower[p.wanted_component[c]];
        level -= level > 0 && value < cells.level_linear[level];
        lower[c] = level;
        along[c] = level < 5 ? cells.fraction(level, value) : -1;
    }
    return cell_corners(lower, along, out);
}

// The greys around the pixel's luminance, the palette's finer steps of light: two below
// and two above.
static std::size_t greys_around(const dither_pixel &p, unsigned long *out)
{
    int grey = (p.lightness - 8) / 10;  // grey k is 8 + 10 k
    std::size_t n = 0;
    for (int k = std::max(grey - 1, 0); k <= std::min(grey + 2, 23); ++k)
        out[n++] = 232 + static_cast<unsigned long>(k);
    return n;
}

// The colours a pixel may take: the corners of the cube's cell that hold what it wants,
// and the greys around it; under CIE94, whose own distance weighs most, also the
// corners that hold the pixel itself, where those differ.
static std::size_t candidates(const dither_pixel &p, unsigned long *out)
{
    std::size_t wanted = wanted_corners(p, out);
    std::size_t n = wanted + greys_around(p, out + wanted);
    if (matching_mode != match_mode::perceptive)
        return n;
    unsigned long own[4];
    std::size_t count = own_corners(p, own);
    for (std::size_t i = 0; i < count; ++i)
        if (std::find(out, out + wanted, own[i]) == out + wanted)
            out[n++] = own[i];
    return n;
}

// The candidate nearest to what the pixel wants, its own distance weighed in; the first
// of equals; 0 when no distance is a number.
template <match_mode mode>
static unsigned long nearest_weighed(const measured_point &wanted, const measured_point &own,
                                     const unsigned long *list, std::size_t count)
{
    cie94_tolerance tolerance =
        mode == match_mode::perceptive ? tolerance_of(own.chroma) : cie94_tolerance{1, 1};
    double weight = own_distance_weight(), best_cost = 0, best_squared = 0;
    unsigned long best = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Most candidates lose on their distance from the wanted colour alone.
        double wanted_distance = squared_distance<mode>(wanted, list[i], tolerance);
        if (best != 0 && !(wanted_distance < best_squared))
            continue;
        double cost = std::sqrt(wanted_distance) +
                      weight * std::sqrt(squared_distance<mode>(own, list[i], tolerance));
        if (cost < best_cost || (best == 0 && !std::isnan(cost))) {
            best_cost = cost;
            best_squared = cost * cost;
            best = list[i];
        }
    }
    return best;
}

static unsigned long best_candidate(const dither_pixel &p, const unsigned long *list,
                                    std::size_t count)
{
    measured_point wanted = wanted_point(p), own = own_point(p);
    switch (matching_mode) {
    case match_mode::perceptive:
        return nearest_weighed<match_mode::perceptive>(wanted, own, list, count);
    case match_mode::yiq: return nearest_weighed<match_mode::yiq>(wanted, own, list, count);
    case match_mode::rgb: break;
    }
    return nearest_weighed<match_mode::rgb>(wanted, own, list, count);
}

// The error's lightness beyond the steps carried in full, mostly dropped (see
// lightness_steps_carried): taken off as grey, which leaves the error's colour as it was.
static void temper_lightness(double error[3], const dither_pixel &p)
{
    double lightness = luminance(error), limit = lightness_limit.carried[p.lightness];
    double size = std::fabs(lightness);
    if (!(size > limit))
        return;
    double cut = (size - limit) * (1 - lightness_share_beyond);
    for (int c = 0; c < 3; ++c)
        error[c] -= lightness < 0 ? -cut : cut;
}

static unsigned long match_with_error(const double *channel, const double carried[3],
                                      double error[3])
{
    dither_pixel p = pixel_with_error(channel, carried);
    unsigned long list[12];
    unsigned long index = best_candidate(p, list, candidates(p, list));
    // With no distance to go by there is nothing to reckon from either.
    if (index < first_palette_colour) {
        error[0] = error[1] = error[2] = 0;
        return index;
    }
    for (int c = 0; c < 3; ++c)
        error[c] = p.wanted[c] - linear_colours.colour[index][c];
    temper_lightness(error, p);
    return index;
}

static std::size_t diffuse_row(const double *pixels, unsigned long *indices, std::size_t count,
                               bool has_alpha, diffusion &state)
{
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
        indices[i] = match_with_error(pixel, &state.here[3 * (i + 1)], error);
        spread(state, i + 1, state.leftward, error);
        width = std::max(width, i + 1);
    }
    state.leftward = !state.leftward;
    ++state.row;
    return width;
}

// The top row has no error from above, and an area between two palette colours would
// come out in it as dots at one spacing; it is dithered as if the picture went on above
// it with rows like it, a few times, so that it takes what an inner row takes.
constexpr int rows_before_the_top = 4;

std::size_t convert_row_diffused(const double *pixels, unsigned long *indices, std::size_t count,
                                 bool has_alpha, diffusion &state)
{
    if (state.row == 0) {
        for (int i = 0; i < rows_before_the_top; ++i)
            diffuse_row(pixels, indices, count, has_alpha, state);
        state.row = 0;
    }
    return diffuse_row(pixels, indices, count, has_alpha, state);
}

std::size_t match_row(const double *pixels, unsigned long *indices, std::size_t count,
                      bool has_alpha, diffusion *diffused)
{
    return diffused ? convert_row_diffused(pixels, indices, count, has_alpha, *diffused)
                    : convert_row(pixels, indices, count, has_alpha);
}
