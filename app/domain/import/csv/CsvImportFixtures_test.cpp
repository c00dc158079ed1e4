// Statements in the shapes banks write them (testdata/fixtures, one shape a file, described in
// testdata/import-table.json) imported as a user does who accepts every proposal: the column
// types detected, the proposed values, the date format chosen, all lines imported. The stored
// rows are compared with Python's csv reading of the same files (testing/import_oracle.py).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/domain/import/csv/testing/CsvLedgerTestSupport.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace orv {
namespace {

const std::filesystem::path kTestData = ORVANE_CSV_TESTDATA;

// One stored line as "YYYY-MM-DD<TAB>AMOUNT<TAB>DESCRIPTION", money in positive.
using Lines = std::vector<std::string>;

// Python's reading, file by file.
std::map<std::string, Lines> pythonReading() {
    const std::string out = fnd::testing::commandOutput(
        "python3 '" + (kTestData / ".." / "testing" / "import_oracle.py").string() + "' '" +
        (kTestData / "import-table.json").string() + "'");
    std::map<std::string, Lines> reading;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            reading[line.substr(0, tab)].push_back(line.substr(tab + 1));
        }
    }
    return reading;
}

class CsvImportFixturesTest : public testing::CsvLedgerTest {
protected:
    // The file imported into an account of its own, every proposal accepted.
    Lines importAsProposed(const std::string& name) {
        const auto path = DatabaseProvider::documentsPath() / name;
        std::filesystem::copy_file(kTestData / "fixtures" / name, path,
                                   std::filesystem::copy_options::overwrite_existing);
        auto account = addAccount("account " + name, Balance::kCashFlow, 0);
        CsvFileParser parser(path, provider);
        EXPECT_TRUE(parser.parse()) << name;
        acceptProposals(parser);
        parser.setSelectedBalance(account);
        (void)parser.needSelectDateType();
        const auto records = parser.prepareToImport();
        EXPECT_EQ(parser.import(records).outcome, CsvImportResult::Outcome::kImported) << name;
        return storedLines(account->primaryKey());
    }

    Lines storedLines(const std::string& accountKey) {
        fnd::DateFormatter day;
        day.setDateFormat("yyyy-MM-dd");
        StatementPtr statement = provider->prepareStatement(
            "SELECT date, transactionType, sum, description FROM transactions WHERE "
            "cashFlowPrimaryKey = ?1 AND importType = 2 AND isDeleted = 0 ORDER BY date, rowid");
        const StatementPtr keep = statement;
        statement->bindValues({fnd::Value(accountKey)});
        Lines lines;
        while (provider->sqlite3_step(statement) == SQLITE_ROW) {
            const double sum = statementColumnDouble(keep, 2);
            char amount[64];
            std::snprintf(amount, sizeof amount, "%.2f",
                          statementColumnInt64(keep, 1) == Transaction::kIncome ? sum : -sum);
            lines.push_back(day.stringFromDate(fnd::Date(statementColumnDouble(keep, 0))) + "\t" +
                            amount + "\t" + statementColumnString(keep, 3));
        }
        provider->sqlite_finalize(keep);
        return lines;
    }
};

TEST_F(CsvImportFixturesTest, EveryShapeStoresWhatPythonReads) {
    const auto python = pythonReading();
    ASSERT_FALSE(python.empty()) << "python3 is missing or the oracle failed";
    for (const auto& [name, expected] : python) {
        EXPECT_EQ(importAsProposed(name), expected) << name;
    }
    // Every fixture has lines Python reads; the blank amount is the one line left out.
    EXPECT_EQ(python.size(), 12u);
    EXPECT_EQ(python.at("blank-amount.csv").size(), 2u);
}

}  // namespace
}  // namespace orv
