// Two instances of the program sync a profile directly, device to device: both start the sync
// as the sync settings' button does (`peer start`), A invites B from its browser, B's user
// accepts the invitation after comparing the code both show, and the exchange runs over the
// encrypted loopback session. Each case ends with both instances quit and ProfileComparison
// equal, with no lost entry and equal sync counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

nlohmann::json peerStatus(AppInstance& instance) {
    const std::string answer = instance.send("peer status").answer;
    if (answer.rfind("ok ", 0) != 0) return nlohmann::json::object();
    return nlohmann::json::parse(answer.substr(3), nullptr, false);
}

std::string outcomeOf(AppInstance& instance) {
    const nlohmann::json status = peerStatus(instance);
    return status.is_object() ? status.value("outcome", std::string()) : std::string();
}

// Two instances on one runtime folder, so that each finds the other's advertisement.
class PeerTwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        if (previous != nullptr) previousRuntime_ = previous;
        hadRuntime_ = previous != nullptr;
        fs::create_directories(folder.path() / "runtime");
        fs::permissions(folder.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", (folder.path() / "runtime").c_str(), 1);
        a = std::make_unique<AppInstance>("A", folder.path() / "a");
        b = std::make_unique<AppInstance>("B", folder.path() / "b");
    }
    void TearDown() override {
        for (auto* instance : {a.get(), b.get()}) {
            if (instance && instance->running()) instance->quit();
        }
        if (hadRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Polls `done` (each poll asks the instances, which lets them settle) until it holds or a
    // generous wall time passed; whether it held.
    static bool waitUntil(const std::function<bool()>& done, double wallSeconds = 90) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Both start the sync; A invites B; both show one code; B accepts. `answer`, when given,
    // is what B's user taps on the first-sync question. Ends when both exchanges ended.
    void syncOnce(const std::string& answer = "") {
        ASSERT_EQ(a->send("peer start").answer, "ok");
        ASSERT_EQ(b->send("peer start").answer, "ok");
        ASSERT_TRUE(waitUntil([&] { return a->send("peer peers").answer == "ok 1"; }))
            << "A's browser never listed B";
        ASSERT_EQ(a->send("peer invite 0").answer.rfind("ok ", 0), 0u);
        nlohmann::json invited;
        ASSERT_TRUE(waitUntil([&] {
            invited = peerStatus(*b);
            return invited.contains("invitation");
        })) << "B was never invited";
        // A's row shows the code B's alert asks its user to compare.
        std::string rowCode;
        ASSERT_TRUE(waitUntil([&] {
            const auto rows = a->send("peer peers");
            if (rows.answer != "ok 1" || rows.lines.empty()) return false;
            const std::string& row = rows.lines[0];
            rowCode = row.substr(row.rfind('\t') + 1);
            return !rowCode.empty();
        }));
        const std::string code = invited["invitation"].value("code", std::string());
        EXPECT_EQ(rowCode, code);
        EXPECT_EQ(code.size(), 6u);
        // Nothing passes before B's user accepts.
        EXPECT_FALSE(peerStatus(*a).value("connected", true));
        ASSERT_EQ(b->send("peer accept").answer, "ok");
        if (!answer.empty()) {
            ASSERT_TRUE(waitUntil([&] { return peerStatus(*b).value("question", false); }))
                << peerStatus(*b).dump();
            ASSERT_EQ(b->send("peer answer " + answer).answer, "ok");
        }
        ASSERT_TRUE(waitUntil([&] {
            return outcomeOf(*a) != "running" && outcomeOf(*b) != "running";
        })) << "A: " << peerStatus(*a).dump() << "; B: " << peerStatus(*b).dump();
        EXPECT_EQ(outcomeOf(*a), "success") << peerStatus(*a).dump();
        EXPECT_EQ(outcomeOf(*b), "success") << peerStatus(*b).dump();
        // Both hold the new count (after a replace, once B has opened the restored profile).
        int countA = -1;
        int countB = -2;
        EXPECT_TRUE(waitUntil([&] {
            countA = peerStatus(*a).value("profileSyncCount", -1);
            countB = peerStatus(*b).value("profileSyncCount", -2);
            return countA == countB;
        })) << countA << " " << countB;
        a->send("peer stop");
        b->send("peer stop");
    }
    // Both quit; the profiles they share compare equal with no lost entry. `onlyInB` profiles
    // are B's own that the sync never touched (one replaced by A's stays in B's list).
    void expectEqualProfiles(size_t onlyInB = 0) {
        ASSERT_EQ(a->quit(), 0);
        ASSERT_EQ(b->quit(), 0);
        const auto comparison = ProfileComparison::compare(a->dataFolder(), b->dataFolder());
        EXPECT_TRUE(comparison.profilesOnlyInA.empty()) << comparison.report();
        EXPECT_EQ(comparison.profilesOnlyInB.size(), onlyInB) << comparison.report();
        EXPECT_TRUE(comparison.differences.empty()) << comparison.report();
        EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
        EXPECT_TRUE(comparison.errors.empty()) << comparison.report();
    }
    void addExpenses(AppInstance& instance, const std::string& note, int count) {
        for (int i = 0; i < count; ++i) {
            const auto added = instance.send("txn add " + std::to_string(i + 1) + " " + note);
            ASSERT_EQ(added.answer.rfind("ok ", 0), 0u) << added.answer;
        }
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;

private:
    std::string previousRuntime_;
    bool hadRuntime_ = false;
};

// B starts from a copy of A's first start (without A's keychain: a device of its own). Each
// side's expenses reach the other; a second sync without changes sends nothing and both raise
// their count again.
TEST_F(PeerTwoInstancesTest, TheFirstSyncOfOneProfileAndASecondWithoutChanges) {
    ASSERT_TRUE(a->start()) << a->error();
    addExpenses(*a, "first", 1);
    ASSERT_EQ(a->quit(), 0);
    fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
    fs::remove_all(b->dataFolder() / "Library" / "Keychains");
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    addExpenses(*a, "of-A", 3);
    addExpenses(*b, "of-B", 2);
    const size_t before = a->send("txn list").lines.size();
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const int after = peerStatus(*a).value("profileSyncCount", -1);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(peerStatus(*a).value("profileSyncCount", -1), after + 1);
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), before + 2) << "B's two expenses reached A";
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles();
}

