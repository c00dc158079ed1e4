#pragma once

// Test support for the export, deletion and restriction of the user's iCloud data and for the
// manager's housekeeping: the sync manager's fixture on the private database the test's
// parameter names ("sqlite" or "postgresql" in process, "process" for the built program over
// HTTPS), records written as another device of the account would, and the server's view of
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/JSONText.h"
#include "server/store/testing/StoreFixture.h"

namespace orv::testing {

class ICloudDataTest : public SyncManagerTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql" && orvc::testing::testPostgresUri().empty()) {
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
        }
        SyncManagerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The fixture's own server is on SQLite in process; the case's takes its place.
        if (GetParam() != "sqlite") {
            database.reset();
            server = std::make_unique<PrivateDatabaseServer>(GetParam(), root());
            ASSERT_TRUE(server->started()) << server->startError();
            database = server->database("dana", "phone");
        }
    }

    void TearDown() override {
        devices_.clear();
        SyncManagerTest::TearDown();
    }

    // For cases that count calls or arm faults on the in-process server: skips the others and
    // makes the manager. The caller goes on unless the case was skipped or failed.
    void setUpInProcessManager() {
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!server->transport()) {
            GTEST_SKIP() << "these cases run on the server in process";
        }
        makeManager();
    }
    bool setUpGoesOn() const { return !IsSkipped() && !HasFatalFailure(); }

    // Writes the records as the account's other device, 300 a request.
    void seed(const std::vector<std::shared_ptr<ck::Record>>& records,
              const std::string& account = "dana") {
        auto& device = devices_[account];
        if (!device) {
            device = server->database(account, "laptop-" + account);
        }
        for (size_t first = 0; first < records.size(); first += 300) {
            const auto last = std::min(records.size(), first + 300);
            auto write = ck::ModifyRecordsOperation::make(
                {records.begin() + static_cast<std::ptrdiff_t>(first),
                 records.begin() + static_cast<std::ptrdiff_t>(last)});
            write->setSavePolicy(ck::RecordSavePolicy::AllKeys);
            std::optional<fnd::Error> failure;
            write->setModifyRecordsCompletionBlock(
                [&](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                    failure = error;
                });
            device->addOperation(write);
            write->waitUntilFinished();
            ASSERT_FALSE(failure) << failure->localizedDescription();
        }
    }

    static std::shared_ptr<ck::Record> recordOf(const std::string& type, const std::string& name) {
        return std::make_shared<ck::Record>(type, ck::RecordID(name));
    }

    // The names of the account's records on the server, by record type.
    std::map<std::string, std::set<std::string>> serverRecordNames(
        const std::string& account = "dana") {
        std::map<std::string, std::set<std::string>> found;
        auto body = fnd::valueFromJSONText(server->recordList(account));
        EXPECT_TRUE(body);
        if (!body || !(*body)["records"].array()) {
            return found;
        }
        for (const auto& record : *(*body)["records"].array()) {
            found[record["recordType"].stringOr("")].insert(record["recordName"].stringOr(""));
        }
        return found;
    }

    // The user record name of the account's device, as the container reads it.
    std::string userRecordNameOf(const std::shared_ptr<ck::Database>& on) {
        std::promise<std::string> name;
        on->container()->fetchUserRecordIDWithCompletionHandler(
            [&](const std::optional<ck::RecordID>& id, const std::optional<fnd::Error>&) {
                name.set_value(id ? id->recordName() : std::string());
            });
        return name.get_future().get();
    }

    // Runs the main queue until `done` is set (completions may need it, as the iCloud switch
    // announces itself there).
    static bool waitFor(const std::atomic<bool>& done, double seconds = 30) {
        return fnd::testing::runMainUntil([&] { return done.load(); }, seconds);
    }

private:
    std::map<std::string, std::shared_ptr<ck::Database>> devices_;
};

}  // namespace orv::testing
