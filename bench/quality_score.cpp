// SPDX-License-Identifier: BSD-2-Clause
#include "quality_score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cells.h"
#include "colorspace.h"
#include "palette.h"

namespace {

constexpr double pi = 3.14159265358979323846;

double degrees(double radians)
{
    return radians * 180 / pi;
}

double radians(double degrees)
{
    return degrees * pi / 180;
}

double hue(double a, double b)
{
    if (a == 0 && b == 0)
        return 0;
    double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
}

double to_linear(double companded)
{
    return companded <= 0.04045 ? companded / 12.92 : std::pow((companded + 0.055) / 1.055, 2.4);
}

struct xyz {
    double x, y, z;  // white's Y is 1
};

xyz to_xyz(const linear_rgb &c)
{
    return {0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b,
            0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b,
            0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b};
}

// CIELAB against D65, the white of the sRGB primaries above. The linear part of f below
// the knee also takes the small negative values a filter with a negative lobe can leave.
lab_colour lab_of(const xyz &c)
{
    auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    double fx = f(c.x / 0.95047), fy = f(c.y), fz = f(c.z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// CIELAB of a linear-light colour, D65.
void lab(const linear_rgb &c, double &l, double &a, double &b)
{
    lab_colour v = lab_of(to_xyz(c));
    l = v.l, a = v.a, b = v.b;
}

}  // namespace

// Sharma, Wu and Dalal's formulation, with kL = kC = kH = 1.
double ciede2000(double l1, double a1, double b1, double l2, double a2, double b2)
{
    double c_mean = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
    double c7 = std::pow(c_mean, 7);
    double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
    double ap1 = (1 + g) * a1, ap2 = (1 + g) * a2;
    double cp1 = std::hypot(ap1, b1), cp2 = std::hypot(ap2, b2);
    double hp1 = hue(ap1, b1), hp2 = hue(ap2, b2);
    double dl = l2 - l1, dc = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = hp2 - hp1;
        dh = dh > 180 ? dh - 360 : dh < -180 ? dh + 360 : dh;
    }
    double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
    double lp = (l1 + l2) / 2, cp = (cp1 + cp2) / 2;
    double hp = hp1 + hp2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(hp1 - hp2) <= 180)
            hp /= 2;
        else
            hp = hp < 360 ? (hp + 360) / 2 : (hp - 360) / 2;
    }
    double t = 1 - 0.17 * std::cos(radians(hp - 30)) + 0.24 * std::cos(radians(2 * hp)) +
               0.32 * std::cos(radians(3 * hp + 6)) - 0.20 * std::cos(radians(4 * hp - 63));
    double theta = 30 * std::exp(-std::pow((hp - 275) / 25, 2));
    double cp7 = std::pow(cp, 7);
    double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
    double sl = 1 + 0.015 * (lp - 50) * (lp - 50) / std::sqrt(20 + (lp - 50) * (lp - 50));
    double sc = 1 + 0.045 * cp, sh = 1 + 0.015 * cp * t;
    double rt = -std::sin(radians(2 * theta)) * rc;
    double ql = dl / sl, qc = dc / sc, qh = dhh / sh;
    return std::sqrt(ql * ql + qc * qc + qh * qh + rt * qc * qh);
}

double mean_difference(const pixel_grid &shown, const pixel_grid &reference)
{
    double sum = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        double l1, a1, b1, l2, a2, b2;
        lab(reference.pixels[i], l1, a1, b1);
        lab(shown.pixels[i], l2, a2, b2);
        sum += ciede2000(l1, a1, b1, l2, a2, b2);
    }
    return shown.pixels.empty() ? 0 : sum / static_cast<double>(shown.pixels.size());
}

static pixel_grid blur_once(const pixel_grid &grid, bool across)
{
    static const double weights[4] = {1, std::exp(-0.5), std::exp(-2.0), std::exp(-4.5)};
    pixel_grid out = grid;
    for (std::size_t y = 0; y < grid.height; ++y)
        for (std::size_t x = 0; x < grid.width; ++x) {
            linear_rgb sum{0, 0, 0};
            double total = 0;
            for (long d = -3; d <= 3; ++d) {
                long sx = static_cast<long>(x) + (across ? d : 0);
                long sy = static_cast<long>(y) + (across ? 0 : d);
                if (sx < 0 || sy < 0 || sx >= static_cast<long>(grid.width) ||
                    sy >= static_cast<long>(grid.height))
                    continue;
                double w = weights[std::labs(d)];
                const linear_rgb &p =
                    grid.at(static_cast<std::size_t>(sx), static_cast<std::size_t>(sy));
                sum.r += w * p.r, sum.g += w * p.g, sum.b += w * p.b;
                total += w;
            }
            out.at(x, y) = {sum.r / total, sum.g / total, sum.b / total};
        }
    return out;
}

pixel_grid blurred(const pixel_grid &grid)
{
    return blur_once(blur_once(grid, true), false);
}

// How much of source pixel i (of n) falls in the target span [t0, t1), in source units.
static double overlap(double t0, double t1, std::size_t i)
{
    double lo = std::fmax(t0, static_cast<double>(i)),
           hi = std::fmin(t1, static_cast<double>(i + 1));
    return hi > lo ? hi - lo : 0;
}

