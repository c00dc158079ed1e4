// A profile shared between two users' devices through the screens, as people do it: alice on A
// opens her profile's members screen and reads the invitation code it shows; bob on B opens the
// sync settings from the More tab and types the code or scans it from a picture of A's screen.
// Each case says what both devices hold at its end, and compares the shared profile table by
// table on both (bob knows it under a key of his own) with no journal entry lost.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/CloudServiceInstanceTesting.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kShared = "Household";
// The opening transaction of the account every new profile starts with.
constexpr const char* kDefaultOpening = "CC6253CF-1B97-43CD-AACF-6CDC8AC708CC";
// The refusal of a code the service does not take (unknown, spent or expired).
constexpr const char* kInvalidCode = "The invitation code is not valid.";

class SharingTwoInstancesTest : public CloudServicePairFixture {
protected:
    static void SetUpTestSuite() {
        server_ = CloudServer::startForEnvironment(skip_, error_).release();
        if (server_) {
            config_ = new fs::path(*server_->writeClientConfig("cloud-service"));
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete config_;
        config_ = nullptr;
    }

    // Alice (A) owns "Household" with one expense in it; bob (B), whose address is verified,
    // has only his own first profile. Both signed in through the More tab, their engines on
    // and idle.
    void SetUp() override {
        if (!skip_.empty()) {
            GTEST_SKIP() << skip_;
        }
        ASSERT_TRUE(server_) << error_;
        static int cases = 0;
        alice_ = "alice-screens-" + std::to_string(++cases);
        bob_ = "bob-screens-" + std::to_string(cases);
        ASSERT_TRUE(server_->makeUser(alice_));
        ASSERT_TRUE(server_->makeUser(bob_, true));
        a = std::make_unique<AppInstance>("A", folder.path() / "a", *config_);
        b = std::make_unique<AppInstance>("B", folder.path() / "b", *config_);
        startSignedIn(*a, alice_);
        ASSERT_FALSE(HasFatalFailure());
        users_.push_back(userId(*a, alice_));
        shared_ = okValue(a->send(std::string("profile add ") + kShared).answer);
        ASSERT_FALSE(shared_.empty());
        ASSERT_EQ(a->send("profile open " + shared_).answer, "ok " + shared_);
        first_ = typeExpense(*a, "5.00");
        startSignedIn(*b, bob_);
        ASSERT_FALSE(HasFatalFailure());
        users_.push_back(userId(*b, bob_));
        ASSERT_TRUE(waitUntil([&] { return bothIdle(); }))
            << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    }

    void TearDown() override {
        CloudServicePairFixture::TearDown();
        if (server_) {
            server_->control("DELETE", "/faults");
            server_->control("POST", "/clock", R"({"offsetSeconds": 0})");
            server_->control("POST", "/sync/settings", R"({"usersPerProfileLimit": 5})");
            for (const auto& user : users_) {
                if (!user.empty()) server_->control("POST", "/sync/users/" + user + "/delete");
            }
        }
    }

    static void startSignedIn(AppInstance& instance, const std::string& login) {
        ASSERT_TRUE(instance.start()) << instance.error();
        ASSERT_TRUE(instance.signIn(CloudServer::userEmail(login), CloudServer::userPassword()))
            << instance.error();
        ASSERT_EQ(instance.send("cloud on").answer, "ok");
    }
    static std::string userId(AppInstance& instance, const std::string& login) {
        const auto rows = storeRows(instance.dataFolder(), "SELECT userId FROM `user` WHERE email = '" +
                                                               CloudServer::userEmail(login) + "'");
        return rows.size() == 1 ? rows[0] : std::string();
    }
    static std::string typeExpense(AppInstance& instance, const std::string& amount) {
        const auto added = instance.send("txn add " + amount + " shared");
        const std::string key = okValue(added.answer);
        EXPECT_FALSE(key.empty()) << added.answer;
        return key;
    }

    // Taps each id in turn, each once it shows.
    static void tapThrough(AppInstance& instance, const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            ASSERT_TRUE(instance.advanceUntil([&] { return instance.shows(id); }))
                << instance.name() << " never showed " << id;
            ASSERT_EQ(instance.send("tap " + id).answer, "ok") << id;
        }
    }
    // The members screen of the shared profile, from the More tab's profile list.
    static void openMembers(AppInstance& instance) {
        tapThrough(instance, {"tab.4", "more.profile", std::string("profiles.editor.") + kShared,
                              "profile.share"});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(instance.advanceUntil([&] { return instance.shows("members.table"); }));
    }
    // On A's members screen: opens the invitation screen and reads the code it shows, checking
    // its grouped form ("12 - 34 - 56 - 78"); the eight digits. A stays on the code screen.
    std::string codeOnScreen() {
        EXPECT_EQ(a->send("tap members.share").answer, "ok");
        std::string grouped;
        EXPECT_TRUE(a->advanceUntil([&] {
            grouped = shownText(*a, "share.code").value_or("");
            return !grouped.empty();
        })) << "the code screen showed no code";
        std::string code;
        for (size_t at = 0; at < grouped.size(); ++at) {
            if (at % 5 < 2) {
                code += grouped[at];
            } else {
                EXPECT_EQ(grouped[at], at % 5 == 3 ? '-' : ' ') << grouped;
            }
        }
        EXPECT_EQ(grouped.size(), 17u) << grouped;
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << grouped;
        return code;
    }

