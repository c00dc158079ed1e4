/*
 * Starts the running executable again with a gtest filter and turns the child's exit status into a
 * pass or fail. The constructor spawns without blocking, wait() reaps the child and keeps its
 * result, and the destructor reaps it if nobody has. runChildTestProcesses() starts the whole
 * batch before it waits for the first child, which is what makes the children overlap.
 */
#include "platform/foundation/testing/ChildTestProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern char** environ;

namespace fnd::testing {

ChildTestProcess::ChildTestProcess(const std::string& testName,
                                   const std::map<std::string, std::string>& environment) {
    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + testName,
                                          "--gtest_also_run_disabled_tests", "--gtest_brief=1"};
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::string name(*entry, equals ? equals - *entry : std::strlen(*entry));
        // An inherited entry that `environment` sets again is left out, so the child never sees
        // two values: with A=1 inherited and A=2 given, only A=2 is passed.
        if (environment.count(name) == 0) {
            variables.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : environment) {
        variables.push_back(name + "=" + value);
    }
    // argv and envp point into the strings above, so those vectors must not change until the spawn
    // returns.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
}

ChildTestProcess::~ChildTestProcess() {
    wait();
}

bool ChildTestProcess::wait() {
    // Once reaped, the pid may belong to another process, so later calls answer from the stored
    // result.
    if (pid_ <= 0 || waited_) {
        return passed_;
    }
    int status = 0;
    pid_t ended = -1;
    while ((ended = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    waited_ = true;
    // A child ended by a signal counts as failed, as WIFEXITED is then false.
    passed_ = ended == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return passed_;
}

bool runChildTestProcesses(const std::string& testName,
                           const std::vector<std::map<std::string, std::string>>& children) {
    std::vector<std::unique_ptr<ChildTestProcess>> processes;
    for (const auto& environment : children) {
        processes.push_back(std::make_unique<ChildTestProcess>(testName, environment));
    }
    bool passed = true;
    for (auto& process : processes) {
        // `passed` stands last so that an earlier failure does not short-circuit the wait for
        // later children.
        passed = process->started() && process->wait() && passed;
    }
    return passed;
}

std::string childEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace fnd::testing
