// SPDX-License-Identifier: BSD-2-Clause
#include "support.h"

#include <fcntl.h>
#ifdef __FreeBSD__
#include <libutil.h>  // forkpty
#else
#include <pty.h>
#endif
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "image.h"
#include "input.h"
#include "magick.h"
#include "match.h"
#include "palette.h"

namespace fs = std::filesystem;

namespace {

// Runs only in the child. Standard output is already on the pty or the pipe. If execv fails,
// _exit(127) ends the child without running static destructors, such as the scratch directory's,
// which would otherwise remove the parent's files.
[[noreturn]] void exec_program(const std::vector<std::string> &args, int stdin_fd, int stderr_fd)
{
    dup2(stdin_fd, 0);
    dup2(stderr_fd, 2);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(CELLPAINT_BINARY));
    for (const auto &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Feeds stdin and drains stdout and stderr until both close, within a time limit.
void pump(pid_t pid, int in_fd, const std::string &stdin_data, int out_fd, int err_fd,
          program_result &result)
{
    // With no input to send, standard input is closed at once, so the program sees end of input
    // straight away.
    std::size_t written = 0;
    if (stdin_data.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    // A program still running after 60 seconds is killed, and the test fails with an exception.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out_fd >= 0 || err_fd >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            throw std::runtime_error("program did not finish");
        }
        // poll ignores entries with a negative descriptor, so closed streams can stay in the
        // array.
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        // The one-second timeout lets the deadline be checked even while the program is silent.
        poll(fds, 3, 1000);
        char buffer[65536];
        int *read_fds[2] = {&out_fd, &err_fd};
        std::string *sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (*read_fds[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(*read_fds[i], buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {  // EOF, or EIO on the pty once the program has gone
                close(*read_fds[i]);
                *read_fds[i] = -1;
            }
        }
        // Writes as much as the pipe takes. SIGPIPE is ignored in run, so a program that stops
        // reading makes write fail, and input is then closed instead of the test process dying.
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(in_fd, stdin_data.data() + written, stdin_data.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n <= 0 || written == stdin_data.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    // Output can close before all input has been written, which leaves the write end open here.
    if (in_fd >= 0)
        close(in_fd);
}

// wait4 reaps the child and returns its resource usage. A process killed by SIGKILL (9) gives
// status 137.
void wait_for(pid_t pid, program_result &result)
{
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.max_rss_kib = usage.ru_maxrss;
    auto seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    result.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

program_result run(const std::vector<std::string> &args, const terminal_cells *size,
                   const std::string &stdin_data)
{
    // Without this, writing input to a program that has already exited would kill the test
    // process.
    signal(SIGPIPE, SIG_IGN);
    // out stays -1 in pty mode, where no pipe is made for standard output.
    int in[2], err[2], out[2] = {-1, -1};
    // Close-on-exec, so that the program holds no stray end and sees end of input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        (!size && pipe2(out, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    program_result result;
    pid_t pid;
    int out_fd;
    // forkpty puts the child's standard streams on the pty's other side, and exec_program then
    // moves input and errors back onto the pipes. The window size is the one the program reads as
    // its terminal size.
    if (size) {
        // Raw, so that the line discipline leaves the program's bytes as they are.
        termios mode{};
        cfmakeraw(&mode);
        winsize window{};
        window.ws_col = static_cast<unsigned short>(size->columns);
        window.ws_row = static_cast<unsigned short>(size->lines);
        pid = forkpty(&out_fd, nullptr, &mode, &window);
    } else {
        pid = fork();
        out_fd = out[0];
        if (pid == 0)
            dup2(out[1], 1);
    }
    if (pid < 0)
        throw std::runtime_error(size ? "no pseudo-terminal (is /dev/pts mounted?)"
                                      : "fork failed");
    // Both fork paths meet here. The child never returns from exec_program.
    if (pid == 0)
        exec_program(args, in[0], err[1]);
    // The parent closes the child's ends, so that reading errors and output sees end of file once
    // the program exits.
    close(in[0]);
    close(err[1]);
    if (!size)
        close(out[1]);
    // Output is drained before waiting, so a program that fills a pipe is never left blocked while
    // the parent waits on it.
    pump(pid, in[1], stdin_data, out_fd, err[0], result);
    wait_for(pid, result);
    return result;
}

}  // namespace

program_result run_on_pty(const std::vector<std::string> &args, terminal_cells size,
                          const std::string &stdin_data)
{
    return run(args, &size, stdin_data);
}

program_result run_on_pipe(const std::vector<std::string> &args, const std::string &stdin_data)
{
    return run(args, nullptr, stdin_data);
}

// The root is made by the first call and removed by its static destructor at normal exit. Each
// call adds a numbered subdirectory, so the second call gives the root's /2.
std::string scratch_dir()
{
    // Removed when the test process ends.
    static const struct scratch_root {
        fs::path path;
        scratch_root()
        {
            char pattern[] = "/tmp/cellpaint-test-XXXXXX";
            path = mkdtemp(pattern);
        }
        ~scratch_root() { fs::remove_all(path); }
    } root;
    static int counter = 0;
    fs::path dir = root.path / std::to_string(++counter);
    fs::create_directories(dir);
    return dir.string();
}

// pixels must hold width × height entries, row by row, 8 bits per channel.
void write_image(const std::string &path, unsigned width, unsigned height,
                 const std::vector<rgba> &pixels)
{
    MagickWandGenesis();
    MagickWand *wand = NewMagickWand();
    bool ok = MagickConstituteImage(wand, width, height, "RGBA", CharPixel, pixels.data()) &&
              MagickWriteImage(wand, path.c_str());
    DestroyMagickWand(wand);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

// The path is single-quoted, but the arguments are left bare, so the shell splits them, and
// escapes such as \( reach convert as written.
std::string made_by_convert_in(const std::string &dir, const std::string &name,
                               const std::string &arguments)
{
    std::string path = dir + "/" + name;
    std::string command = "convert " + arguments + " '" + path + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return path;
}

// Most significant byte first: 13 becomes the bytes 0, 0, 0, 13.
std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The CRC covers the type and the data, and the length counts the data alone, as PNG lays out a
// chunk.
std::string png_chunk(const std::string &type, const std::string &data)
{
    std::string body = type + data;
    auto crc =
        crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body +
           be32(static_cast<std::uint32_t>(crc));
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The mode and weight are set first because the table is built from them.
palette_scope::palette_scope(match_mode mode, double weight)
{
    matching_mode = mode;
    chroma_weight = weight;
    if (!build_palette_table())
        throw std::runtime_error("out of memory");
}

// Restores rgb and weight 1.0, the same values the constructor's default weight uses.
palette_scope::~palette_scope()
{
    release_palette_table();
    matching_mode = match_mode::rgb;
    chroma_weight = 1.0;
}

// The library path takes the source size from the image it read. The program's path gets it from
// read_input. Either way, fit_image is then given that size.
fitted_picture fitted_read(const std::string &path, terminal_size terminal, bool library_only)
{
    library_image *image = new_library_image();
    fitted_picture p;
    pixel_size source{};
    p.read = library_only ? read_by_library(image, path, terminal)
                          : read_input(image, path, terminal, false, source);
    if (p.read) {
        if (library_only)
            source = image_size(image);
        fit_image(image, terminal, source);
        p.alpha = image_has_alpha(image);
        p.width = image_size(image).width;
        p.height = image_size(image).height;
        // Export is always four 16-bit samples per pixel, whether or not the image has alpha, so
        // two reads can be compared sample for sample.
        p.samples.resize(4 * p.width * p.height);
        MagickExportImagePixels(image->wand, 0, 0, p.width, p.height, "RGBA", ShortPixel,
                                p.samples.data());
    }
    destroy_library_image(image);
    return p;
}
