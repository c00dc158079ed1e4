// Two instances of the program on one iCloud account, both switches on, B a copy of A's first
// start: what one types reaches the other's ledger through the account's journal records, and
// the channel's faults (failed records, throttling, an expired change token, a killed writer, a
// late dependency, same-second edits, an account gone and back, a restriction, a restore on one
// side) end with both ledgers equal and no entry lost.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"

namespace orv::testing {
namespace icloud_receive_two_instances {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kModifyPath = "/database/1/*/private/records/modify";

class ICloudReceiveTwoInstancesTest : public ICloudPairTest {
protected:
    ICloudReceiveTwoInstancesTest() : ICloudPairTest("icloud-receive") {}

    // Adds an expense; its key.
    static std::string addExpense(AppInstance& instance, const std::string& amount) {
        const auto added = instance.send("txn add " + amount + " from " + instance.name());
        EXPECT_EQ(added.answer.rfind("ok ", 0), 0u) << instance.name() << ": " << added.answer;
        return okValue(added.answer);
    }
    // Whether both ledgers hold every key (with the amount, when one is given).
    bool bothHold(const std::map<std::string, std::string>& expected) {
        for (auto* instance : {a.get(), b.get()}) {
            const auto ledger = ledgerOf(*instance);
            for (const auto& [key, amount] : expected) {
                const auto found = ledger.find(key);
                if (found == ledger.end() || (!amount.empty() && found->second != amount)) {
                    return false;
                }
            }
        }
        return true;
    }
    // Both hold the keys and have settled: nothing queued, every state ready.
    void expectConverged(const std::map<std::string, std::string>& expected,
                         double wallSeconds = 40) {
        EXPECT_TRUE(waitUntil([&] { return bothHold(expected) && bothSettled(); }, wallSeconds))
            << "A " << ::testing::PrintToString(ledgerOf(*a)) << "\nB "
            << ::testing::PrintToString(ledgerOf(*b)) << "\n"
            << channelLog(*a) << channelLog(*b);
    }
    void expectEqualLedgers() {
        const auto comparison = quitAndCompare();
        EXPECT_TRUE(comparison.equal()) << comparison.report();
        EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
    }

    // The journal record of an item on the server, none while it has none.
    std::optional<ServerRecord> recordOfItem(const std::string& item) const {
        const std::string tail = "." + item;
        for (const auto& record : serverRecords()) {
            if (record.type == "OrvaneSync" && record.name.size() > tail.size() &&
                record.name.compare(record.name.size() - tail.size(), tail.size(), tail) == 0) {
                return record;
            }
        }
        return std::nullopt;
    }

    // Turns one instance's clock a second at a time, as waitUntil turns both.
    bool stepUntil(AppInstance& instance, const std::function<bool()>& done,
                   double wallSeconds = 30) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until ||
                instance.send("advance 1").answer != "ok") {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Arms a fault of the private database ({"kind": ...}); fails the test when refused.
    void armICloudFault(const std::string& body) {
        const auto armed = server->control("POST", "/icloud/fault", body);
        ASSERT_EQ(armed.status, 200) << armed.body;
    }
    void setAccountStatus(int status) {
        const auto set = server->control(
            "POST", "/icloud/status",
            R"({"account": ")" + account() + R"(", "accountStatus": )" + std::to_string(status) +
                "}");
        ASSERT_EQ(set.status, 200) << set.body;
    }
    // The application resigns and becomes active again, as when a person comes back to it:
    // the channel asks for the account's status anew.
    static void comeBack(AppInstance& instance) {
        ASSERT_EQ(instance.send("resign").answer, "ok");
        ASSERT_EQ(instance.send("active").answer, "ok");
    }
    static bool isActive(AppInstance& instance) {
        return icloudStatusOf(instance).value("active", false);
    }
    // The device's web-auth token from an instance's client configuration.
    static std::string webAuthTokenOf(const fs::path& config) {
        std::ifstream in(config);
        const auto parsed = json::parse(in, nullptr, false);
        if (!parsed.is_object() || !parsed.contains("ICLOUD_ACCOUNT")) {
            return {};
        }
        const auto& account = parsed["ICLOUD_ACCOUNT"];
        return account.is_object() ? account.value("WebAuthToken", "") : std::string();
    }
    // The profile's journal date of an item in whole seconds, -1 without a row.
    static long long journalSecondsOf(const AppInstance& instance, const std::string& item) {
        const auto rows = readRows(profileDatabase(instance, kFirstProfile),
                                   "SELECT CAST(`systemDate` AS INTEGER) FROM `sync` WHERE "
                                   "`itemId` = '" + item + "'");
        return rows && rows->size() == 1 ? std::stoll((*rows)[0][0]) : -1;
    }
};

// An expense typed into A appears in B's register; A's change of its amount and its deletion
// follow it there, and an expense typed into B reaches A's.
TEST_F(ICloudReceiveTwoInstancesTest, AnExpenseTypedInAAppearsInBsRegister) {
    const std::string lunch = addExpense(*a, "12.34");
    expectConverged({{lunch, "12.34"}});
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("txn edit " + lunch + " 15").answer, "ok " + lunch);
    expectConverged({{lunch, "15.00"}});
    const std::string coffee = addExpense(*b, "3.20");
    expectConverged({{coffee, "3.20"}});
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("txn delete " + lunch).answer, "ok " + lunch);
    EXPECT_TRUE(waitUntil([&] { return !ledgerOf(*b).contains(lunch) && bothSettled(); }))
        << channelLog(*b);
    expectEqualLedgers();
}

