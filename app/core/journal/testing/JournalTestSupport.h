#pragma once

// A small journaled logic over the real `payee` table, a fake iCloud sync manager and a fixture
// with a profile database made from the application's template.

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/model/Payee.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// The payee table's logic as far as the journal needs one: the rows of `payee`, and on request
// answers from memory instead of the table.
class JournalTestPayeeLogic : public BaseSyncLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<JournalTestPayeeLogic>()).
    static constexpr const char* kModelClass = "Payee";
    JournalTestPayeeLogic(const std::shared_ptr<BaseProvider>& provider,
                          const std::string& objectClass)
        : BaseSyncLogic(provider, objectClass) {}

    static void registerLogic() {
        LogicFactory::shared().registerLogic<JournalTestPayeeLogic>("PayeeLogic");
    }

    using BaseSyncLogic::getObject;
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override {
        if (memoryAnswer) {
            return memoryAnswer(key);
        }
        if (answerFromMemory) {
            auto found = memory.find(key);
            return found != memory.end() ? found->second : nullptr;
        }
        return BaseSyncLogic::getObject(key, cash);
    }

    using BaseSyncLogic::getObjectWithStatement;
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override {
        auto payee = std::make_shared<Payee>();
        fillFromRow(*payee, statement);
        if (cash) {
            if (auto owner = provider()) {
                owner->setObject(payee, payee->primaryKey());
            }
            checkContainsObject(payee);
        }
        return payee;
    }

    void reloadObject(const fnd::ObjectPtr& object) override {
        auto payee = std::dynamic_pointer_cast<Payee>(object);
        auto owner = provider();
        if (!payee || !owner) {
            return;
        }
        StatementPtr statement =
            owner->prepareStatement("SELECT * FROM `payee` WHERE `primaryKey`=?");
        const StatementPtr keep = statement;
        if (statement && statement->bindValues({fnd::Value(payee->primaryKey())}) == SQLITE_OK &&
            owner->sqlite3_step(statement) == SQLITE_ROW) {
            fillFromRow(*payee, keep);
        }
        owner->sqlite_finalize(keep);
        checkContainsObject(payee);
    }

    std::string className() const override { return "PayeeLogic"; }

    bool answerFromMemory = false;
    std::unordered_map<std::string, std::shared_ptr<BaseObject>> memory;
    // Answers every look-up when set (a benchmark's own index of its records).
    std::function<std::shared_ptr<BaseObject>(const std::string&)> memoryAnswer;
    // Every insert and update fails while set.
    bool failRowWrites = false;

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override {
        auto payee = std::dynamic_pointer_cast<Payee>(record);
        return write(
            "INSERT INTO `payee` (`name`, `imageName`, `email`, `description`, "
            "`isDeleted`, `primaryKey`) VALUES (?, ?, ?, ?, ?, ?)",
            *payee);
    }
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override {
        auto payee = std::dynamic_pointer_cast<Payee>(record);
        return write(
            "UPDATE `payee` SET `name`=?, `imageName`=?, `email`=?, `description`=?, "
            "`isDeleted`=? WHERE `primaryKey`=?",
            *payee);
    }

private:
    static void fillFromRow(Payee& payee, const StatementPtr& statement) {
        payee.setPrimaryKey(statementColumnString(statement, 0));
        payee.setName(statementColumnString(statement, 1));
        payee.setImageName(statementColumnString(statement, 2));
        payee.setEmail(statementColumnString(statement, 3));
        payee.setDescriptionPayee(statementColumnString(statement, 4));
        payee.setIsDeleted(statementColumnInt(statement, 5) != 0);
    }

    fnd::Status write(const char* sql, const Payee& payee) {
        auto owner = provider();
        if (failRowWrites || !owner) {
            return fnd::Error("JournalTestPayeeLogic", 1);
        }
        StatementPtr statement = owner->prepareCachedStatement(sql);
        const StatementPtr keep = statement;
        int rc = statement
                     ? statement->bindValues(
                           {fnd::Value(payee.name()), fnd::Value(payee.imageName()),
                            fnd::Value(payee.email()), fnd::Value(payee.descriptionPayee()),
                            fnd::Value(payee.isDeleted() ? 1 : 0), fnd::Value(payee.primaryKey())})
                     : SQLITE_ERROR;
        if (rc == SQLITE_OK) {
            rc = owner->sqlite3_step(statement);
        }
        owner->finalizeCachedStatement(keep);
        if (rc != SQLITE_DONE) {
            return fnd::Error("JournalTestPayeeLogic", rc);
        }
        return {};
    }
};

// The iCloud sync manager: records what it is handed and, like a manager with iCloud on that
// saves at once, runs each completion at once unless told to hold them. With `iCloudOn` false
// it says it reads no entries and completes each at once, as the manager does while its switch
// is off (what it is handed all the same is still recorded, so a test sees a send that should
// not have come).
class FakeCloudSending : public JournalCloudSending {
public:
    struct Sent {
        SyncPtr entry;
        std::string accountPrimaryKey;
        // The entry as the manager archives it for its record (dictionary form).
        fnd::Value::Dictionary dictionary;
    };

