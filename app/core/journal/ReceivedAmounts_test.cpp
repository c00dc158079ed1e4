/*
 * Tests the check and the rounding on records built in memory. The first test is a table: each row
 * puts a tried value into one amount and expects that amount's name for a refused value and no
 * name for an accepted one. As the check stops at the first bad amount, this works because the
 * other amounts of the record are usable. The second test rounds halves at zero and at two places,
 * with a transfer between a yen and a euro account, so that an amount rounded in the wrong
 * currency shows.
 */
#include "app/core/journal/ReceivedAmounts.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Calculator.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/model/testing/TransactionTestSupport.h"

namespace orv {
namespace {

std::shared_ptr<Currency> currencyWithPlaces(const std::string& key, int64_t places) {
    auto currency = Currency::create();
    currency->setKey(key);
    currency->setDecimalPlaces(places);
    return currency;
}

// The sum and limit stay as Balance::create leaves them. The "limit" row relies on that default
// sum being usable, because the sum is checked first.
std::shared_ptr<Balance> accountIn(const std::string& key, const std::shared_ptr<Currency>& in) {
    auto account = Balance::create();
    account->setPrimaryKey(key);
    account->setCurrency(in);
    return account;
}

// A bound bank account whose last loaded and pending balances the test chooses.
class BankAccountWithSums : public testing::TestBankAccount {
public:
    // Two separate values let one balance be bad while the other is 0; with both bad, the loaded
    // one would be named and the pending one never reached.
    BankAccountWithSums(double loaded, double pending) : loaded_(loaded), pending_(pending) {}
    double loadedSum() const override { return loaded_; }
    double pendingSum() const override { return pending_; }

private:
    double loaded_;
    double pending_;
};

class ReceivedAmountsTest : public ::testing::Test {
protected:
    // A transfer from a yen account to a euro account with one split line, every amount 1.
    std::shared_ptr<Transaction> transfer() {
        auto t = Transaction::create();
        t->setTransactionTypeIdentifier(Transaction::kTransfer);
        // The two accounts keep 0 and 2 places, so a mix-up is visible: a second sum of 7.125
        // gives 7.12 in euro but would give 7 in yen.
        t->setCashFlow(accountIn("yen", yen_));
        t->setSecondCashFlow(accountIn("euro", euro_));
        using AmountSetter = void (Transaction::*)(double);
        // The same seven amounts that the check reads from a transaction. Setting them all to 1
        // leaves the one a test overwrites as the sole candidate for refusal.
        const AmountSetter setters[] = {&Transaction::setSum,          &Transaction::setObSum,
                                        &Transaction::setInterest,     &Transaction::setPrincipal,
                                        &Transaction::setExtraPayment, &Transaction::setSecondSum,
                                        &Transaction::setObSecondSum};
        for (AmountSetter setter : setters) {
            ((*t).*setter)(1);
        }
        t->addCategories(nullptr)->setSum(1);
        return t;
    }

