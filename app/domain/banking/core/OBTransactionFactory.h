#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace orv {

// What makes loaded bank transactions (`OBTransaction`) out of a provider's records: the import
// id that joins a ledger transaction to its bank transaction, and the transfer test of a
// provider's category text. The providers' own constructors join these as their records land.
class OBTransactionFactory {
public:
    // "<day>_<hash>-<1|0>": the day is the UTC midnight of the date's calendar day in the current
    // zone, in whole seconds; the hash is the lower-case MD5 of the amount's "%0.16g" text (point
    // as separator), the description when present and the bank code. The same bank transaction
    // gets the same id on every load, whatever time of day it is loaded.
    static std::string identificatorWithBankCode(const std::string& bankCode, fnd::Date date,
                                                 double amount,
                                                 const std::optional<std::string>& description,
                                                 bool isIncome);
    // The amount's text in the import id: up to 16 significant digits, no trailing zeros.
    static std::string amountText(double amount);
    // The text contains "TRANSFER_IN" or "TRANSFER_OUT" anywhere; false without a text.
    static bool containsTransferInOrOut(const std::optional<std::string>& text);
};

}  // namespace orv
