/*
 * Runs other programs for tests over pipes. startPipedProgram prepares argument and environment
 * arrays, makes two pipes, forks and execs, and hands the parent's pipe ends and the process id to
 * the caller. runPipedProgram builds on it: it writes the input, closes that end, reads the output
 * to its end and then collects the exit status. PipedLines splits such an output into lines,
 * keeping bytes past the last newline for the next call.
 */
#include "platform/foundation/testing/PipedProgram.h"

#include <poll.h>
#include <sys/wait.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace fnd::testing {

PipedProgram startPipedProgram(const std::string& binary, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment,
                               const std::vector<std::string>& dropped) {
    PipedProgram program;
    // Made before the fork: the child only execs.
    std::vector<std::string> all{binary};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) {
        argv.push_back(argument.data());
    }
    // execve finds the end of both arrays by a null pointer. The pointers lead into `all` and
    // `variables`, so neither vector may change once its array is built.
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry(*variable);
        // The name keeps its "=", so "PATH=/bin" gives "PATH=": a given "PATH=/opt" replaces it,
        // while "PATHS=x" does not match.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const auto named = [&](const std::string& given) { return given.rfind(name, 0) == 0; };
        if (std::none_of(environment.begin(), environment.end(), named) &&
            std::find(dropped.begin(), dropped.end(), name) == dropped.end()) {
            variables.push_back(entry);
        }
    }
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0) {
        return program;
    }
    if (::pipe(fromChild) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return program;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The child's pipe ends are closed above whether or not the fork worked; on failure the
    // parent's two ends go as well, and the caller gets -1 in all three fields.
    if (pid < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return program;
    }
    program.pid = pid;
    program.input = toChild[1];
    program.output = fromChild[0];
    return program;
}

ProgramRun runPipedProgram(const std::string& binary, const std::vector<std::string>& arguments,
                           const std::string& input) {
    ProgramRun run;
    const PipedProgram program = startPipedProgram(binary, arguments, {});
    if (program.pid < 0) {
        return run;
    }
    [[maybe_unused]] auto written = ::write(program.input, input.data(), input.size());
    ::close(program.input);
    char buffer[4096];
    // A read of zero means that the writing end is closed. An interrupted read is tried again,
    // another error ends the loop with what was collected.
    for (ssize_t got; (got = ::read(program.output, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        run.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(program.output);
    int status = 0;
    ::waitpid(program.pid, &status, 0);
    // A program killed by a signal has no exit code and yields -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return out;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, read);
    }
    pclose(pipe);
    return out;
}

// Serves a buffered line first and reads more when no newline is pending. An unfinished last line
// stays in `pending_` and is not returned.
std::optional<std::string> PipedLines::next(double patienceSeconds) {
    for (;;) {
        const size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        if (output_ < 0) {
            return std::nullopt;
        }
        pollfd ready{output_, POLLIN, 0};
        // The limit is in milliseconds (0.25 s gives 250) and starts afresh at each wait, so
        // output that trickles in without a newline can take longer in total.
        const int got = ::poll(&ready, 1, static_cast<int>(patienceSeconds * 1000));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t count = ::read(output_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<size_t>(count));
    }
}

}  // namespace fnd::testing
