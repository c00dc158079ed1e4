// Runs the program itself on fresh data folders and drives it over standard input, as a
// person at the headless host would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppStartup.h"
#include "app/ledger/accounts/UserAccountSyncLogic.h"
#include "app/model/UserAccount.h"
#include "app/storage/AccountDataProvider.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs the program with `arguments`, feeding `input` and closing it, and collects what it
// prints until it ends.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& input) {
    ProgramRun run;
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        std::vector<std::string> all{ORVANE_BINARY};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(ORVANE_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The commands are short: the pipe takes them whole before the program reads.
    [[maybe_unused]] auto written = ::write(toChild[1], input.data(), input.size());
    ::close(toChild[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fromChild[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        run.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(fromChild[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

// Every file under `folder` whose name is `name`.
std::vector<fs::path> filesNamed(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() == name) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// How often `text` occurs in the log files of the data folder.
size_t occurrencesInLogs(const fs::path& folder, const std::string& text) {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".log") {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        const std::string all = content.str();
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++count;
        }
    }
    return count;
}

TEST(OrvaneSessionTest, AFreshFolderGetsTheDefaultProfileAndShowsTheTabBar) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path picture = folder.path() / "x.png";
    auto run = runProgram({"--data", data.string(), "--snapshot", picture.string()}, "");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("snapshot " + picture.string()), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_GT(fs::file_size(picture), 1000u);
    // The profile list and the default profile's database.
    EXPECT_EQ(filesNamed(data, ".accounts.sql").size(), 1u);
    EXPECT_EQ(filesNamed(data, "database.sql").size(), 1u);
    EXPECT_EQ(occurrencesInLogs(data, "Finish launching end"), 1u);
}

// Commands are answered one a line; the tab bar shows and its tabs answer taps.
TEST(OrvaneSessionTest, CommandsDriveTheRunningApplication) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string()}, "tap tab.2\ntree\ntap nowhere\nsnapshot " +
                                                         (folder.path() / "two.png").string() +
                                                         "\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto replies = lines(run.output);
    ASSERT_EQ(replies.size(), 7u) << run.output;
    EXPECT_EQ(replies[0].rfind("Orvane ", 0), 0u);
    EXPECT_EQ(replies[1], "snapshot " + (data / "Library/Caches/Snapshots/launch.png").string());
    EXPECT_EQ(replies[2], "ok");
    EXPECT_NE(replies[3].find("\"id\":\"tab.4\""), std::string::npos);
    EXPECT_NE(replies[3].find("\"selected\":\"2\""), std::string::npos) << replies[3];
    EXPECT_EQ(replies[4], "error: no view shows nowhere");
    EXPECT_EQ(replies[5], "ok " + (folder.path() / "two.png").string());
    EXPECT_EQ(replies[6], "ok");
    EXPECT_TRUE(fs::exists(data / "Library/Caches/Snapshots/launch.png"));
}

// A locked device: launching waits for protected data and finishes once, on the first unlock.
TEST(OrvaneSessionTest, ALockedStartFinishesOnceOnUnlock) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string(), "--locked"},
                          "advance 5\nprotected-data on\nprotected-data off\nprotected-data on\n"
                          "quit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(occurrencesInLogs(data,
                                "Can't finish application launching. Waiting when "
                                "protected data will available."),
              1u);
    EXPECT_EQ(occurrencesInLogs(data, "Finish launching after protected data did available"), 1u);
    EXPECT_EQ(occurrencesInLogs(data, "AppDelegate protectedDataDidBecomeAvailable"), 2u);
    EXPECT_EQ(filesNamed(data, "database.sql").size(), 1u);
}

// Gives the default profile of `data` (made by a first run) the password `password`, as the
// profile editor does. The profile list stays open in this process: only one test does this.
void protectDefaultProfile(const fs::path& data, const std::string& password) {
    fnd::RunLoop::main().bindCurrentThread();
    fnd::Sandbox::setRoot(data);
    orv::AppStartup::registerServices();
    auto accounts = orv::AccountDataProvider::initSharedProvider();
    ASSERT_TRUE(accounts);
    auto profile = std::dynamic_pointer_cast<orv::UserAccount>(accounts->lastAccount());
    ASSERT_TRUE(profile);
    ASSERT_TRUE(profile->setPassword(password));
    profile->setIsSimplePassword(true);
    auto store = std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(accounts->accountLogic());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->editAccount(profile, false, std::string()));
    fnd::RunLoop::main().runUntilIdle();
}

// A "1234" profile: the lock shows instead of the tab bar and no profile database opens;
// wrong codes bring the reset offer from the third on; "1234" opens the profile and the tabs.
TEST(OrvaneSessionTest, AProtectedProfileOpensOnlyWithItsCode) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(
        runProgram({"--data", data.string(), "--snapshot", (folder.path() / "first.png").string()},
                   "")
            .status,
        0);
    protectDefaultProfile(data, "1234");
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    // Codes are tapped on the lock's keypad; each full code is checked a moment later.
    auto code = [](const std::string& digits) {
        std::string taps;
        for (char digit : digits) {
            taps += std::string("tap keypad.") + digit + "\n";
        }
        return taps + "advance 1\n";
    };
    const std::string commands = "tree\n" + code("1111") + code("1112") + "tree\n" + code("1113") +
                                 "tree\ntap auth.close\n" + code("1234") +
                                 "advance 2\ntree\nsnapshot " +
                                 (folder.path() / "open.png").string() + "\nquit\n";
    auto run = runProgram({"--data", data.string()}, commands);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    for (const auto& line : lines(run.output)) {
        if (line.rfind("{", 0) == 0) {
            trees.push_back(line);
        } else {
            replies += line + "\n";
        }
    }
    SCOPED_TRACE(replies);
    ASSERT_EQ(trees.size(), 4u) << run.output;
    // Locked: the lock is on show.
    EXPECT_NE(trees[0].find("\"id\":\"auth.code\""), std::string::npos) << trees[0];
    // Two wrong codes: no reset offer yet; the third brings it.
    EXPECT_EQ(trees[1].find("\"id\":\"auth.reset\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[2].find("\"id\":\"auth.reset\""), std::string::npos) << trees[2];
    // The right code: the lock is gone and the tabs show.
    EXPECT_EQ(trees[3].find("\"id\":\"auth.code\""), std::string::npos) << trees[3];
    EXPECT_NE(trees[3].find("\"id\":\"tab.0\""), std::string::npos) << trees[3];
    EXPECT_EQ(occurrencesInLogs(data, "Finish launching end"), 2u);
}

TEST(OrvaneSessionTest, UnknownOptionsAreRefused) {
    fnd::testing::TemporaryFolder folder;
    auto run = runProgram({"--data", (folder.path() / "data").string(), "--device", "watch"}, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(fs::exists(folder.path() / "data"));
}

}  // namespace