// The instance's virtual clock now, in seconds since 1970 (asked by moving it back, which it
// refuses, telling where it is).
double clockOf(AppInstance& instance) {
    const std::string answer = instance.send("clock set 0").answer;
    const std::string at = "the clock is at ";
    const size_t from = answer.find(at);
    return from == std::string::npos ? -1 : std::strtod(answer.c_str() + from + at.size(), nullptr);
}

// One transaction edited on both devices within one second: the merge takes the version of
// the device whose identifier orders after the other's on both sides, so the two end equal
// instead of each keeping its own for ever.
TEST_F(PeerTwoInstancesTest, EditsOfOneTransactionInOneSecondEndEqualOnBothDevices) {
    ASSERT_TRUE(a->start()) << a->error();
    addExpenses(*a, "shared", 1);
    ASSERT_EQ(a->quit(), 0);
    fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
    fs::remove_all(b->dataFolder() / "Library" / "Keychains");
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto list = a->send("txn list").lines;
    ASSERT_FALSE(list.empty());
    const std::string key = list.back().substr(0, list.back().find('\t'));
    // Both clocks at one whole second, a while after either.
    const double now = std::max(clockOf(*a), clockOf(*b));
    ASSERT_GT(now, 0);
    const std::string second = std::to_string(static_cast<long long>(now) + 100);
    ASSERT_EQ(a->send("clock set " + second).answer, "ok");
    ASSERT_EQ(b->send("clock set " + second).answer, "ok");
    ASSERT_EQ(a->send("txn edit " + key + " 11").answer.rfind("ok", 0), 0u);
    ASSERT_EQ(b->send("txn edit " + key + " 22").answer.rfind("ok", 0), 0u);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(a->send("txn list").lines, b->send("txn list").lines);
    expectEqualProfiles();
}

// Two profiles that never met: B's open profile is one of its own, and B's user replaces it by
// A's (B's copy of A's first profile, not open, is backed up first). From then on the two hold
// one profile: expenses on both sides meet in a merge.
TEST_F(PeerTwoInstancesTest, TwoDifferentProfilesReplaceOnBThenMerge) {
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    addExpenses(*a, "of-A", 2);
    ASSERT_EQ(b->send("profile add Household").answer.rfind("ok ", 0), 0u);
    ASSERT_EQ(b->send("account add Wallet").answer.rfind("ok ", 0), 0u);
    addExpenses(*b, "of-B", 1);
    syncOnce("replace");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(b->send("txn list").lines, a->send("txn list").lines) << "B opened A's profile";
    const size_t shared = a->send("txn list").lines.size();
    addExpenses(*a, "later-A", 1);
    addExpenses(*b, "later-B", 2);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), shared + 3);
    EXPECT_EQ(b->send("txn list").lines, listA);
    // B's own profile, with its expense, is still in B's list beside A's.
    expectEqualProfiles(1);
}

}  // namespace
}  // namespace orv::testing
