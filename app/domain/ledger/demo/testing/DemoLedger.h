#pragma once

// The demonstration ledger as a test fixture: a profile made from the application's template in
// the test's sandbox, opened with its settings file as the open profile of a profile list of its
// own (sync off), with the moment, zone, locale (and with it the first weekday and the default
// currency), interface language and global operation queue fixed; buildDemoLedger runs the
// generator, requires that it succeeded and drains the main queue.
//
// The default case, 27 June 2024 10:30 in Europe/Berlin with de_DE (EUR, weeks from Monday) and
// English, is the ledger the screen tests take their pictures of: README.md lists what it holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/CurrencyLocaleData.h"
#include "app/domain/ledger/demo/ScreenShotLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// Where and when the ledger is made. The locale's currency becomes the default currency.
struct DemoLedgerCase {
    int year = 2024;
    int month = 6;
    int day = 27;
    int hour = 10;
    int minute = 30;
    std::string zone = "Europe/Berlin";
    std::string locale = "de_DE";
    std::string language = "en";
    // Texts of the interface language beside the development language's (key to text).
    std::map<std::string, std::string> texts;
};

// The platform's locale data with the current locale fixed.
class DemoLocaleData : public CurrencyLocaleData {
public:
    DemoLocaleData(std::shared_ptr<CurrencyLocaleData> platform, std::string locale)
        : platform_(std::move(platform)), locale_(std::move(locale)) {}
    std::vector<std::string> ISOCurrencyCodes() override { return platform_->ISOCurrencyCodes(); }
    std::vector<std::string> availableLocaleIdentifiers() override {
        return platform_->availableLocaleIdentifiers();
    }
    std::string currentLocaleIdentifier() override { return locale_; }
    std::string currencyCode(const std::string& locale) override {
        return platform_->currencyCode(locale);
    }
    std::string currencySymbol(const std::string& locale) override {
        return platform_->currencySymbol(locale);
    }
    std::string displayNameForCurrencyCode(const std::string& locale,
                                           const std::string& code) override {
        return platform_->displayNameForCurrencyCode(locale, code);
    }
    std::string displayNameForCurrencySymbol(const std::string& locale,
                                             const std::string& code) override {
        return platform_->displayNameForCurrencySymbol(locale, code);
    }
    std::string localizedString(const std::string& key) override {
        return platform_->localizedString(key);
    }
    std::string dataVersion() override { return platform_->dataVersion(); }

private:
    std::shared_ptr<CurrencyLocaleData> platform_;
    std::string locale_;
};

// The interface language fixed: its code, and its texts over the development language's.
class DemoTextServices : public OVTextServices {
public:
    DemoTextServices(std::string language, std::map<std::string, std::string> texts)
        : language_(std::move(language)), texts_(std::move(texts)) {}
    std::string localizedStringForKey(const std::string& key) const override {
        auto found = texts_.find(key);
        return found == texts_.end() ? OVTextServices::localizedStringForKey(key) : found->second;
    }
    std::string currentLanguage() const override { return language_; }

private:
    std::string language_;
    std::map<std::string, std::string> texts_;
};

// A global operation queue that only counts its hold and tells the test of each change.
class DemoHoldQueue : public GlobalExecutionManaging {
public:
    void addOperation(std::shared_ptr<fnd::Operation>) override {}
    void cancelOperationsWithClass(const std::string&) override {}
    void lockExecution() override {
        ++holds;
        ++raised;
        if (onHold) {
            onHold(true);
        }
    }
    void unlockExecution() override {
        --holds;
        if (onHold) {
            onHold(false);
        }
    }
    int holds = 0;
    int raised = 0;
    std::function<void(bool raised)> onHold;
};

class DemoLedgerTest : public LedgerTest {
protected:
    void SetUp() override {
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        savedTextServices_ = OVTextServices::shared();
        SettingsHandler::registerWithProfileDatabases();
        LedgerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Opened again, the profile takes its settings file.
        ASSERT_TRUE(provider->reopenDatabase());
        provider->setGlobalExecutionManager(queue);
        profiles = AccountDataProvider::create();
        ASSERT_TRUE(profiles);
        auto profile = UserAccount::create();
        profile->setPrimaryKey(profileKey);
        profiles->setLastAccount(profile);
        profiles->setDataProvider(provider);
        ASSERT_TRUE(profiles->systemInfo());
        profiles->systemInfo()->setUseiCloud(false);
        setCase(DemoLedgerCase());
    }
    void TearDown() override {
        ScreenShotLogic::setCloudSessionSyncing(nullptr);
        if (profiles) {
            profiles->setDataProvider(nullptr);
            profiles->closeDatabase();
        }
        LedgerTest::TearDown();
        environment_.reset();
        LocaleManager::shared().setLocaleService(nullptr);
        CurrencyLocaleData::setShared(nullptr);
        OVTextServices::setShared(savedTextServices_);
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    // Fixes the moment, zone, locale and language of the case (the ledger is not made).
    void setCase(const DemoLedgerCase& demo) {
        environment_.reset();
        environment_ = std::make_unique<fnd::testing::DateEnvironment>(demo.zone, demo.locale);
        fnd::DateComponents parts;
        parts.year = demo.year;
        parts.month = demo.month;
        parts.day = demo.day;
        parts.hour = demo.hour;
        parts.minute = demo.minute;
        parts.second = 0;
        const std::optional<fnd::Date> now =
            fnd::Calendar::currentCalendar()->dateFromComponents(parts);
        ASSERT_TRUE(now);
        environment_->setNow(*now);
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale(demo.locale)));
        CurrencyLocaleData::setShared(nullptr);
        CurrencyLocaleData::setShared(
            std::make_shared<DemoLocaleData>(CurrencyLocaleData::shared(), demo.locale));
        OVTextServices::setShared(std::make_shared<DemoTextServices>(demo.language, demo.texts));
    }

    // Makes the ledger of the case; the test fails unless every write succeeded.
    void buildDemoLedger(const DemoLedgerCase& demo = DemoLedgerCase()) {
        setCase(demo);
        ASSERT_TRUE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
        fnd::testing::drainMainQueue();
    }

    std::shared_ptr<DemoHoldQueue> queue = std::make_shared<DemoHoldQueue>();
    std::shared_ptr<AccountDataProvider> profiles;

private:
    ProfileDatabaseHooks savedDatabaseHooks_;
    std::shared_ptr<const OVTextServices> savedTextServices_;
    std::unique_ptr<fnd::testing::DateEnvironment> environment_;
};

}  // namespace orv::testing