    void sendSync(const SyncPtr& entry, const std::string& accountPrimaryKey,
                  std::function<void()> saveCompletionHandler) override {
        std::function<void()> run;
        {
            std::lock_guard<std::mutex> guard(mutex);
            AnyCoder coder;
            sent.push_back({entry, accountPrimaryKey, coder.encodeAppObject(entry)});
            if (holdCompletions && iCloudOn) {
                held.push_back(std::move(saveCompletionHandler));
            } else {
                run = std::move(saveCompletionHandler);
            }
        }
        if (run) {
            run();
        }
    }
    void sendDefaultCurrency() override { ++defaultCurrencySends; }
    bool readsEntries() const override { return iCloudOn; }

    std::vector<Sent> sentEntries() {
        std::lock_guard<std::mutex> guard(mutex);
        return sent;
    }
    void completeHeld() {
        std::vector<std::function<void()>> completions;
        {
            std::lock_guard<std::mutex> guard(mutex);
            completions.swap(held);
        }
        for (auto& completion : completions) {
            completion();
        }
    }

    std::mutex mutex;
    std::vector<Sent> sent;
    std::vector<std::function<void()>> held;
    bool holdCompletions = false;
    std::atomic<bool> iCloudOn{true};
    int defaultCurrencySends = 0;
};

// A profile database made from the template, opened by a DatabaseProvider of its own profile
// key, with the journal and the payee test logic, and the fake iCloud manager registered.
// The profile of that key in the test's sandbox, made from the application's template on
// first use, opened by a provider of its own; null when it cannot be made or opened.
inline std::shared_ptr<DatabaseProvider> openTemplateProfile(const std::string& key) {
    const auto path = fnd::Sandbox::documents() / ("." + key) / "database.sql";
    std::filesystem::create_directories(path.parent_path());
    if (!std::filesystem::exists(path) &&
        !DatabaseTemplate::createDatabaseFromResource("database", path).ok()) {
        return nullptr;
    }
    auto opened = std::make_shared<DatabaseProvider>();
    opened->setAccountPrimaryKey(key);
    return opened->initializeDatabase() ? opened : nullptr;
}

// The end of a test on a profile: the main queue's work runs, the profile closes, the journal
// hooks are cleared and the app-wide settings file finishes its queued writes.
inline void closeProfileAndSettle(const std::shared_ptr<DatabaseProvider>& provider) {
    fnd::testing::drainMainQueue();
    if (provider) {
        provider->closeDatabase();
    }
    JournalHooks::setCurrent({});
    if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
            OVUserDefaults::standardUserDefaults().storage())) {
        file->waitForPendingWork();
    }
}

class JournalTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        hooks = std::make_unique<ScopedStorageHooks>();
        model = std::make_unique<ScopedModelEnvironment>();
        JournalHooks journalHooks;
        journalHooks.cloud = cloud;
        JournalHooks::setCurrent(journalHooks);
        provider = openProfile(profileKey);
        ASSERT_TRUE(provider);
        model->environment->provider = provider;
        model->environment->count = 7;
        model->environment->version = 80;
        payees = provider->getLogic<JournalTestPayeeLogic>();
        journal = provider->getLogic<SyncLogic>();
        ASSERT_TRUE(payees && journal);
        observer = std::make_shared<fnd::Object>();
        payees->addTarget(observer, [this] { ++payeeNotices; });
        journal->addTarget(observer, [this] { ++journalNotices; });
    }
    void TearDown() override {
        closeProfileAndSettle(provider);
        model.reset();
        hooks.reset();
        SandboxTest::TearDown();
    }

    static std::shared_ptr<DatabaseProvider> openProfile(const std::string& key) {
        return openTemplateProfile(key);
    }

    std::shared_ptr<Payee> makePayee(const std::string& name) {
        auto payee = Payee::create();
        payee->setName(name);
        return payee;
    }

    // Runs SQL on the profile database directly; answers SQLite's result.
    int exec(const std::string& sql) { return provider->executeSQL(sql); }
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
    int64_t journalRows() { return count("SELECT COUNT(*) FROM `sync`"); }

    std::unique_ptr<ScopedStorageHooks> hooks;
    std::unique_ptr<ScopedModelEnvironment> model;
    std::shared_ptr<FakeCloudSending> cloud = std::make_shared<FakeCloudSending>();
    const std::string profileKey = fnd::makeUUIDString();
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<JournalTestPayeeLogic> payees;
    std::shared_ptr<SyncLogic> journal;
    fnd::ObjectPtr observer;
    int payeeNotices = 0;
    int journalNotices = 0;
};

}  // namespace orv::testing
