#pragma once

// A profile made from the application's template with a clock and zone of the test's choosing
// (Berlin, 10 March 2025 unless moved), and the rows budgets are made of written directly:
// currencies, accounts, categories, transactions with their split lines, and plan lines.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dates/OVDateBounds.h"
#include "app/ledger/budgets/CategoryLogic.h"
#include "app/ledger/budgets/PlanItemLogic.h"
#include "app/ledger/testing/LedgerTestSupport.h"
#include "app/model/PlanItem.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv::testing {

// A Berlin wall-clock time (the zone BudgetTest sets).
inline fnd::Date berlin(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return OVDateBounds::toLocalTime(fnd::testing::utc(y, m, d, h, mi, s));
}
// The stored (global) form of a Berlin day's start or last second.
inline fnd::Date globalDay(int y, int m, int d) {
    return fnd::testing::utc(y, m, d);
}
inline fnd::Date globalDayEnd(int y, int m, int d) {
    return fnd::testing::utc(y, m, d, 23, 59, 59);
}

class BudgetTest : public LedgerTest {
protected:
    BudgetTest() : dates_("Europe/Berlin", "en_US", fnd::testing::utc(2025, 3, 10, 12)) {}

    void SetUp() override {
        LedgerTest::SetUp();
        plans = provider->getLogic<PlanItemLogic>();
        categories = provider->getLogic<CategoryLogic>();
        ASSERT_TRUE(plans);
        ASSERT_TRUE(categories);
        model->environment->count = 0;
        sql("INSERT INTO `currency` (`key`, `name`, `rate`, `isDefault`, `isFavorite`) "
            "VALUES('EUR', 'Euro', 1, 1, 1), ('USD', 'Dollar', 1.25, 0, 0)");
        account("cash", "EUR");
    }

    void setNow(fnd::Date now) { dates_.setNow(now); }

    void sql(const std::string& statement) { ASSERT_EQ(exec(statement), SQLITE_DONE) << statement; }
    // An SQL text literal of the text.
    static std::string quoted(const std::string& text) {
        std::string literal = "'";
        for (char c : text) {
            literal += c == '\'' ? std::string("''") : std::string(1, c);
        }
        return literal + "'";
    }

    void account(const std::string& key, const std::string& currency, bool deleted = false) {
        sql("INSERT INTO `balance` (`primaryKey`, `name`, `currencyKey`, `isDeleted`) VALUES(" +
            quoted(key) + ", " + quoted(key) + ", " + quoted(currency) + ", " +
            std::to_string(deleted ? 1 : 0) + ")");
    }
    std::shared_ptr<Categories> category(const std::string& key, int64_t flow,
                                         const std::string& parent = "", bool rollover = false) {
        sql("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`, "
            "`rollover`) VALUES(" +
            quoted(key) + ", " + quoted(key) + ", " + std::to_string(flow) + ", " + quoted(parent) +
            ", " + std::to_string(rollover ? 1 : 0) + ")");
        return categories->getCategory(key);
    }
    struct Line {
        std::string category;
        double sum;
    };
    // A transaction of the type and class on the account, with its split lines.
    void transaction(const std::string& key, fnd::Date date, int type,
                     const std::vector<Line>& lines, const std::string& account = "cash",
                     int classType = 0, bool deleted = false) {
        double total = 0;
        for (const auto& line : lines) {
            total += line.sum;
        }
        sql("INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
            "`cashFlowPrimaryKey`, `transactionClassType`, `isDeleted`) VALUES(" +
            quoted(key) + ", " + std::to_string(total) + ", " +
            std::to_string(int64_t(date.timeIntervalSince1970())) + ", " + std::to_string(type) +
            ", " + quoted(account) + ", " + std::to_string(classType) + ", " +
            std::to_string(deleted ? 1 : 0) + ")");
        int index = 0;
        for (const auto& line : lines) {
            sql("INSERT INTO `splitTransaction` VALUES(" +
                quoted(key + "." + std::to_string(index)) + ", " + quoted(key) + ", " +
                quoted(line.category) + ", " + std::to_string(line.sum) + ", " +
                std::to_string(index) + ")");
            ++index;
        }
    }
    // A stored plan line (global dates; no end for an open line).
    void plan(const std::string& key, const std::string& category, double sum, fnd::Date begin,
              std::optional<fnd::Date> end = std::nullopt, int type = 4, bool income = false,
              const std::string& currency = "EUR") {
        sql("INSERT INTO `periodicity` VALUES(" + quoted("rule-" + key) + ", " +
            std::to_string(type) + ", 0, 1, 0)");
        sql("INSERT INTO `planItem` VALUES(" + quoted(key) + ", " + quoted(category) + ", " +
            std::to_string(sum) + ", " + std::to_string(int64_t(begin.timeIntervalSince1970())) +
            ", " + std::to_string(end ? int64_t(end->timeIntervalSince1970()) : 0) + ", " +
            quoted("rule-" + key) + ", " + std::to_string(income ? 1 : 0) + ", " +
            quoted(currency) + ", '', '')");
    }
    // "begin..end" of every stored line of the category, by begin (global days as yyyy-mm-dd).
    std::string series(const std::string& category) {
        return text(
            "SELECT group_concat(span, ' ') FROM (SELECT date(`beginDate`, 'unixepoch') || '..' "
            "|| CASE `endDate` WHEN 0 THEN '' ELSE datetime(`endDate`, 'unixepoch') END AS span "
            "FROM `planItem` WHERE `parentPrimaryKey`=" +
            quoted(category) + " ORDER BY `beginDate`)");
    }

    std::shared_ptr<PlanItemLogic> plans;
    std::shared_ptr<CategoryLogic> categories;

private:
    fnd::testing::DateEnvironment dates_;
};

}  // namespace orv::testing
