// SPDX-License-Identifier: BSD-2-Clause
// Bytes written to a file and read by a decoder of our own (PNG, or WebP when built with
// FUZZ_WEBP), at a size where the reduction applies and one where it does not: whenever
// ours reads a file, its picture must be what the image library's own read gives, or the
// plain mean of its blocks, sample for sample, with an alpha channel exactly when the
// library's has one. Seeded with PngSuite, or with WebP files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry.h"
#include "image.h"
#include "input.h"
#include "magick.h"
#include "png_decoder.h"
#include "reduction.h"
#include "exported_image.h"
#include "fuzz_scratch.h"
#include "reduction_oracle.h"
#include "webp_decoder.h"

namespace {

#ifdef FUZZ_WEBP
const auto decode = decode_webp;
#else
const auto decode = decode_png;
#endif

std::string input_path;

// 8-bit samples as the library holds them: v x 257.
std::vector<std::uint16_t> widened(const sample_picture &p)
{
    if (p.narrow.empty())
        return p.wide;
    std::vector<std::uint16_t> wide;
    for (std::uint8_t v : p.narrow)
        wide.push_back(static_cast<std::uint16_t>(v * 257));
    return wide;
}

void check(terminal_size terminal)
{
    sample_picture ours;
    if (!decode(input_path, terminal, ours))
        return;
    library_image *library = new_library_image();
    if (!read_by_library(library, input_path, terminal))
        std::abort();  // we drew what the library refuses
    pixel_size source = ours.source;
    pixel_size fitted = fit_size(source.width, source.height, terminal);
    std::size_t factor = reduction_factor(source.width, source.height, fitted);
    exported expected = export_image(library->wand);
    if (factor > 1)  // the mean of a wholly transparent block has no colour: 0
        expected = plainly_reduced(expected, factor);
    if (ours.width != expected.width || ours.height != expected.height ||
        ours.channels != expected.channels || widened(ours) != expected.samples)
        std::abort();
    destroy_library_image(library);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_fuzz_scratch();
    if (!start_image_library())
        std::abort();
    input_path = fuzz_scratch + "/input";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    write_fuzz_file(input_path, data, size);
    check({1, 1});
    check({80, 24});
    return 0;
}
