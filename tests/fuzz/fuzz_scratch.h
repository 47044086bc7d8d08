// SPDX-License-Identifier: BSD-2-Clause
// The fuzz targets' own folder under /tmp, where each input's bytes become a file for the
// readers that take a name.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string fuzz_scratch;

inline void make_fuzz_scratch()
{
    char dir[] = "/tmp/cellpaint-fuzz-XXXXXX";
    if (!mkdtemp(dir))
        std::abort();
    fuzz_scratch = dir;
}

// The folder is made again when something that cleans /tmp took it away mid-run.
inline void write_fuzz_file(const std::string &path, const void *data, std::size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file && mkdir(fuzz_scratch.c_str(), 0700) == 0)
        file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}
