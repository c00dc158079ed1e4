#pragma once

#include <optional>
#include <string>

namespace orv {

class BaseObject;

// The amounts a record received from another device carries (a transaction's sums, interest,
// principal, extra payment and split lines, an account's balance and limit and its bound bank
// account's loaded and pending balances, a plan line's sum), checked before the merge writes
// any of them and rounded before they are stored. A hostile or broken peer must not put an
// amount into the profile that no one could type: one that is not finite, or lies beyond the
// calculator's ±10^12, would make the account figures it reaches useless for good. Stateless;
// any thread.
class ReceivedAmounts {
public:
    ReceivedAmounts() = delete;

    // The name of the first amount of the record that is not finite or lies beyond
    // Calculator::kValueLimit ("sum", "secondSum", ..., "splitArray.sum",
    // "onlineAccount.loadedSum"); none when every amount is usable, or the record carries none.
    static std::optional<std::string> firstUnusableAmount(const BaseObject& record);

    // Rounds each amount to the decimal places of the currency it is kept in, with the banking
    // rounding a local save uses (a transaction's second sums in the second account's currency,
    // everything else in the first account's; an account's in its own; a plan line's in its
    // own). A transaction's currencies come from its accounts: round it once they are the
    // profile's. A bound bank account's balances are the bank's figures and are kept as sent.
    static void roundToCurrencyPlaces(BaseObject& record);
};

}  // namespace orv
