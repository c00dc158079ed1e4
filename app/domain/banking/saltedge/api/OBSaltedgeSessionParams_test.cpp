/*
 * Pins down the exact dictionaries that the consent, session, refresh and reconnect parameters
 * produce, and the locale chosen for an attempt's page. Most checks compare whole dictionaries, so
 * an extra key fails a test just as a missing one does. The session cases share one consent built
 * by a helper, and the reconnect cases build on the dictionary expected of a refresh. Together
 * they fix the rule that an absent optional loses its key while a present one keeps it, even if it
 * is false or empty.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeSessionParams.h"

#include <gtest/gtest.h>

#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeReconnectSessionParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeRefreshSessionParams.h"

namespace orv {
namespace {

using Dict = fnd::Value::Dictionary;

// Each call builds an equal consent with two scopes and no dates or period, so a test can use one
// call for the input and another for the expected value.
OBSaltedgeConsentParams providersConsent() {
    return OBSaltedgeConsentParams({"account_details", "transactions_details"}, std::nullopt,
                                   std::nullopt, std::nullopt);
}

// The dates are compared as text because the dictionary carries days, not moments. The undated
// consent comes first and shows that the three unset values leave no key behind.
TEST(SaltedgeConsentParamsTest, DatesAreTheirUtcDaysAndEmptyOptionalsAreLeftOut) {
    EXPECT_EQ(providersConsent().dictionary(),
              (Dict{{"scopes", fnd::Value::array({"account_details", "transactions_details"})}}));

    // 2 March 2021, 00:30 one hour east of UTC is still 1 March in UTC.
    const fnd::Date halfPastMidnightEast(1614641400.0);
    // The end date 1617235199 is 31 March 2021, 23:59:59 UTC, one second before April, so a zone
    // east of UTC would give the wrong day. The scopes are empty here, yet "scopes" is still
    // expected as an empty array.
    const OBSaltedgeConsentParams dated({}, halfPastMidnightEast, fnd::Date(1617235199.0), 90);
    EXPECT_EQ(dated.dictionary(), (Dict{{"scopes", fnd::Value(fnd::Value::Array{})},
                                        {"from_date", "2021-03-01"},
                                        {"to_date", "2021-03-31"},
                                        {"period_days", 90}}));
}

// Three arguments are absent here, the allowed countries, the categorization and the callback
// type, and their keys are missing from the expected dictionary. The two flags passed as false
// stay in it.
TEST(SaltedgeSessionParamsTest, ANewConnectionAsTheProvidersBuildIt) {
    const OBSaltedgeSessionParams params(
        providersConsent(), OBSaltedgeAttemptParams("orvane-se://localhost", "de"), std::nullopt,
        "fakebank_three_xf", std::nullopt, true, true, false, true,
        std::vector<std::string>{"oauth", "web", "api"}, false, true, std::nullopt);
    EXPECT_EQ(params.dictionary(),
              (Dict{{"consent", providersConsent().dictionary()},
                    {"attempt", fnd::Value::dictionary(
                                    {{"return_to", "orvane-se://localhost"}, {"locale", "de"}})},
                    {"provider_code", "fakebank_three_xf"},
                    {"disable_provider_search", true},
                    {"skip_provider_select", true},
                    {"daily_refresh", false},
                    {"return_connection_id", true},
                    {"provider_modes", fnd::Value::array({"oauth", "web", "api"})},
                    {"include_fake_providers", false},
                    {"return_error_class", true}}));
    // Booleans stay booleans, not numbers.
    EXPECT_TRUE(params.dictionary().at("daily_refresh").isBool());
}

// Contrasts two objects: one whose strings, lists and attempt are present but empty, and one with
// nothing but consent. The first must keep a key for each present value, down to an attempt
// written as an empty dictionary, and the second must be left with "consent" alone.
TEST(SaltedgeSessionParamsTest, PresentEmptyValuesAreWrittenAndAbsentOnesLeftOut) {
    const OBSaltedgeSessionParams empties(providersConsent(),
                                          OBSaltedgeAttemptParams(std::nullopt, std::nullopt),
                                          std::vector<std::string>{}, "", "", std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt,
                                          std::vector<std::string>{}, std::nullopt, std::nullopt, "");
    EXPECT_EQ(empties.dictionary(),
              (Dict{{"consent", providersConsent().dictionary()},
                    {"attempt", fnd::Value(Dict{})},
                    {"allowed_countries", fnd::Value(fnd::Value::Array{})},
                    {"provider_code", ""},
                    {"categorization", ""},
                    {"provider_modes", fnd::Value(fnd::Value::Array{})},
                    {"javascript_callback_type", ""}}));

    const OBSaltedgeSessionParams bare(providersConsent(), std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt);
    EXPECT_EQ(bare.dictionary(), (Dict{{"consent", providersConsent().dictionary()}}));
}

// The refresh is given no categorization and no callback type, so neither key is in `refreshed`.
// The reconnect passes the same id, attempt and flags, which lets its expected dictionary start
// from the refresh's.
TEST(SaltedgeSessionParamsTest, RefreshAndReconnectWriteTheirConnectionAndSharedOptions) {
    const OBSaltedgeAttemptParams attempt("orvane-se://localhost", "en");
    const OBSaltedgeRefreshSessionParams refresh("42", attempt, false, true, std::nullopt, false,
                                                 true, std::nullopt);
    const Dict refreshed{{"connection_id", "42"},
                         {"attempt", attempt.dictionary()},
                         {"daily_refresh", false},
                         {"return_connection_id", true},
                         {"include_fake_providers", false},
                         {"return_error_class", true}};
    EXPECT_EQ(refresh.dictionary(), refreshed);

    // `written` is the text expected under "override_credentials_strategy"; an empty optional
    // means the key must be absent, as it is for `none`.
    struct StrategyCase {
        OBSaltedgeOverrideCredentialsStrategy strategy;
        std::optional<std::string> written;
    };
    for (const auto& c : std::vector<StrategyCase>{
             {OBSaltedgeOverrideCredentialsStrategy::none, std::nullopt},
             {OBSaltedgeOverrideCredentialsStrategy::ask, "ask"},
             {OBSaltedgeOverrideCredentialsStrategy::override, "override"}}) {
        SCOPED_TRACE(static_cast<int>(c.strategy));
        const OBSaltedgeReconnectSessionParams reconnect("42", providersConsent(), attempt, false,
                                                         true, "user", false, true, "post_message",
                                                         c.strategy);
        // A fresh copy for each strategy keeps the key added for one case from leaking into the
        // next.
        Dict expected = refreshed;
        expected["consent"] = providersConsent().dictionary();
        expected["categorization"] = "user";
        expected["javascript_callback_type"] = "post_message";
        if (c.written) {
            expected["override_credentials_strategy"] = *c.written;
        }
        EXPECT_EQ(reconnect.dictionary(), expected);
    }
}

// A match ignores case but returns the spelling of the supported list, so "pt-br" gives "pt-BR".
// The whole code has to match: "pt" does not find "pt-BR" and falls back to "en", as the empty key
// does.
TEST(SaltedgeAttemptParamsTest, PageLocaleIsASupportedCodeOrEnglish) {
    const auto supported = OBSaltedgeHelper::defaultSupportedLocales();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"de", "de"},       {"DE", "de"},       {"fr", "en"},       {"", "en"},
        {"pt", "en"},       {"pt-BR", "pt-BR"}, {"pt-br", "pt-BR"}, {"PT-BR", "pt-BR"},
        {"zh-Hans", "en"},  {"uk", "uk"},
    };
    for (const auto& [key, locale] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(OBSaltedgeAttemptParams::pageLocale(key, supported), locale);
    }
    // With no supported codes even "de" falls back, so "en" does not depend on being in the list.
    EXPECT_EQ(OBSaltedgeAttemptParams::pageLocale("de", {}), "en");
}

}  // namespace
}  // namespace orv
