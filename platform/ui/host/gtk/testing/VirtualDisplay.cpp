/*
 * Runs helper programs as child processes for window tests and reads what they write through a
 * pipe. `spawnWithPipe` does the forking for everything here: the two long-lived servers keep the
 * child and take only its first line, the display number or the bus address, while `runCommand`
 * reads until the end and collects the exit status. `captureWindow` builds on `runCommand` and
 * hands the bytes to `readWindowDump`, which turns them into plain RGB. Whoever gets a `Spawned`
 * has to close its descriptor and reap its process.
 */
#include "platform/ui/host/gtk/testing/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace ui::gtk::testing {
namespace {

// Starts `arguments` with its standard output (or the descriptor `outputFd` names in its
// arguments) going to a pipe; answers the pid and the pipe's read end, or -1.
struct Spawned {
    // Callers test `pid` alone: when it is negative, there is no descriptor to close either.
    int pid = -1;
    int readFd = -1;
};

// Takes `arguments` by value, because "{fd}" is replaced in place and argv then points into these
// very strings.
Spawned spawnWithPipe(std::vector<std::string> arguments, bool pipeIsStdout,
                      const std::vector<std::string>& environment = {}) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    // "{fd}" in an argument stands for the write end's number.
    for (auto& argument : arguments) {
        // Only an argument that is "{fd}" as a whole is replaced: with a pipe of descriptors 5 and
        // 6 it becomes "6".
        if (argument == "{fd}") {
            argument = std::to_string(fds[1]);
        }
    }
    // argv and envp hold bare pointers into `arguments` and `variables`, so neither vector may
    // change once its pointers are taken.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry(*variable);
        // The name keeps its '=', so a given "DISPLAY=:3" replaces "DISPLAY=:0" but leaves a
        // variable such as "DISPLAY_MODE=x" alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& given : environment) {
            replaced = replaced || given.rfind(name, 0) == 0;
        }
        if (!replaced) {
            variables.push_back(entry);
        }
    }
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // All memory is allocated before the fork: in a program with threads the child gets a copy of
    // the heap's locks as they stood, and allocating there could hang.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The servers a test program keeps for its whole run (held by leaked statics, so never
        // ended by a destructor) end with it, also when it crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        if (pipeIsStdout) {
            ::dup2(fds[1], STDOUT_FILENO);
            // Only standard output holds the pipe: a child the command leaves running with its
            // output elsewhere must not keep the reader waiting.
            ::close(fds[1]);
        }
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        // Without the pipe on standard output the write end stays open under its own number, which
        // is the one the arguments name.
        if (!pipeIsStdout) {
            ::dup2(devNull, STDOUT_FILENO);
        }
        ::dup2(devNull, STDERR_FILENO);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now. While it stayed open, a reader would never see the
    // end of the child's output.
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// The first line the child writes, waiting at most `seconds`; empty when none came.
std::string firstLine(int fd, int seconds) {
    // Reads byte by byte, so nothing after the line break is consumed. `waited` counts only the
    // polls that ran out, a tenth of a second each: 20 seconds are 200 of them. Output that ends
    // before a line break counts as no line.
    std::string line;
    for (int waited = 0; waited < seconds * 10;) {
        pollfd ready{fd, POLLIN, 0};
        const int got = ::poll(&ready, 1, 100);
        if (got == 0) {
            ++waited;
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        char c = 0;
        if (got < 0 || ::read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return {};
}

// Blocks until the child has ended, so that no zombie stays behind. The guard matters: kill with 0
// or -1 would signal a whole group of processes, this one included.
void endChild(int pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Reads through unsigned char, since a signed byte above 0x7F would spill ones into the higher
// bits. The bytes 00 00 01 90 give 400. The caller makes sure that four bytes follow `at`.
uint32_t bigEndian32(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The number of zero bits below the mask: 0x00FF0000 gives 16. An empty mask gives 0 instead of
// looping forever.
int shiftOf(uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

bool programExists(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(int width, int height,
                                                      std::string& whyNot) {
    if (!programExists("Xvfb")) {
        whyNot = "Xvfb is not installed (scripts/setup installs it)";
        return nullptr;
    }
    // Width, height and depth as Xvfb reads them, such as "800x600x24".
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The server picks a free display and writes its number to the pipe once it listens.
    auto child = spawnWithPipe({"Xvfb", "-displayfd", "{fd}", "-screen", "0", screen,
                                "-nolisten", "tcp", "-noreset"},
                               false);
    if (child.pid < 0) {
        whyNot = "Xvfb could not be started";
        return nullptr;
    }
    const std::string number = firstLine(child.readFd, 20);
    ::close(child.readFd);
    // A server that stays silent is ended here, since no object exists yet whose destructor would
    // do it.
    if (number.empty()) {
        endChild(child.pid);
        whyNot = "Xvfb did not come up";
        return nullptr;
    }
    // The constructor is private, so `make_unique` cannot reach it. A server that wrote "7" is
    // named ":7".
    return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(child.pid, ":" + number));
}

VirtualDisplay::~VirtualDisplay() {
    endChild(pid_);
}

std::unique_ptr<SessionBus> SessionBus::start(std::string& whyNot) {
    if (!programExists("dbus-daemon")) {
        whyNot = "dbus-daemon is not installed (scripts/setup installs it)";
        return nullptr;
    }
    // The daemon closes descriptors it does not know: the address comes on standard output.
    auto child = spawnWithPipe(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, true);
    if (child.pid < 0) {
        whyNot = "dbus-daemon could not be started";
        return nullptr;
    }
    const std::string address = firstLine(child.readFd, 20);
    ::close(child.readFd);
    if (address.empty()) {
        endChild(child.pid);
        whyNot = "dbus-daemon did not come up";
        return nullptr;
    }
    return std::unique_ptr<SessionBus>(new SessionBus(child.pid, address));
}

SessionBus::~SessionBus() {
    endChild(pid_);
}

// Reads to the end of the output before it waits: a child that fills the pipe would block, and
// waiting for it first would never return. A program that cannot be executed shows as status 127,
// from the child's own exit.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    CommandResult result;
    auto child = spawnWithPipe(arguments, true, environment);
    if (child.pid < 0) {
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(child.readFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(child.readFd);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    // A command ended by a signal has no exit status and reads as -1, like one that never started.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Needs x and y inside the picture. In one 10 pixels wide, (3, 2) starts at byte (2 * 10 + 3) * 3
// = 69.
uint32_t Screenshot::at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
}

std::optional<Screenshot> readWindowDump(const std::string& bytes) {
    constexpr size_t kHeaderFields = 25;
    // 25 fields of four bytes: fewer than 100 bytes cannot hold the header.
    if (bytes.size() < kHeaderFields * 4) {
        return std::nullopt;
    }
    auto field = [&](size_t index) { return bigEndian32(bytes, index * 4); };
    const uint32_t headerSize = field(0);
    const uint32_t version = field(1);
    const uint32_t format = field(2);  // 2: ZPixmap
    const uint32_t width = field(4);
    const uint32_t height = field(5);
    const uint32_t byteOrder = field(7);  // 0: least significant byte first
    const uint32_t bitsPerPixel = field(11);
    const uint32_t bytesPerLine = field(12);
    const uint32_t visualClass = field(13);  // 4: TrueColor
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const uint32_t colors = field(19);
    // The limit on the sides also keeps the 32-bit product of width and bytes per pixel from
    // overflowing: it is at most 80000.
    if (version != 7 || format != 2 || visualClass != 4 ||
        (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 ||
        width > 20000 || height > 20000) {
        return std::nullopt;
    }
    // The pixels follow the header and a colour table of 12 bytes an entry.
    const size_t pixelsAt = size_t(headerSize) + size_t(colors) * 12;
    // Rows may be padded, so they are stepped by `bytesPerLine`. A dump cut short, or rows too
    // short for the width, would be read past their end and is refused.
    if (bytes.size() < pixelsAt + size_t(bytesPerLine) * height ||
        bytesPerLine < width * (bitsPerPixel / 8)) {
        return std::nullopt;
    }
    Screenshot shot;
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.rgb.resize(size_t(width) * height * 3);
    const size_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const unsigned char*>(bytes.data() + pixelsAt + size_t(y) * bytesPerLine);
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * step;
            uint32_t value = 0;
            for (size_t b = 0; b < step; ++b) {
                // Puts the pixel together in the dump's byte order: 33 22 11 00 with the least
                // significant byte first gives 0x00112233. The red mask 0xFF0000 then leaves 0x11
                // after a shift of 16.
                value |= byteOrder == 0 ? uint32_t(p[b]) << (8 * b)
                                        : uint32_t(p[b]) << (8 * (step - 1 - b));
            }
            for (int c = 0; c < 3; ++c) {
                shot.rgb[(size_t(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>((value & masks[c]) >> shiftOf(masks[c]));
            }
        }
    }
    return shot;
}

std::optional<Screenshot> captureWindow(const std::string& display, const std::string& windowId) {
    std::vector<std::string> arguments{"xwd", "-silent", "-display", display};
    if (windowId.empty()) {
        arguments.push_back("-root");
    } else {
        arguments.insert(arguments.end(), {"-id", windowId});
    }
    const auto dump = runCommand(arguments);
    // A failed xwd gives no picture, whatever it had written by then.
    if (dump.status != 0) {
        return std::nullopt;
    }
    return readWindowDump(dump.output);
}

}  // namespace ui::gtk::testing
