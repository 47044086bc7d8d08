// SPDX-License-Identifier: BSD-2-Clause
// Playing an animated GIF on the terminal: frames decoded and drawn one at a time, each
// as the still of that frame would be, only the cells that change written, on a clock
// that starts with the first frame; the cursor hidden while it plays and given back,
// below the picture in the default colours, at every end.
#pragma once

#include <string>

#include "geometry.h"
#include "settings.h"

enum class play_end {
    not_animated,  // not a GIF of more than one frame: the still is drawn instead
    played,        // every loop played, or the file's frames up to a fault
    write_failed,  // the terminal took no more, or a frame could not be drawn
    out_of_memory, // nothing could be drawn
    signalled,     // a signal stopped it: the run ends by that signal
};

struct play_result {
    play_end end = play_end::not_animated;
    int signal = 0;  // with signalled
};

// The box a frame is fitted to on a terminal of this size: one line fewer, so that
// drawing never scrolls it, and the margin's columns fewer; -s's sides bound it further.
terminal_size animation_box(const run_settings &settings, terminal_size terminal);
// Plays the file named in the settings on standard output, a terminal.
play_result play_animation(const run_settings &settings, terminal_size terminal);
