#pragma once

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace fnd::testing {

// Gives each test its own data folder (a fresh temporary root, removed
// afterwards) and drains the main queue when the test ends.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// Makes a temporary folder, removed with its content on destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs the main queue until idle.
int drainMainQueue();
// Runs the main queue until `condition` holds or the time limit passes.
bool runMainUntil(const std::function<bool()>& condition, double timeoutSeconds = 5.0);
// Runs the main queue until it and every queue on the worker threads have nothing left to do
// (work that posts more work is followed to its end), or the time limit passes.
bool settleQueues(double timeoutSeconds = 5.0);

}  // namespace fnd::testing