// A's clock runs five minutes ahead while it types an expense, which reaches B; A starts again
// with its clock put right, behind the record it sent, and changes the amount: B takes the
// change instead of refusing it as older than the one it holds, and the ledgers end equal.
TEST_F(ICloudReceiveTwoInstancesTest, AnEditInAAfterItsClockWentBackIsTakenByB) {
    const long long ahead = static_cast<long long>(::time(nullptr)) + 300;
    ASSERT_EQ(a->send("clock set " + std::to_string(ahead)).answer, "ok");
    const std::string lunch = addExpense(*a, "12.34");
    expectConverged({{lunch, "12.34"}});
    ASSERT_EQ(a->quit(), 0);
    a->setClockBackAtNextStart();
    startWithICloud(*a);
    ASSERT_EQ(a->send("txn edit " + lunch + " 15").answer, "ok " + lunch);
    expectConverged({{lunch, "15.00"}});
    expectEqualLedgers();
}

// A hundred expenses leave A in one batch while three of their records are refused once by the
// write (the lookup before it finds them missing): the other 97 are stored, the three go again
// after the wait, and B ends with all hundred.
TEST_F(ICloudReceiveTwoInstancesTest, ThreeOfAHundredRecordsRefusedOnceAreSentAgain) {
    // A's first batch is turned away for longer than the typing takes, so the hundred gather
    // in its queue.
    armICloudFault(R"({"kind": "ck-error", "serverErrorCode": "THROTTLED", "retryAfter": 900,)"
                   R"( "call": "records/lookup", "count": 1})");
    std::map<std::string, std::string> expected;
    std::vector<std::string> keys;
    for (int i = 0; i < 100; ++i) {
        keys.push_back(addExpense(*a, std::to_string(i + 1) + ".00"));
        expected[keys.back()] = std::to_string(i + 1) + ".00";
    }
    for (const auto& key : {keys[7], keys[42], keys[99]}) {
        EXPECT_FALSE(recordOfItem(key)) << key;
        armICloudFault(R"({"kind": "ck-partial", "serverErrorCode": "NOT_FOUND", "recordName": "*.)" +
                       key + R"(", "count": 2})");
    }
    ASSERT_EQ(a->send("advance 900").answer, "ok");
    // A hundred records with three refused twice: under a full machine this takes minutes.
    expectConverged(expected, 240);
    for (const auto& key : {keys[7], keys[42], keys[99]}) {
        EXPECT_TRUE(recordOfItem(key)) << key;
    }
    expectEqualLedgers();
    // The write that refused the three is in A's log, whole once A quit.
    EXPECT_NE(channelLog(*a).find("modifying sync records operation error"), std::string::npos)
        << channelLog(*a);
}

// "Try again later" answers with a wait, on A's lookup, on A's write and on a query: each is
// waited out and the expense typed meanwhile arrives.
TEST_F(ICloudReceiveTwoInstancesTest, ThrottlingOnLookupWriteAndQueryIsWaitedOut) {
    std::map<std::string, std::string> expected;
    for (const char* call : {"records/lookup", "records/modify", "records/query"}) {
        SCOPED_TRACE(call);
        armICloudFault(std::string(R"({"kind": "ck-error", "serverErrorCode": "THROTTLED",)") +
                       R"( "retryAfter": 3, "call": ")" + call + R"(", "count": 1})");
        const std::string key = addExpense(*a, "4.50");
        expected[key] = "4.50";
        expectConverged(expected);
    }
    expectEqualLedgers();
}

