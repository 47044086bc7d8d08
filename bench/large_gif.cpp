// SPDX-License-Identifier: BSD-2-Clause
// large_gif WIDTH HEIGHT FRAMES OUT.gif: an animated GIF too long for the image library
// to hold whole (each frame the whole canvas, a pattern that moves), written a row at a
// time with giflib: the benchmark's and the memory test's long animation.
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A 6 x 7 x 6 colour cube, and the pattern's index at (x, y) in frame t.
ColorMapObject *palette()
{
    ColorMapObject *map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        int c = i < 252 ? i : 251;
        map->Colors[i] = {static_cast<GifByteType>(c / 42 * 51),
                          static_cast<GifByteType>(c / 6 % 7 * 42),
                          static_cast<GifByteType>(c % 6 * 51)};
    }
    return map;
}

GifByteType index_at(int x, int y, int t)
{
    int r = (x + 4 * t) / 64 % 6, g = (y + 2 * t) / 48 % 7, b = (x + y + 8 * t) / 96 % 6;
    return static_cast<GifByteType>(r * 42 + g * 6 + b);
}

bool put_frame(GifFileType *gif, int width, int height, int t)
{
    const GifByteType control[4] = {0x04, 4, 0, 0};  // no disposal's "leave", 4 cs
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR ||
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_ERROR)
        return false;
    std::vector<GifByteType> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = index_at(x, y, t);
        if (EGifPutLine(gif, row.data(), width) == GIF_ERROR)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT FRAMES OUT.gif\n", argv[0]);
        return 1;
    }
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    int error = 0;
    GifFileType *gif = EGifOpenFileName(argv[4], false, &error);
    if (!gif)
        return 1;
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = palette();
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
    const GifByteType loop[3] = {1, 0, 0};  // for ever
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR &&
         EGifPutExtensionTrailer(gif) != GIF_ERROR;
    for (int t = 0; ok && t < frames; ++t)
        ok = put_frame(gif, width, height, t);
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_ERROR || !ok;
}
