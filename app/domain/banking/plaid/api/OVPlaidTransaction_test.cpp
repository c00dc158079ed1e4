/*
 * Feeds small JSON objects to the Plaid readers and checks what the resulting transaction, account
 * and provider error records hold. Each text becomes a dictionary through plaidObject and goes to
 * a static factory, whose answer is either null or a record read by its getters. The cases pin
 * down which bad keys refuse a whole record, which count as absent, and which nested objects are
 * made empty instead. Where a result depends on the clock or the time zone, a DateEnvironment sets
 * it for the length of the test.
 */
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/plaid/api/OVPlaidAccount.h"
#include "app/domain/banking/plaid/api/OVPlaidProviderError.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

// A text that does not parse is reported as a failure and then stands as an empty dictionary, so
// the test goes on. The report matters most for the cases that expect a refusal: an empty
// dictionary is refused too, so a typo in their JSON would otherwise go unnoticed.
fnd::Value::Dictionary plaidObject(const std::string& text) {
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    return json.ok() ? json.value()->jsonObject() : fnd::Value::Dictionary{};
}

// Exactly 19787 days of 86400 seconds, so the cases can add a time of day or take off a whole day.
constexpr double kMarch5th2024 = 1709596800;  // 2024-03-05T00:00:00Z

TEST(OVPlaidTransactionTest, AnObjectWithOnlyItsIdTakesEveryDefault) {
    // The missing date is filled from the clock, so the clock is set here; the comparison of the
    // date below could not be exact otherwise.
    const fnd::testing::DateEnvironment environment("UTC", "en_US", fnd::testing::utc(2025, 1, 2, 3, 4, 5));
    const auto transaction = OVPlaidTransaction::fromDictionary(plaidObject(R"({"transaction_id":"t1"})"));
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->transactionId(), "t1");
    EXPECT_EQ(transaction->accountId(), "");
    EXPECT_EQ(transaction->amount(), 0);
    EXPECT_EQ(transaction->date(), fnd::testing::utc(2025, 1, 2, 3, 4, 5));
    EXPECT_FALSE(transaction->pending());
    EXPECT_EQ(transaction->name(), "");
    EXPECT_EQ(transaction->paymentChannel(), "");
    EXPECT_FALSE(transaction->datetime());
    EXPECT_FALSE(transaction->category());
    // The three nested records are made even though their keys are missing, so their getters can
    // be followed without a null check.
    ASSERT_TRUE(transaction->location());
    EXPECT_FALSE(transaction->location()->city());
    EXPECT_FALSE(transaction->location()->lat());
    ASSERT_TRUE(transaction->paymentMeta());
    // isNotNull speaks of the contents and not of the pointer: the record exists, yet nothing was
    // read into it.
    EXPECT_FALSE(transaction->paymentMeta()->isNotNull());
    ASSERT_TRUE(transaction->personalFinanceCategory());
    EXPECT_FALSE(transaction->personalFinanceCategory()->primary());
    EXPECT_FALSE(transaction->personalFinanceCategory()->detailed());
}

// Elements that cannot stand for a transaction: the replies refuse the whole page for them.
TEST(OVPlaidTransactionTest, NoUsableIdOrAnUnreadableDateMakesNoRecord) {
    // The first three texts fail by their id (missing, null, a number), the other four by their
    // date. "2024-3-5" lacks the leading zeros, and "2024-02-30" has the right shape but names no
    // day of the calendar.
    for (const char* text : {R"({})", R"({"transaction_id":null})", R"({"transaction_id":7})",
                             R"({"transaction_id":"t","date":"2024-3-5"})",
                             R"({"transaction_id":"t","date":"2024-02-30"})",
                             R"({"transaction_id":"t","date":"2024-03-05T00:00:00Z"})",
                             R"({"transaction_id":"t","date":"05.03.2024"})"}) {
        EXPECT_FALSE(OVPlaidTransaction::fromDictionary(plaidObject(text))) << text;
    }
}

