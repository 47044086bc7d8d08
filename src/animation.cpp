// SPDX-License-Identifier: BSD-2-Clause
#include "animation.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gif_decoder.h"
#include "image.h"
#include "match.h"
#include "pixels.h"
#include "reduction.h"
#include "render.h"
#include "screen.h"

namespace {

volatile sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int signal)
{
    stop_signal = signal;
}

// While the animation plays, these signals end the current sleep or write and then the
// play; the terminal is put right before the run ends by the signal.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct signal_guard {
    struct sigaction saved[4];
    signal_guard()
    {
        stop_signal = 0;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 4; ++i)
            sigaction(stop_signals[i], &action, &saved[i]);  // no SA_RESTART: sleeps end
    }
    ~signal_guard()
    {
        for (int i = 0; i < 4; ++i)
            sigaction(stop_signals[i], &saved[i], nullptr);
    }
    signal_guard(const signal_guard &) = delete;
    signal_guard &operator=(const signal_guard &) = delete;
};

// Cells kept for the loops after the first, so that no frame is decoded or drawn twice;
// past this the file is decoded again on each loop.
constexpr std::size_t largest_cache = std::size_t{32} << 20;

// A delay of 0 or 1 hundredth of a second plays as 10, as browsers play it.
long delay_ns(std::size_t hundredths)
{
    return static_cast<long>(hundredths < 2 ? 10 : std::min<std::size_t>(hundredths, 1 << 20)) *
           10'000'000L;
}

timespec now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

timespec later(timespec t, long ns)
{
    t.tv_sec += ns / 1'000'000'000L;
    t.tv_nsec += ns % 1'000'000'000L;
    if (t.tv_nsec >= 1'000'000'000L) {
        t.tv_nsec -= 1'000'000'000L;
        ++t.tv_sec;
    }
    return t;
}

bool before(timespec a, timespec b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Until then, or until a stop signal comes.
void sleep_until(timespec then)
{
    while (!stop_signal && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &then, nullptr) == EINTR)
        ;
}

