// SPDX-License-Identifier: BSD-2-Clause
#include "driver.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "animation.h"
#include "command_line.h"
#include "geometry.h"
#include "image.h"
#include "input.h"
#include "match.h"
#include "output.h"
#include "render.h"

// Every message of the run goes through here, its arguments checked against its format.
[[gnu::format(printf, 2, 3)]] static int report(int status, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    return status;
}

namespace {

// The resized picture as the run walks it, two rows (one text line) at a time.
struct row_walk {
    library_image *image;
    std::size_t width, height;
    bool has_alpha;
    diffusion *diffused;  // null: each pixel matched alone
    std::unique_ptr<double[]> pixels;
    std::unique_ptr<unsigned long[]> upper, lower;
};

bool allocate_rows(row_walk &walk)
{
    walk.pixels.reset(new (std::nothrow) double[row_channels * walk.width]);
    walk.upper.reset(new (std::nothrow) unsigned long[walk.width]);
    walk.lower.reset(new (std::nothrow) unsigned long[walk.width]);
    return walk.pixels && walk.upper && walk.lower;
}

// Row y's palette indices; false when the library cannot give the row.
bool convert(row_walk &walk, std::size_t y, unsigned long *indices, std::size_t &drawn)
{
    if (!export_row(walk.image, y, walk.pixels.get()))
        return false;
    drawn = match_row(walk.pixels.get(), indices, walk.width, walk.has_alpha, walk.diffused);
    return true;
}

// One text line for each two rows; a picture with no rows writes nothing.
bool render_rows(row_walk &walk, std::FILE *output, unsigned long margin)
{
    for (std::size_t y = 0; y < walk.height; y += 2) {
        std::size_t width = 0, lower_width = 0;
        bool has_lower = y + 1 < walk.height;
        if (!convert(walk, y, walk.upper.get(), width) ||
            (has_lower && !convert(walk, y + 1, walk.lower.get(), lower_width)))
            return false;
        write_line(output, margin, walk.upper.get(), walk.width, walk.lower.get(),
                   has_lower ? walk.width : 0, std::max(width, lower_width));
        if (y + 2 < walk.height)
            end_line(output);
        else
            end_image(output);
    }
    return true;
}

// Builds the table and draws every row; gives the run's status.
int draw_rows(row_walk &walk, std::FILE *output, const run_settings &settings,
              const char *program)
{
    int status = status_ok;
    if (!build_palette_table() || !allocate_rows(walk) ||
        !render_rows(walk, output, settings.margin))
        status = report(status_out_of_memory, "%s: out of memory\n", program);
    release_palette_table();
    return status;
}

int write_picture(row_walk &walk, const run_settings &settings, const char *program)
{
    const std::string &name = settings.output_name;
    output_file output = open_output(name, settings.output_named);
    if (output.is_picture)
        return report(status_output_failed,
                      "%s: won't write over the picture %s (remove it first, or name another "
                      "output file)\n",
                      program, name.c_str());
    if (!output.stream)
        return report(status_output_failed, "%s: couldn't open output file %s\n", program,
                      name.c_str());
    int status = draw_rows(walk, output.stream, settings, program);
    if (status != status_ok)
        abandon_output(output);
    else if (!finish_output(output))
        status = report(status_output_failed, "%s: couldn't write output file %s\n", program,
                        settings.output_named ? name.c_str() : "<stdout>");
    return status;
}

const char *input_label(const std::string &name)
{
    return name == "-" ? "<stdin>" : name.c_str();
}

int read_and_draw(library_image *image, const run_settings &settings, const char *program)
{
    const std::string &name = settings.input_name;
    // Asked before the read: the JPEG size hint depends on it. A size on the command
    // line takes the terminal's place.
    terminal_size terminal =
        settings.columns ? terminal_size{settings.columns, settings.lines} : query_terminal_size();
    pixel_size source{};
    if (!read_input(image, name, terminal, settings.black_white, source))
        return report(status_input_failed, "%s: couldn't open input file %s\n", program,
                      input_label(name));
    if (settings.black_white)
        make_grey(image);
    fit_image(image, terminal, source);
    diffusion diffused;
    pixel_size size = image_size(image);
    row_walk walk{image, size.width, size.height, image_has_alpha(image),
                  settings.dither ? &diffused : nullptr, {}, {}, {}};
    return write_picture(walk, settings, program);
}

// Help and the version go to standard output, which must take them.
int say(const char *program, const std::string &text)
{
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0)
        return report(status_output_failed, "%s: couldn't write output file <stdout>\n", program);
    return status_ok;
}

// An animation plays only on a terminal, with no output file, from a file that can be
// read twice (the still is drawn instead when it is not an animation).
bool plays(const run_settings &settings)
{
    return settings.animate && isatty(1) && !settings.output_named &&
           describe_input(settings.input_name).plain_file();
}

int after_play(play_result played, const char *program)
{
    switch (played.end) {
    case play_end::write_failed:
        return report(status_output_failed, "%s: couldn't write output file <stdout>\n",
                      program);
    case play_end::out_of_memory: return report(status_out_of_memory, "%s: out of memory\n", program);
    case play_end::signalled:
        // Ends as the signal would have ended it, now that the terminal is put right.
        std::signal(played.signal, SIG_DFL);
        std::raise(played.signal);
        return 128 + played.signal;
    default: return status_ok;
    }
}

}  // namespace

int show_image(const run_settings &settings, const char *program)
{
    if (plays(settings)) {
        play_result played = play_animation(settings, query_terminal_size());
        if (played.end != play_end::not_animated)
            return after_play(played, program);
    }
    library_image *image = new_library_image();
    int status = read_and_draw(image, settings, program);
    destroy_library_image(image);
    return status;
}

int run_image(const run_settings &settings, const char *program)
{
    // Without its limits the library is not let near the input.
    if (!start_image_library())
        return report(status_input_failed, "%s: couldn't open input file %s\n", program,
                      input_label(settings.input_name));
    return show_image(settings, program);
}

int run_program(int argc, char **argv)
{
    // A process can be started with no arguments at all, not even its name.
    const char *program = argc > 0 ? argv[0] : "cellpaint";
    command_line line = scan_arguments(argc, argv);
    if (line.version)
        return say(program, "cellpaint " CELLPAINT_VERSION "\n");
    if (line.status == status_ok)
        return say(program, usage(program));
    if (line.status == status_usage)
        return report(status_usage, "%s%s", line.message.c_str(), usage(program).c_str());
    publish_settings(line.settings);
    return run_image(line.settings, program);
}
