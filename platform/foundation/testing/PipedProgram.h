#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace fnd::testing {

// A program started with its standard input and output on pipes: the test writes to `input`
// and reads what the program prints from `output`, and waits for `pid` itself.
struct PipedProgram {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

// Starts `binary` with `arguments`. `environment` entries ("NAME=value") replace this process's
// own of the same name; the variables named in `dropped` ("NAME=") are left out. `pid` stays -1
// when the pipes or the process could not be made.
PipedProgram startPipedProgram(const std::string& binary, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment,
                               const std::vector<std::string>& dropped = {});

// How a program run to its end ended (its exit status, -1 when it did not exit) and everything
// it printed on its standard output.
struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs `binary` with `arguments` to its end, with `input` on its standard input.
ProgramRun runPipedProgram(const std::string& binary, const std::vector<std::string>& arguments,
                           const std::string& input = {});

// What a shell command prints on its standard output, whole (an independent reader's output,
// for a test to compare with); empty when the command could not be started.
std::string commandOutput(const std::string& command);

// What a piped program prints, taken a line at a time.
class PipedLines {
public:
    explicit PipedLines(int output = -1) : output_(output) {}

    // The next line, without its newline; none once the program closed its output, or when it
    // printed nothing for `patienceSeconds`.
    std::optional<std::string> next(double patienceSeconds);
    // The output was closed: lines already read are still given, nothing more is waited for.
    void outputClosed() { output_ = -1; }

private:
    int output_;
    std::string pending_;
};

}  // namespace fnd::testing
