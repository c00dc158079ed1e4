/*
 * Checks and rounds the money amounts of one record, choosing the branch by its dynamic type:
 * transaction, account or plan line. For a transaction both passes walk the same table of getters
 * and setters and then the split lines, so an amount added to the table is covered by both. The
 * check reads without changing anything and stops at the first amount it refuses; the rounding
 * writes back into the record it was given. A record of another type comes out of both unchanged.
 */
#include "app/core/journal/ReceivedAmounts.h"

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Calculator.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace received_amounts {

// One amount of a record: its name, how to read and write it, and whether it is kept in the
// second account's currency.
struct AmountField {
    // A string literal made from the getter's name, so it outlives the table; the check copies it
    // into its answer.
    const char* name;
    std::function<double(const Transaction&)> get;
    std::function<void(Transaction&, double)> set;
    // Read by the rounding alone: the check holds amounts in either currency to the same limit.
    bool inSecondCurrency;
};

// The table is built on the first call, which C++ makes safe between threads, and is constant
// afterwards.
const std::vector<AmountField>& transactionAmounts() {
// The getter is used both as a call and, through #, as text, so the reported name cannot drift
// from the method that was read.
#define ORV_RECEIVED_AMOUNT(getter, setter, second)                                              \
    AmountField {                                                                                \
#getter, [](const Transaction&                                                           \
                        t) { return t.getter(); }, [](Transaction & t,                           \
                                                      double value) { t.setter(value); }, second \
    }
    // The order decides which name is reported when several amounts are bad: with both interest
    // and secondSum infinite the answer is "interest".
    static const std::vector<AmountField> fields = {
        ORV_RECEIVED_AMOUNT(sum, setSum, false),
        ORV_RECEIVED_AMOUNT(obSum, setObSum, false),
        ORV_RECEIVED_AMOUNT(interest, setInterest, false),
        ORV_RECEIVED_AMOUNT(principal, setPrincipal, false),
        ORV_RECEIVED_AMOUNT(extraPayment, setExtraPayment, false),
        ORV_RECEIVED_AMOUNT(secondSum, setSecondSum, true),
        ORV_RECEIVED_AMOUNT(obSecondSum, setObSecondSum, true),
    };
#undef ORV_RECEIVED_AMOUNT
    return fields;
}

// The limit counts as usable on both sides, so exactly 10^12 passes and 10^12 + 1 does not. NaN
// and the infinities already fail isfinite.
bool usable(double amount) {
    return std::isfinite(amount) && std::fabs(amount) <= Calculator::kValueLimit;
}

// The places amounts of the currency keep; two without one, as a local save does.
int placesOf(const std::shared_ptr<Currency>& currency) {
    return currency ? static_cast<int>(currency->decimalPlaces()) : 2;
}

}  // namespace received_amounts

namespace ramounts = received_amounts;

std::optional<std::string> ReceivedAmounts::firstUnusableAmount(const BaseObject& record) {
    if (const auto* transaction = dynamic_cast<const Transaction*>(&record)) {
        for (const ramounts::AmountField& field : ramounts::transactionAmounts()) {
            if (!ramounts::usable(field.get(*transaction))) {
                return std::string(field.name);
            }
        }
        // Empty entries are skipped. All lines share one name, so the answer does not tell which
        // line was bad.
        for (const auto& line : transaction->splitArray()) {
            if (line && !ramounts::usable(line->sum())) {
                return std::string("splitArray.sum");
            }
        }
        return std::nullopt;
    }
    if (const auto* account = dynamic_cast<const Balance*>(&record)) {
        if (!ramounts::usable(account->sum())) {
            return std::string("sum");
        }
        if (!ramounts::usable(account->limit())) {
            return std::string("limit");
        }
        // The bound bank account's balances come with the account and are stored with it.
        if (const auto* bank = dynamic_cast<const OBAccount*>(account->onlineAccount().get())) {
            // Reached when an OBAccount is bound: the cast gives null for no account or another
            // type, and both checks are skipped.
            if (!ramounts::usable(bank->loadedSum())) {
                return std::string("onlineAccount.loadedSum");
            }
            if (!ramounts::usable(bank->pendingSum())) {
                return std::string("onlineAccount.pendingSum");
            }
        }
        return std::nullopt;
    }
    if (const auto* planItem = dynamic_cast<const PlanItem*>(&record)) {
        if (!ramounts::usable(planItem->sum())) {
            return std::string("sum");
        }
    }
    return std::nullopt;
}

// Ties go to the even digit: 7.125 at two places becomes 7.12, and 2.5 at none becomes 2.
void ReceivedAmounts::roundToCurrencyPlaces(BaseObject& record) {
    if (auto* transaction = dynamic_cast<Transaction*>(&record)) {
        // With no account to give a currency the places fall back to two, so a yen sum of 100.5
        // would stay 100.5 instead of becoming 100.
        const int places = ramounts::placesOf(transaction->currency());
        const int secondPlaces = ramounts::placesOf(transaction->secondCurrency());
        for (const ramounts::AmountField& field : ramounts::transactionAmounts()) {
            field.set(*transaction,
                      RoundingMethods::bankingRounding(
                          field.get(*transaction), field.inSecondCurrency ? secondPlaces : places));
        }
        // Split lines are kept in the first account's currency, like the sum they divide, so they
        // take `places` even in a transfer between two currencies.
        for (const auto& line : transaction->splitArray()) {
            if (line) {
                line->setSum(RoundingMethods::bankingRounding(line->sum(), places));
            }
        }
        return;
    }
    if (auto* account = dynamic_cast<Balance*>(&record)) {
        const int places = ramounts::placesOf(account->currency());
        account->setSum(RoundingMethods::bankingRounding(account->sum(), places));
        account->setLimit(RoundingMethods::bankingRounding(account->limit(), places));
        return;
    }
    if (auto* planItem = dynamic_cast<PlanItem*>(&record)) {
        planItem->setSum(RoundingMethods::bankingRounding(
            planItem->sum(), ramounts::placesOf(planItem->currency())));
    }
}

}  // namespace orv
