// The device-to-device sync between two programs in their windows on one private X server, as
// `./scripts/run --data A` and `--data B` show it on a desktop: the same control lines as the
// headless instances take, on the wall clock, so every wait polls with a generous time-out.
// Each case ends with both instances quit and ProfileComparison equal, with no lost entry.

#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/PeerInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/host/gtk/testing/VirtualDisplay.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

// One X server for the test program: room for both tablet windows side by side.
ui::gtk::testing::VirtualDisplay* sharedDisplay(std::string& whyNot) {
    static std::string why;
    static auto* display = ui::gtk::testing::VirtualDisplay::start(2600, 1400, why).release();
    whyNot = why;
    return display;
}

nlohmann::json peerStatus(AppInstance& instance) { return peer::status(instance); }


// Windows run on the wall clock, and slower: a longer patience.
bool waitUntil(const std::function<bool()>& done, double wallSeconds = 120) {
    return peer::waitUntil(done, wallSeconds);
}

// Both instances in windows, on one runtime folder so that each finds the other's
// advertisement.
class PeerWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A program that ended early fails the test, not the test program.
        std::signal(SIGPIPE, SIG_IGN);
        std::string whyNot;
        display_ = sharedDisplay(whyNot);
        if (!display_) {
            GTEST_SKIP() << "no X server for the windows: " << whyNot;
        }
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        if (previous != nullptr) previousRuntime_ = previous;
        hadRuntime_ = previous != nullptr;
        fs::create_directories(folder.path() / "runtime");
        fs::permissions(folder.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", (folder.path() / "runtime").c_str(), 1);
        a = std::make_unique<AppInstance>("A", folder.path() / "a");
        b = std::make_unique<AppInstance>("B", folder.path() / "b");
        a->showInWindow(display_->name());
        b->showInWindow(display_->name());
    }
    void TearDown() override {
        for (auto* instance : {a.get(), b.get()}) {
            if (instance && instance->running()) {
                instance->quit();
            }
        }
        if (!display_) return;
        if (hadRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    void startBoth() {
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_TRUE(b->start()) << b->error();
    }

    void inviteAndAccept() { peer::inviteAndAccept(*a, *b, false, 120); }

    // One whole exchange, ending with both successful and holding one sync count.
    void syncOnce(const std::string& answer = "") { peer::syncOnce(*a, *b, answer, 120); }

    void addExpenses(AppInstance& instance, const std::string& note, int count) {
        peer::addExpenses(instance, note, count);
    }

    void expectEqualProfiles(size_t onlyInB = 0) { peer::expectEqualProfiles(*a, *b, onlyInB); }

    // Every line of `expected` is in `list`.
    static void expectAllIn(const std::vector<std::string>& list,
                            const std::vector<std::string>& expected) {
        const std::set<std::string> lines(list.begin(), list.end());
        for (const std::string& line : expected) {
            EXPECT_TRUE(lines.count(line)) << "lost: " << line;
        }
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;
    ui::gtk::testing::VirtualDisplay* display_ = nullptr;

private:
    std::string previousRuntime_;
    bool hadRuntime_ = false;
};

// Two profiles that never met, each in its own window: B's user replaces B's open profile by
// A's, then expenses made on both sides meet in a merge. B's own profile stays in its list.
TEST_F(PeerWindowsTest, TwoWindowsReplaceOnBThenMerge) {
    startBoth();
    ASSERT_FALSE(HasFatalFailure());
    addExpenses(*a, "of-A", 2);
    ASSERT_EQ(b->send("profile add Household").answer.rfind("ok ", 0), 0u);
    ASSERT_EQ(b->send("account add Wallet").answer.rfind("ok ", 0), 0u);
    addExpenses(*b, "of-B", 1);
    syncOnce("replace");
    ASSERT_FALSE(HasFatalFailure());
    const auto afterReplace = a->send("txn list").lines;
    EXPECT_EQ(b->send("txn list").lines, afterReplace) << "B opened A's profile";
    addExpenses(*a, "later-A", 1);
    addExpenses(*b, "later-B", 2);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), afterReplace.size() + 3);
    expectAllIn(listA, afterReplace);
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles(1);
}

// A's window is killed at a point of the exchange (once B's file arrived, or once it was
// merged and before the new count was stored): A's window opens again, the next exchange
// completes and nothing of either side is lost.
class PeerWindowKilledTest : public PeerWindowsTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(PeerWindowKilledTest, TheNextExchangeCompletesAndBothEndEqual) {
    ASSERT_TRUE(a->start()) << a->error();
    addExpenses(*a, "shared", 1);
    ASSERT_EQ(a->quit(), 0);
    // B's folder is a copy of A's without A's keychain: a device of its own.
    fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
    fs::remove_all(b->dataFolder() / "Library" / "Keychains");
    a->setEnvironment({std::string("ORVANE_KILL_AT_FAULT_POINT=") + GetParam()});
    startBoth();
    ASSERT_FALSE(HasFatalFailure());
    addExpenses(*a, "of-A", 3);
    addExpenses(*b, "of-B", 2);
    const auto beforeA = a->send("txn list").lines;
    const auto beforeB = b->send("txn list").lines;
    inviteAndAccept();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(a->waitForEnd(), 128 + SIGKILL) << "A never reached " << GetParam();
    // B finds its peer gone and browses again, or had finished first.
    ASSERT_TRUE(waitUntil([&] {
        const nlohmann::json status = peerStatus(*b);
        return status.value("outcome", std::string()) == "success" ||
               (status.value("browser", false) && !status.value("connected", true));
    })) << peerStatus(*b).dump();
    a->setEnvironment({});
    ASSERT_TRUE(a->start()) << a->error();
    b->send("peer stop");
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    // The account's opening entry, the shared expense, A's three and B's two.
    EXPECT_EQ(listA.size(), 2u + 3u + 2u);
    expectAllIn(listA, beforeA);
    expectAllIn(listA, beforeB);
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles();
}

INSTANTIATE_TEST_SUITE_P(AtEachPoint, PeerWindowKilledTest,
                         ::testing::Values("peer.receive.file", "peer.apply.file"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "peer.receive.file" ? "WhileReceiving"
                                                                                   : "WhileApplying";
                         });

}  // namespace
}  // namespace orv::testing
