/*
 * Pins down the provider error's codes, descriptions and conversion to and from fnd::Error. One
 * table goes through all 18 cases with their expected texts. The other tests check that the text
 * keys resolve and that an error survives the round trip, while foreign domains and codes out of
 * range are refused. Expected texts are looked up at run time, so rewording a translation does not
 * break the table.
 */
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"

#include <gtest/gtest.h>

#include "app/core/services/LocalizationServiceFacade.h"

namespace orv {
namespace {

using PE = OBPartnersProviderError;

std::string localized(const char* key) { return LocalizationServiceFacade::localizedStringForKey(key); }
// Builds the text expected for cases without one of their own, in the same form as
// errorDescription.
std::string generic(int code) {
    return localized("OBUnknownBankingErrorHasOccuredErrorText") + " (error code " +
           std::to_string(code) + ")";
}

TEST(PartnersProviderErrorTest, DescriptionsFollowTheTable) {
    struct DescriptionCase {
        PE error;
        int64_t code;
        std::optional<std::string> description;
    };
    // The three `unknown` rows separate a message, an empty message and no message. Only the last
    // has no description at all.
    const std::vector<DescriptionCase> cases = {
        {PE::unknown("Bank says no"), 0, "Bank says no"},
        {PE::unknown(""), 0, ""},
        {PE::unknown(std::nullopt), 0, std::nullopt},
        {PE::needsMigrateToBank(nullptr), 1, generic(1)},
        {PE(PE::Case::bankDisabled), 2, "Bank disabled!"},
        {PE(PE::Case::customerNotFound), 3, localized("OBCustomerNotFoundErrorText")},
        {PE(PE::Case::cantLoadAccounts), 4, localized("OBCanNotLoadAccountsErrorText")},
        {PE(PE::Case::accountNotFound), 5, localized("OBAccountNotFoundErrorText")},
        {PE(PE::Case::connectionNotFound), 6, localized("ErrorDialogTitle")},
        {PE(PE::Case::connectionInactive), 7,
         localized("OBConnectionDoesNotFoundErrorText") + " (inactive)"},
        {PE(PE::Case::connectionDoesNotReceived), 8, localized("OBConnectionDoesNotReceivedErrorText")},
        {PE(PE::Case::connectionDoesNotFoundInCache), 9, generic(9)},
        {PE(PE::Case::connectionCannotBeRefreshed), 10, generic(10)},
        {PE(PE::Case::aispConsentExpired), 11, localized("OBConsentExpiredErrorText")},
        {PE(PE::Case::aispConsentRevoked), 12, localized("OBConsentRevokedErrorText")},
        {PE(PE::Case::responseParsingError), 13, generic(13)},
        {PE(PE::Case::operationsCancelled), 14, generic(14)},
        {PE(PE::Case::cantLoadBalanceForAccount), 15, localized("OBPartialFetchConnectionMessage")},
        {PE(PE::Case::interactiveStageRequired), 16, localized("OBInteractiveStageRequiredMessage")},
        {PE(PE::Case::partialFetchConnection), 17, localized("OBPartialFetchConnectionMessage")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.errorDescription(), c.description);
        const fnd::Error error = c.error.error();
        // The domain is written out instead of using kDomain, so changing the constant fails here.
        // Other code recognises the error by this text.
        EXPECT_EQ(error.domain, "Orvane.OBPartnersProviderError");
        EXPECT_NE(error.domain.find("OBPartnersProviderError"), std::string::npos);
        EXPECT_EQ(error.code, c.code);
        // Without a description the error's user info has no text to compare, so that row is
        // checked by domain and code only.
        if (c.description) {
            EXPECT_EQ(error.localizedDescription(), *c.description);
        }
    }
    // Checks the helper itself against a literal, since the table would not notice a mistake made
    // alike in the helper and the code.
    EXPECT_TRUE(generic(10).ends_with("(error code 10)"));
    EXPECT_EQ(PE(PE::Case::cantLoadBalanceForAccount).errorDescription(),
              PE(PE::Case::partialFetchConnection).errorDescription());
}

TEST(PartnersProviderErrorTest, EveryKeyHasAnEnglishText) {
    for (const char* key :
         {"OBCustomerNotFoundErrorText", "OBCanNotLoadAccountsErrorText", "OBAccountNotFoundErrorText",
          "ErrorDialogTitle", "OBConnectionDoesNotFoundErrorText",
          "OBConnectionDoesNotReceivedErrorText", "OBConsentExpiredErrorText",
          "OBConsentRevokedErrorText", "OBPartialFetchConnectionMessage",
          "OBInteractiveStageRequiredMessage", "OBUnknownBankingErrorHasOccuredErrorText"}) {
        // A lookup that merely hands back the key fails here, which catches a key missing from the
        // texts.
        EXPECT_NE(localized(key), key);
    }
}

TEST(PartnersProviderErrorTest, ErrorFormReadsBack) {
    for (int64_t code = 0; code < PE::kCaseCount; ++code) {
        SCOPED_TRACE(code);
        // Code 0 is given a message so that the round trip covers the user info too, and not just
        // the code.
        const PE made = code == 0 ? PE::unknown("m") : PE(static_cast<PE::Case>(code));
        const auto back = PE::fromError(made.error());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->code(), code);
        // Comparing the whole errors also covers the domain and the user info.
        EXPECT_EQ(back->error(), made.error());
    }
    EXPECT_EQ(PE::fromError(PE::unknown("why").error())->message(), "why");
    // Code 6 is valid here, but the domain is foreign. The next two have the right domain and
    // codes just outside 0 to 17.
    EXPECT_FALSE(PE::fromError(fnd::Error("OrvaneErrorDomain", 6)).has_value());
    EXPECT_FALSE(PE::fromError(fnd::Error(PE::kDomain, 18)).has_value());
    EXPECT_FALSE(PE::fromError(fnd::Error(PE::kDomain, -1)).has_value());
    // Equal cases make equal errors (the status delegate compares them so).
    EXPECT_EQ(PE(PE::Case::interactiveStageRequired).error(),
              PE(PE::Case::interactiveStageRequired).error());
    EXPECT_FALSE(PE(PE::Case::interactiveStageRequired).error() ==
                 PE(PE::Case::partialFetchConnection).error());
}

}  // namespace
}  // namespace orv