    // B's way into the acceptance: the sync settings' invitation row, the camera denied, so
    // the entry screen comes at once.
    void openCodeEntry() {
        ASSERT_EQ(b->send("camera-access deny").answer, "ok");
        if (!b->shows("syncSettings.accept")) {
            tapThrough(*b, {"tab.4", "more.sync"});
            ASSERT_FALSE(HasFatalFailure());
        }
        tapThrough(*b, {"syncSettings.accept"});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(b->advanceUntil([&] { return b->shows("enterCode.field"); })) << "no entry screen";
        EXPECT_FALSE(b->shows("scan.preview")) << "the camera is denied: no scanning screen";
    }
    // Types a code on B's entry screen and taps Done. The entry screen has ended (the flow went
    // back to the sync settings) or an alert answers; the alert's message, "" when none came.
    std::string typeCode(const std::string& code) {
        EXPECT_EQ(b->send("type enterCode.field " + code).answer, "ok");
        EXPECT_TRUE(b->advanceUntil([&] { return b->shows("enterCode.done"); })) << "no Done for " << code;
        EXPECT_EQ(b->send("tap enterCode.done").answer, "ok");
        return answerOfAcceptance();
    }
    // Waits until the acceptance ended: back on the sync settings (""), or its alert's message
    // (the alert answered, the screen that asked left as it is).
    std::string answerOfAcceptance() {
        std::string message;
        EXPECT_TRUE(waitUntil([&] {
            if (b->shows("AlertTitle") || b->shows("AlertMessage")) {
                message = shownText(*b, "AlertMessage").value_or("");
                if (message.empty()) message = shownText(*b, "AlertTitle").value_or("(alert)");
                return true;
            }
            return b->shows("syncSettings.accept") && !b->shows("enterCode.field") && !b->shows("scan.preview");
        })) << "the acceptance did not end";
        if (!message.empty()) {
            EXPECT_EQ(b->send("tap OK").answer, "ok");
            EXPECT_TRUE(b->advanceUntil([&] { return !b->shows("AlertTitle"); }));
        }
        return message;
    }

    // B's key of the shared profile ("" while it has none of that name).
    std::string keyOnB() {
        for (const auto& [key, listed] : profilesOf(*b)) {
            if (listed.name == kShared) return key;
        }
        return "";
    }
    // B received the shared profile with every expense in `expected`, and both engines are idle.
    bool receivedOnB(const std::vector<std::pair<std::string, std::string>>& expected) {
        const std::string key = keyOnB();
        if (key.empty() || b->send("profile open " + key).answer != "ok " + key) return false;
        for (const auto& [expense, amount] : expected) {
            if (!holds(*b, expense, amount)) return false;
        }
        return bothIdle();
    }
    bool receivedOnA(const std::vector<std::pair<std::string, std::string>>& expected) {
        if (a->send("profile open " + shared_).answer != "ok " + shared_) return false;
        for (const auto& [expense, amount] : expected) {
            if (!holds(*a, expense, amount)) return false;
        }
        return bothIdle();
    }

