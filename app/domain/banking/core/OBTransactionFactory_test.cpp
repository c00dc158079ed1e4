/*
 * Checks import ids against a second implementation: the cases go to a text file, a small Python
 * script computes each id afresh, and the results are compared in order. Further tests cover the
 * amount's text, the id's independence from the time of day, and the transfer markers. An id
 * depends on the current time zone, so tests that make ids set one through DateEnvironment first,
 * and the script receives the same zone name with each case.
 */
#include "app/domain/banking/core/OBTransactionFactory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace orv {
namespace {

using fnd::testing::atOffset;

struct ImportIdCase {
    const char* zone;
    fnd::Date date;
    double amount;
    std::optional<std::string> description;
    const char* bankCode;
    bool isIncome;
};

// 17 significant digits are enough to restore any double exactly. With 16, 0.1 + 0.2 would reach
// the script as 0.3 instead of 0.30000000000000004, and the script's own rounding would go
// untested.
std::string exactNumber(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// The same ids computed by python3 from the same inputs: its own time zones, "%0.16g" and MD5.
std::vector<std::string> oracleImportIds(const std::vector<ImportIdCase>& cases) {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's files.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("obtransaction-oracle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        // The enclosing block closes both streams at its end, which flushes them to disk before
        // python3 reads the files.
        std::ofstream input(folder / "cases.txt");
        for (const auto& c : cases) {
            // zone, seconds, amount, has description, bank code, income; the description on its
            // own line so that it may hold any text.
            input << c.zone << '\t' << exactNumber(c.date.timeIntervalSince1970()) << '\t'
                  << exactNumber(c.amount) << '\t' << (c.description ? 1 : 0) << '\t'
                  << c.bankCode << '\t' << (c.isIncome ? 1 : 0) << '\n'
                  << c.description.value_or("") << '\n';
        }
        // Each case takes two lines, hence the step of 2; the final newline leaves an empty last
        // element, hence the length minus 1. timegm reads the local year, month and day as if they
        // were UTC, which gives the UTC midnight of the local day.
        std::ofstream script(folder / "oracle.py");
        script << R"(import calendar, datetime, hashlib, sys, zoneinfo
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
for i in range(0, len(lines) - 1, 2):
    zone, seconds, amount, has, code, income = lines[i].split('\t')
    description = lines[i + 1] if has == '1' else ''
    local = datetime.datetime.fromtimestamp(float(seconds), zoneinfo.ZoneInfo(zone))
    day = calendar.timegm((local.year, local.month, local.day, 0, 0, 0))
    text = ('%0.16g' % float(amount)) + description + code
    print('%d_%s-%s' % (day, hashlib.md5(text.encode('utf-8')).hexdigest(), income))
)";
    }
    const std::string output = fnd::testing::commandOutput(
        "python3 " + (folder / "oracle.py").string() + " " + (folder / "cases.txt").string());
    // The output is already held in a string, so the folder can go before the ids are split out.
    std::filesystem::remove_all(folder);
    std::vector<std::string> ids;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        ids.push_back(line);
    }
    return ids;
}

TEST(OBTransactionFactory, ImportIdsAgreeWithAnIndependentReader) {
    const std::vector<ImportIdCase> cases = {
        // 23:30 local time east of UTC: still the local day, not UTC's.
        {"Europe/Berlin", atOffset(1, 2024, 3, 10, 23, 30), 12.5, "Coffee", "bank_de", false},
        // 00:30 local time far east of UTC is the previous day in UTC.
        {"Asia/Tokyo", atOffset(9, 2024, 3, 10, 0, 30), 100, "Rent", "bank_jp", false},
        // 23:30 local time west of UTC is the next day in UTC.
        {"America/New_York", atOffset(-4, 2024, 7, 4, 23, 30), 0.1 + 0.2, "Ice cream", "ins_1",
         true},
        // 17 significant digits are cut to 16.
        {"UTC", fnd::testing::utc(2023, 12, 31, 12), 1234567.8901234567, "Seventeen", "b", true},
        {"UTC", fnd::testing::utc(2023, 1, 1), 0, std::string(), "zero_bank", true},
        {"UTC", fnd::testing::utc(2023, 1, 1), 0, std::nullopt, "zero_bank", false},
        {"Europe/Berlin", atOffset(2, 2024, 8, 1, 9, 15, 59), 1e21, "Café – über", "x", false},
        {"Europe/Berlin", atOffset(2, 2024, 8, 1, 9, 15, 59), 1e-7, "tiny", "x", true},
        {"Australia/Sydney", atOffset(11, 2024, 1, 2, 23, 59, 59), 7.3, "Late", "au", false},
    };
    const auto expected = oracleImportIds(cases);
    // Without python3, or when the script fails, fewer lines come back. Stopping here keeps
    // expected[i] below from reading past the end.
    ASSERT_EQ(expected.size(), cases.size()) << "python3 (with zoneinfo) is needed";
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "case " << i << " in " << c.zone);
        // Set for each case before the id is made, because the day is taken in the current zone.
        // The Tokyo case is 15:30 on 9 March in UTC, yet its id must carry 10 March.
        fnd::testing::DateEnvironment environment(c.zone, "en_US");
        EXPECT_EQ(OBTransactionFactory::identificatorWithBankCode(c.bankCode, c.date, c.amount,
                                                                  c.description, c.isIncome),
                  expected[i]);
    }
}

