// SPDX-License-Identifier: BSD-2-Clause
#include "reduction.h"

#include <algorithm>
#include <utility>

// Only a picture at least 16 times its fitted size both ways is reduced, and the smaller quotient
// keeps both sides at least 8 times the fit. For example, 4000 x 3000 fitted to 100 x 75 gives
// min(4000 / 800, 3000 / 600) = 5, which leaves 800 x 600.
std::size_t reduction_factor(std::size_t width, std::size_t height, pixel_size fitted)
{
    if (width < 16 * fitted.width || height < 16 * fitted.height)
        return 1;
    return std::min(width / (8 * fitted.width), height / (8 * fitted.height));
}

reduction start_reduction(pixel_size source, std::size_t channels, std::size_t factor)
{
    reduction r{source.width, channels, factor, {}, 0, 0, {}};
    sample_picture &p = r.picture;
    // Integer division drops the partial block at the right and bottom: 1001 rows with factor 5
    // give 200 rows, and the last source row is never summed.
    p.width = source.width / factor;
    p.height = source.height / factor;
    p.channels = channels;
    p.source = source;
    // Sums are needed only when blocks are averaged; with factor 1, rows are copied whole.
    if (factor > 1)
        r.sums.assign(4 * p.width, 0);
    return r;
}

bool reduction_done(const reduction &r)
{
    return r.made == r.picture.height;
}

// sum / count rounded to nearest, halves up; 0 for an empty count.
static std::uint16_t rounded_mean(std::uint64_t sum, std::uint64_t count)
{
    // Doubling both sides makes halves round up: a sum of 5 over a count of 2 gives (10 + 2) / 4 =
    // 3.
    return count ? static_cast<std::uint16_t>((2 * sum + count) / (2 * count)) : 0;
}

// Block by block, so that a pixel's block is not found by a division.
template <bool alpha, typename sample>
static void add_sums(reduction &r, const sample *row)
{
    const sample *p = row;
    for (std::size_t b = 0; b < r.picture.width; ++b) {
        std::uint64_t *sum = &r.sums[4 * b];
        // p steps one source pixel at a time, so columns past the last whole block are never read.
        for (std::size_t i = 0; i < r.factor; ++i, p += alpha ? 4 : 3) {
            std::uint64_t weight = alpha ? p[3] : 1;
            sum[0] += weight * p[0];
            sum[1] += weight * p[1];
            sum[2] += weight * p[2];
            sum[3] += weight;
        }
    }
}

// With 8-bit samples v standing for 257 v, a weighted colour sum is 257 x 257 times, and
// a weight 257 times, what was summed: scale is 257 for them, 1 for 16-bit samples.
static void put_row(reduction &r, std::uint64_t scale, std::uint16_t *out)
{
    bool alpha = r.channels == 4;
    std::uint64_t count = r.factor * r.factor;
    for (std::size_t b = 0; b < r.picture.width; ++b) {
        std::uint64_t *sum = &r.sums[4 * b];
        for (std::size_t c = 0; c < 3; ++c)
            out[r.channels * b + c] =
                alpha ? rounded_mean(scale * sum[c], sum[3]) : rounded_mean(scale * sum[c], count);
        if (alpha)
            out[r.channels * b + 3] = rounded_mean(scale * sum[3], count);
    }
    // The sums are cleared for the next band of factor rows.
    std::fill(r.sums.begin(), r.sums.end(), 0);
    r.rows = 0;
}

template <typename sample>
static void keep_row(std::vector<sample> &samples, const reduction &r, const sample *row)
{
    std::size_t length = r.channels * r.width;
    // Sizing for the whole picture at each row allocates only once; later calls keep the size.
    samples.resize(length * r.picture.height);
    std::copy(row, row + length, samples.begin() + static_cast<std::ptrdiff_t>(length * r.made));
}

template <typename sample>
static void add(reduction &r, std::vector<sample> &kept, const sample *row, std::uint64_t scale)
{
    // Rows fed after the last whole block has come out are ignored.
    if (reduction_done(r))
        return;
    if (r.factor == 1) {
        keep_row(kept, r, row);
        ++r.made;
        return;
    }
    if (r.channels == 4)
        add_sums<true>(r, row);
    else
        add_sums<false>(r, row);
    if (++r.rows < r.factor)
        return;
    std::size_t length = r.channels * r.picture.width;
    // Reduced output is always 16-bit, whatever width the samples came in.
    r.picture.wide.resize(length * r.picture.height);
    put_row(r, scale, &r.picture.wide[length * r.made++]);
}

void add_row(reduction &r, const std::uint8_t *row)
{
    add(r, r.picture.narrow, row, 257);
}

void add_row(reduction &r, const std::uint16_t *row)
{
    add(r, r.picture.wide, row, 1);
}

sample_picture reduced_picture(const sample_picture &picture, std::size_t factor)
{
    reduction r = start_reduction({picture.width, picture.height}, picture.channels, factor);
    std::size_t length = picture.channels * picture.width;
    // The loop stops once every output row is made, so source rows past the last whole block are
    // never read.
    for (std::size_t y = 0; !reduction_done(r); ++y) {
        if (picture.narrow.empty())
            add_row(r, &picture.wide[length * y]);
        else
            add_row(r, &picture.narrow[length * y]);
    }
    return std::move(r.picture);
}
