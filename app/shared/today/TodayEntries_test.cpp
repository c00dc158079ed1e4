/*
 * Checks the entry codecs, the defaults suite and the links. Sample entries, with values such as
 * 17-digit fractions, empty texts and unset optionals, feed both file tests: one writes them
 * through `TodayFiles` and reads them with the plistlib oracle, the other goes the opposite way
 * and compares the structs exactly. The decoding tests edit keys of a good dictionary and check
 * the entries, warnings or faults that result. The warning handler is set on `TodayFiles` itself
 * and not on an object, so the test that installs one also replaces it.
 */
#include "app/shared/today/TodayEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayFiles.h"
#include "app/shared/today/testing/PlistOracle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using fnd::Value;

// Dates as the application writes them: fractions that only a shortest round-trip form keeps.
constexpr double kOccurrence = 1766170812.7331905;
// Doubles of this size are about 0.00000024 apart, so this is the very next one after 1766257212.
// Printed with 16 digits it would fall back to the whole second.
constexpr double kLaterOccurrence = 1766257212.0000002;

// The first reminder has every key set, which the decoding tests rely on. The second has an empty
// `planpk`, so that key is not written and must read back as "". Each boolean occurs both true and
// false.
std::vector<TodayReminderEntry> sampleReminders() {
    return {{"Rent", kOccurrence, "home", "$1,200.00", false, true, "PLAN-1", false},
            {"Salary", kLaterOccurrence, "7A0C2D3E-1B2C-4D5E-8F90-A1B2C3D4E5F6", "+ $3,000.10",
             true, false, "", true}};
}

// 0.30000000000000004 needs all 17 digits to survive, and the `plan` of 0 must still be written as
// a real. The second category has no default balance, so its key is absent.
std::vector<TodayCategoryEntry> sampleCategories() {
    return {{"Food", "food", 123.45, 400.1, "CAT-1", std::string("ACC-1")},
            {"Fuel", "car", 0.30000000000000004, 0, "CAT-2", std::nullopt}};
}

// The second account covers text beyond ASCII and a currency with no decimal places.
std::vector<TodayAccountEntry> sampleAccounts() {
    return {{"Wallet", "wallet", "ACC-1", "$", 2, 0}, {"Card", "card", "ACC-2", "¥", 0, 1}};
}

// One entry per action type. The date of 1.0e-300 would become 0 in any form with a fixed number
// of decimals.
std::vector<TodayActionEntry> sampleActions() {
    // Entries of older extensions carry no "id".
    return {{TodayActionEntry::kPaid, "PLAN-1", kOccurrence, 0,
             "0B8F3A52-8C1D-4F6E-9A0B-2C3D4E5F6071"},
            {TodayActionEntry::kReschedule, "PLAN-1", kLaterOccurrence, 7,
             "5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F"},
            {TodayActionEntry::kDelete, "PLAN-2", 1.0e-300, 1, ""}};
}

// 1e21 is a whole number beyond the range of int64_t, so it survives only if it stays a real. The
// negative amount checks that the sign is kept, and `fnd::Date(0)` is the epoch itself.
std::vector<TodayAddActionEntry> sampleAddActions() {
    // Property-list dates carry whole seconds.
    return {{"CAT-1", "ACC-1", -12.345678901234567, fnd::Date(1766170800),
             "9D8C7B6A-5F4E-4D3C-AB2A-190817161514"},
            {"CAT-2", "ACC-2", 1e21, fnd::Date(0), ""}};
}

// Every key of every file with its property-list type, as both sides must write it.
struct ContractFileCase {
    const char* file;
    Value::Array written;
    // The second text of each pair is the type name under which the oracle's output wraps a value.
    std::vector<std::pair<const char*, const char*>> keyTypes;
};

// `written` comes from the codecs while the key types are spelled out by hand, so a struct member
// whose type changes makes the test fail instead of passing unnoticed. A new key belongs in both
// places.
std::vector<ContractFileCase> contractFiles() {
    return {
        {TodayContract::kNotificationsFile,
         encodeTodayEntries(sampleReminders()),
         {{"name", "string"}, {"date", "real"}, {"image", "string"}, {"amount", "string"},
          {"income", "bool"}, {"expense", "bool"}, {"planpk", "string"}, {"single", "bool"}}},
        {TodayContract::kCategoryFile,
         encodeTodayEntries(sampleCategories()),
         {{"name", "string"}, {"image", "string"}, {"fact", "real"}, {"plan", "real"},
          {"primaryKey", "string"}, {"defaultBalance", "string"}}},
        {TodayContract::kBalanceFile,
         encodeTodayEntries(sampleAccounts()),
         {{"name", "string"}, {"image", "string"}, {"primaryKey", "string"},
          {"currencySymbol", "string"}, {"currencyDecimalPlaces", "integer"},
          {"balanceType", "integer"}}},
        {TodayContract::kActionsFile,
         encodeTodayEntries(sampleActions()),
         {{"type", "integer"}, {"pk", "string"}, {"date", "real"}, {"param", "integer"},
          {"id", "string"}}},
        {TodayContract::kAddActionsFile,
         encodeTodayEntries(sampleAddActions()),
         {{"categoryPK", "string"}, {"balancePK", "string"}, {"amount", "real"},
          {"date", "date"}, {"id", "string"}}},
    };
}