TEST(OBTransactionFactory, AmountTextHasSixteenSignificantDigits) {
    // The exponent form starts where the whole part needs more than 16 digits: 1e15 has 16 and is
    // written out, 1e16 has 17 and is not. Small values switch below 1e-4, and the exponent has at
    // least two digits, as in 1e-07.
    const struct {
        double amount;
        const char* text;
    } rows[] = {{12.5, "12.5"},   {100, "100"},         {0.1 + 0.2, "0.3"}, {0, "0"},
                {-3.25, "-3.25"}, {1e21, "1e+21"},      {1e-7, "1e-07"},    {1e15, "1000000000000000"},
                {1e16, "1e+16"},  {123456.789, "123456.789"}};
    for (const auto& row : rows) {
        EXPECT_EQ(OBTransactionFactory::amountText(row.amount), row.text) << row.text;
    }
}

TEST(OBTransactionFactory, TheSameTransactionGetsTheSameIdWhateverTimeItIsMade) {
    fnd::testing::DateEnvironment environment("Europe/Berlin", "en_US");
    const auto morning = OBTransactionFactory::identificatorWithBankCode(
        "b", atOffset(1, 2024, 2, 1, 0, 0, 1), 9.99, "Shop", true);
    const auto evening = OBTransactionFactory::identificatorWithBankCode(
        "b", atOffset(1, 2024, 2, 1, 23, 59, 59), 9.99, "Shop", true);
    EXPECT_EQ(morning, evening);
    // In June Berlin is two hours ahead of UTC, in February one. The id must follow the offset on
    // the transaction's date, not the one in force when it is loaded.
    environment.setNow(fnd::testing::utc(2024, 6, 1));
    EXPECT_EQ(OBTransactionFactory::identificatorWithBankCode(
                  "b", atOffset(1, 2024, 2, 1, 12), 9.99, "Shop", true),
              morning);
    // The day, the flow and each hashed text tell transactions apart.
    for (const auto& other :
         {OBTransactionFactory::identificatorWithBankCode("b", atOffset(1, 2024, 2, 2, 0, 0, 1),
                                                          9.99, "Shop", true),
          OBTransactionFactory::identificatorWithBankCode("b", atOffset(1, 2024, 2, 1, 0, 0, 1),
                                                          9.99, "Shop", false),
          OBTransactionFactory::identificatorWithBankCode("c", atOffset(1, 2024, 2, 1, 0, 0, 1),
                                                          9.99, "Shop", true),
          OBTransactionFactory::identificatorWithBankCode("b", atOffset(1, 2024, 2, 1, 0, 0, 1),
                                                          9.98, "Shop", true)}) {
        // Each variant differs from the morning transaction in one input only, so an equal id
        // would mean that this input no longer counts.
        EXPECT_NE(other, morning);
    }
}

TEST(OBTransactionFactory, TransferCategoriesAreFoundAnywhereInTheText) {
    // The match is case-sensitive and needs the direction: "TRANSFER" alone doesn't count, while a
    // longer category around a marker does.
    const struct {
        std::optional<std::string> text;
        bool transfer;
    } rows[] = {{"TRANSFER_IN", true},
                {"TRANSFER_OUT_ACCOUNT_TRANSFER", true},
                {"PAYMENT_TRANSFER_IN", true},
                {"transfer_in", false},
                {"TRANSFER", false},
                {"", false},
                {std::nullopt, false}};
    for (const auto& row : rows) {
        EXPECT_EQ(OBTransactionFactory::containsTransferInOrOut(row.text), row.transfer)
            << row.text.value_or("<none>");
    }
}

}  // namespace
}  // namespace orv
