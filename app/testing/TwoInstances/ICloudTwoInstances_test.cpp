// Two instances of the program on one iCloud account, with the iCloud switch on in both: what A
// writes reaches the account's private database as its records, B hears of it by push, runs its
// change fetch and applies it to its register (and the other way round), turning the switch off
// empties A's queues and state files, and an instance killed in the middle of a batch sends
// every queued item once it runs again.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/model/ModelClasses.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/DictionaryFile.h"
#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace icloud_two_instances {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kAccount = "icloud-pair";
// Whether a state number is ready (updated, no request pending).
bool ready(const json& status, const char* state) {
    return status.is_object() && status["states"].value(state, 0) == 4;
}

// Turns the instance's virtual clock a second at a time, with a short pause of wall time after
// each step for the work on the network (which the virtual clock does not hurry), until `done`
// holds or `wallSeconds` passed; whether it held.
bool waitUntil(AppInstance& instance, const std::function<bool()>& done, double wallSeconds = 30) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until || !instance.running() ||
            instance.send("advance 1").answer != "ok") {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A server for the instances on the store the environment picks, with two client
// configurations of one iCloud account (one device token each).
class ICloudTwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string skip, error;
        server = CloudServer::startForEnvironment(skip, error);
        if (!skip.empty()) {
            GTEST_SKIP() << skip;
        }
        ASSERT_TRUE(server) << error;
        const auto written = server->writeClientConfig(kAccount);
        ASSERT_TRUE(written);
        configA = folder.path() / "a.json";
        fs::copy_file(*written, configA);
        const auto second = server->writeClientConfig(kAccount);  // another device token
        ASSERT_TRUE(second);
        configB = *second;
        picture = folder.path() / "pixel.png";
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(kOnePixelPng), sizeof kOnePixelPng);
    }

    void TearDown() override { server.reset(); }

    // Every record of the account.
    std::vector<ServerRecord> serverRecords() const { return serverRecordsOf(*server, kAccount); }

    // The "OrvaneSync" record of a journal item, none when the account has none.
    std::optional<ServerRecord> syncRecordOfItem(const std::string& item) const {
        for (const auto& record : serverRecords()) {
            const std::string tail = "." + item;
            if (record.type == "OrvaneSync" && record.name.size() > tail.size() &&
                record.name.compare(record.name.size() - tail.size(), tail.size(), tail) == 0) {
                return record;
            }
        }
        return std::nullopt;
    }

    // Starts the instance, turns the switch on and waits (on its virtual clock) until the
    // channel is active, its chain has run through (subscriptions in place, changes fetched,
    // every state ready) and its push token is registered.
    void startWithICloud(AppInstance& instance) {
        const std::string registration = "/database/1/" +
                                         server->clientConfig("ICLOUD_CONTAINER_IDENTIFIER") +
                                         "/development/private/tokens/register";
        const long long before = server->requestLogEnd();
        ASSERT_TRUE(instance.start()) << instance.error();
        ASSERT_EQ(instance.send("icloud on").answer, "ok");
        json status;
        EXPECT_TRUE(waitUntil(instance, [&] {
            status = icloudStatusOf(instance);
            bool settled = status.value("active", false);
            for (const char* state : {"accountStatus", "userRecordID", "fetchNotificationChanges",
                                      "profilesSynchronization", "privateSyncRecords",
                                      "privateSubscriptions"}) {
                settled = settled && ready(status, state);
            }
            return settled && server->requestsTo(registration, before) >= 1;
        }))
            << instance.name() << ": " << status.dump() << "\n" << channelLog(instance);
    }

    // The instance's log lines of the iCloud channel, for a failure's message.
    static std::string channelLog(const AppInstance& instance) {
        std::string text;
        for (const auto& line : logLines(instance)) {
            if (line.find("CloudKit") != std::string::npos) {
                text += line + "\n";
            }
        }
        return text;
    }

    // Adds an expense; its key.
    static std::string addExpense(AppInstance& instance, const std::string& amount) {
        const auto added = instance.send("txn add " + amount + " from " + instance.name());
        EXPECT_EQ(added.answer.rfind("ok ", 0), 0u) << added.answer;
        return added.answer.size() > 3 ? added.answer.substr(3) : std::string();
    }

    // Lines of the instance's general log.
    static std::vector<std::string> logLines(const AppInstance& instance) {
        std::vector<std::string> lines;
        std::ifstream log(instance.dataFolder() / "Library" / "Caches" / "Logs" / "orvane.log");
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<CloudServer> server;
    fs::path configA;
    fs::path configB;
    fs::path picture;
};

