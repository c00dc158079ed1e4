// The program reads its own CSV export back: the transactions report written as CSV, in a
// locale with a decimal point and one with a decimal comma, imported into an empty profile as
// a user does who accepts every proposal of the CSV steps, gives the same rows: dates, amounts,
// accounts, categories, payees and descriptions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/export/testing/ExportTestSupport.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

using fnd::testing::utc;

// One row as both sides are compared: the minute, the signed amount and the names.
struct ReadBackRow {
    // Whole minutes since 1970. Both sides cut the seconds off by integer division, so a
    // difference within one minute doesn't count as a mismatch.
    int64_t minute = 0;
    // Negative for an expense, positive for income. The defaulted comparison is exact, so an
    // amount that comes back rounded fails the test.
    double amount = 0;
    std::string account, category, payee, description;

    bool operator==(const ReadBackRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the rows of a failed EXPECT_EQ
// with it; without it the failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const ReadBackRow& row) {
    return out << row.minute << " | " << row.amount << " | " << row.account << " | "
               << row.category << " | " << row.payee << " | " << row.description;
}

class CsvExportReadBackTest : public testing::ExportTest {
protected:
    // Hides the base's function of the same name, hence the qualified call inside. An empty payee
    // text leaves the transaction without a payee, which the read-back query turns into an empty
    // string again.
    std::shared_ptr<Transaction> made(int32_t kind, const std::string& accountKey, double sum,
                                      fnd::Date date, const std::string& categoryKey,
                                      const std::string& payee, const std::string& description) {
        auto t = ExportTest::made(kind, accountKey, sum, date);
        // The single split carries the whole sum. The query below joins the splits, so a second
        // one would give the transaction a second row.
        t->addCategories(category(categoryKey))->setSum(sum);
        if (!payee.empty()) {
            auto named = Payee::create();
            named->setName(payee);
            t->setPayee(named);
        }
        t->setDescription(description);
        return t;
    }

