#pragma once

// A profile made from the application's template with a clock and zone of the test's choosing
// (Berlin, 10 March 2025 unless moved), and the rows budgets are made of written directly:
// currencies, accounts, categories, transactions with their split lines, and plan lines. The
// transactions of the category store's reports can be read back from those rows with plain SQL
// (RowsAnswerReportTransactions), as the transaction logic above this library is not linked.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/CategoryReportHooks.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionFilter.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"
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

// The split lines of a stored transaction, by position, read as the model reads a row.
inline std::vector<std::shared_ptr<SplitTransaction>> splitLinesOfRow(BaseProvider& provider,
                                                                      const std::string& key) {
    static const StoredColumns columns = StoredColumns::of<SplitTransaction>("splitTransaction");
    std::vector<std::shared_ptr<SplitTransaction>> lines;
    StatementPtr statement = provider.prepareStatement(
        "SELECT * FROM `splitTransaction` WHERE `transactionsPrimaryKey` = ? ORDER BY `index`");
    const StatementPtr keep = statement;
    if (statement && statement->bindValues({fnd::Value(key)}) == SQLITE_OK) {
        while (provider.sqlite3_step(statement) == SQLITE_ROW) {
            auto line = SplitTransaction::create();
            statementReadRow(keep, [&](const StatementRow& row) { columns.read(*line, row); });
            lines.push_back(std::move(line));
        }
    }
    provider.sqlite_finalize(keep);
    return lines;
}

// What the transaction logic's report query answers, read from the rows with plain SQL: the
// transactions of the asked class types in the period that are not deleted, without opening
// balances and adjustments unless asked, with a line in one of the asked categories when some
// are; newest first (equal dates by key), each with its split lines. Plans' occurrences and the
// other filters are the transaction logic's alone: asking for them fails the test.
inline CategoryReportHooks::Transactions reportTransactionsFromRows(
    BaseProvider& provider, const TransactionFilter& filter) {
    if (!filter.classes.empty() || !filter.transactionTypes.empty() || !filter.payees.empty() ||
        !filter.users.empty() || !filter.accounts.empty() || filter.clearedTransaction != 0) {
        ADD_FAILURE() << "the rows answer only the class types, period and category filters";
    }
    std::string sql = "SELECT * FROM `transactions` WHERE `isDeleted` = 0";
    std::vector<fnd::Value> values;
    // " AND column IN (?, ...)" over the values.
    const auto anyOf = [&](const std::string& column, const std::vector<fnd::Value>& asked) {
        std::string places;
        for (const auto& value : asked) {
            places += places.empty() ? "?" : ", ?";
            values.push_back(value);
        }
        return column + " IN (" + places + ")";
    };
    if (!filter.classTypes.empty()) {
        std::vector<fnd::Value> classTypes;
        for (const int32_t classType : filter.classTypes) {
            if (classType == Transaction::kClassPlanned ||
                classType == Transaction::kClassAutomatic) {
                ADD_FAILURE() << "plans' occurrences are the transaction logic's";
            }
            classTypes.emplace_back(int64_t{classType});
        }
        sql += " AND " + anyOf("`transactionClassType`", classTypes);
    }
    if (filter.from) {
        sql += " AND `date` >= ?";
        values.emplace_back(int64_t(std::floor(filter.from->timeIntervalSince1970())));
    }
    if (filter.to) {
        sql += " AND `date` <= ?";
        values.emplace_back(int64_t(std::floor(filter.to->timeIntervalSince1970())));
    }
    if (!filter.showSystemTransaction) {
        sql += " AND `transactionType` NOT IN (7, 8)";
    }
    if (!filter.categories.empty()) {
        std::vector<fnd::Value> keys;
        for (const auto& category : filter.categories) {
            keys.emplace_back(category->primaryKey());
        }
        sql +=
            " AND EXISTS (SELECT 1 FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
            "`transactions`.`primaryKey` AND " +
            anyOf("`categoryPrimaryKey`", keys) + ")";
    }
    sql += " ORDER BY `date` DESC, `primaryKey`";

    static const StoredColumns columns = StoredColumns::of<Transaction>("transactions");
    CategoryReportHooks::Transactions found;
    StatementPtr statement = provider.prepareStatement(sql);
    const StatementPtr keep = statement;
    if (!statement || statement->bindValues(values) != SQLITE_OK) {
        ADD_FAILURE() << "could not run " << sql;
    } else {
        while (provider.sqlite3_step(statement) == SQLITE_ROW) {
            auto transaction = Transaction::createClear();
            statementReadRow(keep, [&](const StatementRow& row) {
                columns.read(*transaction, row);
                // The kind is stored as its type's identifier, which no declared field holds.
                transaction->setTransactionType(TransactionType::typeWithIdentifier(
                    row.int32(row.position("transactionType"))));
            });
            found.push_back(std::move(transaction));
        }
    }
    provider.sqlite_finalize(keep);
    for (const auto& transaction : found) {
        transaction->setSplitArray(splitLinesOfRow(provider, transaction->primaryKey()));
    }
    return found;
}

// While it lives, the category store's reports take their transactions from the rows
// (reportTransactionsFromRows); the query registered before comes back after.
class RowsAnswerReportTransactions {
public:
    RowsAnswerReportTransactions() : replaced_(CategoryReportHooks::current().reportTransactions) {
        CategoryReportHooks::setReportTransactions(reportTransactionsFromRows);
    }
    ~RowsAnswerReportTransactions() {
        CategoryReportHooks::setReportTransactions(std::move(replaced_));
    }
    RowsAnswerReportTransactions(const RowsAnswerReportTransactions&) = delete;
    RowsAnswerReportTransactions& operator=(const RowsAnswerReportTransactions&) = delete;

private:
    std::function<CategoryReportHooks::Transactions(BaseProvider&, const TransactionFilter&)>
        replaced_;
};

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
