// The ledger oracle's walk with CSV imports among its steps: now and then a small statement of
// lines for the walk's cash accounts and cards is imported with every proposal accepted.
// Right after each import the touched accounts' stored, in-memory and counted figures must be
// one figure, and at every checkpoint the walk's own three figures must agree as always.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/domain/ledger/transactions/testing/LedgerOracle.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/core/model/Balance.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/testing/TestRunner.h"

namespace orv {
namespace {

// A statement of one to six lines for accounts of the walk, imported as the CSV steps import it.
testing::OracleImport importCsvStatement(const std::shared_ptr<DatabaseProvider>& provider,
                                         std::mt19937& random,
                                         const std::vector<std::shared_ptr<Balance>>& accounts) {
    static int files = 0;
    if (accounts.empty()) {
        return {"csv import: no accounts", {}};
    }
    auto pickOne = [&](size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    };
    fnd::DateFormatter days;
    days.setLocale(fnd::Locale("en_US_POSIX"));
    days.setDateFormat("yyyy-MM-dd");
    const double now = fnd::Date::now().timeIntervalSince1970();
    const size_t lines = 1 + pickOne(6);
    std::ostringstream text;
    text << "Date,Account,Description,Amount\n" << std::fixed << std::setprecision(2);
    std::set<std::string> named;
    for (size_t i = 0; i < lines; ++i) {
        const auto& account = accounts[pickOne(accounts.size())];
        named.insert(account->primaryKey());
        const double day = now - static_cast<double>(pickOne(300)) * 86400;
        const double cents = static_cast<double>(1 + pickOne(50000));
        const bool income = pickOne(4) == 0;
        text << days.stringFromDate(fnd::Date(day)) << "," << account->name() << ",Statement line "
             << ++files << "," << (income ? "" : "-") << cents / 100 << "\n";
    }
    const auto path = fnd::Sandbox::documents() / ("oracle-" + std::to_string(files) + ".csv");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.str();

    CsvFileParser parser(path, provider);
    if (!parser.parse()) {
        ADD_FAILURE() << "the statement did not parse:\n" << text.str();
        return {"csv import FAILED to parse", {}};
    }
    for (int32_t type : CsvFileParser::valuesTypes()) {
        if (parser.columnForType(type) != CsvFileParser::kNotFound) {
            parser.setValuesDictionary(parser.valuesDictionaryForColumnType(type), type);
        }
    }
    const auto records = parser.prepareToImport();
    const auto result = parser.import(records);
    std::ostringstream note;
    note << "csv import of " << lines << " lines: " << result.stored << " stored"
         << (result.ok() ? "" : " (NOT ALL)");
    return {note.str(), {named.begin(), named.end()}};
}

class CsvLedgerOracleTest : public testing::OracleWalkTest {};

TEST_F(CsvLedgerOracleTest, AfterEveryImportStoredMemoryAndRecountAgree) {
    testing::OracleOptions options;
    options.seed = 20240615;
    // A short walk by default; ORVANE_LONG_TESTS walks ten times as far.
    options.steps = fnd::testing::testSize(300, 3000);
    if (const char* steps = std::getenv("ORVANE_ORACLE_STEPS"); steps && *steps) {
        options.steps = std::atoi(steps);
    }
    options.importStep = importCsvStatement;
    options.importShare = 0.08;
    testing::LedgerOracle oracle(options, provider, databasePath(profileKey),
                                 [this] { return openProfile(profileKey); });
    oracle.prepare();
    ASSERT_FALSE(HasFatalFailure());
    const auto mismatch = oracle.run();
    EXPECT_FALSE(mismatch) << *mismatch;
}

}  // namespace
}  // namespace orv
