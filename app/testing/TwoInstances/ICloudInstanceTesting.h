#pragma once

// Test support of the iCloud two-instance cases: an instance's `icloud status`, the records of
// an iCloud account as the server's control lists them, what an instance's files say (its
// profile list, databases and log), and the pair of instances most cases start from.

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
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// The answer's JSON of `icloud status`; null when the answer is not "ok {...}".
inline nlohmann::json icloudStatusOf(AppInstance& instance) {
    const auto reply = instance.send("icloud status");
    if (reply.answer.rfind("ok {", 0) != 0) {
        return nlohmann::json();
    }
    return nlohmann::json::parse(reply.answer.substr(3), nullptr, false);
}

// Items in every send queue of the instance's profiles.
inline int icloudQueuedItems(const nlohmann::json& status) {
    int count = 0;
    if (status.is_object() && status["queued"].is_object()) {
        for (const auto& [key, items] : status["queued"].items()) {
            count += items.get<int>();
        }
    }
    return count;
}

// A record of an account as the server's control list shows it.
struct ServerRecord {
    std::string name;
    std::string type;
    nlohmann::json fields;
    // A field's value as text (JSON for what is not a string), "" without one.
    std::string field(const std::string& key) const {
        const auto found = fields.find(key);
        if (found == fields.end() || !found->contains("value")) {
            return {};
        }
        const auto& value = (*found)["value"];
        return value.is_string() ? value.get<std::string>() : value.dump();
    }
};

// Every record of the iCloud account.
inline std::vector<ServerRecord> serverRecordsOf(const CloudServer& server,
                                                 const std::string& account) {
    std::vector<ServerRecord> records;
    const auto reply = server.control("GET", "/icloud/" + account + "/records");
    EXPECT_EQ(reply.status, 200) << reply.body;
    const auto body = nlohmann::json::parse(reply.body, nullptr, false);
    if (!body.is_object() || !body["records"].is_array()) {
        return records;
    }
    for (const auto& record : body["records"]) {
        records.push_back({record.value("recordName", ""), record.value("recordType", ""),
                           record.value("fields", nlohmann::json::object())});
    }
    return records;
}

// The live transactions of the open profile, key → amount, as `txn list` shows them.
inline std::map<std::string, std::string> ledgerOf(AppInstance& instance) {
    std::map<std::string, std::string> ledger;
    for (const auto& line : instance.send("txn list").lines) {
        const auto first = line.find('\t');
        const auto second = line.find('\t', first + 1);
        if (first != std::string::npos && second != std::string::npos) {
            ledger[line.substr(0, first)] = line.substr(first + 1, second - first - 1);
        }
    }
    return ledger;
}

// A picture of one pixel, as `attach` takes it.
inline constexpr unsigned char kOnePixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0x64, 0x60, 0xf8, 0x5f, 0x0f, 0x00, 0x02, 0x87, 0x01, 0x80, 0xeb, 0x47,
    0xba, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The profile a first start makes.
constexpr const char* kFirstProfile = "00000000-0000-0000-0000-000000000001";

// The word after "ok " of an answer, "" for any other answer.
inline std::string okValue(const std::string& answer) {
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : std::string();
}

// One line of `profiles`.
struct Listed {
    std::string name;
    bool open = false;
    bool loading = false;
};

// The instance's profile list by key, as `profiles` prints it.
inline std::map<std::string, Listed> profilesOf(AppInstance& instance) {
    std::map<std::string, Listed> listed;
    const auto reply = instance.send("profiles");
    EXPECT_EQ(reply.answer.rfind("ok ", 0), 0u) << instance.name() << ": " << reply.answer;
    for (const auto& line : reply.lines) {
        std::vector<std::string> columns;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            columns.push_back(line.substr(start, tab - start));
        }
        columns.push_back(line.substr(start));
        if (columns.size() == 4) {
            listed[columns[0]] = {columns[1], columns[2] == "open", columns[3] == "loading"};
        }
    }
    return listed;
}

