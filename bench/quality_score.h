// SPDX-License-Identifier: BSD-2-Clause
// Scores what a terminal shows against the picture: both as grids of linear-light RGB,
// compared pixel by pixel by CIEDE2000, again after a Gaussian blur of one pixel, which
// is roughly what the eye sees of the cells from a normal distance, and by S-CIELAB,
// which filters each opponent channel as far as the eye resolves it at a stated distance.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct linear_rgb {
    double r, g, b;  // 0..1, linear light
};

struct pixel_grid {
    std::size_t width = 0, height = 0;
    std::vector<linear_rgb> pixels;  // row by row
    linear_rgb &at(std::size_t x, std::size_t y) { return pixels[y * width + x]; }
    const linear_rgb &at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

// CIEDE2000 between two colours given as CIELAB (D65).
double ciede2000(double l1, double a1, double b1, double l2, double a2, double b2);
// The mean CIEDE2000 of two grids of one size.
double mean_difference(const pixel_grid &shown, const pixel_grid &reference);
// A Gaussian blur of sigma 1 pixel, in linear light; at the edges the weights that fall
// outside are left out and the rest renormalised.
pixel_grid blurred(const pixel_grid &grid);
// The source's area average over each pixel of a width x height grid, in linear light,
// over black where the source is transparent. The source is RGBA, 0..1, companded sRGB.
pixel_grid area_average(const std::vector<float> &rgba, std::size_t source_width,
                        std::size_t source_height, std::size_t width, std::size_t height);
// The grid a terminal shows for the program's output: each cell's two halves in the
// xterm palette's colours, the default background (and anything not drawn) as black.
// False when the output is not well-formed.
bool shown_grid(const std::string &output, std::size_t width, std::size_t height, pixel_grid &grid);
// Each pixel of a grid as the palette colour (16-255) nearest it by CIEDE2000, the first in
// index order among equals: a plain match in a better colour difference than the
// program's, with no dithering, to measure the program's against.
pixel_grid nearest_by_ciede2000(const pixel_grid &grid);

// S-CIELAB (Zhang and Wandell, 1996) sees a pixel, half a cell, as 8 x 8 screen pixels at
// 96 dpi from 50 cm, where a degree of visual angle is 32.98 screen pixels.
constexpr std::size_t screen_pixels_per_pixel = 8;
constexpr double screen_pixels_per_degree = 32.98;

struct lab_colour {
    double l, a, b;  // CIELAB, D65
};

// What a grid looks like: CIELAB at each screen pixel, 8 x 8 to a pixel.
struct seen_grid {
    std::size_t width = 0, height = 0;
    std::vector<lab_colour> pixels;  // row by row
};

// The grid through S-CIELAB's filters: each pixel taken as its 8 x 8 screen pixels, each
// opponent channel filtered by its sum of Gaussians at the screen pixels (at the edges the
// weights of each Gaussian that fall outside left out and the rest renormalised, so a flat
// field stays flat), then back to CIELAB.
seen_grid scielab_seen(const pixel_grid &grid);
// The mean CIEDE2000 over the screen pixels of two seen grids of one size.
double mean_difference(const seen_grid &shown, const seen_grid &reference);
// S-CIELAB between two grids of one size: mean_difference of what each looks like.
double scielab_difference(const pixel_grid &shown, const pixel_grid &reference);
