// `orvane --open-url URL` between two processes of the program: the link reaches the running
// instance of the data folder (its open-URL path, once), or starts the program when none
// runs; links the bundle does not declare are refused with status 2 and start nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/program/ProgramTestData.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/web/OpenURLChannel.h"

namespace {

namespace fs = std::filesystem;

using orv::testing::finishRun;
using orv::testing::occurrencesInLogs;

mode_t linkModeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0;
}

class OpenURLSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = folder.path() / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        // The test reads the socket's place the way the program does.
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        previousRuntime = previous ? previous : "";
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        environment = {"XDG_RUNTIME_DIR=" + runtime.string()};
    }
    void TearDown() override {
        if (previousRuntime.empty()) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            ::setenv("XDG_RUNTIME_DIR", previousRuntime.c_str(), 1);
        }
    }
    fnd::testing::PipedProgram start(const fs::path& data, const std::vector<std::string>& more = {}) {
        orv::testing::seedFirstRunGuideShown(data);
        std::vector<std::string> arguments = {"--data", data.string(), "--headless"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return fnd::testing::startPipedProgram(ORVANE_BINARY, arguments, environment);
    }
    // The running instance's socket for `data`, once it listens (or after a minute).
    static fs::path listeningSocket(const fs::path& data) {
        const fs::path socket = web::OpenURLChannel::socketPath(data);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(fs::symlink_status(socket)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return socket;
    }
    orv::testing::ProgramRun openURL(const fs::path& data, const std::string& url) {
        return finishRun(start(data, {"--open-url", url}), "quit\n");
    }

    fnd::testing::TemporaryFolder folder;
    fs::path runtime;
    std::string previousRuntime;
    std::vector<std::string> environment;
};

constexpr const char* kSaltEdgeCallback = "orvane-saltedge://localhost?connection_id=1";

TEST_F(OpenURLSessionTest, ALinkReachesTheRunningInstanceOnceAndForeignOnesAreRefused) {
    const fs::path data = folder.path() / "data";
    auto running = start(data);
    ASSERT_GE(running.pid, 0);
    const fs::path socket = listeningSocket(data);
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << socket;
    EXPECT_EQ(linkModeOf(runtime / "orvane"), 0700u);
    EXPECT_EQ(linkModeOf(socket), 0600u);

    const auto delivered = openURL(data, kSaltEdgeCallback);
    EXPECT_EQ(delivered.status, 0) << delivered.output;
    // It handed the link over and ended: it did not start a second program.
    EXPECT_EQ(delivered.output.find("Orvane "), std::string::npos) << delivered.output;

    struct Refused {
        std::string name;
        std::string url;
    };
    const Refused refused[] = {
        {"a scheme the bundle does not declare", "https://127.0.0.1/phish"},
        {"a file", "file:///etc/passwd"},
        {"a link over 8 KiB", std::string(kSaltEdgeCallback) + "&pad=" +
                                  std::string(web::OpenURLChannel::kMaximumURLLength, 'p')},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto run = openURL(data, c.url);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_EQ(run.output.find("Orvane "), std::string::npos) << run.output;
    }

    const auto ended = finishRun(running, "quit\n");
    ASSERT_EQ(ended.status, 0) << ended.output;
    EXPECT_EQ(occurrencesInLogs(data, "link handed over: orvane-saltedge://localhost"), 1u);
    EXPECT_EQ(occurrencesInLogs(data, "AppDelegate openURL: options:"), 1u);
    // Nothing of a link beyond its scheme and host reaches the log.
    EXPECT_EQ(occurrencesInLogs(data, "connection_id"), 0u);
    EXPECT_EQ(occurrencesInLogs(data, "phish"), 0u);
    // The socket goes with the instance.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

// The Today extension's link to a new transaction reaches the running program of its data
// folder, which opens the new-transaction screen.
TEST_F(OpenURLSessionTest, TheTodayExtensionsLinkOpensTheNewTransactionScreenOfTheRunningProgram) {
    const fs::path data = folder.path() / "data";
    auto running = start(data);
    ASSERT_GE(running.pid, 0);
    const fs::path socket = listeningSocket(data);
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << socket;

    std::vector<std::string> todayEnvironment = environment;
    todayEnvironment.push_back(std::string("ORVANE_PROGRAM=") + ORVANE_BINARY);
    const auto today = finishRun(
        fnd::testing::startPipedProgram(ORVANE_TODAY_BINARY,
                                        {"--data", data.string(), "--headless"}, todayEnvironment),
        "widget-open orvane-today://tw_new_transaction\nquit\n");
    ASSERT_EQ(today.status, 0) << today.output;

    // The extension hands the link on and does not wait: the program has it within seconds.
    const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (occurrencesInLogs(data, "AppDelegate openURL: options:") == 0 &&
           std::chrono::steady_clock::now() < opened) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto ended = finishRun(running, "advance 1\ntree\nquit\n");
    ASSERT_EQ(ended.status, 0) << ended.output;
    EXPECT_EQ(occurrencesInLogs(data, "AppDelegate openURL: options:"), 1u);
    EXPECT_NE(ended.output.find("\"id\":\"addFlow.cancel\""), std::string::npos) << ended.output;
}

TEST_F(OpenURLSessionTest, WithNoInstanceTheLinkStartsTheProgramWhichOpensItOnceLaunched) {
    const fs::path data = folder.path() / "data";
    const auto run = openURL(data, kSaltEdgeCallback);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Orvane "), std::string::npos) << run.output;
    EXPECT_EQ(occurrencesInLogs(data, "link to open at launch: orvane-saltedge://localhost"), 1u);
    EXPECT_EQ(occurrencesInLogs(data, "AppDelegate openURL: options:"), 1u);
    EXPECT_EQ(occurrencesInLogs(data, "connection_id"), 0u);

    // Refused before anything starts: no data folder is made for it.
    const fs::path other = folder.path() / "other";
    const auto refused = finishRun(
        fnd::testing::startPipedProgram(ORVANE_BINARY, {"--data", other.string(), "--open-url", "https://x"},
                                        environment),
        "quit\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(fs::exists(other / "Documents"));
}

}  // namespace