pixel_grid area_average(const std::vector<float> &rgba, std::size_t source_width,
                        std::size_t source_height, std::size_t width, std::size_t height)
{
    pixel_grid grid{width, height, std::vector<linear_rgb>(width * height)};
    double sx = static_cast<double>(source_width) / static_cast<double>(width);
    double sy = static_cast<double>(source_height) / static_cast<double>(height);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            double x0 = static_cast<double>(x) * sx, x1 = x0 + sx;
            double y0 = static_cast<double>(y) * sy, y1 = y0 + sy;
            linear_rgb sum{0, 0, 0};
            for (auto j = static_cast<std::size_t>(y0);
                 j < source_height && static_cast<double>(j) < y1; ++j)
                for (auto i = static_cast<std::size_t>(x0);
                     i < source_width && static_cast<double>(i) < x1; ++i) {
                    double w = overlap(x0, x1, i) * overlap(y0, y1, j);
                    const float *p = &rgba[4 * (j * source_width + i)];
                    double alpha = p[3];
                    sum.r += w * alpha * to_linear(p[0]);
                    sum.g += w * alpha * to_linear(p[1]);
                    sum.b += w * alpha * to_linear(p[2]);
                }
            double area = sx * sy;
            grid.at(x, y) = {sum.r / area, sum.g / area, sum.b / area};
        }
    return grid;
}

static linear_rgb palette_linear(long index)
{
    if (index < 16)  // the default colours, and what no search gives
        return {0, 0, 0};
    rgb_triple c = palette_rgb(static_cast<unsigned long>(index));
    return {to_linear(c.red / 255.0), to_linear(c.green / 255.0), to_linear(c.blue / 255.0)};
}

bool shown_grid(const std::string &output, std::size_t width, std::size_t height, pixel_grid &grid)
{
    parsed_output parsed = parse_cells(output);
    grid = {width, height, std::vector<linear_rgb>(width * height, linear_rgb{0, 0, 0})};
    for (std::size_t line = 0; line < parsed.lines.size() && 2 * line < height; ++line)
        for (std::size_t x = 0; x < parsed.lines[line].size() && x < width; ++x) {
            grid.at(x, 2 * line) = palette_linear(parsed.lines[line][x].upper);
            if (2 * line + 1 < height)
                grid.at(x, 2 * line + 1) = palette_linear(parsed.lines[line][x].lower);
        }
    return parsed.well_formed;
}

pixel_grid nearest_by_ciede2000(const pixel_grid &grid)
{
    lab_colour palette[palette_size];
    for (unsigned long i = first_palette_colour; i < palette_size; ++i)
        palette[i] = lab_of(to_xyz(palette_linear(static_cast<long>(i))));
    pixel_grid out = grid;
    for (linear_rgb &pixel : out.pixels) {
        lab_colour p = lab_of(to_xyz(pixel));
        double best = 1e300;
        unsigned long best_index = first_palette_colour;
        for (unsigned long i = first_palette_colour; i < palette_size; ++i) {
            double d = ciede2000(p.l, p.a, p.b, palette[i].l, palette[i].a, palette[i].b);
            if (d < best)
                best = d, best_index = i;
        }
        pixel = palette_linear(static_cast<long>(best_index));
    }
    return out;
}

