#include <bit>
#include <cmath>
#include <cstdint>

#include "app/features/editor/editor/testing/EditorTestFixture.h"

namespace orv::testing {

namespace {

// Amounts typed on the keypad of the editor, saved into the profile and read back from the
// REAL columns with plain SQL. The expected doubles are the ones stored files hold: every one
// is compared bit for bit, so a changed rounding, a lost place or an extra step of arithmetic
// on the way from the keypad to the column shows here.
class StoredAmountsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        sql("INSERT INTO `currency` (`key`, `name`, `rate`, `isDefault`, `isFavorite`, "
            "`decimalPlaces`) VALUES('JPY', 'Yen', 160, 0, 0, 0), "
            "('KWD', 'Dinar', 0.33, 0, 0, 3)");
        account("Yen", "JPY");
        account("Dinar", "KWD");
    }

    void typeOn(const std::string& row, const std::vector<std::string>& keys) {
        ASSERT_TRUE(ui::testing::tap("editor.amount." + row)) << row;
        for (const auto& key : keys) {
            ASSERT_TRUE(ui::testing::tap("calc." + key)) << key;
        }
        ui::testing::runUntilIdle();
    }

    // The REAL column of the saved transaction's row (or of its one split line).
    double storedColumn(const std::string& table, const std::string& column,
                        const std::string& key) {
        const std::string keyColumn =
            table == "transactions" ? "`primaryKey`" : "`transactionsPrimaryKey`";
        const std::string where = keyColumn + " = " + quoted(key);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `" + table + "` WHERE " + where), 1) << table;
        StatementPtr statement = provider->prepareStatement(
            "SELECT `" + column + "`, typeof(`" + column + "`) FROM `" + table + "` WHERE " +
            where);
        const StatementPtr keep = statement;
        double value = std::nan("");
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
            EXPECT_EQ(statementColumnString(keep, 1), "real") << table << "." << column;
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    static std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
};

// Key codes: 0-9 digits, "10" the decimal separator, "13" the sign, "14" plus, "15" minus,
// "16" times, "17" divided by, "18" equals.
struct TypedExpense {
    const char* account;
    std::vector<std::string> keys;
    double stored;
};

TEST_F(StoredAmountsTest, ExpensesTypedOnTheKeypadAreStoredBitForBit) {
    const TypedExpense cases[] = {
        {"Wallet", {"1", "2", "10", "5"}, 12.5},
        {"Wallet", {"0", "10", "1", "14", "0", "10", "2", "18"}, 0.3},
        {"Wallet", {"1", "0", "17", "3", "18"}, 3.33},
        {"Wallet", {"2", "17", "3", "18"}, 0.67},
        // A digit past the currency's places is not taken.
        {"Wallet", {"1", "10", "0", "0", "5"}, 1.0},
        {"Wallet", {"2", "10", "6", "7", "5"}, 2.67},
        {"Wallet", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "9", "9"}, 123456789.99},
        {"Wallet", {"7", "15", "2", "10", "5", "5", "18"}, 4.45},
        {"Wallet", {"1", "10", "1", "16", "3", "18"}, 3.3},
        // The keypad rounds a quotient at the currency's places with halves away from zero,
        // before the save's rounding (halves to even) sees it: 5 ÷ 2 yen is stored as 3.
        {"Yen", {"5", "17", "2", "18"}, 3},
        {"Yen", {"7", "17", "2", "18"}, 4},
        {"Yen", {"1", "2", "3", "4", "10", "5"}, 1234},
        {"Dinar", {"1", "10", "0", "0", "1", "5"}, 1.001},
        {"Dinar", {"1", "0", "17", "8", "18"}, 1.25},
        {"Dinar", {"2", "17", "3", "18"}, 0.667},
    };
    for (const TypedExpense& c : cases) {
        std::string typed;
        for (const auto& key : c.keys) {
            typed += key + " ";
        }
        SCOPED_TRACE(std::string(c.account) + ": " + typed);
        delegate->saved.reset();
        auto editor = open([&](TransactionViewController& screen) {
            screen.setSubstituteCashFlow(accountNamed(c.account));
            screen.loadViewIfNeeded();
            screen.setCategoryOrTransactionType(groceries);
        });
        typeOn("0", c.keys);
        tapSave(editor);
        ASSERT_TRUE(delegate->saved);
        const std::string key = delegate->saved->primaryKey();
        const double sum = storedColumn("transactions", "sum", key);
        const double line = storedColumn("splitTransaction", "sum", key);
        EXPECT_EQ(bitsOf(sum), bitsOf(c.stored)) << sum;
        EXPECT_EQ(bitsOf(line), bitsOf(c.stored)) << line;
    }
}

struct TypedTransfer {
    const char* from;
    const char* to;
    std::vector<std::string> keys;
    double sent;
    double received;
};

// A transfer between currencies: the received amount converted at the two rates and rounded
// at the receiving currency's places.
TEST_F(StoredAmountsTest, TransfersTypedOnTheKeypadAreStoredBitForBit) {
    const TypedTransfer cases[] = {
        {"Wallet", "Travel", {"3", "10", "3", "3"}, 3.33, 4.16},
        {"Wallet", "Travel", {"1", "0", "17", "3", "18"}, 3.33, 4.16},
        {"Wallet", "Yen", {"7", "10", "7", "7"}, 7.77, 1243},
        {"Travel", "Dinar", {"1", "0", "0"}, 100, 26.4},
        {"Yen", "Wallet", {"1", "0", "0", "1"}, 1001, 6.26},
    };
    for (const TypedTransfer& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        delegate->saved.reset();
        auto transfer =
            make(Transaction::kTransfer, Transaction::kClassRegistered, at(3, 10, 9), 0);
        transfer->setSplitArray({});
        transfer->setCashFlow(accountNamed(c.from));
        transfer->setSecondCashFlow(accountNamed(c.to));
        auto editor =
            open([&](TransactionViewController& screen) { screen.setItemEditing(transfer); });
        typeOn("accountCellTransfer", c.keys);
        tapSave(editor);
        ASSERT_TRUE(delegate->saved);
        const std::string key = delegate->saved->primaryKey();
        const double sent = storedColumn("transactions", "sum", key);
        const double received = storedColumn("transactions", "secondSum", key);
        EXPECT_EQ(bitsOf(sent), bitsOf(c.sent)) << sent;
        EXPECT_EQ(bitsOf(received), bitsOf(c.received)) << received;
    }
}

}  // namespace
}  // namespace orv::testing