class TodayContractFiles : public fnd::testing::SandboxTest {};

// What the codecs write, python3's plistlib reads with the contract's types, bit for bit.
TEST_F(TodayContractFiles, EveryFileReadsInAnotherReaderWithItsTypes) {
    const fs::path container = root() / "AppGroups" / "group.test";
    fs::create_directories(container);
    for (const auto& c : contractFiles()) {
        const auto file = container / c.file;
        // Stops the test on a failed write, since the oracle reads this very file next.
        ASSERT_TRUE(TodayFiles::writeArray(c.written, file).ok()) << c.file;
        const auto typed = testing::readWithPlistOracle(file);
        // Compares the whole content first; the loop below then checks the stored types against
        // the list written by hand, which the first check cannot do because both its sides stem
        // from the codecs.
        testing::expectTypedEqual(typed, Value(c.written), c.file);
        for (const auto& entry : typed) {
            for (const auto& [key, type] : c.keyTypes) {
                // Keys that may be left out are absent from some samples, such as `id` in the last
                // action, so only those present are checked.
                if (entry.contains(key)) {
                    EXPECT_TRUE(entry[key].contains(type)) << c.file << " " << key << ": "
                                                           << entry[key].dump();
                }
            }
        }
    }
}

// And the reverse: files plistlib writes read back through the codecs as the same entries.
TEST_F(TodayContractFiles, FilesAnotherWriterMadeReadThroughTheCodecs) {
    const fs::path folder = root() / "oracle";
    fs::create_directories(folder);
    // Encodes nothing itself: the oracle writes the array to disk and `TodayFiles` reads it back,
    // so the file's formatting is plistlib's own.
    const auto roundTrip = [&](const char* name, const Value::Array& array) {
        const auto file = folder / name;
        testing::writeWithPlistOracle(Value(array), file);
        return TodayFiles::readArray(file);
    };
    // The defaulted `operator==` compares doubles exactly, so a date that is off in its last bit
    // fails here.
    EXPECT_EQ(decodeTodayEntries<TodayReminderEntry>(
                  roundTrip("n.xml", encodeTodayEntries(sampleReminders())), "n.xml"),
              sampleReminders());
    EXPECT_EQ(decodeTodayEntries<TodayCategoryEntry>(
                  roundTrip("c.xml", encodeTodayEntries(sampleCategories())), "c.xml"),
              sampleCategories());
    EXPECT_EQ(decodeTodayEntries<TodayAccountEntry>(
                  roundTrip("b.xml", encodeTodayEntries(sampleAccounts())), "b.xml"),
              sampleAccounts());
    EXPECT_EQ(decodeTodayEntries<TodayActionEntry>(
                  roundTrip("a.xml", encodeTodayEntries(sampleActions())), "a.xml"),
              sampleActions());
    // The samples use whole seconds because a fraction in the `date` would not survive the
    // property-list date format.
    EXPECT_EQ(decodeTodayEntries<TodayAddActionEntry>(
                  roundTrip("aa.xml", encodeTodayEntries(sampleAddActions())), "aa.xml"),
              sampleAddActions());
}

// The suite's keys keep their types in the shared defaults file: integers, a real, a date, a
// boolean and strings.
TEST_F(TodayContractFiles, SuiteKeysKeepTheirTypes) {
    auto suite = fnd::UserDefaults::suiteNamed("group.test");
    ASSERT_TRUE(suite);
    // The -1 makes sure that a negative integer keeps both its sign and its type.
    const Value::Dictionary keys{
        {TodayContract::kAccountPkKey, Value("PROFILE-1")},
        {TodayContract::kShowTransactionsCountKey, Value::integer(-1)},
        {TodayContract::kThemeIndexKey, Value::integer(3)},
        {TodayContract::kNotificationDaysCountKey, Value::integer(7)},
        {TodayContract::kLastUpdateKey, Value(fnd::Date(1766170800))},
        {TodayContract::kShowMoreInBalanceKey, Value(true)},
        {TodayContract::kEditTransactionPlanPkKey, Value("PLAN-1")},
        {TodayContract::kEditTransactionDateKey, Value::real(kOccurrence)},
        {TodayContract::kUrlStringKey, Value("tw_all_transactions")},
    };
    // `setObject` takes the value first and the key second.
    for (const auto& [key, value] : keys) {
        suite->setObject(value, key);
    }
    // The oracle reads the suite's file and not the object in memory, so the changes have to be on
    // disk before the next line.
    ASSERT_TRUE(suite->synchronize());
    testing::expectTypedEqual(testing::readWithPlistOracle(suite->path()), Value(keys), "suite");
}

