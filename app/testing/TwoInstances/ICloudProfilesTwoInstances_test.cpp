// Two instances of the program on one iCloud account, with the iCloud switch on in both, whose
// profile lists meet through the account's profile records: a profile made, renamed, given
// another default currency, deleted and brought back in A reaches B by B's own profile pass,
// and expenses typed into A while its switch was off reach the account once it is on again.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace icloud_profiles_two_instances {

namespace fs = std::filesystem;
using nlohmann::json;

// Two instances of the account "icloud-profiles", B a copy of A's first start.
class ICloudProfilesTwoInstancesTest : public ICloudPairTest {
protected:
    ICloudProfilesTwoInstancesTest() : ICloudPairTest("icloud-profiles") {}
};

// A profile made in A is uploaded by A's pass; B, started while the account's first answer to
// the lookup of the profile's files is "try again later", lists it as loading, and its next
// pass downloads it: listed, not loading, synchronised, and it opens.
TEST_F(ICloudProfilesTwoInstancesTest, AProfileMadeInAIsDownloadedByB) {
    ASSERT_EQ(b->quit(), 0);
    const std::string travel = okValue(a->send("profile add Travel plans").answer);
    ASSERT_FALSE(travel.empty());
    EXPECT_TRUE(waitUntil([&] {
        return profileRecord(travel).has_value() && downloadState(*a, travel) == 2;
    })) << channelLog(*a);
    const auto armed = server->control(
        "POST", "/icloud/fault",
        R"({"kind": "ck-error", "serverErrorCode": "TRY_AGAIN_LATER", "retryAfter": 1,)"
        R"( "call": "records/lookup", "count": 1})");
    ASSERT_EQ(armed.status, 200) << armed.body;

    ASSERT_TRUE(b->start()) << b->error();
    bool sawLoading = false;
    std::map<std::string, Listed> listed;
    EXPECT_TRUE(waitUntil([&] {
        listed = profilesOf(*b);
        const auto found = listed.find(travel);
        sawLoading = sawLoading || (found != listed.end() && found->second.loading);
        return found != listed.end() && !found->second.loading && downloadState(*b, travel) == 2;
    })) << channelLog(*b);
    EXPECT_TRUE(sawLoading) << channelLog(*b);
    EXPECT_EQ(listed[travel].name, "Travel plans");
    EXPECT_FALSE(listed[travel].open);
    EXPECT_EQ(b->send("profile open " + travel).answer, "ok " + travel);
    EXPECT_TRUE(waitUntil([&] { return bothSettled(); })) << bothStatuses();

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
}

// The first profile renamed in A: A's pass writes the name into the profile record, B hears of
// it and its pass takes the name over.
TEST_F(ICloudProfilesTwoInstancesTest, ARenameInAReachesB) {
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("profile rename " + std::string(kFirstProfile) + " Shared ledger").answer,
              std::string("ok ") + kFirstProfile);
    EXPECT_TRUE(waitUntil([&] { return profilesOf(*b)[kFirstProfile].name == "Shared ledger"; }))
        << channelLog(*a) << channelLog(*b);
    const auto listed = profilesOf(*b);
    EXPECT_TRUE(listed.at(kFirstProfile).open);
    EXPECT_EQ(downloadState(*b, kFirstProfile), 2);
    EXPECT_TRUE(waitUntil([&] { return bothSettled(); })) << bothStatuses();

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
}

// The open profile's default currency changed in A travels in the profile record: B's pass
// makes the same currency the default of its open copy, its rates re-based as A's were.
TEST_F(ICloudProfilesTwoInstancesTest, ADefaultCurrencyChangedInAReachesBsOpenCopy) {
    const auto codes = readRows(profileDatabase(*a, kFirstProfile),
                                "SELECT `key` FROM `currency` WHERE `isDefault` = 0 ORDER BY "
                                "`key` LIMIT 1");
    ASSERT_TRUE(codes && codes->size() == 1);
    const std::string code = (*codes)[0][0];
    ASSERT_NE(defaultCurrencyOf(*b, kFirstProfile), code);
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("currency default " + code).answer, "ok " + code);
    EXPECT_TRUE(waitUntil([&] { return defaultCurrencyOf(*b, kFirstProfile) == code; }))
        << channelLog(*a) << channelLog(*b);
    EXPECT_TRUE(waitUntil([&] { return bothSettled(); })) << bothStatuses();

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
}

