#pragma once

// Fakes of the hooks the storage layer calls, and small helpers for tests on real SQLite files.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseBackupServices.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/core/storage/OpenProfileServices.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv::testing {

class FakeUserInterface : public DatabaseUserInterface {
public:
    void presentInfoAlert(const std::string& title,
                          const std::optional<std::string>& message) override {
        std::lock_guard<std::mutex> guard(mutex);
        alerts.push_back(title);
        messages.push_back(message);
    }
    void showWaitViewWithType(int64_t type) override { record("show " + std::to_string(type)); }
    void hideWaitView() override { record("hide"); }
    void disableHideWaitView() override { record("disable"); }
    void enableHideWaitView() override { record("enable"); }

    std::vector<std::string> alertTitles() {
        std::lock_guard<std::mutex> guard(mutex);
        return alerts;
    }
    std::vector<std::optional<std::string>> alertMessages() {
        std::lock_guard<std::mutex> guard(mutex);
        return messages;
    }
    std::vector<std::string> waitViewCalls() {
        std::lock_guard<std::mutex> guard(mutex);
        return waitView;
    }

private:
    void record(const std::string& call) {
        std::lock_guard<std::mutex> guard(mutex);
        waitView.push_back(call);
    }
    std::mutex mutex;
    std::vector<std::string> alerts;
    std::vector<std::optional<std::string>> messages;
    std::vector<std::string> waitView;
};

class FakeOpenProfile : public OpenProfileServices {
public:
    std::shared_ptr<BaseProvider> openProfileProvider() override { return provider.lock(); }
    void repairOpenProfileDatabase() override { ++repairs; }
    void forgetLastProfile() override { ++forgotten; }

    std::weak_ptr<BaseProvider> provider;
    std::atomic<int> repairs{0};
    std::atomic<int> forgotten{0};
};

class FakeBackup : public DatabaseBackupServices {
public:
    bool repairDatabase(const std::filesystem::path& path) override {
        ++repairs;
        return repair ? repair(path) : false;
    }
    std::function<bool(const std::filesystem::path&)> repair;
    std::atomic<int> repairs{0};
};

// Registers the fakes for one test and removes them afterwards.
struct ScopedStorageHooks {
    ScopedStorageHooks()
        : userInterface(std::make_shared<FakeUserInterface>()),
          openProfile(std::make_shared<FakeOpenProfile>()),
          backup(std::make_shared<FakeBackup>()) {
        DatabaseUserInterface::setShared(userInterface);
        OpenProfileServices::setShared(openProfile);
        DatabaseBackupServices::setShared(backup);
    }
    ~ScopedStorageHooks() {
        DatabaseUserInterface::setShared(nullptr);
        OpenProfileServices::setShared(nullptr);
        DatabaseBackupServices::setShared(nullptr);
    }
    std::shared_ptr<FakeUserInterface> userInterface;
    std::shared_ptr<FakeOpenProfile> openProfile;
    std::shared_ptr<FakeBackup> backup;
};

// Profile backups that succeed or fail as the test says, remembering the profiles asked for;
// `onBackup` runs at the moment of each backup.
class RecordingProfileBackups : public ProfileBackupServices {
public:
    bool createBackupSilentMode(const std::string& accountPrimaryKey) override {
        asked.push_back(accountPrimaryKey);
        if (onBackup) {
            onBackup();
        }
        return succeeds;
    }
    bool succeeds = true;
    std::vector<std::string> asked;
    std::function<void()> onBackup;
};

// A provider of one database file.
class FileProvider : public BaseProvider {
public:
    explicit FileProvider(std::filesystem::path path) : path_(std::move(path)) {}
    std::optional<std::filesystem::path> databasePath() const override { return path_; }

private:
    std::filesystem::path path_;
};

// Overwrites `count` bytes of the file from `offset` with a fixed garbage byte.
inline void scribble(const std::filesystem::path& path, std::streamoff offset, size_t count) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    const std::string garbage(count, '\xA5');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// Every row the statement answers, each as its columns' texts joined by "|" — a whole table's
// contents in a form two databases can be compared by.
inline std::vector<std::string> rowsOf(BaseProvider& owner, const std::string& sql) {
    std::vector<std::string> rows;
    StatementPtr statement = owner.prepareStatement(sql);
    const StatementPtr keep = statement;
    while (statement && owner.sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(keep->statement()); ++column) {
            row += statementColumnString(keep, column) + "|";
        }
        rows.push_back(row);
    }
    owner.sqlite_finalize(keep);
    return rows;
}

// A profile's settings store that keeps only its default income and expense categories, as
// the migration steps read and change them.
class CategorySettings : public ProfileSettingsStore {
public:
    std::optional<std::string> lastVersionNumber() override { return std::nullopt; }
    void setLastVersionNumber(const std::string&) override {}
    void setFirstRunGuideNeedShow(bool) override {}
    void setShowiCloudVersionWarning(bool) override {}
    void setShowiCloudLabelTitle(bool) override {}
    int64_t countOfAppLoads() override { return 0; }
    void incCountOfAppLoads() override {}
    bool autoUpdateCurrency() override { return false; }
    void setAutoUpdateCurrency(bool) override {}
    int32_t repeatTransactionsCount() override { return 0; }
    void setLanguage(const std::string&) override {}
    std::string currentLocaleIdentifier() override { return "en_US"; }
    std::string incomeCategoryPrimaryKey() override { return income; }
    void setIncomeCategoryPrimaryKey(const std::string& key) override { income = key; }
    std::string outcomeCategoryPrimaryKey() override { return outcome; }
    void setOutcomeCategoryPrimaryKey(const std::string& key) override { outcome = key; }
    std::string income;
    std::string outcome;
};

}  // namespace orv::testing
