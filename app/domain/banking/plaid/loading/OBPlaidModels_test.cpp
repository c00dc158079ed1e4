/*
 * Checks the model builders by feeding them records parsed from short JSON texts, so the record
 * parsers are exercised along the way. Small helpers make a dictionary, a bank or a loaded
 * transaction, and the table-driven tests tag a failure with the JSON of its row. The seconds
 * counter is passed in by the tests, which lets them check whether a build advanced it.
 */
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/model/Transaction.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/plaid/loading/OVPlaidProvider.h"
#include "app/domain/banking/plaid/api/OVPlaidAccount.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"

namespace orv {
namespace {

// Text that doesn't parse marks the test as failed and yields an empty dictionary, so the helper
// doesn't read a value that isn't there.
fnd::Value::Dictionary modelObject(const std::string& text) {
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    return json.ok() ? json.value()->jsonObject() : fnd::Value::Dictionary{};
}

std::shared_ptr<banking::OBBank> plaidBank() {
    return banking::OBBank::bankWithBankCode(std::string("ins_1"), std::string("Harbor"), OBBankHelper::kPlaid);
}

TEST(OBPlaidModelsTest, OnlineAccountsTakeTheBalanceTheirTypeNames) {
    struct Case {
        const char* account;
        double balance;
        double limit;
        int32_t balanceType;
        std::optional<std::string> currency;
    };
    // The rows cover, in order: available preferred over current; a null available falling back to
    // current, with the unofficial currency; an available 0 kept as 0, with the ISO code winning
    // over X; a credit account using current and limit while its available 4000 is ignored; a
    // credit account with no balances, which keeps zeros and has no currency.
    const Case cases[] = {
        {R"({"type":"depository","balances":{"available":90.5,"current":100,"iso_currency_code":"USD"}})", 90.5, 0, 0,
         "USD"},
        {R"({"type":"depository","balances":{"available":null,"current":100,"unofficial_currency_code":"BTC"}})", 100,
         0, 0, "BTC"},
        {R"({"type":"depository","balances":{"available":0,"current":100,"iso_currency_code":"CAD","unofficial_currency_code":"X"}})",
         0, 0, 0, "CAD"},
        {R"({"type":"credit","balances":{"available":4000,"current":1000,"limit":5000,"iso_currency_code":"USD"}})",
         1000, 5000, 1, "USD"},
        {R"({"type":"credit"})", 0, 0, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        auto fields = modelObject(c.account);
        // The identity fields are the same for every row, so they are added after parsing and the
        // rows show just what varies.
        fields["account_id"] = "acc-1";
        fields["name"] = "Everyday";
        fields["official_name"] = "Everyday Checking";
        const auto online = OBPlaidModels::initWithPlaidAccount(OVPlaidAccount::initWithPlaidDictionary(fields), plaidBank());
        ASSERT_TRUE(online);
        EXPECT_EQ(online->identifier(), "acc-1");
        EXPECT_EQ(online->name(), "Everyday");
        EXPECT_EQ(online->accountName(), "Everyday Checking");
        EXPECT_EQ(online->balance(), c.balance);
        EXPECT_EQ(online->limit(), c.limit);
        EXPECT_EQ(online->balanceType(), c.balanceType);
        EXPECT_EQ(online->currencyCode(), c.currency);
    }
}

// A loan parses as an account record, yet no online account is made from it, and the log must name
// the refused type at warning level.
TEST(OBPlaidModelsTest, OtherAccountTypesMakeNoAccountAndAWarning) {
    testing::LogCapture log;
    const auto loan = OVPlaidAccount::initWithPlaidDictionary(
        modelObject(R"({"account_id":"a","name":"Mortgage","type":"loan"})"));
    EXPECT_FALSE(OBPlaidModels::initWithPlaidAccount(loan, plaidBank()));
    EXPECT_EQ(log.flagOf("OBAccount: Init. Does not support account type: loan"), kLogFlagWarning);
}

// The caller's text is spliced in after a trailing comma, so it must hold at least one field and
// no outer braces. The counter is a reference, so the test sees what the build did to it.
std::shared_ptr<OBTransaction> loadedFrom(const std::string& fields, int64_t& counter) {
    const auto record = OVPlaidTransaction::fromDictionary(
        modelObject(R"({"transaction_id":"tx-1","account_id":"acc-1","date":"2024-03-05",)" + fields + "}"));
    EXPECT_TRUE(record);
    return OBPlaidModels::transactionWithPlaidTransaction(record, "ins_1", counter, OBTransaction::kActionImport);
}

TEST(OBPlaidModelsTest, LoadedTransactionsKeepTheSumAndTakeTheirKindFromTheSign) {
    struct Case {
        const char* fields;
        double sum;
        int32_t type;
        bool income;
    };
    // The first row shows that the ledger sum isn't rounded. The third pins the zero amount:
    // income by type, yet not by either flag.
    const Case cases[] = {
        {R"("amount":12.3456)", 12.3456, Transaction::kExpense, false},
        {R"("amount":-2500.5)", 2500.5, Transaction::kIncome, true},
        {R"("amount":0)", 0, Transaction::kIncome, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // A fresh counter for each row: none has a datetime, so each build must move it from 0 to
        // exactly 1.
        int64_t counter = 0;
        const auto loaded = loadedFrom(c.fields, counter);
        const auto& ledger = *loaded->transaction();
        EXPECT_EQ(ledger.sum(), c.sum);
        EXPECT_EQ(ledger.transactionTypeIdentifier(), c.type);
        EXPECT_EQ(loaded->isIncome(), c.income);
        EXPECT_EQ(ledger.isIncomeImport(), c.income);
        EXPECT_EQ(ledger.transactionClassType(), Transaction::kClassImported);
        EXPECT_EQ(ledger.importType(), 5);
        EXPECT_TRUE(ledger.isCleared());
        EXPECT_EQ(ledger.obTransactionId(), "tx-1");
        EXPECT_EQ(counter, 1);
    }
}

TEST(OBPlaidModelsTest, DescriptionCategoryPendingAndTransferMode) {
    struct Case {
        const char* fields;
        std::string description;
        std::optional<std::string> mode;
    };
    // The second row shows the original description joined on a new line. The last two differ in
    // where the transfer stands: TRANSFER_OUT as the primary category sets the mode, TRANSFER_IN_X
    // as the detailed one under FOOD doesn't.
    const Case cases[] = {
        {R"("amount":5,"name":"Shop")", "Shop", std::nullopt},
        {R"("amount":5,"name":"Shop","original_description":"SHOP 123 NY")", "Shop\nSHOP 123 NY", std::nullopt},
        {R"("amount":5,"name":"T","payment_meta":{"payee":"Landlord"})", "T", "transfer"},
        {R"("amount":5,"name":"T","personal_finance_category":{"primary":"TRANSFER_OUT","detailed":"TRANSFER_OUT_SAVINGS"})",
         "T", "transfer"},
        {R"("amount":5,"name":"T","personal_finance_category":{"primary":"FOOD","detailed":"TRANSFER_IN_X"})", "T",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        int64_t counter = 0;
        const auto loaded = loadedFrom(c.fields, counter);
        EXPECT_EQ(loaded->transaction()->description(), c.description);
        EXPECT_EQ(loaded->mode(), c.mode);
    }
    // Starting at 4 rather than 0 tells an untouched counter from a reset one.
    int64_t counter = 4;
    const auto pending = loadedFrom(
        R"("amount":5,"name":"N","pending":true,"pending_transaction_id":"p-1","check_number":"1001",)"
        R"("datetime":"2024-03-05T14:00:00Z","original_description":"ORIG",)"
        R"("personal_finance_category":{"primary":"FOOD_AND_DRINK","detailed":"FOOD_AND_DRINK_GROCERIES"})",
        counter);
    EXPECT_EQ(counter, 4);
    // 1709596800 is midnight UTC on 2024-03-05, so the expected time is 14:00 that day, with none
    // of the counter's 4 seconds added.
    EXPECT_EQ(pending->transaction()->date()->timeIntervalSince1970(), 1709596800 + 14 * 3600);
    EXPECT_TRUE(pending->transaction()->isPending());
    EXPECT_EQ(pending->pendingTransactionId(), "p-1");
    EXPECT_EQ(pending->transaction()->checkNumber(), "1001");
    const auto category = std::dynamic_pointer_cast<OBCategoryObject>(pending->importCategory());
    ASSERT_TRUE(category);
    EXPECT_EQ(category->category(), "FOOD_AND_DRINK_GROCERIES");
    EXPECT_EQ(category->importDescription(), "ORIG");
    EXPECT_EQ(category->accountId(), "acc-1");
    EXPECT_EQ(category->transactionId(), "tx-1");
}

TEST(OBPlaidModelsTest, BanksFromInstitutions) {
    const auto institution = OVPlaidProvider::initWithJson(modelObject(
        R"({"institution_id":"ins_2","name":"Lakeside","country_codes":["CA","US"],"oauth":true,"products":["transactions"]})"));
    ASSERT_TRUE(institution);
    const auto bank = OBPlaidModels::bankWithPlaidProvider(institution, OBBankHelper::kPlaid);
    EXPECT_EQ(bank->name(), "Lakeside");
    EXPECT_EQ(bank->bankCode(), "ins_2");
    EXPECT_EQ(bank->countryCode(), "CA");
    EXPECT_EQ(bank->bankSource(), OBBankHelper::kPlaid);
    EXPECT_TRUE(bank->isActive());
    EXPECT_EQ(bank->mode(), "oauth");
    EXPECT_TRUE(bank->isOAuth());
    EXPECT_EQ(bank->bankObject(), institution);

    // No institution id and an empty country list: both must come out as absent rather than as
    // empty texts.
    const auto bare = OBPlaidModels::bankWithPlaidProvider(
        OVPlaidProvider::initWithJson(modelObject(R"({"oauth":false,"country_codes":[]})")), OBBankHelper::kPlaid);
    EXPECT_FALSE(bare->optionalBankCode());
    EXPECT_FALSE(bare->countryCode());
    EXPECT_FALSE(bare->isOAuth());

    // The oauth flag has to be a real boolean: with null or the text "true" no institution is made
    // at all.
    EXPECT_FALSE(OVPlaidProvider::initWithJson(modelObject(R"({"institution_id":"ins_3","oauth":null})")));
    EXPECT_FALSE(OVPlaidProvider::initWithJson(modelObject(R"({"institution_id":"ins_3","oauth":"true"})")));
}

}  // namespace
}  // namespace orv