// A profile deleted in A: A's pass turns its record into a deletion record, and B's pass,
// after a silent backup of its copy, deletes it. Restored in A from the backup its deletion
// made, the profile is back in A's list and, through A's next pass, in B's.
TEST_F(ICloudProfilesTwoInstancesTest, AProfileDeletedInAGoesFromBAndComesBackWithItsRestore) {
    const std::string travel = okValue(a->send("profile add Travel plans").answer);
    ASSERT_FALSE(travel.empty());
    EXPECT_TRUE(waitUntil([&] {
        const auto listed = profilesOf(*b);
        const auto found = listed.find(travel);
        return found != listed.end() && !found->second.loading && downloadState(*b, travel) == 2;
    })) << channelLog(*a) << channelLog(*b);
    ASSERT_EQ(a->send("profile open " + std::string(kFirstProfile)).answer,
              std::string("ok ") + kFirstProfile);
    std::set<fs::path> backupsBefore;
    for (const auto& entry : fs::directory_iterator(a->dataFolder() / "Documents")) {
        backupsBefore.insert(entry.path());
    }
    ASSERT_EQ(a->send("profile delete " + travel).answer, "ok " + travel);

    EXPECT_TRUE(waitUntil([&] {
        const auto record = profileRecord(travel);
        return record && record->field("action") == "3" && !profilesOf(*b).contains(travel);
    })) << channelLog(*a) << channelLog(*b);
    EXPECT_FALSE(fs::exists(profileDatabase(*b, travel)));

    // The backup A's deletion made brings the profile back.
    std::string backup;
    for (const auto& entry : fs::directory_iterator(a->dataFolder() / "Documents")) {
        if (entry.path().extension() == ".back" && !backupsBefore.contains(entry.path())) {
            backup = entry.path().filename().string();
        }
    }
    ASSERT_FALSE(backup.empty());
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("backup restore " + backup).answer, "ok " + travel);
    EXPECT_TRUE(profilesOf(*a).contains(travel));
    EXPECT_TRUE(waitUntil([&] {
        const auto record = profileRecord(travel);
        const auto listed = profilesOf(*b);
        const auto found = listed.find(travel);
        return record && record->field("action") != "3" && found != listed.end() &&
               !found->second.loading && downloadState(*b, travel) == 2;
    })) << channelLog(*a) << channelLog(*b);
    EXPECT_TRUE(profilesOf(*a).contains(travel));
    EXPECT_TRUE(waitUntil([&] { return bothSettled(); })) << bothStatuses();

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
    // B's deletion was preceded by a silent backup of its copy (its log, whole once B quit).
    EXPECT_TRUE(logged(*b, "CloudKitSyncManager: DeleteLocalProfile with pk = " + travel));
    EXPECT_TRUE(logged(*b, "Backuper: Create backup silent mode for account: " + travel));
    EXPECT_TRUE(logged(*b, "Backuper: Successfully created backup silent mode"));
}

// Three expenses typed into A while its switch is off: switched on again, A's pass joins its
// profile with the account's copy and the three reach the account as journal records of A; B
// applies them, so both ledgers end equal.
TEST_F(ICloudProfilesTwoInstancesTest, ExpensesTypedWhileTheSwitchWasOffReachTheAccount) {
    ASSERT_EQ(a->send("icloud off").answer, "ok");
    std::set<std::string> keys;
    for (const char* amount : {"1.25", "2.50", "3.75"}) {
        const std::string key = okValue(a->send(std::string("txn add ") + amount + " offline").answer);
        ASSERT_FALSE(key.empty());
        keys.insert(key);
    }
    startWithICloud(*a);
    const auto sent = [&] {
        std::set<std::string> found;
        for (const auto& record : serverRecords()) {
            for (const auto& key : keys) {
                const std::string tail = "." + key;
                if (record.type == "OrvaneSync" && record.name.size() > tail.size() &&
                    record.name.compare(record.name.size() - tail.size(), tail.size(), tail) == 0) {
                    found.insert(key);
                }
            }
        }
        return found;
    };
    const auto listedIn = [&](AppInstance& instance) {
        std::set<std::string> found;
        for (const auto& line : instance.send("txn list").lines) {
            const std::string key = line.substr(0, line.find('\t'));
            if (keys.contains(key)) {
                found.insert(key);
            }
        }
        return found;
    };
    EXPECT_TRUE(waitUntil([&] { return sent() == keys && bothSettled(); }))
        << channelLog(*a);
    EXPECT_EQ(downloadState(*a, kFirstProfile), 2);
    const auto listed = profilesOf(*a);
    EXPECT_TRUE(listed.at(kFirstProfile).open);
    EXPECT_EQ(listedIn(*a), keys);
    EXPECT_TRUE(waitUntil([&] { return listedIn(*b) == keys && bothSettled(); }))
        << channelLog(*b);

    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
    EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
}

}  // namespace icloud_profiles_two_instances
}  // namespace orv::testing
