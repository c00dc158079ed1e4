#include "platform/foundation/testing/PipedProgram.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>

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
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry(*variable);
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

}  // namespace fnd::testing