    // The rows of an empty profile after importing `csv` with every proposal accepted.
    std::vector<ReadBackRow> importedIntoEmptyProfile(const std::string& csv) {
        // A new UUID for each call gives each locale its own profile, so that rows of an earlier
        // import can't mix with the later ones.
        auto empty = testing::openTemplateProfile(fnd::makeUUIDString());
        EXPECT_TRUE(empty);
        // An ASSERT macro can't be used in a function that returns a value, so the failure is
        // recorded above and the function leaves by hand.
        if (!empty) {
            return {};
        }
        EXPECT_EQ(empty->executeSQL("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                                    "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, "
                                    "1)"),
                  SQLITE_DONE);
        const auto path = root() / "export.csv";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the parser opens the file. Binary mode keeps the line ends as exported, and trunc
        // replaces a file left by the previous locale.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << csv;
        std::vector<ReadBackRow> rows;
        {
            // The inner scope ends the life of the parser and the statement, both tied to the
            // profile, before the profile is closed.
            CsvFileParser parser(path, empty);
            EXPECT_TRUE(parser.parse()) << csv;
            // As the value steps propose them, in their order.
            for (int32_t type : CsvFileParser::valuesTypes()) {
                // Types for which the parser found no column are skipped; for the others its own
                // proposal is handed back unchanged, which is what accepting it means.
                if (parser.columnForType(type) != CsvFileParser::kNotFound) {
                    parser.setValuesDictionary(parser.valuesDictionaryForColumnType(type), type);
                }
            }
            EXPECT_FALSE(parser.needSelectRequiredValues());
            (void)parser.needSelectDateType();
            const auto records = parser.prepareToImport();
            for (const auto& record : records) {
                EXPECT_FALSE(record->hasProblems()) << csv;
            }
            const auto result = parser.import(records);
            EXPECT_EQ(result.outcome, CsvImportResult::Outcome::kImported) << csv;
            EXPECT_TRUE(result.fileRecorded);

            // The left joins keep a transaction that has no payee or category; an inner join would
            // drop it. Sorting by date gives the oldest-first order of the expected rows.
            StatementPtr statement = empty->prepareStatement(
                "SELECT t.date, t.transactionType, t.sum, b.name, COALESCE(c.name, ''), "
                "COALESCE(p.name, ''), t.description FROM transactions t "
                "JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
                "LEFT JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
                "LEFT JOIN category c ON c.primaryKey = s.categoryPrimaryKey "
                "LEFT JOIN payee p ON p.primaryKey = t.payeePrimaryKey "
                "WHERE t.importType = 2 AND t.isDeleted = 0 ORDER BY t.date");
            const StatementPtr keep = statement;
            // Any result but a row ends the loop, an error included; that would show up as missing
            // rows in the caller's comparison.
            while (empty->sqlite3_step(statement) == SQLITE_ROW) {
                const double sum = statementColumnDouble(keep, 2);
                // The cast comes before the division, so this divides integers: 2024-01-05 09:30
                // UTC is 1704447000 seconds, or minute 28407450. The sign comes from the type, so
                // an expense of 12.5 becomes -12.5.
                rows.push_back({static_cast<int64_t>(statementColumnDouble(keep, 0)) / 60,
                                statementColumnInt64(keep, 1) == Transaction::kIncome ? sum : -sum,
                                statementColumnString(keep, 3), statementColumnString(keep, 4),
                                statementColumnString(keep, 5), statementColumnString(keep, 6)});
            }
            empty->sqlite_finalize(keep);
        }
        testing::closeProfileAndSettle(empty);
        return rows;
    }
};

TEST_F(CsvExportReadBackTest, AnExportImportsBackAsTheSameRows) {
    // One-digit days and months, amounts past a thousand, awkward texts; two accounts.
    const struct {
        int32_t kind;
        const char* account;
        double sum;
        fnd::Date date;
        const char* category;
        const char* payee;
        const char* description;
    } lines[] = {
        {Transaction::kExpense, "cash", 12.5, utc(2024, 1, 5, 9, 30), "food", "Shop", "Bread, milk"},
        {Transaction::kIncome, "cash", 1234.56, utc(2024, 2, 1, 8, 0), "salary", "",
         "Salary \"February\""},
        {Transaction::kExpense, "savings", 0.5, utc(2024, 3, 9, 17, 45), "food", "Landlord", ""},
        {Transaction::kExpense, "cash", 2400, utc(2024, 11, 23, 12, 5), "rent", "Landlord",
         "Rent; November"},
        {Transaction::kIncome, "savings", 99.99, utc(2024, 12, 31, 23, 59), "salary", "Shop",
         "Café refund"},
    };
    std::vector<ReportTransactionPtr> oldestFirst;
    std::vector<ReadBackRow> expected;
    for (const auto& line : lines) {
        auto t = made(line.kind, line.account, line.sum, line.date, line.category, line.payee,
                      line.description);
        oldestFirst.push_back(ReportTransaction::createWithTransaction(t));
        // Names are taken from the account and category objects, since the table above holds only
        // their lookup keys while the import returns names.
        expected.push_back({static_cast<int64_t>(line.date.timeIntervalSince1970()) / 60,
                            line.kind == Transaction::kIncome ? line.sum : -line.sum,
                            account(line.account)->name(), category(line.category)->name(),
                            line.payee, line.description});
    }
    // The writer gets the newest row first, so "Café refund" leads the export, while `expected`
    // stays oldest first to match the query's order.
    const ReportWriters::Rows rows(oldestFirst.rbegin(), oldestFirst.rend());
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        dates().setLocale(locale);
        const std::string csv = writers->createReportCSV(rows, {}, {});
        EXPECT_EQ(importedIntoEmptyProfile(csv), expected) << csv;
    }
}

}  // namespace
}  // namespace orv