namespace {

struct matrix3 {
    double m[3][3];
};

// Poirson and Wandell's opponent channels as S-CIELAB publishes them, from XYZ:
// luminance, red-green, blue-yellow. A grey excites the two colour channels barely (white:
// -0.05 and 0.04), as opponent channels must.
constexpr matrix3 xyz_to_opponent = {{{0.2787336, 0.7218031, -0.1065520},
                                      {-0.4487736, 0.2898056, 0.0771569},
                                      {0.0859513, -0.5899859, 0.5011089}}};

matrix3 inverse(const matrix3 &a)
{
    const auto &m = a.m;
    matrix3 cofactors{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cofactors.m[j][i] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    double determinant =
        m[0][0] * cofactors.m[0][0] + m[0][1] * cofactors.m[1][0] + m[0][2] * cofactors.m[2][0];
    for (auto &row : cofactors.m)
        for (double &v : row)
            v /= determinant;
    return cofactors;
}

void apply(const matrix3 &a, const double in[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = a.m[i][0] * in[0] + a.m[i][1] * in[1] + a.m[i][2] * in[2];
}

// One Gaussian of a channel's kernel: exp(-d^2 / spread^2), the spread in degrees as
// published (a standard deviation of spread / sqrt 2), normalised to sum 1, then weighted.
struct gaussian_term {
    double spread, weight;
};

// The published kernels, their weights scaled to sum 1 so that each channel keeps its mean.
const std::vector<gaussian_term> &channel_kernel(int channel)
{
    static const std::vector<gaussian_term> kernels[3] = {
        {{0.0283, 1.00327}, {0.133, 0.114416}, {4.336, -0.117686}},
        {{0.0392, 0.616725}, {0.494, 0.383275}},
        {{0.0536, 0.567885}, {0.386, 0.432115}}};
    return kernels[channel];
}

// Three standard deviations: the widest luminance Gaussian then reaches 38 pixels (9
// degrees) each way, more than the largest grid's half-height of 48, and what is cut,
// under 1 % of its weight, is given back to the rest when it is normalised.
constexpr double truncation = 3;

// A Gaussian at the screen pixels, summed over the 8 screen pixels of each pixel:
// phases[p][k] is what pixel i + k - reach gives to screen pixel p of pixel i. Filtering
// the pixels by these is filtering the grid upsampled by 8, without making it.
struct block_taps {
    std::size_t reach = 0;
    std::vector<double> phases[screen_pixels_per_pixel];
};

block_taps taps_for(double spread_degrees)
{
    const long n = static_cast<long>(screen_pixels_per_pixel);
    double spread = spread_degrees * screen_pixels_per_degree;
    auto radius = static_cast<long>(std::ceil(truncation * spread / std::sqrt(2.0)));
    long reach = (radius + n - 1) / n;
    block_taps taps;
    taps.reach = static_cast<std::size_t>(reach);
    for (long p = 0; p < n; ++p) {
        auto &phase = taps.phases[p];
        phase.assign(static_cast<std::size_t>(2 * reach + 1), 0);
        for (long m = -reach; m <= reach; ++m)
            for (long q = 0; q < n; ++q) {
                long d = n * m + q - p;
                if (std::labs(d) <= radius)
                    phase[static_cast<std::size_t>(m + reach)] +=
                        std::exp(-static_cast<double>(d * d) / (spread * spread));
            }
    }
    return taps;
}

// Filters each row of a cols x rows plane, whose values are 8 screen pixels wide, into
// 8 x cols screen pixels, and writes the result transposed, so that the same pass done
// again filters the columns and turns it back. Weights that fall outside the row are left
// out and the rest renormalised, as the blur does.
std::vector<double> filter_rows(const std::vector<double> &plane, std::size_t cols,
                                std::size_t rows, const block_taps &taps)
{
    const std::size_t n = screen_pixels_per_pixel;
    std::vector<double> out(n * cols * rows);
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t i = 0; i < cols; ++i) {
            std::size_t first = i < taps.reach ? taps.reach - i : 0;
            std::size_t end = std::min(2 * taps.reach + 1, cols + taps.reach - i);
            for (std::size_t p = 0; p < n; ++p) {
                const std::vector<double> &phase = taps.phases[p];
                double sum = 0, total = 0;
                for (std::size_t k = first; k < end; ++k) {
                    sum += phase[k] * plane[y * cols + i + k - taps.reach];
                    total += phase[k];
                }
                out[(n * i + p) * rows + y] = sum / total;
            }
        }
    return out;
}

// One opponent channel of a grid through its kernel, at the screen pixels.
std::vector<double> filter_channel(const std::vector<double> &plane, std::size_t width,
                                   std::size_t height, int channel)
{
    const std::size_t n = screen_pixels_per_pixel;
    std::vector<double> out(n * width * n * height, 0);
    for (const gaussian_term &term : channel_kernel(channel)) {
        block_taps taps = taps_for(term.spread);
        std::vector<double> across = filter_rows(plane, width, height, taps);
        std::vector<double> both = filter_rows(across, height, n * width, taps);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += term.weight * both[i];
    }
    return out;
}

}  // namespace

seen_grid scielab_seen(const pixel_grid &grid)
{
    std::vector<double> planes[3];
    for (auto &plane : planes)
        plane.resize(grid.pixels.size());
    for (std::size_t i = 0; i < grid.pixels.size(); ++i) {
        xyz c = to_xyz(grid.pixels[i]);
        double in[3] = {c.x, c.y, c.z}, opponent[3];
        apply(xyz_to_opponent, in, opponent);
        for (int k = 0; k < 3; ++k)
            planes[k][i] = opponent[k];
    }
    for (int k = 0; k < 3; ++k)
        planes[k] = filter_channel(planes[k], grid.width, grid.height, k);
    static const matrix3 opponent_to_xyz = inverse(xyz_to_opponent);
    const std::size_t n = screen_pixels_per_pixel;
    seen_grid seen{n * grid.width, n * grid.height, {}};
    seen.pixels.resize(seen.width * seen.height);
    for (std::size_t i = 0; i < seen.pixels.size(); ++i) {
        double opponent[3] = {planes[0][i], planes[1][i], planes[2][i]}, out[3];
        apply(opponent_to_xyz, opponent, out);
        seen.pixels[i] = lab_of({out[0], out[1], out[2]});
    }
    return seen;
}

double mean_difference(const seen_grid &shown, const seen_grid &reference)
{
    double sum = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        const lab_colour &r = reference.pixels[i], &s = shown.pixels[i];
        sum += ciede2000(r.l, r.a, r.b, s.l, s.a, s.b);
    }
    return shown.pixels.empty() ? 0 : sum / static_cast<double>(shown.pixels.size());
}

double scielab_difference(const pixel_grid &shown, const pixel_grid &reference)
{
    return mean_difference(scielab_seen(shown), scielab_seen(reference));
}