// Whether every state of the channel is ready and the channel active.
inline bool settled(const nlohmann::json& status) {
    if (!status.is_object() || !status.value("active", false)) {
        return false;
    }
    for (const char* state : {"accountStatus", "userRecordID", "fetchNotificationChanges",
                              "profilesSynchronization", "privateSyncRecords",
                              "privateSubscriptions"}) {
        if (status["states"].value(state, 0) != 4) {
            return false;
        }
    }
    return true;
}

// Rows of a query on a database another process may be writing (read-only, a short wait for
// its lock); none when it cannot be read.
inline std::optional<std::vector<std::vector<std::string>>> readRows(const std::filesystem::path& database,
                                                              const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 2000);
    std::vector<std::vector<std::string>> rows;
    const int result = sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int count, char** values, char**) {
            auto& all = *static_cast<std::vector<std::vector<std::string>>*>(out);
            all.emplace_back();
            for (int i = 0; i < count; ++i) {
                all.back().push_back(values[i] ? values[i] : "NULL");
            }
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return result == SQLITE_OK ? std::optional(rows) : std::nullopt;
}

inline std::filesystem::path profileList(const AppInstance& instance) {
    return instance.dataFolder() / "Documents" / ".accounts.sql";
}

inline std::filesystem::path profileDatabase(const AppInstance& instance, const std::string& key) {
    return instance.dataFolder() / "Documents" / ("." + key) / "database.sql";
}

// A profile's `typeDownloadDatabase` in the instance's list, -1 without its row.
inline int downloadState(const AppInstance& instance, const std::string& key) {
    const auto rows = readRows(profileList(instance),
                               "SELECT `typeDownloadDatabase` FROM `account` WHERE "
                               "`primaryKey` = '" + key + "'");
    return rows && rows->size() == 1 ? std::stoi((*rows)[0][0]) : -1;
}

// The default currency of an instance's profile, "" when it cannot be read.
inline std::string defaultCurrencyOf(const AppInstance& instance, const std::string& key) {
    const auto rows = readRows(profileDatabase(instance, key),
                               "SELECT `key` FROM `currency` WHERE `isDefault` = 1");
    return rows && rows->size() == 1 ? (*rows)[0][0] : std::string();
}

