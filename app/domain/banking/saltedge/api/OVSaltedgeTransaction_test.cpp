/*
 * Tests the reading of Salt Edge records and their conversion into the app's own accounts and
 * transactions. The transaction cases start from one good JSON record, change single keys of it
 * and read the result through the dictionary initialiser, so a failure points at the changed key.
 * The model and converter tests pass such records on and check dates to the second, signs,
 * categories and the counter that spreads transactions over a day. The last group compares the
 * JSON date readers with the shared formatters instead of with fixed values.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"

#include <gtest/gtest.h>

#include "platform/foundation/testing/DateTesting.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/model/Transaction.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVISO8601Formatter.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/core/OBTransactionFactory.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsConverter.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeAccount.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"

namespace orv {
namespace {

// A text that does not parse marks the test as failed but does not stop it: EXPECT_TRUE is
// non-fatal, so the helper goes on with an empty dictionary and the text is printed with the
// failure.
fnd::Value::Dictionary recordObject(const std::string& text) {
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    return json.ok() ? json.value()->jsonObject() : fnd::Value::Dictionary{};
}

// A posted transaction as the relay's "Transactions/List" pages give it (server/banking).
constexpr const char* kRelayTransaction =
    R"({"id":"5001","account_id":"3001","duplicated":false,"mode":"normal","status":"posted",)"
    R"("made_on":"2020-05-18","amount":-9.99,"currency_code":"EUR","description":"Corner Shop",)"
    R"("category":"Groceries","created_at":"2020-05-18T10:00:00Z","updated_at":"2020-05-18T10:00:00Z",)"
    R"("extra":{"posting_date":"2020-05-19","categorization_confidence":0.9}})";
constexpr double kMay18 = 1589760000;  // 2020-05-18T00:00:00Z

// Reads the relay transaction after some changes. A change of std::nullopt removes the key, and a
// change with a value replaces it. An empty fnd::Value() is a value too, so it leaves the key
// present, which is a different case from a missing key.
std::shared_ptr<OVSaltedgeTransaction> transactionWith(
    std::initializer_list<std::pair<const char*, std::optional<fnd::Value>>> changes) {
    auto object = recordObject(kRelayTransaction);
    for (const auto& [key, value] : changes) {
        object.erase(key);
        if (value) {
            object[key] = *value;
        }
    }
    return OVSaltedgeTransaction::initWithSeTransactionDictionary(object);
}

TEST(SaltedgeTransactionTest, ARelayTransactionReadsWhole) {
    const auto transaction = transactionWith({});
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->id(), "5001");
    EXPECT_EQ(transaction->accountId(), "3001");
    EXPECT_EQ(transaction->madeOn(), fnd::Date(kMay18));
    // 36000 seconds are the ten hours of "10:00:00Z" after midnight UTC.
    EXPECT_EQ(transaction->createdAt(), fnd::Date(kMay18 + 36000));
    EXPECT_DOUBLE_EQ(transaction->amount(), -9.99);
    EXPECT_EQ(transaction->category(), "Groceries");
    EXPECT_FALSE(transaction->pending());
    ASSERT_TRUE(transaction->extra());
    EXPECT_EQ(transaction->extra()->categorizationConfidence, 0.9);
    // The relay record has no "possible_duplicate", so this checks the fallback to false. Its
    // "posting_date" is a key the reader does not take, and it does no harm.
    EXPECT_FALSE(transaction->extra()->possibleDuplicate);
    EXPECT_EQ(transaction->orvaneDescription(), "");
}

TEST(SaltedgeTransactionTest, RequiredKeysAndUnreadableDatesMakeNoRecord) {
    // Each case spoils one key of a record that otherwise reads, so the refusal can only come from
    // that key. The number 0 for "duplicated" and true for "amount" keep booleans and numbers
    // apart in both directions. The date cases refuse a day with a time, a time stamp without one,
    // and fractions of a second.
    const std::vector<std::pair<const char*, std::optional<fnd::Value>>> cases = {
        {"id", std::nullopt},           {"id", 5001},
        {"duplicated", "false"},        {"duplicated", 0},
        {"mode", std::nullopt},         {"made_on", "18.05.2020"},
        {"made_on", "2020-05-18T00:00:00Z"}, {"created_at", "2020-05-18"},
        {"created_at", "2020-05-18T10:00:00.5Z"}, {"updated_at", std::nullopt},
        {"amount", "-9.99"},            {"amount", true},
        {"currency_code", fnd::Value()}, {"description", 1},
        {"category", std::nullopt},     {"account_id", 3001},
        {"status", std::nullopt},
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(std::string(key) + " = " + (value ? value->description() : "missing"));
        EXPECT_FALSE(transactionWith({{key, value}}));
    }
    // "extra" is not a required key: a text in its place costs the details, not the transaction.
    EXPECT_TRUE(transactionWith({{"extra", "none"}}));
    EXPECT_FALSE(transactionWith({{"extra", "none"}})->extra());
}

TEST(SaltedgeTransactionTest, PendingOnlyForTheExactStatus) {
    // The comparison respects case, so "Pending" does not count although it differs in one letter
    // only.
    for (const auto& [status, pending] : std::vector<std::pair<const char*, bool>>{
             {"pending", true}, {"Pending", false}, {"PENDING", false}, {"posted", false}}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(transactionWith({{"status", status}})->pending(), pending);
    }
}

TEST(SaltedgeTransactionTest, AdditionalDescriptionJoinsItsPartsWithLineBreaks) {
    struct PartsCase {
        const char* extra;
        const char* joined;
    };
    // The payee information comes before the payee whatever the order of the JSON keys. The cases
    // with an empty text show that a line break depends on what stands before a part, and the
    // number 7 as "additional" is dropped as if the key were missing.
    const std::vector<PartsCase> cases = {
        {R"({"additional":"Card 1234","payee":"ACME"})", "Card 1234\nACME"},
        {R"({"payee":"ACME"})", "ACME"},
        {R"({})", ""},
        {R"({"additional":"A","payee_information":"IBAN XF00","payee":"ACME"})", "A\nIBAN XF00\nACME"},
        {R"({"additional":"A","payee_information":""})", "A\n"},
        {R"({"payee_information":"","payee":"ACME"})", "ACME"},
        {R"({"additional":7,"payee":"ACME"})", "ACME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        const auto transaction = transactionWith({{"extra", fnd::Value(recordObject(c.extra))}});
        // Stops this test when a record is missing, because the next line dereferences both
        // pointers.
        ASSERT_TRUE(transaction && transaction->extra());
        EXPECT_EQ(transaction->extra()->additionalDescription(), c.joined);
    }
}

TEST(SaltedgeAccountTest, AccountsReadTheirKeysAndExtra) {
    const auto account = OVSaltedgeAccount::initWithSeAccountDictionary(recordObject(
        R"({"id":"3001","connection_id":"1042","name":"Checking","nature":"card","balance":1.5,)"
        R"("currency_code":"EUR","extra":{"account_name":"Main card","credit_limit":500,)"
        R"("available_amount":"450","open_date":"2019-02-03","expiry_date":"2023/01",)"
        R"("transactions_count":{"posted":12,"pending":2},"units":3,"status":"active"}})"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->nature(), "card");
    EXPECT_DOUBLE_EQ(account->balance(), 1.5);
    ASSERT_TRUE(account->extra());
    const auto& extra = *account->extra();
    EXPECT_EQ(extra.accountName, "Main card");
    EXPECT_EQ(extra.creditLimit, 500.0);
    EXPECT_FALSE(extra.availableAmount);  // a text is no amount
    EXPECT_EQ(extra.openDate, fnd::Date(1549152000));
    // "2023/01" is not a full date, so the member stays unset while the rest of the extra object
    // is still read.
    EXPECT_FALSE(extra.expiryDate);
    EXPECT_EQ(extra.postedTransactionsCount, 12);
    EXPECT_EQ(extra.pendingTransactionsCount, 2);
    EXPECT_EQ(extra.units, 3.0);
    // Only the start of the description is compared, up to the opening bracket of the extra part,
    // so the text inside the brackets can change without breaking this test.
    EXPECT_NE(account->orvaneDescription().find("OVSaltedgeAccount id = 3001, name = Checking, "
                                                "nature = card, balance = 1.5, currencyCode = EUR extra = ("),
              std::string::npos);

    // The two counts stand or fall together: "pending" is a text here, so the posted count of 12
    // is dropped as well, although it is a good number.
    const auto halfCounts = OVSaltedgeAccount::initWithSeAccountDictionary(recordObject(
        R"({"id":"1","name":"n","nature":"account","balance":0,"currency_code":"EUR",)"
        R"("extra":{"transactions_count":{"posted":12,"pending":"2"}}})"));
    ASSERT_TRUE(halfCounts && halfCounts->extra());
    EXPECT_FALSE(halfCounts->extra()->postedTransactionsCount);
    EXPECT_FALSE(halfCounts->extra()->pendingTransactionsCount);
    const auto noExtra = OVSaltedgeAccount::initWithSeAccountDictionary(
        recordObject(R"({"id":"1","name":"n","nature":"account","balance":0,"currency_code":"EUR"})"));
    ASSERT_TRUE(noExtra);
    EXPECT_EQ(noExtra->orvaneDescription(),
              "OVSaltedgeAccount id = 1, name = n, nature = account, balance = 0, currencyCode = EUR extra = (nil)");
    // In turn: no id, a balance as text, a balance as boolean, and a nature as number. The boolean
    // case matters because a balance of 0 is accepted above, so false must not be taken for 0.
    for (const char* wrong : {R"({"name":"n","nature":"account","balance":0,"currency_code":"EUR"})",
                              R"({"id":"1","name":"n","nature":"account","balance":"0","currency_code":"EUR"})",
                              R"({"id":"1","name":"n","nature":"account","balance":false,"currency_code":"EUR"})",
                              R"({"id":"1","name":"n","nature":7,"balance":0,"currency_code":"EUR"})"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(OVSaltedgeAccount::initWithSeAccountDictionary(recordObject(wrong)));
    }
}

TEST(SaltedgeModelsTest, OnlineAccountsTakeTheSupportedTypesAndCreditTraits) {
    struct AccountCase {
        const char* nature;
        const char* extra;
        std::optional<std::string> type;  // none: no account
        double limit;
        bool existLimit;
    };
    // A "credit" account needs its limit to become a credit card: with the available amount alone
    // no account is made. For "credit_card" both amounts must be present and at least one of them
    // must differ from 0, so 0 and 0 give false, 0 and 12 give true, and a limit of 500 without an
    // available amount is reported as 0. A "checking" account ignores both amounts.
    const std::vector<AccountCase> cases = {
        {"credit", R"({"credit_limit":500,"available_amount":450})", "credit_card", 500, true},
        {"credit", R"({"available_amount":450})", std::nullopt, 0, false},
        {"credit_card", R"({"credit_limit":0,"available_amount":0})", "credit_card", 0, false},
        {"credit_card", R"({"credit_limit":0,"available_amount":12})", "credit_card", 0, true},
        {"credit_card", R"({"credit_limit":500})", "credit_card", 0, false},
        {"checking", R"({"credit_limit":500,"available_amount":450})", "checking", 0, false},
        {"loan", R"({})", std::nullopt, 0, false},
    };
    testing::LogCapture log;
    auto bank = std::make_shared<OVSaltedgeProvider>();
    bank->setCode("fakebank_three_xf");
    bank->setName("Fake Three Accounts Bank");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nature) + " " + c.extra);
        auto object = recordObject(R"({"id":"3001","name":"Card","nature":"x","balance":-20.5,"currency_code":"EUR"})");
        // Replaces the "x" of the base record, which is there only to be overwritten.
        object["nature"] = c.nature;
        object["extra"] = fnd::Value(recordObject(c.extra));
        const auto account = OBSaltedgeModels::initWithSaltageAccount(
            OVSaltedgeAccount::initWithSeAccountDictionary(object), bank, 2);
        EXPECT_EQ(account != nullptr, c.type.has_value());
        // A refused account must leave a log line with the nature as Salt Edge sent it. The two
        // refused cases have different natures, "credit" and "loan", so their expected lines
        // differ.
        if (!account) {
            EXPECT_TRUE(log.contains(std::string("OBAccount: Init. Does not support account type: ") + c.nature));
            continue;
        }
        EXPECT_EQ(account->type(), c.type);
        EXPECT_EQ(account->limit(), c.limit);
        EXPECT_EQ(account->existAvaliableAmountAndLimit(), c.existLimit);
        EXPECT_EQ(account->identifier(), "3001");
        EXPECT_EQ(account->onlineBank()->bankCode(), "fakebank_three_xf");
        EXPECT_EQ(account->onlineBank()->bankSource(), 2);
        EXPECT_EQ(account->currencyCode(), "EUR");
        EXPECT_DOUBLE_EQ(account->balance(), -20.5);
    }
}

struct FactoryOutcome {
    std::shared_ptr<OBTransaction> loaded;
    int64_t counter;
};

// The conversion advances the counter it is given. Here that is the local copy, returned beside
// the transaction, so a test can compare the value before and after without keeping a variable of
// its own.
FactoryOutcome madeFrom(const std::shared_ptr<OVSaltedgeTransaction>& record, int64_t counter) {
    auto loaded = OBSaltedgeModels::transactionWithSaltegeTransaction(record, "3001", "bank_xf", counter);
    return {loaded, counter};
}

// The import category is held as a more general type. The cast gives null when it is of another
// class.
std::shared_ptr<OBCategoryObject> categoryOf(const OBTransaction& loaded) {
    return std::dynamic_pointer_cast<OBCategoryObject>(loaded.importCategory());
}

TEST(SaltedgeModelsTest, TheLoadedTransactionTakesItsDateAmountCategoryAndImportId) {
    const auto expense = madeFrom(transactionWith({}), 7);
    ASSERT_TRUE(expense.loaded);
    const auto& ledger = *expense.loaded->transaction();
    // Without a time of day the counter supplies the second: 7 places the transaction seven
    // seconds after midnight, and the counter comes back as 8 for the next one.
    EXPECT_EQ(expense.counter, 8);
    EXPECT_EQ(ledger.date(), fnd::Date(kMay18 + 7));
    // The sign moves into the direction: -9.99 becomes an expense with the positive sum 9.99.
    EXPECT_FALSE(expense.loaded->isIncome());
    EXPECT_DOUBLE_EQ(ledger.sum(), 9.99);
    EXPECT_EQ(ledger.importType(), 3);
    EXPECT_EQ(ledger.transactionClassType(), Transaction::kClassImported);
    EXPECT_EQ(ledger.obTransactionId(), "5001");
    EXPECT_EQ(categoryOf(*expense.loaded)->category(), "groceries");
    // The import id is also the category object's key. It is built from the day's midnight, not
    // from the ledger date seven seconds later, so the same transaction keeps its id when another
    // import gives it a different counter.
    EXPECT_EQ(ledger.importId(), categoryOf(*expense.loaded)->primaryKey());
    EXPECT_EQ(ledger.importId(), OBTransactionFactory::identificatorWithBankCode(
                                     "bank_xf", fnd::Date(kMay18), 9.99, "Corner Shop", false));

    // A time of day places it at that time and leaves the counter; the additional texts join
    // the description but not the import id.
    const auto timed = madeFrom(
        transactionWith({{"amount", 0},
                         {"extra", fnd::Value(recordObject(
                                       R"({"time":"14:30:05","additional":"Card 1234","payee":"ACME","possible_duplicate":true})"))}}),
        7);
    const auto& timedLedger = *timed.loaded->transaction();
    EXPECT_EQ(timed.counter, 7);
    // 14:30:05 is 14 * 3600 + 30 * 60 + 5 = 52205 seconds after midnight.
    EXPECT_EQ(timedLedger.date(), fnd::Date(kMay18 + 52205));
    // An amount of exactly 0 counts as income, not as an expense.
    EXPECT_TRUE(timed.loaded->isIncome());
    EXPECT_DOUBLE_EQ(timedLedger.sum(), 0);
    EXPECT_EQ(timedLedger.description(), "Corner Shop\nCard 1234\nACME");
    EXPECT_EQ(timedLedger.importId(), OBTransactionFactory::identificatorWithBankCode(
                                          "bank_xf", fnd::Date(kMay18), 0, "Corner Shop", true));

    struct CategoryCase {
        fnd::Value category;
        std::optional<double> confidence;
        std::optional<std::string> kept;
    };
    // A kept category is lower-cased. The confidence limit includes 0.5 itself, while 0.49 drops
    // the category, and a missing confidence keeps it. Both "uncategorized" spellings are dropped,
    // the second one in spite of a confidence of 0.9.
    const std::vector<CategoryCase> categories = {
        {"Uncategorized", std::nullopt, std::nullopt}, {"uncategorize", 0.9, std::nullopt},
        {"Transfer", 0.49, std::nullopt},              {"Transfer", 0.5, "transfer"},
        {"Transfer", std::nullopt, "transfer"},
    };
    for (const auto& c : categories) {
        SCOPED_TRACE(c.category.description());
        fnd::Value::Dictionary extra;
        // A case without a confidence still gets an "extra" object, only an empty one.
        if (c.confidence) {
            extra["categorization_confidence"] = *c.confidence;
        }
        const auto made = madeFrom(transactionWith({{"category", c.category}, {"extra", fnd::Value(extra)}}), 0);
        EXPECT_EQ(categoryOf(*made.loaded)->category(), c.kept);
    }
}

TEST(SaltedgeTransactionsConverterTest, CountersGiveDistinctSecondsAndSkipDuplicates) {
    // The expected seconds below depend on this zone: Berlin is two hours ahead of UTC in May, and
    // the time of the last import is taken in local time.
    fnd::testing::DateEnvironment zone("Europe/Berlin", "en_US");
    // Taking "extra" away leaves no time of day, so the counter alone decides the second.
    const auto onMay18 = [](const char* id, bool duplicated) {
        return transactionWith({{"id", id}, {"duplicated", duplicated}, {"extra", std::nullopt}});
    };
    testing::LogCapture log;
    const auto plain = OBSaltedgeTransactionsConverter::convertToOBTransactions(
        {onMay18("1", false), onMay18("d", true), onMay18("2", false), onMay18("3", false)}, "3001",
        "bank_xf", std::nullopt);
    ASSERT_EQ(plain.size(), 3u);
    // The duplicate "d" stands between "1" and "2" but uses up no second: the three remaining
    // transactions get 0, 1 and 2.
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i]->transaction()->date(), fnd::Date(kMay18 + static_cast<double>(i)));
    }
    EXPECT_TRUE(log.contains("OBSaltedgeTransactionsConverter: Saltedge transaction marked as duplicate! Transaction id = d"));
    EXPECT_TRUE(log.contains("OBSaltedgeTransactionsConverter: End convert OB transactions. It was count = 4, has become count = 3. Account id = 3001"));

    const auto allDuplicated = OBSaltedgeTransactionsConverter::convertToOBTransactions(
        {onMay18("a", true), onMay18("b", true)}, "3002", "bank_xf", std::nullopt);
    EXPECT_TRUE(allDuplicated.empty());
    EXPECT_TRUE(log.contains("It was count = 2, has become count = 0. Account id = 3002"));
    EXPECT_TRUE(OBSaltedgeTransactionsConverter::convertToOBTransactions({}, "3003", "bank_xf", std::nullopt).empty());

    // The last import at 14:30:05 in Berlin (12:30:05 UTC) on 18 May: that day and earlier
    // count from 52205, later days from 0.
    const fnd::Date lastImport(kMay18 + 12 * 3600 + 30 * 60 + 5);
    const auto onMay19 = transactionWith({{"id", "n"}, {"made_on", "2020-05-19"}, {"extra", std::nullopt}});
    const auto onMay17 = transactionWith({{"id", "o"}, {"made_on", "2020-05-17"}, {"extra", std::nullopt}});
    // Two counters run side by side. The first on 18 May takes 52205, the first on 19 May takes 0,
    // the one on 17 May continues the first counter with 52206, and the second on 19 May takes 1.
    // The results keep the order of the input, not of the dates.
    const auto mixed = OBSaltedgeTransactionsConverter::convertToOBTransactions(
        {onMay18("1", false), onMay19, onMay17, onMay19}, "3001", "bank_xf", lastImport);
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0]->transaction()->date(), fnd::Date(kMay18 + 52205));
    EXPECT_EQ(mixed[1]->transaction()->date(), fnd::Date(kMay18 + 86400));
    EXPECT_EQ(mixed[2]->transaction()->date(), fnd::Date(kMay18 - 86400 + 52206));
    EXPECT_EQ(mixed[3]->transaction()->date(), fnd::Date(kMay18 + 86400 + 1));

    // A counter past the day's last second starts again at 0.
    const fnd::Date lateImport(kMay18 + 23 * 3600 + 59 * 60 + 59 - 2 * 3600);  // 23:59:59 Berlin
    // The first transaction takes second 86399. The next would be 86400, which is already midnight
    // of 19 May, so it goes back to 0 and stays on its own day, earlier than the one before it.
    const auto wrapped = OBSaltedgeTransactionsConverter::convertToOBTransactions(
        {onMay18("1", false), onMay18("2", false)}, "3001", "bank_xf", lateImport);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[0]->transaction()->date(), fnd::Date(kMay18 + 86399));
    EXPECT_EQ(wrapped[1]->transaction()->date(), fnd::Date(kMay18));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(SaltedgeJSONReadingTest, DatesReadAsTheSharedReadersReadThem) {
    // Both sides of the comparison are computed, so a text that neither reader accepts passes as
    // well: what counts is that they agree. The list covers leap days, a 29 February in a year
    // without one, a month 13 and days written without padding or hyphens.
    const std::vector<std::string> days = {"1970-01-01", "2020-02-29", "2021-02-28", "2021-02-29",
                                           "1999-12-31", "2000-01-01", "2038-01-19", "2100-03-01",
                                           "1900-02-28", "2020-13-01", "2020-5-18", "20200518"};
    for (const auto& text : days) {
        SCOPED_TRACE(text);
        EXPECT_EQ(saltedge_json::day({{"d", text}}, "d"), OVDateFormatters::yyyyMMdd()->dateFromString(text));
    }
    // These add a zone offset, the hour 24, fractions of a second and a space in place of the "T",
    // where two readers could easily differ.
    const std::vector<std::string> times = {"2020-05-20T10:25:02Z",  "2020-02-29T23:59:59Z", "1970-01-01T00:00:00Z",
                                            "2020-05-20T10:25:02+02:00", "2020-05-20T24:00:00Z",
                                            "2020-05-20T10:25:02.123Z", "2020-05-20 10:25:02Z"};
    for (const auto& text : times) {
        SCOPED_TRACE(text);
        EXPECT_EQ(saltedge_json::internetDate({{"t", text}}, "t"), OVISO8601Formatter::formatter()->dateFromString(text));
    }
}

}  // namespace
}  // namespace orv