// The account's change tokens expire: B's next fetch of the changes is refused, B starts again
// without a token, and the expense typed in A still reaches it.
TEST_F(ICloudReceiveTwoInstancesTest, AnExpiredChangeTokenStartsTheFetchAgain) {
    const auto expired =
        server->control("POST", "/icloud/expire-tokens", R"({"account": ")" + account() + "\"}");
    ASSERT_EQ(expired.status, 200) << expired.body;
    const std::string key = addExpense(*a, "8.80");
    expectConverged({{key, "8.80"}});
    expectEqualLedgers();
    // B's log is whole once it quit.
    EXPECT_TRUE(logged(*b, "CloudKitSyncManager: Resetting invalid server change token."))
        << channelLog(*b);
}

// A killed between the write of an attachment's file record and that of its journal record (the
// second write answered "unavailable", A waiting to send again): started again, A sends what
// its queue still holds and B gets the picture and its journal entry.
TEST_F(ICloudReceiveTwoInstancesTest, AKilledWriterSendsWhatItsQueueHeldAfterItsRestart) {
    const fs::path picture = folder.path() / "pixel.png";
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(kOnePixelPng), sizeof kOnePixelPng);
    const std::string receipt = addExpense(*a, "9.99");
    expectConverged({{receipt, "9.99"}});

    // The first write (the file record) passes, the next one is answered 503.
    const long long before = server->requestLogEnd();
    ASSERT_EQ(server->control("POST", "/faults",
                              std::string(R"({"match": {"path": ")") + kModifyPath +
                                  R"("}, "action": "delay", "delayMs": 1, "times": 1})")
                  .status,
              200);
    ASSERT_EQ(server->control("POST", "/faults",
                              std::string(R"({"match": {"path": ")") + kModifyPath +
                                  R"("}, "action": "status", "status": 503, "times": 1})")
                  .status,
              200);
    const auto attached = a->send("attach " + receipt + " " + picture.string());
    ASSERT_EQ(attached.answer.rfind("ok ", 0), 0u) << attached.answer;
    const std::string modify =
        "/database/1/" + server->clientConfig("ICLOUD_CONTAINER_IDENTIFIER") +
        "/development/private/records/modify";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server->requestsTo(modify, before) < 2 && std::chrono::steady_clock::now() < until) {
        a->send("icloud status");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(server->requestsTo(modify, before), 2) << channelLog(*a);
    EXPECT_GE(icloudQueuedItems(icloudStatusOf(*a)), 1);
    a->kill9();
    server->control("DELETE", "/faults");

    // Started again, a burst of expenses, and killed at once, before their queue was saved:
    // the journal's resend hands them to the queue again at the next start.
    ASSERT_TRUE(a->restart()) << a->error();
    std::map<std::string, std::string> expected = {{receipt, "9.99"}};
    for (int i = 0; i < 12; ++i) {
        const std::string amount = std::to_string(20 + i) + ".00";
        expected[addExpense(*a, amount)] = amount;
    }
    a->kill9();
    ASSERT_TRUE(a->restart()) << a->error();
    startWithICloud(*a);
    expectConverged(expected);
    const fs::path attachments =
        b->dataFolder() / "Documents" / ("." + std::string(kFirstProfile)) / "ObjectsData" / receipt;
    bool picturesThere = false;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(attachments, error)) {
        picturesThere = picturesThere || entry.is_regular_file();
    }
    EXPECT_TRUE(picturesThere) << attachments;
    expectEqualLedgers();
}