    // Both quit; the shared profile compared on both (B's under its key), then both started
    // again. Equal, with no entry lost, is what every converged case expects.
    void expectSharedProfileEqual() {
        const std::string onB = keyOnB();
        ASSERT_FALSE(onB.empty()) << "B holds no shared profile";
        EXPECT_EQ(a->quit(), 0);
        EXPECT_EQ(b->quit(), 0);
        const auto comparison = ProfileComparison::compareProfile(a->dataFolder(), shared_, b->dataFolder(), onB,
                                                                    users_[0], users_[1]);
        EXPECT_TRUE(comparison.equal()) << comparison.report();
        // What alice made before she shared the profile stays hers on her own device: the
        // default account's opening and her first expense came to bob inside her backup, and
        // go nowhere again as his.
        const auto database = a->dataFolder() / "Documents" / ("." + shared_) / "database.sql";
        const auto authors = readRows(database, "SELECT primaryKey, userId FROM transactions WHERE primaryKey IN ('" +
                                                    first_ + "', '" + kDefaultOpening + "')");
        ASSERT_TRUE(authors);
        EXPECT_EQ(authors->size(), 2u);
        for (const auto& row : *authors) {
            EXPECT_TRUE(row[1] == "NULL" || row[1].empty() || row[1] == users_[0])
                << row[0] << " on alice's device reads as made by " << row[1];
        }
        ASSERT_TRUE(a->restart()) << a->error();
        ASSERT_TRUE(b->restart()) << b->error();
        alignClocks();
    }

    // Bob joins with a code typed on the entry screen and receives the profile.
    void joinByTyping() {
        openMembers(*a);
        ASSERT_FALSE(HasFatalFailure());
        const std::string code = codeOnScreen();
        ASSERT_FALSE(HasFatalFailure());
        openCodeEntry();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(typeCode(code), "") << "the code was refused";
        ASSERT_TRUE(waitUntil([&] { return receivedOnB({{first_, "5.00"}}); })) << cloudStatusOf(*b).dump();
        code_ = code;
    }

    static CloudServer& server() { return *server_; }

    std::string alice_;
    std::string bob_;
    std::vector<std::string> users_;
    // A's key of the shared profile and its first expense.
    std::string shared_;
    std::string first_;
    // The code bob joined with.
    std::string code_;

    static inline CloudServer* server_ = nullptr;
    static inline fs::path* config_ = nullptr;
    static inline std::string skip_;
    static inline std::string error_;
};

// Typed, with the camera denied: bob lands back on the sync settings with the profile listed,
// both edit it, and both end equal.
TEST_F(SharingTwoInstancesTest, AMemberJoinsByTypingTheCodeAndBothEditTheProfile) {
    joinByTyping();
    ASSERT_FALSE(HasFatalFailure());
    const std::string key = keyOnB();
    EXPECT_NE(key, shared_) << "a member names the profile by a key of its own";
    const std::string ofBob = typeExpense(*b, "6.00");
    const std::string ofAlice = typeExpense(*a, "7.00");
    ASSERT_TRUE(waitUntil([&] {
        return receivedOnA({{first_, "5.00"}, {ofBob, "6.00"}, {ofAlice, "7.00"}}) &&
               receivedOnB({{first_, "5.00"}, {ofBob, "6.00"}, {ofAlice, "7.00"}});
    })) << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    // Alice's members screen lists bob under her.
    ASSERT_EQ(a->send("tap share.back").answer, "ok");
    EXPECT_TRUE(waitUntil([&] { return a->shows("members.row.1"); })) << "bob is not listed";
    expectSharedProfileEqual();
}

