#pragma once

// A fixture with a profile database made from the application's template, opened by a
// DatabaseProvider of its own, with the journal and a fake iCloud manager registered. The
// ledger libraries' tests build on it.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

class LedgerTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        hooks = std::make_unique<ScopedStorageHooks>();
        model = std::make_unique<ScopedModelEnvironment>();
        JournalHooks journalHooks;
        journalHooks.cloud = cloud;
        JournalHooks::setCurrent(journalHooks);
        provider = openLedgerProfile(profileKey);
        ASSERT_TRUE(provider);
        model->environment->provider = provider;
        model->environment->count = 7;
        model->environment->version = 80;
    }
    void TearDown() override {
        closeProfileAndSettle(provider);
        model.reset();
        hooks.reset();
        SandboxTest::TearDown();
    }

    static std::shared_ptr<DatabaseProvider> openLedgerProfile(const std::string& key) {
        return openTemplateProfile(key);
    }

    // The profile closed and opened again, as the program's next start finds it (after a
    // crash, say): a new provider with nothing remembered.
    void reopenProfile() {
        closeProfileAndSettle(provider);
        provider = openLedgerProfile(profileKey);
        ASSERT_TRUE(provider);
        model->environment->provider = provider;
        JournalHooks journalHooks;
        journalHooks.cloud = cloud;
        JournalHooks::setCurrent(journalHooks);
    }

    // Runs SQL on the profile database directly; answers SQLite's result.
    int exec(const std::string& sql) { return provider->executeSQL(sql); }
    // The first column of the first row as a whole number, -1 without a row.
    int64_t count(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        int64_t value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnInt64(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    // The first column of the first row as text, "" without a row.
    std::string text(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        std::string value;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnString(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    int64_t journalRows() { return count("SELECT COUNT(*) FROM `sync`"); }

    // Makes every write to the table fail (a trigger raising an abort) until dropped.
    void failWritesTo(const std::string& table, const std::string& operation = "INSERT") {
        const std::string name = "fail_" + table + "_" + operation;
        ASSERT_EQ(exec("CREATE TRIGGER `" + name + "` BEFORE " + operation + " ON `" + table +
                       "` BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  SQLITE_DONE);
    }
    void allowWritesTo(const std::string& table, const std::string& operation = "INSERT") {
        exec("DROP TRIGGER IF EXISTS `fail_" + table + "_" + operation + "`");
    }

    std::unique_ptr<ScopedStorageHooks> hooks;
    std::unique_ptr<ScopedModelEnvironment> model;
    std::shared_ptr<FakeCloudSending> cloud = std::make_shared<FakeCloudSending>();
    const std::string profileKey = fnd::makeUUIDString();
    std::shared_ptr<DatabaseProvider> provider;
};

// An existing profile of another data folder opened as LedgerTest opens its own: what a child
// process of a kill test works on. Closed when it goes.
struct ProfileOfFolder {
    ProfileOfFolder(const std::filesystem::path& root, const std::string& key) {
        fnd::Sandbox::setRoot(root);
        OVUserDefaults::resetStandardUserDefaults();
        hooks = std::make_unique<ScopedStorageHooks>();
        model = std::make_unique<ScopedModelEnvironment>();
        JournalHooks journalHooks;
        journalHooks.cloud = std::make_shared<FakeCloudSending>();
        JournalHooks::setCurrent(journalHooks);
        provider = openTemplateProfile(key);
        if (provider) {
            model->environment->provider = provider;
            model->environment->count = 7;
            model->environment->version = 80;
        }
    }
    ~ProfileOfFolder() {
        if (provider) {
            provider->closeDatabase();
        }
    }
    ProfileOfFolder(const ProfileOfFolder&) = delete;
    ProfileOfFolder& operator=(const ProfileOfFolder&) = delete;

    std::unique_ptr<ScopedStorageHooks> hooks;
    std::unique_ptr<ScopedModelEnvironment> model;
    std::shared_ptr<DatabaseProvider> provider;
};

}  // namespace orv::testing