// A new account whose record A's write refuses once: its opening transaction reaches B first
// and waits in B's held-back list; the account follows with A's next batch, and the held-back
// transaction is applied then.
TEST_F(ICloudReceiveTwoInstancesTest, ALateDependencyWaitsInTheHeldBackListAndIsAppliedLater) {
    const auto journalRecords = [&] {
        size_t count = 0;
        for (const auto& record : serverRecords()) {
            count += record.type == "OrvaneSync" ? 1 : 0;
        }
        return count;
    };
    const size_t recordsBefore = journalRecords();
    // A's next batch waits a while, so the account's record can be named before it leaves.
    armICloudFault(R"({"kind": "ck-error", "serverErrorCode": "THROTTLED", "retryAfter": 5,)"
                   R"( "call": "records/lookup", "count": 1})");
    const std::string account = okValue(a->send("account add Travel purse").answer);
    ASSERT_FALSE(account.empty());
    // Looked up as missing, then refused by the write once more.
    armICloudFault(R"({"kind": "ck-partial", "serverErrorCode": "NOT_FOUND", "recordName": "*.)" +
                   account + R"(", "count": 2})");
    const auto heldInB = [&] {
        const json status = icloudStatusOf(*b);
        return status.is_object() ? status["heldBack"].value(kFirstProfile, 0) : 0;
    };
    // A sends the batch without the account (its clock alone turning, so it does not send
    // again yet); B takes what came and holds the opening transaction back.
    EXPECT_TRUE(stepUntil(*a, [&] { return journalRecords() > recordsBefore; }))
        << channelLog(*a);
    EXPECT_FALSE(recordOfItem(account));
    EXPECT_TRUE(stepUntil(*b, [&] { return heldInB() > 0; })) << channelLog(*b);
    const std::string taxi = addExpense(*a, "17.00");
    expectConverged({{taxi, "17.00"}});
    EXPECT_EQ(heldInB(), 0);
    expectEqualLedgers();
}

// The same transaction changed on both devices within one second, each before it heard of the
// other's change: both end with the change of the device whose identifier sorts last, as the
// senders and the receivers decide alike.
TEST_F(ICloudReceiveTwoInstancesTest, SameSecondEditsConvergeToTheGreaterDeviceIdentifier) {
    const std::string fromA = addExpense(*a, "5.00");
    const std::string fromB = addExpense(*b, "6.00");
    expectConverged({{fromA, "5.00"}, {fromB, "6.00"}});
    const auto recordA = recordOfItem(fromA);
    const auto recordB = recordOfItem(fromB);
    ASSERT_TRUE(recordA && recordB);
    const std::string deviceA = recordA->field("deviceID");
    const std::string deviceB = recordB->field("deviceID");
    ASSERT_FALSE(deviceA.empty());
    ASSERT_NE(deviceA, deviceB);

    // Neither device hears of the other's edit while both make theirs (their channels wait for
    // the account), both clocks at one second; tried again at a later second when settling
    // carried one of them past it.
    setAccountStatus(3);
    comeBack(*a);
    comeBack(*b);
    EXPECT_TRUE(waitUntil([&] { return !isActive(*a) && !isActive(*b); }));
    long long second = static_cast<long long>(::time(nullptr)) + 3600;
    bool sameSecond = false;
    for (int attempt = 0; attempt < 3 && !sameSecond; ++attempt, second += 30) {
        ASSERT_EQ(a->send("clock set " + std::to_string(second)).answer, "ok");
        ASSERT_EQ(b->send("clock set " + std::to_string(second)).answer, "ok");
        ASSERT_EQ(a->send("txn edit " + fromA + " 10").answer, "ok " + fromA);
        ASSERT_EQ(b->send("txn edit " + fromA + " 20").answer, "ok " + fromA);
        sameSecond = journalSecondsOf(*a, fromA) == journalSecondsOf(*b, fromA);
    }
    ASSERT_TRUE(sameSecond);
    setAccountStatus(1);
    const std::string winner = deviceA > deviceB ? "10.00" : "20.00";
    expectConverged({{fromA, winner}});
    EXPECT_EQ(ledgerOf(*a)[fromA], winner);
    EXPECT_EQ(ledgerOf(*b)[fromA], winner);
    expectEqualLedgers();
}

// The account answers "no account" for a while: both channels stop, A keeps what it types in
// its queue, and once the account is back both go on and B gets everything.
TEST_F(ICloudReceiveTwoInstancesTest, AnAccountGoneAndBackLosesNothing) {
    setAccountStatus(3);
    comeBack(*a);
    comeBack(*b);
    EXPECT_TRUE(waitUntil([&] { return !isActive(*a) && !isActive(*b); }));
    std::map<std::string, std::string> expected;
    for (const char* amount : {"1.10", "2.20"}) {
        expected[addExpense(*a, amount)] = amount;
    }
    EXPECT_GE(icloudQueuedItems(icloudStatusOf(*a)), 2);
    setAccountStatus(1);
    expectConverged(expected, 60);
    expectEqualLedgers();
}

