#pragma once

// The report engine's tests: the fixture ledger in a profile opened with its settings file, at
// a fixed "now" (15 February 2024, noon, UTC), in a profile shared with two users; and the
// plain SQL the tests reckon report figures with.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/ProfileSharingHooks.h"
#include "app/core/model/User.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/testing/ReportFixtureLedger.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv::testing {

// Users of the fixture's shared profile, known by their ids.
class FixtureProfileSharing : public ProfileSharingHooks {
public:
    bool hasSharingUsersForProfile(const UserAccountRecordPtr&) const override { return true; }
    std::shared_ptr<User> getTransactionUserById(const std::string& userId, bool) const override {
        if (userId.empty()) {
            return nullptr;
        }
        auto user = User::create();
        user->setPrimaryKey(userId);
        user->setName(userId == "user-a" ? "Ann" : "Bob");
        return user;
    }
};

// Whether the open profile counts as shared (report filtering and grouping by user).
class FixtureSettingsEnvironment : public SettingsEnvironment {
public:
    bool isCurrentProfileShared() override { return shared; }
    bool shared = true;
};

// One reckoned figure per row: key path "income/group/category" to the amount.
using Figures = std::map<std::string, double>;

class ReportEngineTest : public LedgerTest {
protected:
    ReportEngineTest() : dates_("UTC", "en_US", fnd::testing::utc(2024, 2, 15, 12)) {}

    void SetUp() override {
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        SettingsEnvironment::setShared(environment);
        ProfileSharingHooks::setShared(std::make_shared<FixtureProfileSharing>());
        LedgerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Opened again, the profile takes its settings file.
        ASSERT_TRUE(provider->reopenDatabase());
        ASSERT_TRUE(settings());
        model->environment->count = 0;
        ReportFixtureLedger ledger(*provider, seed());
        ledger.build();
        if (HasFatalFailure()) {
            return;
        }
        model->environment->currency = provider->getLogic<CurrencyLogic>()->getDefaultCurrency();
        engine = provider->getLogic<DiagramReportItemLogic>();
        ASSERT_TRUE(engine);
        if (setsJanuary) {
            januaryReport();
        }
    }
    void TearDown() override {
        engine.reset();
        LedgerTest::TearDown();
        ProfileSharingHooks::setShared(nullptr);
        SettingsEnvironment::setShared(nullptr);
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    virtual uint32_t seed() const { return ReportFixtureLedger::kDefaultSeed; }

    std::shared_ptr<SettingsHandler> settings() {
        return std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
    }
    // The report period: January 2024, a custom period.
    void januaryReport() {
        settings()->setReportsPeriodType(0);
        settings()->setReportsCustomBeginDate(ReportFixtureLedger::day(2024, 1, 1));
        settings()->setReportsCustomEndDate(ReportFixtureLedger::day(2024, 1, 31));
    }

    // The rows of a query: each row's columns as text, joined by "|".
    std::vector<std::string> rowsOf(const std::string& sql,
                                    const std::vector<fnd::Value>& values = {}) {
        std::vector<std::string> rows;
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        EXPECT_TRUE(statement) << sql;
        if (statement && statement->bindValues(values) == SQLITE_OK) {
            const int columns = sqlite3_column_count(keep->statement());
            while (provider->sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int column = 0; column < columns; ++column) {
                    row += (column ? "|" : "") + statementColumnString(keep, column);
                }
                rows.push_back(row);
            }
        }
        provider->sqlite_finalize(keep);
        return rows;
    }
    // A query of (key, amount) rows as figures.
    Figures figuresOf(const std::string& sql, const std::vector<fnd::Value>& values = {}) {
        Figures figures;
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        EXPECT_TRUE(statement) << sql;
        if (statement && statement->bindValues(values) == SQLITE_OK) {
            while (provider->sqlite3_step(statement) == SQLITE_ROW) {
                figures[statementColumnString(keep, 0)] += statementColumnDouble(keep, 1);
            }
        } else {
            ADD_FAILURE() << "could not run " << sql;
        }
        provider->sqlite_finalize(keep);
        return figures;
    }

    // The test's zone, locale and "now".
    fnd::testing::DateEnvironment& dates() { return dates_; }

    // Whether SetUp makes January 2024 the report period.
    bool setsJanuary = true;
    std::shared_ptr<FixtureSettingsEnvironment> environment =
        std::make_shared<FixtureSettingsEnvironment>();
    std::shared_ptr<DiagramReportItemLogic> engine;

private:
    fnd::testing::DateEnvironment dates_;
    ProfileDatabaseHooks savedDatabaseHooks_;
};

}  // namespace orv::testing