// Five expenses and an attachment typed into A become A's records, each journal record with
// A's device identifier; B hears of them by push, fetches the database's changes and marks its
// profiles and private records stale, which its chain then brings back to ready, and the
// expenses are in B's register; B's own record carries B's identifier and its expense reaches
// A's register. Turning the switch off in A empties its send queue and state
// files and leaves the switch's setting to A.
TEST_F(ICloudTwoInstancesTest, WritesOfOneInstanceReachTheAccountAndThePushesTheOther) {
    AppInstance a("A", folder.path() / "a", configA);
    AppInstance b("B", folder.path() / "b", configB);
    startWithICloud(a);
    startWithICloud(b);
    // Both chains have run through: from here on a fetch of the database's changes is B's
    // answer to a push (the writer gets none for its own records).
    const std::string changes = "/database/1/" +
                                server->clientConfig("ICLOUD_CONTAINER_IDENTIFIER") +
                                "/development/private/changes/database";
    const long long beforeWrites = server->requestLogEnd();

    std::vector<std::string> keys;
    for (const char* amount : {"1.10", "2.20", "3.30", "4.40", "5.50"}) {
        keys.push_back(addExpense(a, amount));
    }
    const auto attached = a.send("attach " + keys.front() + " " + picture.string());
    ASSERT_EQ(attached.answer.rfind("ok ", 0), 0u) << attached.answer;

    // A's queue drains and the account holds the records.
    json statusA;
    const auto fileRecords = [&] {
        std::vector<ServerRecord> files;
        for (const auto& record : serverRecords()) {
            // A profile's own files travel as file records its profile record owns; the
            // attachment's is owned by its journal record.
            const auto owner = record.fields.value("ownerSync", json::object())
                                   .value("value", json::object())
                                   .value("recordName", "");
            if (record.type == "OrvaneFile" && owner.rfind("OrvaneUserAccount", 0) != 0) {
                files.push_back(record);
            }
        }
        return files;
    };
    EXPECT_TRUE(waitUntil(a, [&] {
        statusA = icloudStatusOf(a);
        return icloudQueuedItems(statusA) == 0 && !fileRecords().empty();
    })) << statusA.dump() << "\n" << channelLog(a);
    std::set<std::string> devices;
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        const auto record = syncRecordOfItem(key);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->field("dataType"), "Sync");
        EXPECT_FALSE(record->field("actionDate").empty());
        devices.insert(record->field("deviceID"));
    }
    ASSERT_EQ(devices.size(), 1u);
    const std::string deviceA = *devices.begin();
    EXPECT_FALSE(deviceA.empty());
    // The attachment: a file record with its asset, and the journal record that points to it.
    const auto files = fileRecords();
    ASSERT_EQ(files.size(), 1u);
    const auto& asset = files.front().fields["data"];
    EXPECT_EQ(asset.value("type", ""), "ASSETID") << files.front().fields.dump();
    EXPECT_GT(asset["value"].value("size", 0), 0) << files.front().fields.dump();
    size_t fileSyncRecords = 0;
    for (const auto& record : serverRecords()) {
        if (record.type == "OrvaneSync" && record.field("dataType") == "File") {
            ++fileSyncRecords;
            EXPECT_EQ(record.field("deviceID"), deviceA);
        }
    }
    EXPECT_EQ(fileSyncRecords, 1u);

    // B: the pushes arrive, B fetches the database's changes, and the states a successful
    // fetch marks stale (profiles, private records) are ready again.
    size_t pushes = 0;
    json statusB;
    const bool heard = waitUntil(b, [&] {
        const auto reply = b.send("icloud status");
        for (const auto& line : reply.lines) {
            pushes += line.rfind("remote-notification ", 0) == 0 &&
                              line.find("\"ck\"") != std::string::npos
                          ? 1
                          : 0;
        }
        statusB = json::parse(reply.answer.substr(reply.answer.rfind("ok ", 0) == 0 ? 3 : 0),
                              nullptr, false);
        return pushes > 0 && server->requestsTo(changes, beforeWrites) > 0 &&
               ready(statusB, "fetchNotificationChanges") &&
               ready(statusB, "profilesSynchronization") &&
               ready(statusB, "privateSyncRecords");
    });
    EXPECT_TRUE(heard) << "pushes " << pushes << ", " << statusB.dump();
    EXPECT_EQ(icloudQueuedItems(statusB), 0);

    // B applies them: A's five expenses are in B's register (a first start's profile and cash
    // account have the same keys on every device).
    const auto registerHolds = [](AppInstance& instance, const std::vector<std::string>& wanted) {
        std::set<std::string> listed;
        for (const auto& line : instance.send("txn list").lines) {
            listed.insert(line.substr(0, line.find('\t')));
        }
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const std::string& key) { return listed.contains(key); });
    };
    EXPECT_TRUE(waitUntil(b, [&] { return registerHolds(b, keys); })) << channelLog(b);

    const std::string keyB = addExpense(b, "6.60");
    std::optional<ServerRecord> recordB;
    EXPECT_TRUE(waitUntil(b, [&] { return (recordB = syncRecordOfItem(keyB)).has_value(); }));
    ASSERT_TRUE(recordB);
    EXPECT_FALSE(recordB->field("deviceID").empty());
    EXPECT_NE(recordB->field("deviceID"), deviceA);
    // And B's reaches A's register.
    EXPECT_TRUE(waitUntil(a, [&] { return registerHolds(a, {keyB}); })) << channelLog(a);

    // Off in A: the queue and the two state files empty, the switch stays as the command set it.
    EXPECT_EQ(a.send("txn add 7.70 queued while on").answer.rfind("ok ", 0), 0u);
    ASSERT_EQ(a.send("icloud off").answer, "ok");
    statusA = icloudStatusOf(a);
    EXPECT_FALSE(statusA.value("switch", true));
    EXPECT_EQ(icloudQueuedItems(statusA), 0) << statusA.dump();
    for (const auto& [key, held] : statusA["heldBack"].items()) {
        EXPECT_EQ(held.get<int>(), 0) << key;
    }
    ASSERT_EQ(a.quit(), 0);
    ASSERT_EQ(b.quit(), 0);

    registerModelClasses();
    const fs::path documents = a.dataFolder() / "Documents";
    for (const char* name : {".privateSyncRecordIDs.plist"}) {
        auto file = ArrayFile::initWithPath((documents / name).string());
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->count(), 0u) << name;
    }
    auto infos = DictionaryFile::initWithPath((documents / ".profileInfos.plist").string());
    ASSERT_TRUE(infos);
    EXPECT_EQ(infos->count(), 0u);
    for (const auto& entry : fs::directory_iterator(documents)) {
        const fs::path queue = entry.path() / "CloudData" / "queuedItems.arch";
        if (fs::exists(queue)) {
            auto file = ArrayFile::initWithPath(queue.string());
            ASSERT_TRUE(file) << queue;
            EXPECT_EQ(file->count(), 0u) << queue;
        }
    }
}