// The account's data restricted (the service's own call, as the data-protection request makes
// it): every private call of both devices is refused, what A types waits; lifted, it all arrives.
TEST_F(ICloudReceiveTwoInstancesTest, ARestrictionRefusesThePrivateCallsUntilLifted) {
    const std::string token = webAuthTokenOf(configOfA());
    ASSERT_FALSE(token.empty());
    const auto restricted = server->privateDatabaseGet("users/restrict", token);
    ASSERT_EQ(restricted.status, 200) << restricted.body;
    const auto refused = server->privateDatabaseGet("zones/list", token);
    EXPECT_EQ(refused.status, 403) << refused.body;
    std::map<std::string, std::string> expected;
    expected[addExpense(*a, "7.70")] = "7.70";
    comeBack(*a);
    comeBack(*b);
    EXPECT_TRUE(waitUntil([&] { return !isActive(*a) && !isActive(*b); }));
    expected[addExpense(*a, "8.80")] = "8.80";
    EXPECT_FALSE(ledgerOf(*b).contains(expected.begin()->first));

    const auto lifted = server->privateDatabaseGet("users/unrestrict", token);
    ASSERT_EQ(lifted.status, 200) << lifted.body;
    expectConverged(expected, 60);
    expectEqualLedgers();
}

// A restores a backup while B holds edits it has not sent (its account status unusable): A's
// later restore date wins the whole profile. B's unsent expenses are not in the result, on
// either side, and are in the silent backup B made before its copy was replaced.
TEST_F(ICloudReceiveTwoInstancesTest, ARestoreOnOneSideWinsTheWholeProfile) {
    const std::string kept = addExpense(*a, "3.00");
    expectConverged({{kept, "3.00"}});
    const std::string backup = okValue(a->send("backup create").answer);
    ASSERT_FALSE(backup.empty());
    const std::string afterBackup = addExpense(*a, "4.00");
    expectConverged({{afterBackup, "4.00"}});

    setAccountStatus(3);
    comeBack(*a);
    comeBack(*b);
    EXPECT_TRUE(waitUntil([&] { return !isActive(*a) && !isActive(*b); }));
    std::set<fs::path> backupsOfB;
    for (const auto& entry : fs::directory_iterator(b->dataFolder() / "Documents")) {
        backupsOfB.insert(entry.path());
    }
    std::set<std::string> unsent;
    for (const char* amount : {"5.50", "6.60"}) {
        unsent.insert(addExpense(*b, amount));
    }
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("backup restore " + backup).answer, std::string("ok ") + kFirstProfile);
    setAccountStatus(1);
    // A goes first: its pass puts the restored profile into the account.
    EXPECT_TRUE(stepUntil(*a, [&] { return settled(icloudStatusOf(*a)); })) << channelLog(*a);
    EXPECT_TRUE(waitUntil([&] {
        const auto ledger = ledgerOf(*b);
        return ledger.contains(kept) && !ledger.contains(afterBackup) &&
               !ledger.contains(*unsent.begin()) && bothSettled();
    })) << channelLog(*b);
    for (const auto& key : unsent) {
        EXPECT_FALSE(ledgerOf(*a).contains(key));
        EXPECT_FALSE(ledgerOf(*b).contains(key));
    }
    expectEqualLedgers();

    // B's silent backup of its copy, restored with B's switch off, holds the unsent expenses.
    std::string silent;
    for (const auto& entry : fs::directory_iterator(b->dataFolder() / "Documents")) {
        if (entry.path().extension() == ".back" && !backupsOfB.contains(entry.path())) {
            silent = entry.path().filename().string();
        }
    }
    ASSERT_FALSE(silent.empty());
    ASSERT_TRUE(b->restart()) << b->error();
    ASSERT_EQ(b->send("icloud off").answer, "ok");
    ASSERT_EQ(b->send("backup restore " + silent).answer, std::string("ok ") + kFirstProfile);
    const auto restored = ledgerOf(*b);
    for (const auto& key : unsent) {
        EXPECT_TRUE(restored.contains(key)) << key;
    }
    EXPECT_EQ(b->quit(), 0);
}

}  // namespace icloud_receive_two_instances
}  // namespace orv::testing
