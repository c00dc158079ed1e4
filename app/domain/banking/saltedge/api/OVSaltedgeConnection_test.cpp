/*
 * Checks how OVSaltedgeConnection::initWithDictionary reads a connection together with its nested
 * attempt and stage. The tests start from one complete JSON sample, kRelayConnection, parsed
 * afresh through connectionObject; apart from the first, they replace or erase keys in their own
 * copy before reading it. Between them they cover a full read, the in-progress flag, the refusal
 * of bad required keys and the tolerance of bad optional ones.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {
namespace {

// EXPECT_TRUE records a parse failure but lets the function go on, so the second check is needed
// to avoid reading a failed result; the caller then gets an empty dictionary.
fnd::Value::Dictionary connectionObject(const std::string& text) {
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    return json.ok() ? json.value()->jsonObject() : fnd::Value::Dictionary{};
}

// A connection as the relay's "Connection/Show" gives it (server/banking).
constexpr const char* kRelayConnection = R"({
  "id": "1042", "secret": null, "customer_id": "1001", "provider_id": "101",
  "provider_code": "fakebank_three_xf", "provider_name": "Fake Three Accounts Bank",
  "country_code": "XF", "status": "active", "daily_refresh": false, "store_credentials": true,
  "show_consent_confirmation": false, "consent_types": ["account_details", "transactions_details"],
  "created_at": "2020-05-20T10:25:02Z", "updated_at": "2020-05-20T10:26:00Z",
  "last_success_at": "2020-05-20T10:26:00Z", "next_refresh_possible_at": "2020-05-20T11:26:00Z",
  "last_attempt": {"id": "77", "automatic_fetch": true, "daily_refresh": false, "finished": true,
                   "partial": false, "fail_message": null, "success_at": "2020-05-20T10:26:00Z",
                   "fail_at": null, "updated_at": "2020-05-20T10:26:00Z",
                   "last_stage": {"id": "9", "name": "finish", "interactive_fields_names": null,
                                  "interactive_html": null, "created_at": "2020-05-20T10:26:00Z",
                                  "updated_at": "2020-05-20T10:26:00Z"}}})";

// The three ids of the connection differ in the sample (1042, 1001 and 101), so a reader that
// mixed up their keys would fail here.
TEST(SaltedgeConnectionTest, ARelayConnectionReadsWhole) {
    const auto connection = OVSaltedgeConnection::initWithDictionary(connectionObject(kRelayConnection));
    // ASSERT_TRUE ends the test on null, since the lines below dereference the connection.
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->id(), "1042");
    EXPECT_EQ(connection->customerId(), "1001");
    EXPECT_EQ(connection->providerId(), "101");
    EXPECT_EQ(connection->providerCode(), "fakebank_three_xf");
    EXPECT_EQ(connection->providerName(), "Fake Three Accounts Bank");
    EXPECT_EQ(connection->countryCode(), "XF");
    EXPECT_EQ(connection->status(), "active");
    EXPECT_FALSE(connection->dailyRefresh());
    EXPECT_TRUE(connection->storeCredentials());
    EXPECT_EQ(connection->showConsentConfirmation(), 0.0);  // a boolean read as a number
    EXPECT_EQ(connection->consentTypes(),
              (std::vector<std::string>{"account_details", "transactions_details"}));
    // Seconds since 1970 in UTC: 1589970302 is 2020-05-20T10:25:02Z. The refresh time below is
    // 3658 seconds later, at 11:26:00.
    EXPECT_EQ(connection->createdAt(), fnd::Date(1589970302));
    EXPECT_EQ(connection->nextRefreshPossibleAt(), fnd::Date(1589973960));
    // The sample has no consent_given_at key, and a missing optional date reads as empty.
    EXPECT_FALSE(connection->consentGivenAt());
    // The sample's attempt has a success_at, which is enough to end the progress although fail_at
    // is null.
    EXPECT_FALSE(connection->inProgress());
    const auto& attempt = *connection->lastAttempt();
    EXPECT_EQ(attempt.id(), "77");
    EXPECT_EQ(attempt.automaticFetch(), 1.0);
    EXPECT_EQ(attempt.partial(), 0.0);
    // JSON null reads as no value, not as an empty text.
    EXPECT_FALSE(attempt.failMessage());
    EXPECT_FALSE(attempt.failAt());
    EXPECT_EQ(attempt.successAt(), fnd::Date(1589970360));
    ASSERT_TRUE(attempt.lastStage());
    EXPECT_EQ(attempt.lastStage()->name(), "finish");
    EXPECT_FALSE(attempt.lastStage()->interactiveFieldsNames());
}

TEST(SaltedgeConnectionTest, TheLastAttemptDecidesWhetherItIsInProgress) {
    struct AttemptCase {
        const char* name;
        const char* attempt;  // the "last_attempt" value, or none
        bool inProgress;
        bool attemptHasId;
    };
    // The unreadable and fractional fail_at rows count as in progress because a date that does not
    // parse is the same as none. The last two rows have no attempt object, so the flag stays false
    // and the attempt is empty.
    const std::vector<AttemptCase> cases = {
        {"neither fail_at nor success_at", R"({"id":"1"})", true, true},
        {"an unreadable fail_at", R"({"id":"1","fail_at":"yesterday"})", true, true},
        {"fail_at with fractions", R"({"id":"1","fail_at":"2020-05-20T10:25:02.123Z"})", true, true},
        {"failed", R"({"id":"1","fail_at":"2020-05-20T10:25:02Z"})", false, true},
        {"succeeded", R"({"id":"1","success_at":"2020-05-20T10:25:02Z"})", false, true},
        {"a text instead of an attempt", R"("attempt")", false, false},
        {"no last attempt", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = connectionObject(kRelayConnection);
        // Erased first so that the nullptr row tests a missing key rather than the sample's own
        // finished attempt.
        object.erase("last_attempt");
        if (c.attempt != nullptr) {
            // connectionObject returns a dictionary, so the value is wrapped under "v" and taken
            // out again; this also lets the bare text "attempt" pass through the parser.
            object["last_attempt"] = connectionObject(std::string(R"({"v":)") + c.attempt + "}").at("v");
        }
        const auto connection = OVSaltedgeConnection::initWithDictionary(object);
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->inProgress(), c.inProgress);
        ASSERT_TRUE(connection->lastAttempt());
        EXPECT_EQ(connection->lastAttempt()->id().has_value(), c.attemptHasId);
        if (!c.attemptHasId) {
            EXPECT_FALSE(connection->lastAttempt()->lastStage());
        }
    }
}

TEST(SaltedgeConnectionTest, RequiredKeysMustHoldTheirTypes) {
    // Each row pairs a required key with a value of a type it does not accept, such as the number
    // 1042 for the text id; no conversion is made.
    const std::vector<std::pair<const char*, fnd::Value>> cases = {
        {"id", 1042},
        {"country_code", fnd::Value()},
        {"daily_refresh", 0},  // a number is no boolean
        {"provider_id", 101},
        {"provider_code", fnd::Value::array({"x"})},
        {"provider_name", fnd::Value()},
        {"status", true},
        {"store_credentials", "true"},
        {"customer_id", 1001},
    };
    for (const auto& [key, wrong] : cases) {
        SCOPED_TRACE(key);
        // A fresh copy per row leaves a single key at fault, so a null result points to that key.
        // It is tried first with the wrong value, then missing.
        auto object = connectionObject(kRelayConnection);
        object[key] = wrong;
        EXPECT_FALSE(OVSaltedgeConnection::initWithDictionary(object));
        object.erase(key);
        EXPECT_FALSE(OVSaltedgeConnection::initWithDictionary(object));
    }
}

TEST(SaltedgeConnectionTest, OptionalValuesOfAnotherTypeStayEmpty) {
    auto object = connectionObject(kRelayConnection);
    object["show_consent_confirmation"] = "yes";
    // One number among the texts empties the whole list, not just that entry.
    object["consent_types"] = fnd::Value::array({"account_details", 3});
    // Fractional seconds are not accepted, and neither is a plain number of seconds, as in
    // updated_at below.
    object["created_at"] = "2020-05-20T10:25:02.123Z";
    object["updated_at"] = 1589970302;
    // This replaces the sample's attempt whole, so it has no id or dates. Its keys are still read
    // one by one: "yes" is dropped for automatic_fetch, while true becomes 1.0 for finished.
    object["last_attempt"] = connectionObject(
        R"({"automatic_fetch":"yes","finished":true,"last_stage":{"name":"review_consent",)"
        R"("interactive_fields_names":["sms"],"interactive_html":"<p>"}})");
    const auto connection = OVSaltedgeConnection::initWithDictionary(object);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->showConsentConfirmation());
    EXPECT_FALSE(connection->consentTypes());
    EXPECT_FALSE(connection->createdAt());
    EXPECT_FALSE(connection->updatedAt());
    const auto& attempt = *connection->lastAttempt();
    EXPECT_FALSE(attempt.automaticFetch());
    EXPECT_EQ(attempt.finished(), 1.0);
    ASSERT_TRUE(attempt.lastStage());
    EXPECT_EQ(attempt.lastStage()->name(), "review_consent");  // unknown names are kept
    EXPECT_EQ(attempt.lastStage()->interactiveFieldsNames(), std::vector<std::string>{"sms"});
    EXPECT_EQ(attempt.lastStage()->interactiveHtml(), "<p>");
}

}  // namespace
}  // namespace orv