// A batch whose answer the connection lost: the server wrote its records, A did not learn it and
// waits to send again; two more expenses queue behind it; A is killed. Started again, A sends
// what it still holds: every expense has its record, none twice, and the queue is empty.
TEST_F(ICloudTwoInstancesTest, AnInstanceKilledMidBatchSendsEveryQueuedItemAfterItsRestart) {
    AppInstance a("A", folder.path() / "a", configA);
    startWithICloud(a);
    // The next sync write's answer is cut before its first byte.
    const auto armed = server->control(
        "POST", "/faults",
        R"({"match": {"path": "/database/1/*/private/records/modify"}, "action": "drop",)"
        R"( "afterBytes": 0, "times": 3})");
    ASSERT_EQ(armed.status, 200) << armed.body;

    std::vector<std::string> keys;
    for (const char* amount : {"1.25", "2.50", "3.75"}) {
        keys.push_back(addExpense(a, amount));
    }
    // The cut answer: the first batch's records are stored, A's queue still holds them, and A
    // waits 5 s before it sends again.
    // At most 4 s of virtual time pass, so the 5 s wait before sending again does not end.
    double virtualSeconds = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!syncRecordOfItem(keys.front()) && std::chrono::steady_clock::now() < until) {
        if (virtualSeconds < 4) {
            ASSERT_EQ(a.send("advance 0.5").answer, "ok");
            virtualSeconds += 0.5;
        } else {
            a.send("icloud status");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(syncRecordOfItem(keys.front())) << channelLog(a);
    for (const char* amount : {"4.25", "5.50"}) {
        keys.push_back(addExpense(a, amount));
    }
    const json before = icloudStatusOf(a);
    EXPECT_GE(icloudQueuedItems(before), 5) << before.dump();
    a.kill9();
    server->control("DELETE", "/faults");

    ASSERT_TRUE(a.restart()) << a.error();
    json status;
    EXPECT_TRUE(waitUntil(a, [&] {
        status = icloudStatusOf(a);
        return status.value("active", false) && icloudQueuedItems(status) == 0;
    })) << status.dump() << "\n" << channelLog(a);
    std::map<std::string, int> recordsPerItem;
    for (const auto& record : serverRecords()) {
        for (const auto& key : keys) {
            if (record.type == "OrvaneSync" && record.name.size() > key.size() &&
                record.name.compare(record.name.size() - key.size(), key.size(), key) == 0) {
                ++recordsPerItem[key];
            }
        }
    }
    for (const auto& key : keys) {
        EXPECT_EQ(recordsPerItem[key], 1) << key;
    }
    ASSERT_EQ(a.quit(), 0);
}

}  // namespace icloud_two_instances
}  // namespace orv::testing
