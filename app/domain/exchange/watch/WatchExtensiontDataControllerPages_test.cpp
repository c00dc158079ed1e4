// The watch's data pages as a generation run sends them, compared with the ledger's rows.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/settings/AppWideSettings.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/domain/exchange/watch/testing/WatchExchangeTestSupport.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"

namespace {

using orv::WatchExtensiontDataController;
using orv::testing::waitFor;
using orv::testing::WatchExchangeTest;

TEST_F(WatchExchangeTest, aRunSendsEveryPageInOrderAndTheComplicationListAsComplicationInfo) {
    pairWatch();
    controller->generateDataForWatch();
    // This is the last name in the expected order, so once it has arrived the earlier objects of
    // the run are in the watch's log too.
    ASSERT_TRUE(waitFor([&] { return watch->count("paidTransactions.plist") == 1; }));
    settle();
    // The pairing starts a run of its own, and under load it may finish before this one
    // supersedes it. A second run sends only what changed, and the complication list goes
    // with every run: so each page arrives once, in order, and only the complication may repeat.
    std::vector<std::string> names;
    // Each name is taken by copy because the image object's name is rewritten before it is stored.
    for (auto name : watch->names()) {
        // The icons' object is named by a fresh UUID.
        if (name.rfind("images_", 0) == 0) name = "images";
        // Only a repeated complication is dropped. A page sent twice still enters the list and
        // fails the comparison below.
        if (name == "complicationInfo" && std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
    }
    const std::vector<std::string> expected = {"currencies.plist", "images", "balances.plist", "categories.plist",
                                               "expensesTab.plist", "incomesTab.plist", "netWorth.plist",
                                               "complicationInfo", "planTransactions.plist", "paidTransactions.plist"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(watch->last("complicationInfo")->channel, "complication");
}

TEST_F(WatchExchangeTest, accountRecordsFollowTheLedgerAndOnlyTheDefaultAccountIsMarked) {
    pairWatch();
    controller->generateDataForWatch();
    ASSERT_TRUE(waitFor([&] { return watch->count("balances.plist") == 1; }));
    const auto records = watch->last("balances.plist")->value;
    ASSERT_TRUE(records.array());
    std::vector<std::string> keys;
    int marked = 0;
    for (const auto& record : *records.array()) {
        keys.push_back(record["primaryKey"].stringOr(""));
        // The mark is found by its presence, not its value: a record carrying it as false would be
        // counted here and then fail the next check.
        if (record.find("isLastObject")) {
            ++marked;
            EXPECT_TRUE(record["isLastObject"].boolValue());
            EXPECT_EQ(record["primaryKey"],
                      fnd::Value(provider->getLogic<orv::BalanceLogic>()->getLastObject()->primaryKey()));
        }
    }
    EXPECT_EQ(marked, 1);
    // The order of the records is not under test, so a sorted copy is compared with the query's
    // sorted keys. Duplicates are kept, so an account sent twice fails as surely as a missing or a
    // deleted one.
    auto sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, rowsOf("SELECT `primaryKey` FROM `balance` WHERE `isDeleted` = 0 ORDER BY `primaryKey`"));
}

TEST_F(WatchExchangeTest, theExpensePageShowsPastFactsPositiveAndNothingFromTomorrowOn) {
    // The page is built by a direct call, so this test needs neither a paired watch nor a run.
    const auto page = controller->generatePageDataWithFlowType(2);
    ASSERT_TRUE(page.at("chartData").array());
    // A fixed date stands for tomorrow, so the split holds only while the controller takes 15
    // February 2024 as today.
    const double tomorrow = fnd::testing::utc(2024, 2, 16).timeIntervalSince1970();
    bool sawFact = false;
    for (const auto& point : *page.at("chartData").array()) {
        const double day = point["date"].date()->timeIntervalSince1970();
        if (day >= tomorrow) {
            EXPECT_EQ(point["value"].doubleValue(), 0) << day;
        } else if (point["value"].doubleValue() != 0) {
            // Zero is allowed on a past day, so the flag records that at least one day had a real
            // amount; without it a page of zeros would pass.
            sawFact = true;
            EXPECT_GT(point["value"].doubleValue(), 0) << day;
        }
    }
    EXPECT_TRUE(sawFact);
    // Without budget items: whole zeros and no rows.
    const auto empty = controller->budgetPageDataWithBudgetArray({}, {}, false);
    // The kind is checked as well as the value, so a zero held as a fraction does not pass.
    EXPECT_TRUE(empty.at("periodPlanSum").isInteger());
    EXPECT_EQ(empty.at("periodPlanSum"), fnd::Value(0));
    EXPECT_EQ(empty.at("periodFactSum"), fnd::Value(0));
    EXPECT_EQ(empty.at("budgetData").count(), 0u);
}

TEST_F(WatchExchangeTest, theCachesRunToTheLatestOfMonthEndHorizonAndTomorrow) {
    // The expected end lies in a half-open range: atLeast is allowed, before is not. An upper
    // bound one second past midnight therefore still accepts midnight itself.
    struct Case {
        const char* what;
        fnd::Date now;
        int64_t setting;
        fnd::Date atLeast;
        fnd::Date before;
    };
    // In mid-February the month's end, the 29th, is later than both a week ahead and tomorrow. On
    // 30 April the month ends that day, so the week's horizon wins with 7 May, and with the
    // setting at -1 tomorrow, 1 May, is what remains.
    const std::vector<Case> cases = {
        {"mid-month", fnd::testing::utc(2024, 2, 15, 12), 0, fnd::testing::utc(2024, 2, 29, 23),
         fnd::testing::utc(2024, 3, 1, 0, 0, 1)},
        {"the 30th of a 30-day month, a week's horizon", fnd::testing::utc(2024, 4, 30, 12), 0,
         fnd::testing::utc(2024, 5, 7), fnd::testing::utc(2024, 5, 8)},
        {"the same without reminders: tomorrow's end", fnd::testing::utc(2024, 4, 30, 12), -1,
         fnd::testing::utc(2024, 5, 1, 23), fnd::testing::utc(2024, 5, 2, 0, 0, 1)},
    };
    for (const auto& test : cases) {
        // The end date depends on this app-wide setting as well as on the date passed in, so it is
        // set before each call.
        orv::AppWideSettings::setNotificationSettings(test.setting);
        const double end = WatchExtensiontDataController::transactionsCacheEndDate(test.now).timeIntervalSince1970();
        EXPECT_GE(end, test.atLeast.timeIntervalSince1970()) << test.what;
        EXPECT_LT(end, test.before.timeIntervalSince1970()) << test.what;
    }
}

TEST_F(WatchExchangeTest, iconsAlreadyOnTheWatchAreNotSentAgainAndUnusedOnesGo) {
    pairWatch();
    controller->generateDataForWatch();
    ASSERT_TRUE(waitFor([&] { return watch->count("paidTransactions.plist") == 1; }));
    settle();
    const auto images = *session->watchDirectoryURL() / "images";
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before the transfer looks at the directory.
    std::ofstream(images / "unused-icon.png") << "png";
    std::ofstream(images / "463.png") << "png";
    // The first run sent an image object of its own; the log is emptied so that the last check
    // sees only what transferImages sends.
    watch->clear();
    // Names are given without the extension: 463 stands for 463.png, and the other file is wanted
    // by nobody.
    std::set<std::string> names = {"463"};
    controller->transferImages(names);
    settle();
    EXPECT_FALSE(std::filesystem::exists(images / "unused-icon.png"));
    EXPECT_TRUE(std::filesystem::exists(images / "463.png"));
    for (const auto& name : watch->names()) EXPECT_NE(name.rfind("images_", 0), 0u) << name;
}

}  // namespace
