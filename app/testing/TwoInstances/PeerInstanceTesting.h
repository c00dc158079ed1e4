#pragma once

// The steps the device-to-device cases share, headless or in windows: the status, polling, the
// invitation and its acceptance, one whole exchange, and the comparison at the end.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/ProfileComparison.h"

namespace orv::testing::peer {

// The status waits for the manager, which is busy while it applies what arrived: a long
// patience, so that a late answer never pairs with the next command.
inline nlohmann::json status(AppInstance& instance) {
    const std::string answer = instance.send("peer status", 900).answer;
    if (answer.rfind("ok ", 0) != 0) return nlohmann::json::object();
    return nlohmann::json::parse(answer.substr(3), nullptr, false);
}

inline std::string outcomeOf(AppInstance& instance) {
    const nlohmann::json answer = status(instance);
    return answer.is_object() ? answer.value("outcome", std::string()) : std::string();
}

// Polls `done` (each poll asks the instances, which lets them settle) until it holds or a
// generous wall time passed; whether it held.
inline bool waitUntil(const std::function<bool()>& done, double wallSeconds = 90) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Both start the sync as the sync settings' button does; A invites B; both show one code, which
// is what B's user compares before accepting; B accepts. With `answerLater`, B's accept is
// posted and its answer left for the caller to read (B may stop itself at a fault point before
// it answers).
inline void inviteAndAccept(AppInstance& a, AppInstance& b, bool answerLater = false,
                            double wallSeconds = 90) {
    ASSERT_EQ(a.send("peer start").answer, "ok");
    ASSERT_EQ(b.send("peer start").answer, "ok");
    ASSERT_TRUE(waitUntil([&] { return a.send("peer peers").answer == "ok 1"; }, wallSeconds))
        << "A's browser never listed B";
    ASSERT_EQ(a.send("peer invite 0").answer.rfind("ok ", 0), 0u);
    nlohmann::json invited;
    ASSERT_TRUE(waitUntil(
        [&] {
            invited = status(b);
            return invited.contains("invitation");
        },
        wallSeconds))
        << "B was never invited";
    // A's row shows the code B's alert asks its user to compare.
    std::string rowCode;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto rows = a.send("peer peers");
            if (rows.answer != "ok 1" || rows.lines.empty()) return false;
            const std::string& row = rows.lines[0];
            rowCode = row.substr(row.rfind('\t') + 1);
            return !rowCode.empty();
        },
        wallSeconds));
    const std::string code = invited["invitation"].value("code", std::string());
    EXPECT_EQ(code.size(), 6u);
    EXPECT_EQ(rowCode, code) << "A's row and B's alert show different codes";
    // Nothing passes before B's user accepts.
    EXPECT_FALSE(status(a).value("connected", true)) << "connected before B accepted";
    if (answerLater) {
        ASSERT_TRUE(b.post("peer accept"));
    } else {
        ASSERT_EQ(b.send("peer accept").answer, "ok");
    }
}

// One whole exchange after inviteAndAccept; `answer`, when given, is what B's user taps on the
// first-sync question. Ends when both exchanges ended successfully, each within `wallSeconds`,
// both holding one sync count, and both stopped.
inline void syncOnce(AppInstance& a, AppInstance& b, const std::string& answer = "",
                     double wallSeconds = 90) {
    inviteAndAccept(a, b, false, wallSeconds);
    if (::testing::Test::HasFatalFailure()) return;
    if (!answer.empty()) {
        ASSERT_TRUE(waitUntil([&] { return status(b).value("question", false); }, wallSeconds))
            << status(b).dump();
        ASSERT_EQ(b.send("peer answer " + answer).answer, "ok");
    }
    ASSERT_TRUE(waitUntil([&] { return outcomeOf(a) != "running" && outcomeOf(b) != "running"; },
                          wallSeconds))
        << "A: " << status(a).dump() << "; B: " << status(b).dump();
    EXPECT_EQ(outcomeOf(a), "success") << status(a).dump();
    EXPECT_EQ(outcomeOf(b), "success") << status(b).dump();
    // Both hold the new count (after a replace, once B has opened the restored profile).
    int countA = -1;
    int countB = -2;
    EXPECT_TRUE(waitUntil(
        [&] {
            countA = status(a).value("profileSyncCount", -1);
            countB = status(b).value("profileSyncCount", -2);
            return countA == countB;
        },
        wallSeconds))
        << countA << " " << countB;
    a.send("peer stop");
    b.send("peer stop");
}

// Both quit; the profiles they share compare equal with no lost entry. `onlyInB` profiles are
// B's own that the sync never touched (one replaced by A's stays in B's list).
inline void expectEqualProfiles(AppInstance& a, AppInstance& b, size_t onlyInB = 0) {
    ASSERT_EQ(a.quit(), 0);
    ASSERT_EQ(b.quit(), 0);
    const auto comparison = ProfileComparison::compare(a.dataFolder(), b.dataFolder());
    EXPECT_TRUE(comparison.profilesOnlyInA.empty()) << comparison.report();
    EXPECT_EQ(comparison.profilesOnlyInB.size(), onlyInB) << comparison.report();
    EXPECT_TRUE(comparison.differences.empty()) << comparison.report();
    EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
    EXPECT_TRUE(comparison.errors.empty()) << comparison.report();
}

// `count` expenses of 1, 2, ... with the note `note`.
inline void addExpenses(AppInstance& instance, const std::string& note, int count) {
    for (int i = 0; i < count; ++i) {
        const auto added = instance.send("txn add " + std::to_string(i + 1) + " " + note);
        ASSERT_EQ(added.answer.rfind("ok ", 0), 0u) << added.answer;
    }
}

}  // namespace orv::testing::peer