// Scanned: bob's camera is allowed, the scanning screen reads a picture of alice's code screen,
// and the flow goes back to the sync settings with the profile received.
TEST_F(SharingTwoInstancesTest, AMemberJoinsByScanningTheCodeOffTheOwnersScreen) {
    openMembers(*a);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(codeOnScreen().empty());
    ASSERT_TRUE(a->advanceUntil([&] { return a->shows("share.qr"); }));
    const fs::path picture = folder.path() / "code-screen.png";
    ASSERT_EQ(a->send("snapshot " + picture.string()).answer.rfind("ok", 0), 0u);

    ASSERT_EQ(b->send("camera-access allow").answer, "ok");
    tapThrough(*b, {"tab.4", "more.sync", "syncSettings.accept"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(b->advanceUntil([&] { return b->shows("scan.preview"); })) << "no scanning screen";
    // A picture that holds no code is read and passed over: the camera goes on reading.
    const fs::path blank = folder.path() / "blank.png";
    std::ofstream(blank, std::ios::binary).write(reinterpret_cast<const char*>(kOnePixelPng), sizeof kOnePixelPng);
    ASSERT_EQ(b->send("camera " + blank.string()).answer, "ok");
    std::string delivered;
    ASSERT_TRUE(b->advanceUntil([&] {
        delivered = b->send("camera " + picture.string()).answer;
        return delivered == "ok";
    })) << delivered;
    EXPECT_EQ(answerOfAcceptance(), "") << "the scanned code was refused";
    ASSERT_TRUE(waitUntil([&] { return receivedOnB({{first_, "5.00"}}); })) << cloudStatusOf(*b).dump();
    const std::string ofBob = typeExpense(*b, "6.00");
    ASSERT_TRUE(waitUntil([&] { return receivedOnA({{first_, "5.00"}, {ofBob, "6.00"}}); }))
        << cloudStatusOf(*a).dump();
    expectSharedProfileEqual();
}

// Alice revokes bob on her members screen: he keeps the copy he had, his later expense stays on
// B, hers no longer reaches him, and the code he joined with does not let him in again.
TEST_F(SharingTwoInstancesTest, ARevokedMemberSeesNoLaterChangeAndItsSpentCodeIsRefused) {
    joinByTyping();
    ASSERT_FALSE(HasFatalFailure());
    const std::string early = typeExpense(*b, "6.00");
    ASSERT_TRUE(waitUntil([&] { return receivedOnA({{early, "6.00"}}) && receivedOnB({{early, "6.00"}}); }));
    expectSharedProfileEqual();
    ASSERT_FALSE(HasFatalFailure());

    openMembers(*a);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return a->shows("members.row.1"); })) << "bob is not listed";
    ASSERT_EQ(a->send("tap members.row.1").answer, "ok");
    ASSERT_TRUE(a->advanceUntil([&] { return a->shows("members.revoke.confirm"); }));
    ASSERT_EQ(a->send("tap members.revoke.confirm").answer, "ok");
    ASSERT_TRUE(waitUntil([&] { return !a->shows("members.row.1"); })) << "bob's row stayed";
    ASSERT_TRUE(waitUntil([&] { return bothIdle(); }));

    // The spent code, typed again.
    openCodeEntry();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(typeCode(code_), kInvalidCode) << "a spent code let the revoked member in again";
    EXPECT_TRUE(b->shows("enterCode.field")) << "the entry screen stays after a refusal";
    EXPECT_EQ(shownText(*b, "enterCode.field").value_or("?"), "") << "the field is emptied";
    EXPECT_TRUE(cloudStatusOf(*b).value("enabled", false)) << "the cloud service stays on";

    const std::string ofBob = typeExpense(*b, "7.00");
    const std::string ofAlice = typeExpense(*a, "9.00");
    int turns = 0;
    EXPECT_TRUE(waitUntil([&] { return ++turns > 15 && bothIdle(); }));
    const std::string key = keyOnB();
    ASSERT_FALSE(key.empty()) << "bob lost his copy";
    ASSERT_EQ(b->send("profile open " + key).answer, "ok " + key);
    EXPECT_TRUE(holds(*b, first_, "5.00") && holds(*b, early, "6.00")) << "bob's copy is not whole";
    EXPECT_TRUE(holds(*b, ofBob, "7.00"));
    EXPECT_FALSE(holds(*b, ofAlice, "9.00")) << "alice's later expense reached the revoked member";
    ASSERT_EQ(a->send("profile open " + shared_).answer, "ok " + shared_);
    EXPECT_TRUE(holds(*a, first_, "5.00") && holds(*a, early, "6.00") && holds(*a, ofAlice, "9.00"))
        << "the owner's profile is not whole";
    EXPECT_FALSE(holds(*a, ofBob, "7.00")) << "the revoked member's expense reached the owner";
}

