#pragma once

// Test support for the report and export filter screen and its pickers (header only): the
// March 2025 profile of the chart reports with its filter screens registered, payees and
// classes to add, the stored keys of a filter as text, a count of the filter notices, and
// figures by plain SQL over the profile's tables.

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/features/reports/CsvFilterCategoryViewController.h"
#include "app/features/reports/CsvGuidFilterListViewController.h"
#include "app/features/reports/CsvReportFilterViewController.h"
#include "app/features/reports/ScreensReports.h"
#include "app/features/reports/testing/ReportChartScreenTestFixture.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv::testing {

class CsvFilterTest : public ReportChartScreenTest {
protected:
    explicit CsvFilterTest(Measurer measurer = Measurer::FixedWidth,
                           const ui::Environment& environment = ui::Environment::phone())
        : ReportChartScreenTest(measurer, environment) {}

    void SetUp() override {
        ReportChartScreenTest::SetUp();
        ScreensReports::registerCsvFilterScreens();
        noticeToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
            BaseSettingsHandler::kReportFilterUpdateNotification,
            [this](const fnd::Notification&) { ++filterNotices; });
    }

    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(noticeToken_);
        ReportChartScreenTest::TearDown();
    }

    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = Payee::create();
        payee->setName(name);
        EXPECT_TRUE(provider->getLogic<PayeeLogic>()->addObject(payee).ok());
        return payee;
    }

    std::shared_ptr<ClassType> addClass(const std::string& name) {
        auto item = ClassType::create();
        item->setName(name);
        EXPECT_TRUE(provider->getLogic<ClassTypeLogic>()->addObject(item).ok());
        return item;
    }

    // The stored list of a key as "[k1,k2]", "[]" or "null".
    std::string storedKeys(const SettingsKeyDeclaration& key) {
        const fnd::Value stored = settings->stored(key);
        if (stored.isNull()) {
            return "null";
        }
        std::string text = "[";
        if (const auto* list = stored.array()) {
            for (const auto& entry : *list) {
                if (text.size() > 1) {
                    text += ",";
                }
                text += entry.string() ? *entry.string() : std::string("?");
            }
        }
        return text + "]";
    }

    // The primary keys a query answers, joined as a stored list reads.
    std::string keysBySQL(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        std::string text = "[";
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            if (text.size() > 1) {
                text += ",";
            }
            const char* key = statementColumnText(keep, 0);
            text += key ? key : "";
        }
        provider->sqlite_finalize(keep);
        return text + "]";
    }

    // The filter screen of a report type in a window, shown.
    std::shared_ptr<CsvReportFilterViewController> showFilterScreen(ReportType type) {
        filterScreen = CsvReportFilterViewController::instantiate();
        filterScreen->setReportType(type);
        showInWindow(filterScreen);
        ui::testing::runUntilIdle();
        return filterScreen;
    }

    // The screen on top of the stack, once the push or pop has settled.
    template <typename Screen>
    std::shared_ptr<Screen> topAs() {
        ui::testing::runUntilIdle();
        ui::testing::advance(0.5);
        ui::testing::runUntilIdle();
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }

    void popAndSettle() {
        navigation->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
        ui::testing::advance(0.5);
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<CsvReportFilterViewController> filterScreen;
    int filterNotices = 0;

private:
    fnd::NotificationObserverToken noticeToken_;
};

}  // namespace orv::testing
