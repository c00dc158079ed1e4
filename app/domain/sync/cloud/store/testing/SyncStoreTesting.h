#pragma once

// Test support of the sync local store: a store in the test's sandbox over a profile list the
// test holds, an independent reader of its file (Python's sqlite3 module), files of older
// layouts made by that reader, and a counter of the store's notifications.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/model/UserAccount.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

inline std::string syncStoreShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// What the independent reader prints for the command.
inline std::string syncStoreOracle(const std::vector<std::string>& arguments) {
    std::string command =
        std::string("python3 ") + ORVANE_SYNC_STORE_TESTING_DIR + "/store_schema.py";
    for (const auto& argument : arguments) {
        command += " " + syncStoreShellQuoted(argument);
    }
    return fnd::testing::commandOutput(command);
}

inline fnd::Value syncStoreOracleJSON(const std::vector<std::string>& arguments) {
    auto parsed = OVJSONSerialization::JSONObjectWithString(syncStoreOracle(arguments));
    return parsed ? *parsed : fnd::Value();
}

// {"tables": {name: {"columns", "unique", "rows"}}, "indexes": [...]} as the reader sees it.
inline fnd::Value describeSyncStore(const std::filesystem::path& file) {
    return syncStoreOracleJSON({"describe", file.string()});
}

// The rows of a statement as the reader sees them.
inline fnd::Value querySyncStore(const std::filesystem::path& file, const std::string& sql) {
    return syncStoreOracleJSON({"query", file.string(), sql});
}

// A store file made by the reader from a layout script of this folder.
inline void makeSyncStoreFile(const std::filesystem::path& file, const std::string& layout) {
    std::filesystem::create_directories(file.parent_path());
    syncStoreOracle(
        {"make", file.string(), std::string(ORVANE_SYNC_STORE_TESTING_DIR) + "/" + layout});
}

// Counts the store's notifications as the main queue delivers them.
class StoreNotificationCounter {
public:
    // Notifications posted before it are delivered first, uncounted.
    StoreNotificationCounter() {
        fnd::testing::drainMainQueue();
        for (const char* name : {OVCSyncLocalStore::kUserChangedNotification,
                                 OVCSyncLocalStore::kProfileSharedInfoChangedNotification,
                                 OVCSyncLocalStore::kDeviceChangedNotification,
                                 OVCSyncLocalStore::kProfileSyncRecordChangedNotification}) {
            tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, [this](const fnd::Notification& notification) {
                    counts_[notification.name] += 1;
                    senders_.push_back(notification.object.get());
                }));
        }
    }
    ~StoreNotificationCounter() {
        for (const auto& token : tokens_) {
            fnd::NotificationCenter::defaultCenter().removeObserver(token);
        }
    }
    // The count of the name after the main queue ran.
    int count(const std::string& name) {
        fnd::testing::drainMainQueue();
        return counts_[name];
    }
    // Without running the main queue.
    int countSoFar(const std::string& name) { return counts_[name]; }
    const std::vector<const void*>& senders() const { return senders_; }
    void reset() {
        fnd::testing::drainMainQueue();
        counts_.clear();
        senders_.clear();
    }

private:
    std::vector<fnd::NotificationObserverToken> tokens_;
    std::map<std::string, int> counts_;
    std::vector<const void*> senders_;
};

// A store on ".ovc/syncStore.db" of the sandbox over the test's own profile list.
class SyncStoreTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        model = std::make_unique<ScopedModelEnvironment>();
    }
    void TearDown() override {
        fnd::testing::drainMainQueue();
        store.reset();
        model.reset();
        SandboxTest::TearDown();
    }

    std::filesystem::path folder() const { return root() / ".ovc"; }
    std::filesystem::path databasePath() const { return folder() / "syncStore.db"; }
    std::filesystem::path avatarsPath() const { return folder() / "avatars"; }

    std::shared_ptr<OVCSyncLocalStore> openStore() {
        std::filesystem::create_directories(folder());
        return OVCSyncLocalStore::initWithDatabasePath(databasePath(), avatarsPath(),
                                                       [this] { return profiles; });
    }
    void open() {
        store = openStore();
        ASSERT_TRUE(store);
    }
    std::shared_ptr<UserAccount> addProfile(const std::string& name, const std::string& key) {
        auto profile = UserAccount::create();
        profile->setPrimaryKey(key);
        profile->setName(name);
        profiles.push_back(profile);
        return profile;
    }
    fnd::Value query(const std::string& sql) { return querySyncStore(databasePath(), sql); }
    // The reader's rows, each a list of column values.
    std::vector<fnd::Value::Array> rows(const std::string& sql) {
        std::vector<fnd::Value::Array> found;
        fnd::Value all = query(sql);
        if (const fnd::Value::Array* list = all.array()) {
            for (const fnd::Value& row : *list) {
                found.push_back(row.array() ? *row.array() : fnd::Value::Array{});
            }
        }
        return found;
    }
    // The first column of the first row as a whole number (-1 without a row).
    int64_t number(const std::string& sql) {
        auto found = rows(sql);
        if (found.empty() || found[0].empty() || !found[0][0].isNumber()) {
            return -1;
        }
        return found[0][0].integerValue();
    }
    // The first column of each row as text ("NULL" for null).
    std::vector<std::string> texts(const std::string& sql) {
        std::vector<std::string> values;
        for (const auto& row : rows(sql)) {
            values.push_back(row.empty() || !row[0].isString() ? "NULL" : *row[0].string());
        }
        return values;
    }

    std::unique_ptr<ScopedModelEnvironment> model;
    std::vector<std::shared_ptr<UserAccount>> profiles;
    std::shared_ptr<OVCSyncLocalStore> store;
};

}  // namespace orv::testing