// Bob leaves on his members screen: his copy goes (a backup kept), alice's profile stays whole
// with what he typed before, she goes on editing it alone, and her list no longer shows him.
TEST_F(SharingTwoInstancesTest, ADepartingMemberLeavesTheOwnersProfileWhole) {
    joinByTyping();
    ASSERT_FALSE(HasFatalFailure());
    const std::string ofBob = typeExpense(*b, "6.00");
    ASSERT_TRUE(waitUntil([&] { return receivedOnA({{ofBob, "6.00"}}) && receivedOnB({{ofBob, "6.00"}}); }));
    expectSharedProfileEqual();
    ASSERT_FALSE(HasFatalFailure());
    const std::string key = keyOnB();
    std::size_t backupsBefore = 0;
    for (const auto& entry : fs::recursive_directory_iterator(b->dataFolder())) {
        backupsBefore += entry.path().extension() == ".back";
    }

    openMembers(*b);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(b->advanceUntil([&] { return b->shows("members.leave"); })) << "a member has the leave row";
    EXPECT_FALSE(b->shows("members.share")) << "a member has no share row";
    ASSERT_EQ(b->send("tap members.leave").answer, "ok");
    ASSERT_TRUE(b->advanceUntil([&] { return b->shows("members.leave.confirm"); }));
    ASSERT_EQ(b->send("tap members.leave.confirm").answer, "ok");
    ASSERT_TRUE(waitUntil([&] { return keyOnB().empty() && !b->shows("members.table") && bothIdle(); }))
        << "bob's copy stayed";
    std::size_t backupsAfter = 0;
    for (const auto& entry : fs::recursive_directory_iterator(b->dataFolder())) {
        backupsAfter += entry.path().extension() == ".back";
    }
    EXPECT_GT(backupsAfter, backupsBefore) << "no backup of the left profile";
    EXPECT_FALSE(fs::exists(b->dataFolder() / "Documents" / ("." + key) / "database.sql"));

    const std::string later = typeExpense(*a, "8.00");
    int turns = 0;
    EXPECT_TRUE(waitUntil([&] { return ++turns > 10 && receivedOnA({{first_, "5.00"}, {ofBob, "6.00"}, {later, "8.00"}}); }))
        << cloudStatusOf(*a).dump();
    EXPECT_EQ(cloudStatusOf(*a).value("status", 0), 1) << "the owner's sync fails after the departure";
    openMembers(*a);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(a->advanceUntil([&] { return a->shows("members.share"); }));
    EXPECT_FALSE(a->shows("members.row.1")) << "the departed member is still listed";
    EXPECT_EQ(a->send("tree").answer.find(CloudServer::userEmail(bob_)), std::string::npos)
        << "the departed member is still listed";
    EXPECT_TRUE(keyOnB().empty()) << "the profile came back to bob";
}

// A code made a day and a second ago on the server's clock is refused on the entry screen,
// which stays, emptied, the service on; the code of a new invitation screen is taken.
TEST_F(SharingTwoInstancesTest, ACodeADayOldIsRefusedAndANewOneIsTaken) {
    openMembers(*a);
    ASSERT_FALSE(HasFatalFailure());
    const std::string old = codeOnScreen();
    // A day and a second pass for the server and both devices (whose sign-ins renew their
    // credentials on their own clocks).
    ASSERT_EQ(server().control("POST", "/clock", R"({"offsetSeconds": 86401})").status, 200);
    for (AppInstance* instance : {a.get(), b.get()}) {
        constexpr std::string_view at = "error: the clock is at ";
        const std::string answer = instance->send("clock set 0").answer;
        ASSERT_EQ(answer.rfind(at, 0), 0u) << answer;
        const long long now = std::strtoll(answer.c_str() + at.size(), nullptr, 10);
        ASSERT_EQ(instance->send("clock set " + std::to_string(now + 86401)).answer, "ok");
    }
    openCodeEntry();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(typeCode(old), kInvalidCode) << "a code a day old was taken";
    EXPECT_TRUE(b->shows("enterCode.field"));
    EXPECT_EQ(shownText(*b, "enterCode.field").value_or("?"), "");
    EXPECT_TRUE(keyOnB().empty());

    ASSERT_EQ(a->send("tap share.back").answer, "ok");
    ASSERT_TRUE(a->advanceUntil([&] { return a->shows("members.share"); }));
    const std::string fresh = codeOnScreen();
    ASSERT_EQ(typeCode(fresh), "") << "the new code was refused";
    ASSERT_TRUE(waitUntil([&] { return receivedOnB({{first_, "5.00"}}); })) << cloudStatusOf(*b).dump();
    expectSharedProfileEqual();
}

