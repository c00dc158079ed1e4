/*
 * Fills an open SQLite database with a repeatable ledger, with the random choices coming from one
 * generator with a fixed seed. Currencies and accounts go in first, then the categories, whose
 * keys are collected in the returned profile. The plan and transaction loops pick their categories
 * from those lists, so the categories have to be made before both. Repeated inserts go through
 * RowWriter, which keeps one prepared statement per table and runs it again for each row.
 */
#include "BudgetProfileGenerator.h"

#include <random>

namespace orv::bench {

namespace {

void run(sqlite3* database, const std::string& sql) {
    sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
}

// A prepared statement run once per row of bound texts and numbers.
class RowWriter {
public:
    // Placeholder indexes start at 1, as in SQLite. The statement belongs to the writer and is
    // finalized with it.
    RowWriter(sqlite3* database, const char* sql) {
        sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr);
    }
    ~RowWriter() { sqlite3_finalize(statement_); }
    RowWriter& text(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so callers may pass temporaries such as a
        // joined key.
        sqlite3_bind_text(statement_, index, value.c_str(), -1, SQLITE_TRANSIENT);
        return *this;
    }
    RowWriter& number(int index, double value) {
        sqlite3_bind_double(statement_, index, value);
        return *this;
    }
    void write() {
        sqlite3_step(statement_);
        // Reset readies the statement for the next row but keeps its bindings, so a value that
        // isn't bound again carries over. It also leaves no insert pending when COMMIT runs.
        sqlite3_reset(statement_);
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

constexpr int64_t kDay = 86400;

}  // namespace

GeneratedBudgetProfile generateBudgetProfile(sqlite3* database, const BudgetProfileShape& shape) {
    GeneratedBudgetProfile made;
    // Each draw advances this generator, so adding, dropping or reordering draws changes all the
    // rows after that point.
    std::mt19937 random(20250310);
    run(database, "BEGIN");
    run(database,
        "INSERT INTO `currency` (`key`, `name`, `rate`, `isDefault`, `isFavorite`) VALUES "
        "('EUR', 'Euro', 1, 1, 1), ('USD', 'Dollar', 1.25, 0, 1)");
    const std::vector<std::string> accounts = {"cash", "bank", "card", "savings", "dollars"};
    for (const auto& account : accounts) {
        run(database, "INSERT INTO `balance` (`primaryKey`, `name`, `currencyKey`) VALUES('" +
                          account + "', '" + account + "', '" +
                          (account == "dollars" ? "USD" : "EUR") + "')");
    }

    // Eight expense parents with five subcategories each, four income categories.
    RowWriter category(database,
                       "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, "
                       "`parentPrimaryKey`, `rollover`) VALUES(?, ?, ?, ?, ?)");
    for (int parent = 0; parent < 8; ++parent) {
        const std::string parentKey = "expense-" + std::to_string(parent);
        category.text(1, parentKey).text(2, parentKey).number(3, 2).text(4, "").number(5, 0);
        category.write();
        for (int child = 0; child < 5; ++child) {
            const std::string key = parentKey + "-" + std::to_string(child);
            // Counted before the key is added: with 30 planned, the five children of parents 0 to
            // 5 get rollover 1 and the last ten get 0.
            const bool planned =
                static_cast<int>(made.expenseCategories.size()) < shape.plannedCategories;
            category.text(1, key).text(2, key).number(3, 2).text(4, parentKey).number(5, planned);
            category.write();
            made.expenseCategories.push_back(key);
        }
    }
    for (int income = 0; income < 4; ++income) {
        const std::string key = "income-" + std::to_string(income);
        category.text(1, key).text(2, key).number(3, 1).text(4, "").number(5, 0);
        category.write();
        made.incomeCategories.push_back(key);
    }

    // Monthly plans, one line per year, over the years up to now (global days).
    const int64_t yearSeconds = 365 * kDay;
    // Years are 365 days flat, so ten of them reach back 3650 days, without leap days.
    const int64_t firstYear = shape.now - shape.years * yearSeconds;
    RowWriter rule(database, "INSERT INTO `periodicity` VALUES(?, 4, 0, 1, 0)");
    RowWriter plan(database, "INSERT INTO `planItem` VALUES(?, ?, ?, ?, ?, ?, 0, 'EUR', '', '')");
    // Indexes the subcategories made above, so plannedCategories may be at most 40.
    for (int index = 0; index < shape.plannedCategories; ++index) {
        const std::string& key = made.expenseCategories[index];
        for (int year = 0; year < shape.years; ++year) {
            const std::string lineKey = key + "-plan-" + std::to_string(year);
            // Rounds down to a whole day: 1000000000 becomes 999993600. A line ends one second
            // before the next begins, here at 1031529599, so the years neither overlap nor leave a
            // gap. The last year's line stores 0 instead.
            const int64_t begin = (firstYear + year * yearSeconds) / kDay * kDay;
            const int64_t end = year + 1 == shape.years
                                    ? 0
                                    : (firstYear + (year + 1) * yearSeconds) / kDay * kDay - 1;
            rule.text(1, "rule-" + lineKey);
            rule.write();
            plan.text(1, lineKey)
                .text(2, key)
                .number(3, 100 + 10 * (index % 7) + year)
                .number(4, double(begin))
                .number(5, double(end))
                .text(6, "rule-" + lineKey);
            plan.write();
        }
    }

    // Registered transactions spread evenly over the years; about one in ten of them income,
    // one in five with a second line, a few planned or deleted.
    RowWriter transaction(database,
                          "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                          "`transactionType`, `cashFlowPrimaryKey`, `transactionClassType`, "
                          "`isDeleted`) VALUES(?, ?, ?, ?, ?, ?, ?)");
    RowWriter line(database, "INSERT INTO `splitTransaction` VALUES(?, ?, ?, ?, ?)");
    std::uniform_int_distribution<int> percent(0, 99);
    const int64_t span = shape.now - firstYear;
    for (int i = 0; i < shape.transactions; ++i) {
        const std::string key = "t" + std::to_string(i);
        const bool income = percent(random) < 10;
        // Multiplying before dividing keeps the spacing even: over ten years 100000 rows lie about
        // 3153.6 seconds apart, and the last still falls before now.
        const int64_t date = firstYear + span * i / shape.transactions;
        const double sum = 5 + percent(random) * 3;
        const std::string& account = accounts[i % accounts.size()];
        // One roll decides both flags, so no row gets both: 0 and 1 set the class type, 99 marks
        // it deleted.
        const int roll = percent(random);
        transaction.text(1, key)
            .number(2, sum)
            .number(3, double(date))
            .number(4, income ? 1 : 0)
            .text(5, account)
            .number(6, roll < 2 ? 1 : 0)
            .number(7, roll == 99 ? 1 : 0);
        transaction.write();
        const auto& pool = income ? made.incomeCategories : made.expenseCategories;
        // A split moves 5 of the sum to a second line without a category, so the lines still add
        // up: 65 becomes 60 and 5. The smallest sum, 5, leaves 0 on the first line.
        const bool split = percent(random) < 20;
        line.text(1, key + ".0")
            .text(2, key)
            .text(3, pool[random() % pool.size()])
            .number(4, split ? sum - 5 : sum)
            .number(5, 0);
        line.write();
        if (split) {
            line.text(1, key + ".1").text(2, key).text(3, "").number(4, 5).number(5, 1);
            line.write();
        }
    }
    run(database, "COMMIT");
    return made;
}

}  // namespace orv::bench