    // Declared before the currencies: members are built in this order and destroyed in reverse, so
    // the environment is there before they are created and until they are released.
    testing::ScopedModelEnvironment model_;
    std::shared_ptr<Currency> yen_ = currencyWithPlaces("JPY", 0);
    std::shared_ptr<Currency> euro_ = currencyWithPlaces("EUR", 2);
};

// Every amount of every record kind that carries money is checked: one that is not finite or
// lies beyond the calculator's limit is named; the limit itself and everything within pass.
TEST_F(ReceivedAmountsTest, EveryAmountOutsideTheCalculatorsRangeIsNamed) {
    // `record` builds a new record for each value, so nothing carries over from one tried value to
    // the next. `name` is the answer expected for a refused one.
    struct Field {
        const char* name;
        std::function<std::shared_ptr<BaseObject>(double)> record;
    };
    // The setter is copied into the returned function, which outlives this call; `this` stays
    // valid because the functions are used within the test body.
    auto transactionWith = [this](void (Transaction::*setter)(double)) {
        return [this, setter](double value) -> std::shared_ptr<BaseObject> {
            auto t = transfer();
            ((*t).*setter)(value);
            return t;
        };
    };
    const std::vector<Field> fields = {
        {"sum", transactionWith(&Transaction::setSum)},
        {"obSum", transactionWith(&Transaction::setObSum)},
        {"interest", transactionWith(&Transaction::setInterest)},
        {"principal", transactionWith(&Transaction::setPrincipal)},
        {"extraPayment", transactionWith(&Transaction::setExtraPayment)},
        {"secondSum", transactionWith(&Transaction::setSecondSum)},
        {"obSecondSum", transactionWith(&Transaction::setObSecondSum)},
        {"splitArray.sum",
         [this](double value) -> std::shared_ptr<BaseObject> {
             auto t = transfer();
             // This line comes on top of the one with sum 1 from transfer(), and it is the one
             // that holds the tried value.
             t->addCategories(nullptr)->setSum(value);
             return t;
         }},
        {"sum",
         [this](double value) -> std::shared_ptr<BaseObject> {
             auto account = accountIn("a", euro_);
             account->setSum(value);
             return account;
         }},
        {"limit",
         [this](double value) -> std::shared_ptr<BaseObject> {
             auto account = accountIn("a", euro_);
             account->setLimit(value);
             return account;
         }},
        {"onlineAccount.loadedSum",
         [this](double value) -> std::shared_ptr<BaseObject> {
             auto account = accountIn("a", euro_);
             account->setOnlineAccount(std::make_shared<BankAccountWithSums>(value, 0));
             return account;
         }},
        {"onlineAccount.pendingSum",
         [this](double value) -> std::shared_ptr<BaseObject> {
             auto account = accountIn("a", euro_);
             // The loaded balance is 0 and passes, so the check goes on to the pending one.
             account->setOnlineAccount(std::make_shared<BankAccountWithSums>(0, value));
             return account;
         }},
        {"sum",
         [](double value) -> std::shared_ptr<BaseObject> {
             auto line = PlanItem::create();
             line->setSum(value);
             return line;
         }},
    };
    const double limit = Calculator::kValueLimit;
    // The last value is the next double above the limit, about 0.00012 higher at 10^12, which
    // shows that the comparison has no tolerance.
    const std::vector<double> refused = {std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(),
                                         1e308,
                                         -DBL_MAX,
                                         limit + 1,
                                         -(limit + 1),
                                         std::nextafter(limit, 2 * limit)};
    // 0.005 and 123456789.123 have more than two decimals and still pass: the check looks at size,
    // not at places.
    const std::vector<double> accepted = {0, 0.005, -0.005, limit, -limit, 123456789.123};
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        for (double value : refused) {
            SCOPED_TRACE(value);
            // The temporary record lives until the end of this expression, long enough for the
            // check, which returns its own copy of the name.
            EXPECT_EQ(ReceivedAmounts::firstUnusableAmount(*field.record(value)),
                      std::optional<std::string>(field.name));
        }
        for (double value : accepted) {
            SCOPED_TRACE(value);
            EXPECT_EQ(ReceivedAmounts::firstUnusableAmount(*field.record(value)), std::nullopt);
        }
    }
    // Records that carry no money pass whatever they hold.
    EXPECT_EQ(ReceivedAmounts::firstUnusableAmount(*yen_), std::nullopt);
}

// Amounts are rounded half to even at the places of the currency they are kept in: the second
// sums in the second account's, the rest in the first account's.
TEST_F(ReceivedAmountsTest, AmountsAreRoundedToTheirCurrencysPlaces) {
    auto t = transfer();
    // At zero places 100.5 goes down to 100 and the next line's 101.5 up to 102; rounding halves
    // in one fixed direction would fail one of them.
    t->setSum(100.5);
    t->setObSum(101.5);
    t->setInterest(0.5);
    // Just above the half, so it is no tie and goes up to 3, where 2.5 would give 2.
    t->setPrincipal(2.5000001);
    t->setExtraPayment(-3.5);
    t->setSecondSum(7.125);
    // The double nearest to 0.005 lies slightly above it, yet the amount must count as a tie and
    // go to the even 0.
    t->setObSecondSum(0.005);
    t->splitArray().front()->setSum(2.5);
    ReceivedAmounts::roundToCurrencyPlaces(*t);
    EXPECT_EQ(t->sum(), 100);
    EXPECT_EQ(t->obSum(), 102);
    EXPECT_EQ(t->interest(), 0);
    EXPECT_EQ(t->principal(), 3);
    EXPECT_EQ(t->extraPayment(), -4);
    // Compared exactly, so the rounding must yield the very double that the literal 7.12 stands
    // for.
    EXPECT_EQ(t->secondSum(), 7.12);
    EXPECT_EQ(t->obSecondSum(), 0);
    EXPECT_EQ(t->splitArray().front()->sum(), 2);

    auto account = accountIn("a", euro_);
    // The double nearest to 0.015 lies slightly below it; cutting by the binary value would give
    // 0.01, while the decimal tie gives the even 0.02.
    account->setSum(0.015);
    // A negative tie also goes to the even digit, here towards zero: -1000.125 becomes -1000.12.
    account->setLimit(-1000.125);
    ReceivedAmounts::roundToCurrencyPlaces(*account);
    EXPECT_EQ(account->sum(), 0.02);
    EXPECT_EQ(account->limit(), -1000.12);

    auto line = PlanItem::create();
    line->setCurrency(yen_);
    line->setSum(1234.5);
    ReceivedAmounts::roundToCurrencyPlaces(*line);
    EXPECT_EQ(line->sum(), 1234);
    // A line without a currency keeps two places, as a local save does.
    line->setCurrency(nullptr);
    line->setSum(0.125);
    ReceivedAmounts::roundToCurrencyPlaces(*line);
    EXPECT_EQ(line->sum(), 0.12);
}

}  // namespace
}  // namespace orv
