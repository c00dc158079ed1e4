/*
 * Derives a bank transaction's import id from its calendar day, amount, description, bank code and
 * direction, and looks for transfer markers in category text.
 */
#include "app/domain/banking/core/OBTransactionFactory.h"

#include <charconv>
#include <cmath>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/files/HashFunctions.h"

namespace orv {

std::string OBTransactionFactory::amountText(double amount) {
    // to_chars in the general form with precision 16 is "%.16g" without the C locale's say in
    // the decimal separator.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::general, 16);
    // to_chars writes no terminating zero, so the text's end comes from result.ptr.
    return std::string(buffer, result.ptr);
}

std::string OBTransactionFactory::identificatorWithBankCode(
    const std::string& bankCode, fnd::Date date, double amount,
    const std::optional<std::string>& description, bool isIncome) {
    const double day = std::floor(OVDateBounds::startOfGlobalDay(date).timeIntervalSince1970());
    // The parts are joined without separators in a fixed order. Another order or number format
    // would change the ids, and transactions loaded again would no longer match ids made earlier.
    std::string hashed = amountText(amount);
    if (description) {
        hashed += *description;
    }
    hashed += bankCode;
    return std::to_string(static_cast<int64_t>(day)) + "_" + HashFunctions::md5(hashed) + "-" +
           (isIncome ? "1" : "0");
}

bool OBTransactionFactory::containsTransferInOrOut(const std::optional<std::string>& text) {
    if (!text) {
        return false;
    }
    return text->find("TRANSFER_IN") != std::string::npos ||
           text->find("TRANSFER_OUT") != std::string::npos;
}

}  // namespace orv
