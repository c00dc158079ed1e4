#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace fnd::testing {

// Runs one test of the running test executable again in a child process, for
// tests of what several processes do to one file. The child runs only
// `testName` ("Suite.Name"; a DISABLED_ test too, so that a test meant only
// for children stays out of ordinary runs), with `environment` added to the
// parent's environment.
class ChildTestProcess {
public:
    ChildTestProcess(const std::string& testName,
                     const std::map<std::string, std::string>& environment);
    // Waits for the child when wait() was not called.
    ~ChildTestProcess();
    ChildTestProcess(const ChildTestProcess&) = delete;
    ChildTestProcess& operator=(const ChildTestProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits for the child to end; true when it ran and passed.
    bool wait();

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    bool passed_ = false;
};

// Runs `testName` in one child process per entry of `children` (the extra
// environment of each), all at the same time, and waits for every one; true
// when all of them ran and passed.
bool runChildTestProcesses(const std::string& testName,
                           const std::vector<std::map<std::string, std::string>>& children);

// The value of an environment variable a child was given, or empty.
std::string childEnvironment(const char* name);

}  // namespace fnd::testing