TEST(OVPlaidTransactionTest, KeysReadByTheirTypesAndNullCountsAsMissing) {
    // `keys` is a piece of JSON without braces, which the loop joins to a fixed id. `check` is a
    // plain function pointer, so its lambdas cannot capture anything.
    struct Case {
        const char* keys;
        void (*check)(const OVPlaidTransaction&);
    };
    const Case cases[] = {
        {R"("date":"2024-03-05")",
         [](const OVPlaidTransaction& t) { EXPECT_EQ(t.date().timeIntervalSince1970(), kMarch5th2024); }},
        {R"("date":"2024-03-05","datetime":null)",
         [](const OVPlaidTransaction& t) {
             EXPECT_FALSE(t.datetime());
             EXPECT_EQ(t.date().timeIntervalSince1970(), kMarch5th2024);
         }},
        {R"("datetime":"2024-03-05T10:15:30Z","authorized_datetime":"2024-03-05T10:15:30.5Z")",
         [](const OVPlaidTransaction& t) {
             ASSERT_TRUE(t.datetime());
             // 10:15:30 is 10 * 3600 + 15 * 60 + 30 = 36930 seconds after midnight.
             EXPECT_EQ(t.datetime()->timeIntervalSince1970(), kMarch5th2024 + 36930);
             // Half a second in the text makes this field absent but does not refuse the record,
             // unlike an unreadable "date".
             EXPECT_FALSE(t.authorizedDatetime());
         }},
        {R"("datetime":"2024-03-05T10:15:30+01:00","authorized_date":"2024-03-04")",
         [](const OVPlaidTransaction& t) {
             // A time with an offset is dropped and not converted to UTC, so 10:15:30+01:00 does
             // not turn into 09:15:30.
             EXPECT_FALSE(t.datetime());
             ASSERT_TRUE(t.authorizedDate());
             EXPECT_EQ(t.authorizedDate()->timeIntervalSince1970(), kMarch5th2024 - 86400);
         }},
        {R"("date":null)",
         [](const OVPlaidTransaction& t) { EXPECT_GT(t.date().timeIntervalSince1970(), kMarch5th2024); }},
        {R"("amount":"12.50")", [](const OVPlaidTransaction& t) { EXPECT_EQ(t.amount(), 0); }},
        {R"("amount":true)", [](const OVPlaidTransaction& t) { EXPECT_EQ(t.amount(), 0); }},
        {R"("amount":-7)", [](const OVPlaidTransaction& t) { EXPECT_EQ(t.amount(), -7); }},
        {R"("amount":12.25)", [](const OVPlaidTransaction& t) { EXPECT_EQ(t.amount(), 12.25); }},
        {R"("category":["Food",3])", [](const OVPlaidTransaction& t) { EXPECT_FALSE(t.category()); }},
        {R"("category":["Food","Groceries"])",
         [](const OVPlaidTransaction& t) {
             EXPECT_EQ(t.category(), (std::vector<std::string>{"Food", "Groceries"}));
         }},
        {R"("pending":"true","name":null,"merchant_name":5)",
         [](const OVPlaidTransaction& t) {
             // The text "true" is no boolean, so the default stays. A null name becomes an empty
             // text because that field is not optional, while the merchant's name is simply
             // absent.
             EXPECT_FALSE(t.pending());
             EXPECT_EQ(t.name(), "");
             EXPECT_FALSE(t.merchantName());
         }},
        {R"("location":{"lat":40.7,"lon":"-74.0","city":"Harbor"})",
         [](const OVPlaidTransaction& t) {
             ASSERT_TRUE(t.location()->lat());
             // The coordinate keeps its number kind, which is why it is asked for it before its
             // figure.
             EXPECT_TRUE(t.location()->lat()->isReal());
             EXPECT_EQ(t.location()->lat()->doubleValue(), 40.7);
             EXPECT_FALSE(t.location()->lon());
             EXPECT_EQ(t.location()->city(), "Harbor");
         }},
        {R"("location":{"lat":true},"payment_meta":"payee")",
         [](const OVPlaidTransaction& t) {
             EXPECT_FALSE(t.location()->lat());
             // A text where an object belongs gives the same empty record as a missing key.
             EXPECT_FALSE(t.paymentMeta()->isNotNull());
         }},
        {R"("payment_meta":{"reference_number":"R1","payee":null})",
         [](const OVPlaidTransaction& t) {
             EXPECT_TRUE(t.paymentMeta()->isNotNull());
             EXPECT_EQ(t.paymentMeta()->referenceNumber(), "R1");
             EXPECT_FALSE(t.paymentMeta()->payee());
         }},
        {R"("personal_finance_category":{"primary":"TRANSFER_IN","detailed":"TRANSFER_IN_DEPOSIT"})",
         [](const OVPlaidTransaction& t) {
             EXPECT_EQ(t.personalFinanceCategory()->primary(), "TRANSFER_IN");
             EXPECT_EQ(t.personalFinanceCategory()->detailed(), "TRANSFER_IN_DEPOSIT");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The third case of amounts, for example, reads {"transaction_id":"t1","amount":-7}.
        const auto transaction = OVPlaidTransaction::fromDictionary(
            plaidObject(std::string(R"({"transaction_id":"t1",)") + c.keys + "}"));
        ASSERT_TRUE(transaction);
        c.check(*transaction);
    }
}

TEST(OVPlaidTransactionTest, APlaidDateIsUtcMidnightWhichAZoneWestShowsTheDayBefore) {
    const auto transaction =
        OVPlaidTransaction::fromDictionary(plaidObject(R"({"transaction_id":"t","date":"2024-03-05"})"));
    ASSERT_TRUE(transaction);
    // New York is five hours behind UTC on this day, since daylight saving starts later in March:
    // 00:00 on the 5th is 19:00 on the 4th. Showing a Plaid date in local time can therefore name
    // the wrong day.
    const fnd::testing::DateEnvironment west("America/New_York", "en_US");
    const auto local = fnd::Calendar::currentCalendar()->components(
        fnd::CalendarUnitDay | fnd::CalendarUnitHour, transaction->date());
    EXPECT_EQ(local.day, 4);
    EXPECT_EQ(local.hour, 19);
}

TEST(OVPlaidAccountTest, RequiredTextsAndBalancesFlags) {
    // The account id, the name and the type must all be texts; the three objects break one of them
    // each by leaving it out, by null and by a number.
    EXPECT_FALSE(OVPlaidAccount::initWithPlaidDictionary(plaidObject(R"({"name":"A","type":"depository"})")));
    EXPECT_FALSE(OVPlaidAccount::initWithPlaidDictionary(
        plaidObject(R"({"account_id":"a","name":null,"type":"depository"})")));
    EXPECT_FALSE(OVPlaidAccount::initWithPlaidDictionary(plaidObject(R"({"account_id":"a","name":"A","type":1})")));

    const auto account = OVPlaidAccount::initWithPlaidDictionary(plaidObject(
        R"({"account_id":"a","name":"Checking","type":"depository","mask":"0000","official_name":null,)"
        R"("balances":{"available":null,"current":1253.42,"iso_currency_code":"USD","unofficial_currency_code":null}})"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->accountId(), "a");
    EXPECT_EQ(account->mask(), "0000");
    EXPECT_FALSE(account->officialName());
    ASSERT_TRUE(account->balances());
    const auto& balances = *account->balances();
    // Null and missing figures both read as 0, so the Exists flags are what tells an unknown
    // balance from a real zero.
    EXPECT_EQ(balances.available(), 0);
    EXPECT_FALSE(balances.availableExists());
    EXPECT_EQ(balances.current(), 1253.42);
    EXPECT_TRUE(balances.currentExists());
    EXPECT_EQ(balances.limit(), 0);
    EXPECT_FALSE(balances.limitExists());
    EXPECT_EQ(balances.isoCurrencyCode(), "USD");
    EXPECT_FALSE(balances.unofficialCurrencyCode());

    const auto zero = OVPlaidAccount::initWithPlaidDictionary(
        plaidObject(R"({"account_id":"a","name":"C","type":"credit","balances":{"limit":0,"current":false}})"));
    ASSERT_TRUE(zero && zero->balances());
    // The flag follows the type and not the figure: a limit of 0 exists, while `false` as the
    // current balance does not.
    EXPECT_TRUE(zero->balances()->limitExists());
    EXPECT_FALSE(zero->balances()->currentExists());

    const auto noBalances = OVPlaidAccount::initWithPlaidDictionary(
        plaidObject(R"({"account_id":"a","name":"C","type":"credit","balances":[]})"));
    ASSERT_TRUE(noBalances);
    // Balances that are no object leave a null pointer, unlike the nested records of a
    // transaction, so callers must test it.
    EXPECT_FALSE(noBalances->balances());
}

TEST(OVPlaidProviderErrorTest, BothTextsOrNone) {
    const auto error = OVPlaidProviderError::fromErrorDictionary(
        plaidObject(R"({"error_type":"ITEM_ERROR","error_code":"ITEM_LOGIN_REQUIRED","x":1})"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, "ITEM_ERROR");
    EXPECT_EQ(error->errorCode, "ITEM_LOGIN_REQUIRED");
    // One usable text is not enough, whether the other is a number or missing; the extra key "x"
    // above did no harm.
    EXPECT_FALSE(OVPlaidProviderError::fromErrorDictionary(plaidObject(R"({"error_type":"ITEM_ERROR","error_code":3})")));
    EXPECT_FALSE(OVPlaidProviderError::fromErrorDictionary(plaidObject(R"({"error_code":"ITEM_NOT_FOUND"})")));
}

}  // namespace
}  // namespace orv
