/*
 * Gives tests temporary folders and ways to wait for queued work. SandboxTest points the shared
 * Sandbox at a fresh root for each test, and the free functions pump the main run loop from the
 * test's thread.
 */
#include "platform/foundation/testing/TestSandbox.h"

#include <cstdlib>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/WorkerPool.h"

namespace fnd::testing {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::path(pattern);
}

TemporaryFolder::~TemporaryFolder() {
    // The error code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void SandboxTest::SetUp() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvane-sandbox-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    root_ = made ? std::filesystem::path(made) : std::filesystem::path(pattern);
    Sandbox::setRoot(root_);
}

void SandboxTest::TearDown() {
    // Queued tasks run before the root goes, as they may still use its files.
    RunLoop::main().runUntilIdle();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

int drainMainQueue() {
    return RunLoop::main().runUntilIdle();
}

bool runMainUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    return RunLoop::main().runUntil(condition, timeoutSeconds);
}

bool settleQueues(double timeoutSeconds) {
    return RunLoop::main().runUntil(
        [] { return detail::WorkerPool::shared().isIdle() && RunLoop::main().pendingCount() == 0; },
        timeoutSeconds);
}

}  // namespace fnd::testing
