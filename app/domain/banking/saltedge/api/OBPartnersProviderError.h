#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace orv {

// The error the Salt Edge components and the banking core raise: 18 cases with fixed codes.
// Handed on as an fnd::Error of the domain kDomain (the accounts screens recognise it by the
// substring "OBPartnersProviderError" and act on codes 6 and 7), its description under the
// localized-description key and, for `unknown`, its message under "message".
class OBPartnersProviderError {
public:
    enum class Case : int64_t {
        unknown = 0,
        needsMigrateToBank = 1,
        bankDisabled = 2,
        customerNotFound = 3,
        cantLoadAccounts = 4,
        accountNotFound = 5,
        connectionNotFound = 6,
        connectionInactive = 7,
        connectionDoesNotReceived = 8,
        connectionDoesNotFoundInCache = 9,
        connectionCannotBeRefreshed = 10,
        aispConsentExpired = 11,
        aispConsentRevoked = 12,
        responseParsingError = 13,
        operationsCancelled = 14,
        cantLoadBalanceForAccount = 15,
        interactiveStageRequired = 16,
        partialFetchConnection = 17,
    };
    static constexpr int64_t kCaseCount = 18;
    static constexpr const char* kDomain = "Orvane.OBPartnersProviderError";
    static constexpr const char* kDomainMark = "OBPartnersProviderError";
    static constexpr const char* kMessageKey = "message";

    // A case without payload (`unknown` without a message, `needsMigrateToBank` without item).
    explicit OBPartnersProviderError(Case errorCase) : case_(errorCase) {}
    static OBPartnersProviderError unknown(std::optional<std::string> message);
    // The bank-migration item (built with the bank-migration list) travels in the value only;
    // the fnd::Error form carries the code.
    static OBPartnersProviderError needsMigrateToBank(fnd::ObjectPtr migrationItem);

    Case errorCase() const { return case_; }
    int64_t code() const { return static_cast<int64_t>(case_); }
    const std::optional<std::string>& message() const { return message_; }
    const fnd::ObjectPtr& migrationItem() const { return migrationItem_; }

    // The localised description; none for `unknown` without a message.
    std::optional<std::string> errorDescription() const;
    fnd::Error error() const;

    // Whether an error is of this enumeration (by the domain's mark).
    static bool isProviderError(const fnd::Error& error);
    // The case of an error of this enumeration, with `unknown`'s message; none for another
    // error or a code outside 0 to 17.
    static std::optional<OBPartnersProviderError> fromError(const fnd::Error& error);

private:
    Case case_;
    std::optional<std::string> message_;
    fnd::ObjectPtr migrationItem_;
};

}  // namespace orv