// The service answers an acceptance 429 (too many requests): bob sees why, the field is
// emptied and the service stays on; typed again, the code is taken.
TEST_F(SharingTwoInstancesTest, AnAcceptanceAnswered429IsRefusedAndTheSameCodeIsTakenAfter) {
    openMembers(*a);
    ASSERT_FALSE(HasFatalFailure());
    const std::string code = codeOnScreen();
    const auto armed = server().control(
        "POST", "/faults",
        json{{"match", {{"method", "POST"}, {"path", "/api/sync/share"}}},
             {"action", "status"},
             {"status", 429},
             {"body", R"({"message":"Too Many Requests"})"}}
            .dump());
    ASSERT_EQ(armed.status, 200) << armed.body;
    openCodeEntry();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(typeCode(code), "") << "no alert for the refused acceptance";
    EXPECT_TRUE(b->shows("enterCode.field"));
    EXPECT_EQ(shownText(*b, "enterCode.field").value_or("?"), "");
    EXPECT_TRUE(keyOnB().empty());
    EXPECT_TRUE(cloudStatusOf(*b).value("enabled", false)) << "the cloud service stays on";

    ASSERT_EQ(typeCode(code), "") << "the code was refused again";
    ASSERT_TRUE(waitUntil([&] { return receivedOnB({{first_, "5.00"}}); })) << cloudStatusOf(*b).dump();
    expectSharedProfileEqual();
}

// Two users to a profile, the owner counted: once bob is in, carol, signed in on B after him,
// is refused with the limit, and alice's profile keeps bob and nobody else.
TEST_F(SharingTwoInstancesTest, AtTheMemberLimitANewMemberIsRefusedWithTheLimit) {
    ASSERT_EQ(server().control("POST", "/sync/settings", R"({"usersPerProfileLimit": 2})").status, 200);
    joinByTyping();
    ASSERT_FALSE(HasFatalFailure());
    expectSharedProfileEqual();
    ASSERT_FALSE(HasFatalFailure());

    const std::string carol = "carol-screens-" + alice_.substr(alice_.rfind('-') + 1);
    ASSERT_TRUE(server().makeUser(carol, true));
    ASSERT_TRUE(b->signOut(CloudServer::userEmail(bob_))) << b->error();
    ASSERT_TRUE(b->signIn(CloudServer::userEmail(carol), CloudServer::userPassword())) << b->error();
    users_.push_back(userId(*b, carol));
    ASSERT_EQ(b->send("cloud on").answer, "ok");
    ASSERT_TRUE(waitUntil([&] { return bothIdle(); }));
    openMembers(*a);
    ASSERT_FALSE(HasFatalFailure());
    const std::string code = codeOnScreen();
    openCodeEntry();
    ASSERT_FALSE(HasFatalFailure());
    const std::string refused = typeCode(code);
    EXPECT_EQ(refused, "This profile already has 2 users, the most it may have.");
    EXPECT_TRUE(b->shows("enterCode.field"));
    for (const auto& [key, listed] : profilesOf(*b)) {
        EXPECT_NE(listed.name, kShared) << "carol holds a copy";
    }
    ASSERT_EQ(a->send("tap share.back").answer, "ok");
    ASSERT_TRUE(waitUntil([&] { return a->shows("members.row.1") && bothIdle(); })) << "bob is no longer listed";
    EXPECT_FALSE(a->shows("members.row.2")) << "carol joined past the limit";
}

}  // namespace
}  // namespace orv::testing
