/*
 * Writes accounts, reference items, transactions and split lines into the tables with plain SQL,
 * runs the two feed walks over them and compares what their blocks receive. The set-up lays down
 * the accounts and reference rows; the cases then add transactions that refer to them by key, some
 * with keys that lead nowhere. Results are gathered in maps by transaction key, so the comparisons
 * do not depend on row order. Expected texts use the app's own rounding, date formatter and type
 * names instead of fixed strings. Each case ends with a second walk that checks the block's stop
 * flag.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"

namespace orv {
namespace {

// Rows, accounts and reference items written straight into the tables, read back as the two
// feeds give them.
class TransactionFeedsTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        // The cases use an account's name as its key, as in "Checking". This description later
        // shows in brackets after the name, "Checking (main)", while Savings has none and shows
        // bare.
        checking = addAccount("Checking", Balance::kCashFlow, 0);
        checking->setDescription("main");
        savings = addAccount("Savings", Balance::kCashFlow, 0);
        house = addAccount("House", Balance::kOtherAsset, 0);
        // Amounts of Savings rows are also expected in this currency, so both accounts must share
        // it.
        euro = checking->currency();
        // Lunch is a child of Food, which lets a case check that a subcategory is shown by its own
        // name without its parent's.
        for (const char* sql :
             {"INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES ('food', 'Food', "
              "2)",
              "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) "
              "VALUES ('lunch', 'Lunch', 2, 'food')",
              "INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('shop', 'Shop')",
              "INSERT INTO `classType` (`primaryKey`, `name`) VALUES ('work', 'Work')"}) {
            // A fatal failure during set-up keeps the test body from running, so no case starts
            // with half of the reference rows.
            ASSERT_EQ(exec(sql), SQLITE_DONE);
        }
    }

    // A registered row of the given columns (others take the table's defaults).
    void row(const std::string& key, int type, double sum,
             const std::map<std::string, fnd::Value>& columns = {}) {
        // Names, marks and values grow together in one loop, so the nth mark belongs to the nth
        // name. With checkNumber as the one extra column, the statement has five names, five marks
        // and five bound values. Column names are joined into the text, because SQL cannot bind
        // them.
        std::string names = "`primaryKey`, `transactionType`, `sum`, `date`";
        std::string marks = "?, ?, ?, ?";
        std::vector<fnd::Value> values{fnd::Value(key), fnd::Value(int64_t(type)), fnd::Value(sum),
                                       fnd::Value(int64_t(kDate))};
        for (const auto& [name, value] : columns) {
            names += ", `" + name + "`";
            marks += ", ?";
            values.push_back(value);
        }
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `transactions` (" + names + ") VALUES (" + marks + ")", values),
                  SQLITE_DONE);
    }
    void line(const std::string& transaction, const std::string& category, double sum, int index) {
        // The line's key is the transaction's key followed by the index: "sub" with index 2 gives
        // "sub2". An index can therefore be used once per transaction. An empty category stands
        // for a line without one.
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `splitTransaction` (`primaryKey`, "
                      "`transactionsPrimaryKey`, `categoryPrimaryKey`, `sum`, "
                      "`index`) VALUES (?, ?, ?, ?, ?)",
                      {fnd::Value(transaction + std::to_string(index)), fnd::Value(transaction),
                       fnd::Value(category), fnd::Value(sum), fnd::Value(int64_t(index))}),
                  SQLITE_DONE);
    }
    std::string amount(double sum) const {
        return RoundingMethods::bankingRoundingString(sum, euro.get());
    }
    std::string typeName(int identifier) const {
        return provider->getLogic<TransactionTypeLogic>()
            ->getTransactionTypeByIdentifier(identifier)
            ->name();
    }
    // Rows all share one date, so a single text serves for all of the expected entries.
    std::string dateText() const {
        return OVDateFormatters::dateFormatterShortDateShortTime()->stringFromDate(
            fnd::Date(kDate));
    }

    struct Entry {
        std::string title, content;
        std::vector<std::string> keywords;
    };
    std::map<std::string, Entry> searchEntries() {
        std::map<std::string, Entry> entries;
        transactions->enumerateAllTransactionsUsingBlock(
            [&](const std::string& title, const std::string& content, const std::string& key,
                const std::vector<std::string>& keywords, bool*) {
                // A key received twice would keep its last entry, since the map is filled by
                // assignment.
                entries[key] = {title, content, keywords};
            });
        return entries;
    }
    std::map<std::string, fnd::Value> watchDictionaries() {
        std::map<std::string, fnd::Value> found;
        transactions->enumerateAllTransactionsForWatchKitUsingBlock(
            [&](const fnd::Value& dictionary, bool*) {
                // A dictionary without a key would be filed under the empty text, and the look-up
                // by the expected key would then fail.
                found[dictionary["primaryKey"].stringOr("")] = dictionary;
            });
        return found;
    }

    static constexpr int64_t kDate = 1700000000;
    std::shared_ptr<Balance> checking, savings, house;
    std::shared_ptr<Currency> euro;
};

// Nine rows go in and six come out: the opening balance is a system type, "planned" has a class
// type that is not registered, and "deleted" is marked as deleted.
TEST_F(TransactionFeedsTest, SearchEntriesGetTheirTitlesDescriptionsAndKeywords) {
    // With one categorised line, the category is the title, and the check number, payee and
    // description follow in brackets. Of these, the keywords take just the category.
    row("noted", Transaction::kExpense, 12.5,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")},
         {"checkNumber", fnd::Value("123")},
         {"payeePrimaryKey", fnd::Value("shop")},
         {"description", fnd::Value("Lunch")}});
    line("noted", "food", 12.5, 0);
    // Without split lines the title falls back to the type's name, and no category joins the
    // keywords.
    row("bare", Transaction::kExpense, 3, {{"cashFlowPrimaryKey", fnd::Value("Savings")}});
    // The two sums differ on purpose, so the entry must show 10 for the source side and 12 for the
    // destination side.
    row("move", Transaction::kTransfer, 10,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")},
         {"secondCashFlowPrimaryKey", fnd::Value("Savings")},
         {"secondSum", fnd::Value(12.0)}});
    // Neither account exists, so the title shows dots for both names, the amounts use the default
    // currency, and the second sum, which is not given here, reads as 0.
    row("lost", Transaction::kTransfer, 1,
        {{"cashFlowPrimaryKey", fnd::Value("gone")},
         {"secondCashFlowPrimaryKey", fnd::Value("gone too")}});
    // The three lines add up to the sum, 5 + 2 + 1 = 8. The last has no category: it appears in
    // the title as the type's name and adds no keyword. The class follows the type in the
    // description.
    row("sub", Transaction::kExpense, 8,
        {{"cashFlowPrimaryKey", fnd::Value("Savings")},
         {"classTypePrimaryKey", fnd::Value("work")}});
    line("sub", "lunch", 5, 0);
    line("sub", "food", 2, 1);
    line("sub", "", 1, 2);
    // An asset purchase takes the asset's name as its title, although the description still names
    // the paying account.
    row("asset", Transaction::kAssetIn, 40,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")},
         {"assetsPrimaryKey", fnd::Value("House")}});
    row("opening", Transaction::kOpeningBalance, 100,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")}});
    row("planned", Transaction::kExpense, 1,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")}, {"transactionClassType", fnd::Value(1)}});
    row("deleted", Transaction::kExpense, 1,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")}, {"isDeleted", fnd::Value(1)}});

    const std::string d = dateText();
    const std::string expense = typeName(Transaction::kExpense);
    const std::string checkingText = "Checking (main)";
    const std::map<std::string, Entry> expected = {
        {"noted",
         {"Food (#123 Shop Lunch)",
          amount(12.5) + " " + checkingText + "\n" + d + "\n" + expense,
          {amount(12.5), d, "Food"}}},
        {"bare", {expense, amount(3) + " Savings\n" + d + "\n" + expense, {amount(3), d}}},
        {"move",
         {"Checking > Savings",
          amount(10) + " > " + amount(12) + "\n" + d + "\n" + typeName(Transaction::kTransfer),
          {amount(10), amount(12), d}}},
        {"lost",
         {"... > ...",
          RoundingMethods::bankingRoundingString(
              1, provider->getLogic<CurrencyLogic>()->getDefaultCurrency().get()) +
              " > " +
              RoundingMethods::bankingRoundingString(
                  0, provider->getLogic<CurrencyLogic>()->getDefaultCurrency().get()) +
              "\n" + d + "\n" + typeName(Transaction::kTransfer),
          {}}},
        {"sub",
         {"Lunch, Food, " + expense,
          amount(8) + " Savings\n" + d + "\n" + expense + " (Work)",
          {amount(8), d, "Work", "Lunch", "Food"}}},
        {"asset",
         {"House",
          amount(40) + " " + checkingText + "\n" + d + "\n" + typeName(Transaction::kAssetIn),
          {amount(40), d}}},
    };
    const auto entries = searchEntries();
    ASSERT_EQ(entries.size(), expected.size());
    for (const auto& [key, want] : expected) {
        SCOPED_TRACE(key);
        ASSERT_EQ(entries.count(key), 1u);
        const Entry& got = entries.at(key);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.content, want.content);
        // The empty list given for "lost" above is no expectation; the keywords of that entry are
        // not compared.
        if (key != "lost") {
            EXPECT_EQ(got.keywords, want.keywords);
        }
    }

    // The block's stop ends the walk.
    int calls = 0;
    // Six entries would come without the stop, so a count of one shows that the walk ended right
    // after the first block.
    transactions->enumerateAllTransactionsUsingBlock(
        [&](const std::string&, const std::string&, const std::string&,
            const std::vector<std::string>&, bool* stop) {
            ++calls;
            *stop = true;
        });
    EXPECT_EQ(calls, 1);
}

// Whole dictionaries are compared, so a surplus key fails the case just as a missing one does. All
// seven rows come back, the opening balance among them.
TEST_F(TransactionFeedsTest, WatchDictionariesCarryTheKeysOfEachType) {
    row("split", Transaction::kExpense, 7, {{"cashFlowPrimaryKey", fnd::Value("Checking")}});
    line("split", "food", 5, 0);
    line("split", "", 2, 1);
    row("single", Transaction::kIncome, 4, {{"cashFlowPrimaryKey", fnd::Value("Checking")}});
    line("single", "food", 4, 0);
    // The asset's key travels as the second account. This row is no balance change, so its second
    // sum is 0; "grow" differs by that flag and repeats its sum of 40 there.
    row("buy", Transaction::kAssetIn, 40,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")},
         {"assetsPrimaryKey", fnd::Value("House")}});
    line("buy", "food", 40, 0);
    row("grow", Transaction::kAssetIn, 40,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")},
         {"assetsPrimaryKey", fnd::Value("House")},
         {"isBalanceChange", fnd::Value(1)}});
    // The second sum of a liability payment is principal plus extra payment, 30 + 5 = 35. The
    // unknown liability leaves an empty second key and the type's name as the title.
    row("pay", Transaction::kLiabilityPayment, 50,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")},
         {"liabilitiesPrimaryKey", fnd::Value("nowhere")},
         {"principal", fnd::Value(30.0)},
         {"extraPayment", fnd::Value(5.0)}});
    row("move", Transaction::kTransfer, 10,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")},
         {"secondCashFlowPrimaryKey", fnd::Value("Savings")},
         {"secondSum", fnd::Value(12.0)}});
    row("opening", Transaction::kOpeningBalance, 100,
        {{"cashFlowPrimaryKey", fnd::Value("Checking")}});

    const fnd::Value date{fnd::Date(kDate)};
    // Holds the keys common to all types; the cases below add the ones that depend on type and
    // split lines. The account is fixed because all rows here are booked on Checking.
    auto base = [&](const std::string& key, const std::string& name, int type, double sum) {
        return fnd::Value::Dictionary{
            {"primaryKey", fnd::Value(key)},
            {"name", fnd::Value(name)},
            {"isRegistered", fnd::Value::integer(1)},
            {"transactionTypeIdentifier", fnd::Value::unsignedInteger(uint64_t(type))},
            {"cashFlowPrimaryKey", fnd::Value("Checking")},
            {"date", date},
            {"sum", fnd::Value(sum)}};
    };
    std::map<std::string, fnd::Value::Dictionary> expected;
    expected["split"] = base("split", "Food, " + typeName(0), 0, 7);
    expected["split"]["categoryPrimaryKey"] = fnd::Value("food");
    // The array appears when there is more than one line and follows the line index. The
    // uncategorised line stays in it with an empty key, while the transaction's own category is
    // that of the first line.
    expected["split"]["splitArray"] =
        fnd::Value::array({fnd::Value::dictionary({{"categoryPrimaryKey", "food"}, {"sum", 5.0}}),
                           fnd::Value::dictionary({{"categoryPrimaryKey", ""}, {"sum", 2.0}})});
    expected["single"] = base("single", "Food", 1, 4);
    expected["single"]["categoryPrimaryKey"] = fnd::Value("food");
    expected["buy"] = base("buy", "House", 3, 40);
    expected["buy"]["secondCashFlowPrimaryKey"] = fnd::Value("House");
    expected["buy"]["secondSum"] = fnd::Value(0.0);
    expected["buy"]["categoryPrimaryKey"] = fnd::Value("food");
    expected["grow"] = base("grow", "House", 3, 40);
    expected["grow"]["secondCashFlowPrimaryKey"] = fnd::Value("House");
    expected["grow"]["secondSum"] = fnd::Value(40.0);
    expected["pay"] = base("pay", typeName(6), 6, 50);
    expected["pay"]["secondCashFlowPrimaryKey"] = fnd::Value("");
    expected["pay"]["secondSum"] = fnd::Value(35.0);
    expected["move"] = base("move", "Checking > Savings", 2, 10);
    expected["move"]["secondCashFlowPrimaryKey"] = fnd::Value("Savings");
    expected["move"]["secondSum"] = fnd::Value(12.0);
    expected["opening"] = base("opening", typeName(7), 7, 100);

    const auto found = watchDictionaries();
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [key, want] : expected) {
        SCOPED_TRACE(key);
        ASSERT_EQ(found.count(key), 1u);
        EXPECT_EQ(found.at(key), fnd::Value(want));
    }

    int calls = 0;
    // The first call writes false and the walk goes on; the second writes true and ends it with
    // five of the seven rows unread.
    transactions->enumerateAllTransactionsForWatchKitUsingBlock(
        [&](const fnd::Value&, bool* stop) { *stop = ++calls == 2; });
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace orv
