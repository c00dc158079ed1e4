#pragma once

#include <map>
#include <string>
#include <sys/types.h>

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

// The value of an environment variable a child was given, or empty.
std::string childEnvironment(const char* name);

}  // namespace fnd::testing
