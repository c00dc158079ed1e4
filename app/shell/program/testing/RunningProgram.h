#pragma once

// The program running headless on a data folder, driven one command at a time.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/testing/PipedProgram.h"

namespace orv::testing {

// The program (ORVANE_BINARY, which the including test program defines) running on a data
// folder, answering one command at a time.
class RunningProgram {
public:
    // `options` come after the data folder (a cloud configuration, a device).
    explicit RunningProgram(const std::filesystem::path& data,
                            const std::vector<std::string>& environment = {},
                            const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments = {"--headless", "--data", data.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        program_ = fnd::testing::startPipedProgram(ORVANE_BINARY, arguments, environment,
                                                   {"DISPLAY=", "WAYLAND_DISPLAY="});
        lines_ = fnd::testing::PipedLines(program_.output);
    }
    ~RunningProgram() { finish(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The command's answer ("ok …" or "error: …"), the lines printed before it in `printed`.
    std::string send(const std::string& command, std::vector<std::string>* printed = nullptr) {
        const std::string line = command + "\n";
        if (::write(program_.input, line.data(), line.size()) != ssize_t(line.size())) {
            return "(not sent)";
        }
        while (auto next = lines_.next(120)) {
            // "ok …", "error: …", or the JSON that `tree` answers with.
            if (next->starts_with("ok") || next->starts_with("error") || next->starts_with("{")) {
                return *next;
            }
            if (printed && !next->starts_with("delivered ") && !next->starts_with("snapshot ") &&
                !next->starts_with("Orvane ")) {
                printed->push_back(*next);
            }
        }
        return "(no answer)";
    }
    std::vector<std::string> lines(const std::string& command) {
        std::vector<std::string> printed;
        printed.push_back(send(command, &printed));
        return printed;
    }
    // Sends the program a signal (SIGKILL: it ends at once, as a crash or the system would end
    // it); safe from another thread while one sends commands. finish() then answers -signal.
    void signal(int number) {
        if (const pid_t pid = program_.pid; pid > 0) {
            ::kill(pid, number);
        }
    }
    // Waits for the program's end; its exit status, or -signal when a signal ended it.
    int finish() {
        if (program_.pid <= 0) {
            return status_;
        }
        ::close(program_.input);
        while (lines_.next(120)) {
        }
        ::close(program_.output);
        int status = 0;
        ::waitpid(program_.pid, &status, 0);
        program_.pid = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return status_;
    }

private:
    fnd::testing::PipedProgram program_;
    fnd::testing::PipedLines lines_;
    int status_ = -1;
};

}  // namespace orv::testing