// The whole text, whatever signals come while it is written: the terminal must be left
// with a whole frame on it and the cursor where the frame leaves it.
bool write_all(const std::string &text)
{
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = write(1, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            return false;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

template <typename writer> std::string text_of(writer write)
{
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&data, &size);
    if (!out)
        return {};
    write(out);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

struct player {
    const run_settings &settings;
    terminal_size box;
    library_image *image;
    bool started = false, failed = false, out_of_memory = false;
    cell_grid shown{};        // what the terminal shows
    cell_grid final{};        // the last frame given, which the play ends on
    bool final_shown = false;
    timespec due{};   // when the next frame is due
    std::vector<cell_grid> cells{};
    std::vector<std::size_t> delays{};
    std::size_t cached = 0;  // bytes of cells kept
    bool cache_whole = true;
};

// A frame at least 16 times the box is reduced here, as our decoders reduce a still,
// so that the library never holds the whole canvas; a grey frame is the library's to
// make grey first, as the still's is.
bool hold_frame(player &p, const sample_picture &frame)
{
    pixel_size fitted = fit_size(frame.width, frame.height, p.box);
    std::size_t factor = reduction_factor(frame.width, frame.height, fitted);
    if (factor == 1 || p.settings.black_white)
        return put_samples(p.image, frame);
    return put_samples(p.image, reduced_picture(frame, factor));
}

// The cells of a frame, as the still of that frame, fitted to the box, would draw it.
cell_grid draw_frame(player &p, const sample_picture &frame)
{
    if (!hold_frame(p, frame))
        return {};
    if (p.settings.black_white)
        make_grey(p.image);
    fit_image(p.image, p.box, {frame.width, frame.height});
    pixel_size size = image_size(p.image);
    bool alpha = image_has_alpha(p.image);
    cell_grid grid = make_grid(size.width, size.height);
    std::vector<double> row(row_channels * size.width);
    std::vector<unsigned long> indices(size.width);
    diffusion diffused;
    for (std::size_t y = 0; y < size.height; ++y) {
        if (!export_row(p.image, y, row.data()))
            return {};
        std::size_t drawn = match_row(row.data(), indices.data(), size.width, alpha,
                                      p.settings.dither ? &diffused : nullptr);
        set_grid_row(grid, y, indices.data(), drawn);
    }
    return grid;
}

// Each frame, with its cursor movement, in one write between the synchronized-update
// pair, so that a terminal that knows it shows no half-drawn frame.
void show(player &p, const cell_grid &grid)
{
    unsigned long margin = p.settings.margin;
    std::string text = text_of([&](std::FILE *out) {
        if (!p.started)
            std::fputs("\033[?25l", out);
        std::fputs("\033[?2026h", out);
        if (p.started) {
            write_changes(out, p.shown, grid, margin);
        } else {
            reset_writer();
            write_grid(out, grid, margin);
        }
        std::fputs("\033[?2026l", out);
    });
    p.failed = p.failed || !write_all(text);
    p.shown = grid;
    p.started = true;
}

// A frame in its turn on the clock: a frame whose time has passed while the one before
// was late is skipped, so that the clock never slows.
void step(player &p, const cell_grid &grid, std::size_t delay)
{
    p.final = grid;
    p.final_shown = false;
    if (!p.started) {
        show(p, grid);
        p.final_shown = true;
        p.due = later(now(), delay_ns(delay));
        return;
    }
    timespec end = later(p.due, delay_ns(delay));
    if (before(now(), end)) {
        sleep_until(p.due);
        if (!stop_signal) {
            show(p, grid);
            p.final_shown = true;
        }
    }
    p.due = end;
}

void keep(player &p, const cell_grid &grid, std::size_t delay)
{
    std::size_t bytes = grid.upper.size() + grid.lower.size();
    if (!p.cache_whole || p.cached + bytes > largest_cache) {
        p.cache_whole = false;
        p.cells.clear();
        return;
    }
    p.cells.push_back(grid);
    p.delays.push_back(delay);
    p.cached += bytes;
}

bool stopped(const player &p)
{
    return stop_signal || p.failed || p.out_of_memory;
}

// A frame from the file: drawn, kept for the next loops while that is asked, and played.
bool take(player &p, const gif_frame &frame, bool keep_cells)
{
    cell_grid grid = draw_frame(p, frame.picture);
    if (grid.lines == 0) {
        p.out_of_memory = true;  // the library could not take or give the frame
        return false;
    }
    if (keep_cells)
        keep(p, grid, frame.delay);
    step(p, grid, frame.delay);
    return !stopped(p);
}

// The rest of a play from the file, from the frame already composed; a fault ends it
// where it stands, with the frames before it played.
void play_file(player &p, gif_stream &gif, gif_frame &frame, bool keep_cells)
{
    while (take(p, frame, keep_cells) && next_gif_frame(gif, frame) == gif_step::frame)
        ;
}

void play_cells(player &p)
{
    for (std::size_t i = 0; i < p.cells.size() && !stopped(p); ++i)
        step(p, p.cells[i], p.delays[i]);
}

// The loops after the first, from the cells kept or from the file again.
void play_again(player &p, std::size_t plays)
{
    for (std::size_t play = 1; (plays == 0 || play < plays) && !stopped(p); ++play) {
        if (p.cache_whole) {
            play_cells(p);
            continue;
        }
        gif_handle gif = open_gif(p.settings.input_name);
        gif_frame frame;
        if (!gif || next_gif_frame(*gif, frame) != gif_step::frame)
            return;
        play_file(p, *gif, frame, false);
    }
}

// Ends on the file's last frame, shown for its time, and gives the cursor back.
void finish(player &p)
{
    if (!stopped(p) && !p.final_shown)
        show(p, p.final);
    if (!stopped(p))
        sleep_until(p.due);
    p.failed = !write_all("\033[?25h") || p.failed;
}

}  // namespace

terminal_size animation_box(const run_settings &settings, terminal_size terminal)
{
    auto less = [](unsigned side, unsigned long by) {
        return side > by ? static_cast<unsigned>(side - by) : 1u;
    };
    terminal_size box{less(terminal.columns, settings.margin), less(terminal.lines, 1)};
    if (settings.columns) {
        box.columns = std::min(box.columns, settings.columns);
        box.lines = std::min(box.lines, settings.lines);
    }
    return box;
}

play_result play_animation(const run_settings &settings, terminal_size terminal)
{
    gif_handle gif = open_gif(settings.input_name);
    gif_frame first, second;
    if (!gif || next_gif_frame(*gif, first) != gif_step::frame ||
        next_gif_frame(*gif, second) != gif_step::frame)
        return {};
    player p{settings, animation_box(settings, terminal), new_library_image()};
    signal_guard guard;
    bool table = build_palette_table();
    if (table && take(p, first, true)) {
        play_file(p, *gif, second, true);
        std::size_t plays = settings.loops ? settings.loops : gif_loop_count(*gif).iterations;
        play_again(p, plays);
    }
    if (p.started)
        finish(p);
    release_palette_table();
    destroy_library_image(p.image);
    if (stop_signal)
        return {play_end::signalled, stop_signal};
    if (p.failed)
        return {play_end::write_failed, 0};
    return {!table || p.out_of_memory ? play_end::out_of_memory : play_end::played, 0};
}
