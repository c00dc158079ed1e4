#pragma once

// Budget profiles for the category store's reports: opened with a settings file, where the
// report filters are saved, and the rows of the budget report's tests.

#include <cstdio>
#include <memory>
#include <string>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv::testing {

// The budget profile, opened with its settings file.
class ReportSettingsTest : public BudgetTest {
protected:
    void SetUp() override {
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        BudgetTest::SetUp();
        // Opened again, the profile takes its settings file.
        ASSERT_TRUE(provider->reopenDatabase());
        ASSERT_TRUE(settings());
    }
    void TearDown() override {
        BudgetTest::TearDown();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    std::shared_ptr<SettingsHandler> settings() {
        return std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
    }

private:
    ProfileDatabaseHooks savedDatabaseHooks_;
};

// The rows of the budget report (Berlin, March 2025): an expense tree with a subcategory, an
// income category, plans, and transactions that count (split lines, one without category)
// beside ones that never do (a transfer, a planned and a deleted row).
class ReportBudgetRowsTest : public ReportSettingsTest {
protected:
    void SetUp() override {
        ReportSettingsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        auto currencies = provider->getLogic<CurrencyLogic>();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        category("home", 2);
        category("rent", 2, "home");
        category("food", 2);
        category("salary", 1);
        plan("rent", "rent", 300, globalDay(2025, 3, 1));
        plan("food", "food", 100, globalDay(2025, 3, 1));
        const fnd::Date day = berlin(2025, 3, 5, 12);
        transaction("shop", day, 0, {{"rent", 250}, {"food", 40}, {"", 3}});
        transaction("pay", day, 1, {{"salary", 1000}});
        // A transfer never counts, whatever its lines say.
        transaction("move", day, 2, {{"food", 999}});
        // Planned and deleted rows do not count.
        transaction("plannedShop", day, 0, {{"food", 500}}, "cash", 1);
        transaction("deletedShop", day, 0, {{"food", 500}}, "cash", 0, true);
    }

    static BudgetInfoPtr recordOf(const std::shared_ptr<Categories>& category) {
        return category->reportBudgetInfoFrom(berlin(2025, 3, 1), berlin(2025, 3, 31));
    }
    CategoryLogic::List reportArray(bool isIncome) {
        return categories->getReportBudgetArrayForPeriod(berlin(2025, 3, 1), berlin(2025, 3, 31),
                                                         isIncome);
    }
    CategoryLogic::List expenses() { return reportArray(false); }
    static std::shared_ptr<Categories> keyed(const CategoryLogic::List& list,
                                             const std::string& key) {
        for (const auto& category : list) {
            if (category->primaryKey() == key) {
                return category;
            }
        }
        return nullptr;
    }

    // "food 100/40, home 0/0 [rent 300/250]": each category of the array with its plan and
    // actual amount (a subcategory in brackets after its parent; "-" for lines without
    // category), in the array's order.
    static std::string figuresOf(const CategoryLogic::List& list) {
        const auto figures = [](const std::string& key, const BudgetInfo& record) {
            char sums[64];
            std::snprintf(sums, sizeof sums, " %g/%g", record.planSum(), record.factSum());
            return (key.empty() ? std::string("-") : key) + sums;
        };
        std::string text;
        for (const auto& category : list) {
            const auto record = recordOf(category);
            text += (text.empty() ? "" : ", ") + figures(category->primaryKey(), *record);
            if (record->subItems().empty()) {
                continue;
            }
            std::string subItems;
            for (const auto& sub : record->subItems()) {
                subItems += (subItems.empty() ? "" : ", ") + figures(sub->primaryKey(), *sub);
            }
            text += " [" + subItems + "]";
        }
        return text;
    }
};

}  // namespace orv::testing