// An entry lacking a key it needs, or holding one of another type, is skipped with a warning
// naming the file and the key; the others are kept in order.
TEST(TodayEntriesDecoding, AnUnusableEntryIsSkippedWithAWarning) {
    // Has to be usable as it stands, because each case counts it twice among the entries kept. A
    // sample without an image or an amount would be skipped itself.
    const Value good = sampleReminders()[0].toValue();
    struct Case {
        const char* key;
        // A null marks removal, so this table cannot express a key that is present with a null
        // value.
        Value replacement;  // null: the key is removed
        const char* warned;
    };
    // `planpk` is not listed because a reminder may go without it; the next test covers that.
    const std::vector<Case> cases = {
        {"name", Value(), "\"name\" is missing"},
        {"date", Value(), "\"date\" is missing"},
        {"image", Value(), "\"image\" is missing"},
        {"amount", Value(), "\"amount\" is missing"},
        {"income", Value(), "\"income\" is missing"},
        {"expense", Value(), "\"expense\" is missing"},
        {"single", Value(), "\"single\" is missing"},
        {"date", Value("1766170812"), "\"date\" is not a number"},
        {"income", Value("YES"), "\"income\" is not a boolean"},
    };
    std::vector<std::string> warnings;
    TodayFiles::setWarningHandler([&](const std::string& text) { warnings.push_back(text); });
    for (const auto& c : cases) {
        // A fresh copy for each case, so one case's damage does not carry over into the next.
        Value broken = good;
        if (c.replacement.isNull()) {
            broken.dictionary()->erase(c.key);
        } else {
            (*broken.dictionary())[c.key] = c.replacement;
        }
        warnings.clear();
        // Positions 1 and 2 are unusable and 0 and 3 are good, which gives two entries and two
        // warnings. The good one at the end shows that reading goes on after a fault.
        const auto entries = decodeTodayEntries<TodayReminderEntry>(
            {good, broken, Value("not an entry"), good}, "notifications.xml");
        ASSERT_EQ(entries.size(), 2u) << c.key;
        // An assertion and not an expectation, because the lines below index `warnings`.
        ASSERT_EQ(warnings.size(), 2u) << c.key;
        EXPECT_EQ(warnings[0], std::string("notifications.xml: entry 1 skipped: ") + c.warned);
        EXPECT_EQ(warnings[1], "notifications.xml: entry 2 skipped: not a dictionary");
    }
    // The empty handler takes the place of the lambda, which refers to this test's local
    // `warnings`.
    TodayFiles::setWarningHandler({});
}

// A reminder without "planpk" reads with an empty one; an integer where a real belongs and a
// whole real where an integer belongs are taken as numbers.
TEST(TodayEntriesDecoding, LenientWhereTheReaderMayBe) {
    // Both changes go into one reminder: the missing key must not fail it, and the integer date
    // must come back as the equal real, which a double holds exactly at this size.
    Value reminder = sampleReminders()[0].toValue();
    reminder.dictionary()->erase("planpk");
    (*reminder.dictionary())["date"] = Value::integer(1766170812);
    const auto read = TodayReminderEntry::fromValue(reminder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->planpk, "");
    EXPECT_EQ(read->date, 1766170812.0);

    // 2.0 is whole and becomes 2; 2.5 would lose its fraction, so the entry is refused and the
    // fault names the key.
    Value account = sampleAccounts()[0].toValue();
    (*account.dictionary())["currencyDecimalPlaces"] = Value::real(2.0);
    ASSERT_TRUE(TodayAccountEntry::fromValue(account));
    EXPECT_EQ(TodayAccountEntry::fromValue(account)->currencyDecimalPlaces, 2);
    (*account.dictionary())["currencyDecimalPlaces"] = Value::real(2.5);
    std::string fault;
    // Called with a `fault` string this time, whereas the reads above leave it out and get only
    // the answer.
    EXPECT_FALSE(TodayAccountEntry::fromValue(account, &fault));
    EXPECT_EQ(fault, "\"currencyDecimalPlaces\" is not an integer");
}

// The scheme brings its own "://", so nothing is put between it and the host. A chosen category
// adds an underscore and its key: "tw_new_transaction" with "CAT-1" becomes
// "tw_new_transaction_CAT-1".
TEST(TodayContractLinks, ALinkIsTheSchemeAndTheHost) {
    EXPECT_EQ(TodayContract::link("orvane-today://", TodayContract::kNewTransactionHost),
              "orvane-today://tw_new_transaction");
    EXPECT_EQ(TodayContract::link("orvane-today://", TodayContract::newTransactionHost("CAT-1")),
              "orvane-today://tw_new_transaction_CAT-1");
}

}  // namespace
}  // namespace orv