// Lines of the instance's general log, its rolled files ("orvane.N.log", the highest number
// oldest) first.
inline std::vector<std::string> logLines(const AppInstance& instance) {
    const std::filesystem::path folder = instance.dataFolder() / "Library" / "Caches" / "Logs";
    std::map<int, std::filesystem::path, std::greater<>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "orvane.log") {
            files[0] = entry.path();
        } else if (name.rfind("orvane.", 0) == 0 && name.size() > 11 &&
                   name.compare(name.size() - 4, 4, ".log") == 0) {
            files[std::atoi(name.c_str() + 7)] = entry.path();
        }
    }
    std::vector<std::string> lines;
    for (const auto& [number, file] : files) {
        std::ifstream log(file);
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The instance's log lines of the iCloud channel and the backups, for a failure's message.
inline std::string channelLog(const AppInstance& instance) {
    std::string text;
    for (const auto& line : logLines(instance)) {
        if (line.find("CloudKit") != std::string::npos ||
            line.find("Backuper") != std::string::npos) {
            text += line + "\n";
        }
    }
    return text;
}

// Whether a log line ends with `tail`.
inline bool logged(const AppInstance& instance, const std::string& tail) {
    for (const auto& line : logLines(instance)) {
        if (line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

// A server on the store the environment picks and two instances of one iCloud account, one
// device token each. B's data folder starts as a copy of A's first start with an expense
// (without A's keychain, so B is a device of its own): both hold the first profile with one
// ledger, as a person's second device holds it after a restore.
class ICloudPairTest : public ::testing::Test {
protected:
    // The iCloud account both instances sign in to.
    explicit ICloudPairTest(std::string account) : account_(std::move(account)) {}

    void SetUp() override {
        std::string skip, error;
        server = CloudServer::startForEnvironment(skip, error);
        if (!skip.empty()) {
            GTEST_SKIP() << skip;
        }
        ASSERT_TRUE(server) << error;
        const auto written = server->writeClientConfig(account_);
        ASSERT_TRUE(written);
        configA_ = folder.path() / "a.json";
        std::filesystem::copy_file(*written, configA_);
        const auto configB = server->writeClientConfig(account_);  // another device token
        ASSERT_TRUE(configB);
        configB_ = *configB;
        a = std::make_unique<AppInstance>("A", folder.path() / "a", configA_);
        b = std::make_unique<AppInstance>("B", folder.path() / "b", configB_);

        // An expense in the first start's cash account keeps the account's opening balance
        // where it is when more expenses follow.
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_FALSE(okValue(a->send("txn add 1 first").answer).empty());
        ASSERT_EQ(a->quit(), 0);
        std::filesystem::copy(a->dataFolder(), b->dataFolder(), std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(b->dataFolder() / "Library" / "Keychains");
        startWithICloud(*a);
        ASSERT_FALSE(HasFatalFailure());
        startWithICloud(*b);
        ASSERT_FALSE(HasFatalFailure());
        // B has joined its first profile with the account's copy.
        EXPECT_TRUE(waitUntil([&] { return downloadState(*b, kFirstProfile) == 2; }))
            << channelLog(*b);
    }

    void TearDown() override {
        std::vector<std::unique_ptr<AppInstance>> instances;
        instances.push_back(std::move(a));
        instances.push_back(std::move(b));
        for (auto& instance : instances) {
            if (instance && instance->running()) {
                instance->quit();
            }
            // The whole log of a failed case, once the instance has written it out.
            if (instance && HasFailure()) {
                std::cout << "--- " << instance->name() << "\n" << channelLog(*instance);
            }
        }
        server.reset();
    }

    // Starts (or restarts) the instance, turns the switch on and waits on its virtual clock
    // until the channel is active and every state ready.
    void startWithICloud(AppInstance& instance) {
        ASSERT_TRUE(instance.running() ? true : instance.start()) << instance.error();
        ASSERT_EQ(instance.send("icloud on").answer, "ok");
        nlohmann::json status;
        ASSERT_TRUE(waitUntil([&] { return settled(status = icloudStatusOf(instance)); }))
            << instance.name() << ": " << status.dump() << "\n" << channelLog(instance);
    }

    // Turns both instances' virtual clocks a second at a time, with a short pause of wall time
    // for the work on the network, until `done` holds or `wallSeconds` passed; whether it held.
    bool waitUntil(const std::function<bool()>& done, double wallSeconds = 40) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            for (auto* instance : {a.get(), b.get()}) {
                if (instance->running() && instance->send("advance 1").answer != "ok") {
                    return false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Both instances' channels settled with nothing left in their send queues.
    bool bothSettled() {
        for (auto* instance : {a.get(), b.get()}) {
            const nlohmann::json status = icloudStatusOf(*instance);
            if (!settled(status) || icloudQueuedItems(status) != 0) {
                return false;
            }
        }
        return true;
    }

    // Each running instance's channel status, for the message of a wait for both to settle.
    std::string bothStatuses() {
        std::string text;
        for (auto* instance : {a.get(), b.get()}) {
            if (instance->running()) {
                text += instance->name() + ": " + icloudStatusOf(*instance).dump() + "\n";
            }
        }
        return text;
    }

    // Every record of the account.
    std::vector<ServerRecord> serverRecords() const { return serverRecordsOf(*server, account_); }

    // The profile record of a profile key, none when the account has none.
    std::optional<ServerRecord> profileRecord(const std::string& key) const {
        for (const auto& record : serverRecords()) {
            if (record.type == "OrvaneUserAccount" && record.field("profilePK") == key) {
                return record;
            }
        }
        return std::nullopt;
    }

    // Quits both instances and compares their folders.
    ProfileComparison quitAndCompare() {
        EXPECT_EQ(a->quit(), 0);
        EXPECT_EQ(b->quit(), 0);
        return ProfileComparison::compare(a->dataFolder(), b->dataFolder());
    }

    const std::string& account() const { return account_; }
    // The client configuration file of each instance.
    const std::filesystem::path& configOfA() const { return configA_; }
    const std::filesystem::path& configOfB() const { return configB_; }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<CloudServer> server;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;

private:
    std::string account_;
    std::filesystem::path configA_;
    std::filesystem::path configB_;
};

}  // namespace orv::testing
