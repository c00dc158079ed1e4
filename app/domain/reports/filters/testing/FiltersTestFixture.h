/*
 * Gives a test its own profile in a temporary folder, wired to process-wide hooks and
 * environments. SetUp installs the hooks first, opens the profile, then takes the record logics
 * and the settings handler from its provider. The add helpers store through these logics, while
 * storedKeys and storedOnDisk show what the settings hold. TearDown closes the profile before it
 * takes the settings environment and the storage hooks away.
 */
#pragma once

// Test support for the filter sources (header only): a profile made from the application's
// template, opened as the open profile with its settings, and helpers that store records.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/User.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// The open profile counts as shared while `shared` is set.
class SharedProfileEnvironment : public SettingsEnvironment {
public:
    bool shared = false;
    // Null until SetUp has the profile's settings, and again once TearDown clears it.
    std::shared_ptr<BaseSettingsHandler> handler;
    bool isCurrentProfileShared() override { return shared; }
    std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
};

class FiltersTest : public ::testing::Test {
protected:
    using Keys = ProfileSettingsKeys;

    FiltersTest() {
        // Members are built before this body runs, so folder_ already exists although it is
        // declared further down.
        fnd::Sandbox::setRoot(folder_.path());
        OVUserDefaults::resetStandardUserDefaults();
    }

    void SetUp() override {
        // Taken before the steps below can change the hooks, so that TearDown can put back what
        // was there before the test.
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        storageHooks_ = std::make_unique<ScopedStorageHooks>();
        SettingsHandler::registerWithProfileDatabases();
        SettingsEnvironment::setShared(environment);
        JournalHooks journalHooks;
        journalHooks.cloud = cloud_;
        JournalHooks::setCurrent(journalHooks);
        provider = openTemplateProfile(profileKey);
        ASSERT_TRUE(provider);
        // Opened again with the settings store registered above.
        ASSERT_TRUE(provider->reopenDatabase());
        model_.environment->provider = provider;
        payees = provider->getLogic<PayeeLogic>();
        classes = provider->getLogic<ClassTypeLogic>();
        accounts = provider->getLogic<BalanceLogic>();
        users = provider->getLogic<UserLogic>();
        settings = std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
        // A failed ASSERT leaves SetUp at once and gtest then skips the test body, so tests can
        // use these pointers without checking them.
        ASSERT_TRUE(payees);
        ASSERT_TRUE(classes);
        ASSERT_TRUE(accounts);
        ASSERT_TRUE(users);
        ASSERT_TRUE(settings);
        environment->handler = settings;
        // Compares pointers, not contents: the default handler has to be the very instance that
        // tests reach through settings.
        ASSERT_EQ(BaseSettingsHandler::defaultBaseSettingHandler(), settings);
        // Registered last, so notices posted while the profile is being opened are not counted.
        // The lambda captures this, which is why TearDown must remove the observer before the
        // fixture is destroyed.
        noticeToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
            BaseSettingsHandler::kReportFilterUpdateNotification,
            [this](const fnd::Notification&) { ++filterNotices; });
    }

    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(noticeToken_);
        environment->handler.reset();
        closeProfileAndSettle(provider);
        SettingsEnvironment::setShared(nullptr);
        storageHooks_.reset();
        // Set last, so the saved hooks stand whatever the destruction of storageHooks_ does to
        // them.
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    // The add helpers return a value, so they can't use ASSERT; after a failed store the test is
    // marked failed but still gets the object and runs on.
    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = Payee::create();
        payee->setName(name);
        EXPECT_TRUE(payees->addObject(payee).ok());
        return payee;
    }

    std::shared_ptr<ClassType> addClass(const std::string& name) {
        auto item = ClassType::create();
        item->setName(name);
        EXPECT_TRUE(classes->addObject(item).ok());
        return item;
    }

    std::shared_ptr<Balance> addAccount(const std::string& name, int32_t type,
                                        bool hidden = false) {
        auto account = Balance::create();
        account->setName(name);
        account->setBalanceType(type);
        account->setCurrencyKey("USD");
        EXPECT_TRUE(accounts->addObject(account).ok());
        if (hidden) {
            // Hidden accounts are put away through the account store, as the accounts tab does.
            EXPECT_TRUE(accounts->hideObject(account).ok());
        }
        return account;
    }

    std::shared_ptr<User> addUser(const std::string& name) {
        auto user = User::create();
        user->setName(name);
        EXPECT_TRUE(users->addObject(user).ok());
        return user;
    }

    // The primary keys stored under the key; "null" when nothing is stored.
    std::string storedKeys(const SettingsKeyDeclaration& key) {
        const fnd::Value stored = settings->stored(key);
        if (stored.isNull()) {
            return "null";
        }
        std::string text = "[";
        // An empty list gives "[]", which stays distinct from "null"; a stored value that is not
        // an array gives "[]" as well.
        if (const auto* list = stored.array()) {
            for (const auto& entry : *list) {
                // Length 1 means only the bracket is there, so the first key gets no comma: keys a
                // and b build "[a", then "[a,", then "[a,b".
                if (text.size() > 1) {
                    text += ",";
                }
                text += entry.string() ? *entry.string() : "?";
            }
        }
        return text + "]";
    }

    // The stored file read back from disk, as another process would see it.
    fnd::Value storedOnDisk(const SettingsKeyDeclaration& key) {
        auto reread = SettingsHandler::initWithSettingsFilePath(settings->path());
        // If no handler can be made from the file, a default-constructed Value comes back instead
        // of a failure.
        return reread ? reread->stored(key) : fnd::Value();
    }

    // gtest builds a new fixture object for each test, so each gets its own key and filterNotices
    // starts at zero.
    std::string profileKey = fnd::makeUUIDString();
    std::shared_ptr<SharedProfileEnvironment> environment =
        std::make_shared<SharedProfileEnvironment>();
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<PayeeLogic> payees;
    std::shared_ptr<ClassTypeLogic> classes;
    std::shared_ptr<BalanceLogic> accounts;
    std::shared_ptr<UserLogic> users;
    std::shared_ptr<SettingsHandler> settings;
    int filterNotices = 0;

private:
    fnd::testing::TemporaryFolder folder_;
    ScopedModelEnvironment model_;
    ProfileDatabaseHooks savedDatabaseHooks_;
    std::unique_ptr<ScopedStorageHooks> storageHooks_;
    std::shared_ptr<FakeCloudSending> cloud_ = std::make_shared<FakeCloudSending>();
    fnd::NotificationObserverToken noticeToken_;
};

}  // namespace orv::testing
