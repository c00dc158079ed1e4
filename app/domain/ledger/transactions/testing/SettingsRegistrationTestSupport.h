/*
 * Builds the registration fixture on a second opening of the profile, made once the settings hooks
 * are registered. SetUp goes straight to the ledger fixture and repeats the registration steps
 * itself, because the currency row and the logics have to belong to the reopened provider. The
 * hooks are shared by the whole process, so TearDown puts back the ones found at the start.
 */
#pragma once

// The registration fixture on a profile opened as the application opens one, so that it has
// its settings store (the default account, the report filters, the deleted-records switch).

#include <gtest/gtest.h>

#include <memory>

#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv::testing {

class SettingsRegistrationTest : public RegistrationTest {
protected:
    void SetUp() override {
        // Taken before anything can fail: TearDown also runs after a failed assertion in SetUp and
        // needs the earlier hooks by then.
        savedDatabaseHooks = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        LedgerTest::SetUp();
        provider->closeDatabase();
        provider = DatabaseProvider::initWithAccountPrimaryKey(profileKey);
        ASSERT_TRUE(provider);
        // The model's environment still holds the closed provider until this line.
        model->environment->provider = provider;
        settings = std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
        ASSERT_TRUE(settings);
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        balances = provider->getLogic<BalanceLogic>();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(balances && transactions);
    }
    void TearDown() override {
        // The profile is torn down while the hooks it was opened with are still current.
        RegistrationTest::TearDown();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks);
    }

    ProfileDatabaseHooks savedDatabaseHooks;
    std::shared_ptr<SettingsHandler> settings;
};

}  // namespace orv::testing
