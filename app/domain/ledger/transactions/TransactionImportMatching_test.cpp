/*
 * Stores small ledgers of OFX, CSV, online-banking and hand-entered transactions and checks which
 * of them the import look-ups find. The fixture writes transactions through the transaction logic,
 * while statement lines and provider records go in as plain rows, tied to their transaction by its
 * import id. A test then asks with a line, pair or bank transaction that is not itself stored, and
 * compares the primary keys that come back. The write hooks, the open look-up window and the
 * default time zone outlive a single call, so they are put back by TearDown or at the end of a
 * scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/ImportLookupWindow.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/OfxLine.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace {

// A statement line as the OFX import would hand it over.
class StatementLine : public fnd::Object, public OfxLine {
public:
    // Gives the line its short id: "bank#F1#x" yields "bank#F1#", and what follows the second "#"
    // takes no part. Left empty, the line has no short id and the look-ups by line find nothing.
    std::optional<std::string> key;
    std::string account;
    // Not empty by default, so a line built without naming an id counts as an ordinary one. An
    // empty text makes the look-ups compare the content as well.
    std::string fitid = "F";
    bool credit = false;
    std::string trtype = "DEBIT";
    std::string memo;
    // Seconds since 1970, with 0 standing for a line without a date; the moment 1970-01-01 00:00
    // UTC can therefore not be expressed.
    double seconds = 0;
    double amount = 0;
    std::string sic;
    std::string payee;

    // Backs the reference that date() returns. It is mutable because date() is const but has to
    // leave its result somewhere that outlives the call.
    mutable std::optional<fnd::Date> when;

    std::optional<std::string> shortId() const override {
        return key ? OfxLine::shortIdOfKey(*key) : std::nullopt;
    }
    bool isEmptyFITID() const override { return fitid.empty(); }
    bool isCreditLine() const override { return credit; }
    const std::string& TRTYPE() const override { return trtype; }
    const std::string& MEMO() const override { return memo; }
    // Builds the date anew from `seconds` on each call, so a test may change `seconds` at any
    // time. The returned reference stays tied to this object and shows the newer value after the
    // next call.
    const std::optional<fnd::Date>& date() const override {
        when = seconds != 0 ? std::optional<fnd::Date>(fnd::Date(seconds)) : std::nullopt;
        return when;
    }
    double sum() const override { return amount; }
    const std::string& SIC() const override { return sic; }
    const std::string& PAYEE() const override { return payee; }
    const std::string& accountId() const override { return account; }
    const std::string& FITID() const override { return fitid; }
    std::string lineKey() const override { return key.value_or(""); }
    void setLineKey(std::string value) override { key = std::move(value); }
};

// A statement line received from another device: a record that is also a line.
class ReceivedStatementLine : public BaseObject, public OfxLine {
    ORV_MODEL(ReceivedStatementLine, BaseObject);

public:
    // Wraps an ordinary test line in a record. The key passed here is the one that counts:
    // shortId() and lineKey() read `key_`, and a key set inside `content` is not consulted. With
    // "bank#CR#cash" the record answers the short id "bank#CR#".
    static std::shared_ptr<ReceivedStatementLine> make(std::string key, StatementLine content) {
        declareModelClass<ReceivedStatementLine>();
        auto record = createInstance<ReceivedStatementLine>();
        record->key_ = std::move(key);
        record->content_ = std::move(content);
        return record;
    }
    std::optional<std::string> shortId() const override { return OfxLine::shortIdOfKey(key_); }
    bool isEmptyFITID() const override { return content_.isEmptyFITID(); }
    bool isCreditLine() const override { return content_.isCreditLine(); }
    const std::string& TRTYPE() const override { return content_.TRTYPE(); }
    const std::string& MEMO() const override { return content_.MEMO(); }
    const std::optional<fnd::Date>& date() const override { return content_.date(); }
    double sum() const override { return content_.sum(); }
    const std::string& SIC() const override { return content_.SIC(); }
    const std::string& PAYEE() const override { return content_.PAYEE(); }
    const std::string& accountId() const override { return content_.accountId(); }
    const std::string& FITID() const override { return content_.FITID(); }
    std::string lineKey() const override { return key_; }
    void setLineKey(std::string value) override { key_ = std::move(value); }

private:
    std::string key_;
    StatementLine content_;
};

// The provider's record of an online-banking import, read by field name.
class ProviderRecord : public BaseObject {
    ORV_MODEL(ProviderRecord, BaseObject);

public:
    // The two ids travel under these field names; with another name getTransactionByImportId would
    // have no provider ids to search by and would fall through to the deleted rows.
    ORV_FIELD(std::optional<std::string>, accountId, setAccountId, asTextObject());
    ORV_FIELD(std::optional<std::string>, transactionId, setTransactionId, asTextObject());

    static std::shared_ptr<ProviderRecord> make(const std::string& account,
                                                const std::string& transaction) {
        declareModelClass<ProviderRecord>();
        auto record = createInstance<ProviderRecord>();
        record->setAccountId(account);
        record->setTransactionId(transaction);
        return record;
    }
};

// One profile with OFX, CSV and online-banking imports beside hand-entered transactions: three
// accounts (two in euros, one in dollars), the statement lines of the OFX imports in `ofx`, the
// provider records of the online-banking imports in `onlineCategories`.
class ImportMatchingTest : public testing::RegistrationTest {
protected:
    // The base set-up comes first because the inserts and accounts below need its open ledger. The
    // hooks are saved before the first ASSERT, so TearDown has something to restore even when a
    // later step here fails; such a failure also keeps the test body from running.
    void SetUp() override {
        RegistrationTest::SetUp();
        savedHooks = TransactionLogic::writeHooks();
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`) VALUES ('USD', 'Dollar', '$', 1.1, 0, 1)"),
                  SQLITE_DONE);
        cash = addAccount("cash", Balance::kCashFlow, 0);
        card = addAccount("card", Balance::kCashFlow, 0);
        dollars = addAccount("dollars", Balance::kCashFlow, 0);
        // The currency is changed after the account exists and then saved, so that the stored
        // account carries it too. The transfer look-up compares it with the currency of the asking
        // account.
        dollars->setCurrencyKey("USD");
        ASSERT_TRUE(balances->editObject(dollars).ok());
        // Start of the local day that contains the moment 1700000000. Tests place rows by offsets
        // from it: day + 3600 is one hour in, day - 1 is the last second of the day before.
        day = OVDateBounds::startOfDay(fnd::Date(1700000000)).timeIntervalSince1970();
    }
    // The hooks go back before the ledger is torn down, because a test may have installed ones
    // that capture its local variables, and those are gone by now.
    void TearDown() override {
        TransactionLogic::setWriteHooks(savedHooks);
        RegistrationTest::TearDown();
    }

    // Describes one stored transaction. Tests fill it with designated initializers, which C++
    // requires in declaration order, so moving a field here breaks the calls that name it. What a
    // test leaves out gives an imported expense of 10 from the cash account.
    struct Row {
        std::string key;
        int32_t importType = 0;
        std::string importId;
        int32_t type = Transaction::kExpense;
        double sum = 10;
        // 0 means noon of the test day (day + 43200), so a row cannot be placed at the second 0
        // itself.
        double date = 0;
        // Null means the cash account; a row without a first account has to be made by an SQL
        // update afterwards.
        std::shared_ptr<Balance> account;
        std::shared_ptr<Balance> second;
        // Written only together with `second`; without a second account the value is ignored.
        double secondSum = 0;
        bool deleted = false;
        bool hidden = false;
        int32_t classType = Transaction::kClassImported;
    };
    // Adds the row through the transaction logic rather than by SQL, so whatever the ledger does
    // on a write also happens here, including what an open look-up window needs to learn. The
    // check is an EXPECT because ASSERT macros cannot be used in a function that returns a value;
    // a refused row is reported under its key and the test goes on.
    std::shared_ptr<Transaction> store(const Row& row) {
        auto t = Transaction::create();
        t->setPrimaryKey(row.key);
        t->setTransactionClassType(row.classType);
        t->setTransactionTypeIdentifier(row.type);
        t->setSum(row.sum);
        t->setDate(fnd::Date(row.date != 0 ? row.date : day + 43200));
        t->setCashFlow(row.account ? row.account : cash);
        if (row.second) {
            t->setSecondCashFlow(row.second);
            t->setSecondSum(row.secondSum);
        }
        t->setImportType(row.importType);
        t->setImportId(row.importId);
        t->setIsDeleted(row.deleted);
        t->setIsHidden(row.hidden);
        EXPECT_TRUE(transactions->addObject(t).ok()) << row.key;
        return t;
    }
    // The statement line an OFX import stores under the key.
    void storeLine(const std::string& key, const StatementLine& line) {
        // Inserted as a plain row, so no transaction comes with it. The key must equal the
        // transaction's import id for the two to be matched. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `ofx` (`primaryKey`, `FITID`, `SIC`, `TRTYPE`, `PAYEE`, `MEMO`, "
                      "`date`, `sum`, `isCreditLine`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      {fnd::Value(key), fnd::Value(line.fitid), fnd::Value(line.sic),
                       fnd::Value(line.trtype), fnd::Value(line.payee), fnd::Value(line.memo),
                       fnd::Value(line.seconds), fnd::Value(line.amount),
                       fnd::Value(int64_t(line.credit ? 1 : 0))}),
                  SQLITE_DONE);
    }
    // An OFX import: the transaction and its stored line.
    void storeOfx(const std::string& key, const std::string& lineKey, const StatementLine& line,
                  Row row) {
        // Key, import type, import id, sum and date of `row` are overwritten from the arguments,
        // so callers can vary only the rest, such as `deleted`, `hidden` or `type`. Sum and date
        // come from the line to keep the transaction and its stored line in agreement.
        row.key = key;
        row.importType = Transaction::kImportOFX;
        row.importId = lineKey;
        row.sum = line.amount;
        row.date = line.seconds;
        store(row);
        storeLine(lineKey, line);
    }
    void storeOfx(const std::string& key, const std::string& lineKey, const StatementLine& line) {
        storeOfx(key, lineKey, line, Row{});
    }
    void providerRecord(const std::string& key, const std::string& category,
                        const std::string& accountId, const std::string& transactionId) {
        // The primary key is the import id of the transaction the record belongs to. For the
        // record "ob-2b" with ACC and TX-2, a search by those two ids leads to the transaction
        // imported as "ob-2b".
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `onlineCategories` (`primaryKey`, `category`, `description`, "
                      "`accountId`, `transactionId`) VALUES (?, ?, '', ?, ?)",
                      {fnd::Value(key), fnd::Value(category), fnd::Value(accountId),
                       fnd::Value(transactionId)}),
                  SQLITE_DONE);
    }
    // The pair asks by the line's short id, so each case names the short key in its key.
    static std::shared_ptr<OfxTransaction> pairOf(std::shared_ptr<StatementLine> line) {
        auto pair = std::make_shared<OfxTransaction>();
        // Read before the next statement moves `line` away; in the other order this would
        // dereference an empty pointer. A line without a key leaves the pair without a short key.
        pair->setShortOfxPrimaryKey(line->shortId());
        pair->setStatementLine(std::move(line));
        return pair;
    }
    static std::string keyOf(const std::shared_ptr<Transaction>& t) {
        return t ? t->primaryKey() : std::string("none");
    }
    // A set, because these look-ups are tested for what they find and not for the order. A row
    // returned twice would go unnoticed here.
    static std::set<std::string> keysOf(const TransactionLogic::TransactionList& list) {
        std::set<std::string> keys;
        for (const auto& t : list) {
            keys.insert(t->primaryKey());
        }
        return keys;
    }
    // Lines made here share the date day + 3600 and have neither SIC code nor payee, so two of
    // them differ just in what the test passes. The type follows the credit flag: CREDIT for a
    // credit line, otherwise DEBIT.
    StatementLine line(const std::string& memo, double amount, bool credit = false,
                       const std::string& fitid = "F") const {
        StatementLine made;
        made.memo = memo;
        made.amount = amount;
        made.credit = credit;
        made.fitid = fitid;
        made.trtype = credit ? "CREDIT" : "DEBIT";
        made.seconds = day + 3600;
        return made;
    }

    // The hooks in force before the test, which are global to the transaction logic and not tied
    // to this fixture.
    TransactionWriteHooks savedHooks;
    std::shared_ptr<Balance> cash, card, dollars;
    double day = 0;
};

// Asks each line three ways: by the line, by the pair and by existTransaction. An ordinary line
// needs only its short id, while a credit line or one without FITID must also agree with the
// stored line in type, memo, date and sum. The rest of the test goes through short ids, whole keys
// and received records directly.
TEST_F(ImportMatchingTest, OfxLinesAreFoundByShortIdAndCreditOrIdLessLinesAlsoByContent) {
    // "rent" and "rent-again" share the short id "bank#F1#", as when a bank uses one FITID twice.
    // Either may answer a search by short id; their whole keys tell them apart.
    storeOfx("rent", "bank#F1#cash", line("rent", -500));
    storeOfx("rent-again", "bank#F1#cash#R2", line("rent fee", -20));
    storeOfx("credit", "bank#CR#cash", line("card", 75, true, "CR"));
    storeOfx("idless", "bank##cash", line("coffee", -3.5, false, ""));
    // Laid out for the wildcard cases below: read as a LIKE pattern, "a_1" or "a%" would match
    // this "ab1".
    storeOfx("ab1", "bank#ab1#cash", line("ab", -1, false, "ab1"));
    storeOfx("gone", "bank#GONE#cash", line("gone", -2), Row{.deleted = true});
    storeOfx("hidden", "bank#HID#cash", line("hidden", -2), Row{.hidden = true});
    store({.key = "csv", .importType = Transaction::kImportCSV, .importId = "bank#CSV#cash"});
    storeOfx("adjust", "bank#ADJ#cash", line("adj", 4),
             Row{.type = Transaction::kBalanceAdjustment});

    struct Case {
        const char* name;
        std::optional<std::string> key;  // the line's key, giving its short id
        StatementLine line;
        std::set<std::string> found;  // the transactions that may answer; empty for none
    };
    // One second after the date of the stored lines (day + 3600), the smallest difference the
    // comparison in whole seconds can see.
    const double other = day + 3601;
    // Takes the line by value and returns the altered copy, so the lines `credit` and `idless`
    // keep their stored content for the cases that follow.
    auto changed = [](StatementLine l, auto change) {
        change(l);
        return l;
    };
    const StatementLine credit = line("card", 75, true, "CR");
    const StatementLine idless = line("coffee", -3.5, false, "");
    // The keys end in "x" where the stored ones end in "cash": only the short id in front of it is
    // compared, so the account part must not matter. The lines "anything" and 1 show likewise that
    // an ordinary line's content is not compared.
    const std::vector<Case> cases = {
        {"an ordinary line by its short id",
         "bank#F1#x",
         line("anything", 1),
         {"rent", "rent-again"}},
        {"letter case kept", "BANK#f1#x", line("anything", 1), {}},
        {"a stored key of another case", "bank#AB1#x", line("ab", -1, false, "AB1"), {}},
        {"a credit line of the same content", "bank#CR#x", credit, {"credit"}},
        {"a credit line with another memo",
         "bank#CR#x",
         changed(credit, [](StatementLine& l) { l.memo = "other"; }),
         {}},
        {"a credit line of another date",
         "bank#CR#x",
         changed(credit, [&](StatementLine& l) { l.seconds = other; }),
         {}},
        {"a credit line of another amount",
         "bank#CR#x",
         changed(credit, [](StatementLine& l) { l.amount = 75.01; }),
         {}},
        {"a credit line of another type",
         "bank#CR#x",
         changed(credit, [](StatementLine& l) { l.trtype = "DEBIT"; }),
         {}},
        {"a line without FITID of the same content", "bank##x", idless, {"idless"}},
        {"a line without FITID of another amount",
         "bank##x",
         changed(idless, [](StatementLine& l) { l.amount = -3.4; }),
         {}},
        {"a line without FITID matching a credit line",
         "bank#CR#x",
         changed(credit,
                 [](StatementLine& l) {
                     // The line stops being a credit line but loses its FITID, so its content is
                     // still compared. It matches the stored credit line because the demand that
                     // the stored line be a credit line too holds only when the asking line is
                     // one.
                     l.credit = false;
                     l.fitid = "";
                 }),
         {"credit"}},
        {"an underscore is no wildcard", "bank#a_1#x", line("ab", -1), {}},
        {"a percent sign is no wildcard", "bank#a%#x", line("ab", -1), {}},
        {"deleted imports are passed over", "bank#GONE#x", line("gone", -2), {}},
        {"hidden imports are passed over", "bank#HID#x", line("hidden", -2), {}},
        {"CSV imports are no OFX imports", "bank#CSV#x", line("x", 10), {}},
        {"adjustments never match", "bank#ADJ#x", line("adj", 4), {}},
        {"a key without two '#' gives no short id", "bank", line("rent", -500), {}},
        {"no key", std::nullopt, line("rent", -500), {}},
    };
    // The key is set on a fresh copy, and the pair is built afterwards because pairOf reads the
    // short id at once. Line and pair may name different rows when `found` holds two keys, so each
    // answer is checked for being in the set rather than for being equal to the other.
    for (const auto& c : cases) {
        auto statementLine = std::make_shared<StatementLine>(c.line);
        statementLine->key = c.key;
        auto pair = pairOf(statementLine);
        const std::string byLine = keyOf(transactions->getTransactionByOfx(*statementLine));
        const std::string byPair = keyOf(transactions->getTransactionByOfxTransaction(*pair));
        EXPECT_EQ(transactions->existTransaction(*pair), !c.found.empty()) << c.name;
        if (c.found.empty()) {
            EXPECT_EQ(byLine, "none") << c.name;
            EXPECT_EQ(byPair, "none") << c.name;
        } else {
            EXPECT_TRUE(c.found.count(byLine)) << c.name << ": " << byLine;
            EXPECT_TRUE(c.found.count(byPair)) << c.name << ": " << byPair;
        }
    }

    // The short key the import set wins over the line's own.
    auto pair = pairOf(std::make_shared<StatementLine>(line("x", 1)));
    // This line has no key, so pairOf left the pair without a short key, and the one set here is
    // what leads to the F1 imports.
    pair->setShortOfxPrimaryKey(OfxLine::shortPrimaryKey("bank", "F1"));
    EXPECT_TRUE(transactions->existTransaction(*pair));
    // A pair with neither a line nor a short key is answered with false rather than with an
    // arbitrary row.
    EXPECT_FALSE(transactions->existTransaction(OfxTransaction()));

    // By short id alone: the repeated FITID is found through its short id.
    EXPECT_TRUE(transactions->existTransactionByShortOfxId("bank#F1#"));
    // Found although no memo, date or sum is given: a search by the short id text alone has no
    // line whose content could be compared.
    EXPECT_EQ(keyOf(transactions->getTransactionByShortOfxId("bank#CR#")), "credit");
    EXPECT_FALSE(transactions->existTransactionByShortOfxId("bank#a_1#"));
    EXPECT_FALSE(transactions->existTransactionByShortOfxId("bank#GONE#"));

    // By the whole key: deleted and hidden imports too, with the account when asked.
    EXPECT_EQ(keyOf(transactions->getTransactionByOfxId("bank#GONE#cash")), "gone");
    EXPECT_EQ(keyOf(transactions->getTransactionByOfxId("bank#HID#cash")), "hidden");
    // The whole key does not widen the kinds that match: the CSV import and the balance adjustment
    // stay out, just as in the searches by short id.
    EXPECT_EQ(keyOf(transactions->getTransactionByOfxId("bank#CSV#cash")), "none");
    EXPECT_EQ(keyOf(transactions->getTransactionByOfxId("bank#ADJ#cash")), "none");
    // The second argument is the key of the transaction's first account. The import was stored on
    // "cash", so the same key asked for "card" two lines below finds nothing.
    EXPECT_EQ(keyOf(transactions->getTransactionByOfxId("bank#F1#cash", "cash")), "rent");
    EXPECT_TRUE(transactions->existTransactionByOfxId("bank#F1#cash", "cash"));
    EXPECT_FALSE(transactions->existTransactionByOfxId("bank#F1#cash", "card"));
    // Quotes in a key are ordinary characters of a bound value, so this text is compared as a key
    // that no row has.
    EXPECT_FALSE(transactions->existTransactionByOfxId("' OR 1=1 OR '", "cash"));

    // The merge finds the local copy of a received import through its statement line; a record
    // that is no statement line finds nothing.
    EXPECT_EQ(keyOf(transactions->getTransactionByOfx(
                  ReceivedStatementLine::make("bank#CR#cash", line("card", 75, true, "CR")))),
              "credit");
    // The sum is 76 against the stored 75. The received line is a credit line, so the difference
    // in content is enough for no match even though the short id is known.
    EXPECT_EQ(keyOf(transactions->getTransactionByOfx(
                  ReceivedStatementLine::make("bank#CR#cash", line("card", 76, true, "CR")))),
              "none");
    EXPECT_EQ(keyOf(transactions->getTransactionByOfx(ProviderRecord::make("bank", "F1"))), "none");

    // A received imported transaction finds its local copy by its import id.
    auto received = Transaction::create();
    received->setTransactionClassType(Transaction::kClassImported);
    received->setImportId(std::string("bank#F1#cash#R2"));
    // The whole import id decides here. By short id alone "bank#F1#" would fit "rent" as well, but
    // only "rent-again" was stored as "bank#F1#cash#R2".
    EXPECT_EQ(keyOf(transactions->existTransactionByTransaction(*received)), "rent-again");
}

TEST_F(ImportMatchingTest, EveryStoredLineOfAnOfxImportIsFoundAgain) {
    // A statement of ordinary lines, credit lines sharing a FITID and lines without FITID,
    // imported the way the OFX import does it: a line already found is skipped; a line whose
    // short id alone is known (a credit line or an id-less line of other content) gets a key of
    // its own.
    std::vector<StatementLine> statement = {
        line("salary", 2500, false, "S1"), line("rent", -900, false, "S2"),
        line("card 1", 40, true, "C1"),    line("card 2", 41, true, "C1"),
        line("kiosk", -2.5, false, ""),    line("bakery", -3.25, false, ""),
        line("a_b", -7, false, "a_b"),
    };
    // Counts the lines stored by the lambda below, which holds it by reference; it is set back to
    // 0 before the second run.
    int imported = 0;
    // A line goes through two questions. If existTransaction finds it, it is skipped. Otherwise,
    // if its short id is taken, its index is appended to the key: "card 2" (index 3) finds
    // "ACC-1#C1#cash" in use by "card 1" with another memo and sum, and is stored as
    // "ACC-1#C1#cash#3". In the same way "bakery" becomes "ACC-1##cash#5" after "kiosk".
    const auto importStatement = [&] {
        for (size_t i = 0; i < statement.size(); ++i) {
            auto statementLine = std::make_shared<StatementLine>(statement[i]);
            const std::string shortKey = OfxLine::shortPrimaryKey("ACC-1", statement[i].fitid);
            statementLine->key = shortKey + "cash";
            auto pair = pairOf(statementLine);
            if (transactions->existTransaction(*pair)) {
                continue;
            }
            std::string key = *statementLine->key;
            if (transactions->existTransactionByShortOfxId(shortKey)) {
                key += "#" + std::to_string(i);
            }
            // The transaction key comes from the index, so a line wrongly taken as new in the
            // second run would ask to store a key that is already in use.
            storeOfx("import-" + std::to_string(i), key, statement[i]);
            ++imported;
        }
    };
    importStatement();
    // All seven lines must be stored. A smaller count would mean that one was mistaken for
    // another, most likely among the two sharing C1 or the two without FITID.
    EXPECT_EQ(imported, int(statement.size()));

    // Each stored line, read back from the store, is found by existTransaction.
    StatementPtr rows = provider->prepareStatement(
        "SELECT `primaryKey`, `FITID`, `TRTYPE`, `MEMO`, `date`, `sum`, `isCreditLine` FROM `ofx`");
    // A second handle on the same statement. The column reads and the final release go through it,
    // so they do not depend on `rows` being left as it was by the stepping.
    const StatementPtr keep = rows;
    int lines = 0;
    while (provider->sqlite3_step(rows) == SQLITE_ROW) {
        // Rebuilds just what the comparison uses; the SIC code and the payee take no part in it
        // and are not read. The key with its suffix still gives the right short id, since
        // "ACC-1#C1#cash#3" is cut after the second "#".
        auto stored = std::make_shared<StatementLine>();
        stored->key = statementColumnString(keep, 0);
        stored->fitid = statementColumnString(keep, 1);
        stored->trtype = statementColumnString(keep, 2);
        stored->memo = statementColumnString(keep, 3);
        stored->seconds = statementColumnDouble(keep, 4);
        stored->amount = statementColumnDouble(keep, 5);
        stored->credit = statementColumnInt(keep, 6) != 0;
        EXPECT_TRUE(transactions->existTransaction(*pairOf(stored))) << *stored->key;
        ++lines;
    }
    // The statement was prepared by this test, so the test releases it, after the last row has
    // been read.
    provider->sqlite_finalize(keep);
    // Without this count the loop would pass on an empty table, having checked nothing.
    EXPECT_EQ(lines, int(statement.size()));

    // Importing the same statement again adds nothing.
    imported = 0;
    // The second run takes the same path as the first. A line that shares its short id is
    // recognised by its content, so it gets no further suffix and no second copy.
    importStatement();
    EXPECT_EQ(imported, 0);
}

// Compares the two CSV searches on the same ids: getTransactionByCsvId falls back to ids that
// begin with the one asked, existTransactionByCsvId does not. "row-2" therefore finds "row-2#k9"
// in the first and nothing in the second.
TEST_F(ImportMatchingTest, CsvIdsMatchWithoutLetterCaseAndFindRepeatedLinesByPrefix) {
    store({.key = "first", .importType = Transaction::kImportCSV, .importId = "row-1"});
    store({.key = "repeated", .importType = Transaction::kImportCSV, .importId = "row-2#k9"});
    // Differs from the id "Row_3" asked below only where the underscore stands, so it would be
    // found if "_" still worked as a wildcard.
    store({.key = "x3", .importType = Transaction::kImportCSV, .importId = "RowX3"});
    store({.key = "deleted",
           .importType = Transaction::kImportCSV,
           .importId = "row-4",
           .deleted = true});
    store({.key = "hidden",
           .importType = Transaction::kImportCSV,
           .importId = "row-7",
           .hidden = true});
    store({.key = "ofx", .importType = Transaction::kImportOFX, .importId = "row-5"});
    store({.key = "opening",
           .importType = Transaction::kImportCSV,
           .importId = "row-6",
           .type = Transaction::kOpeningBalance});

    struct Case {
        std::string id;
        std::string found;  // by getTransactionByCsvId
        bool exists;        // by existTransactionByCsvId (no prefix)
    };
    // "ROW-1" and "rowx3" are found because letter case is ignored for CSV ids, unlike for OFX
    // keys. "row-%" would match several rows as a pattern but is taken literally. The empty id
    // must be refused outright, since as a prefix it would fit every CSV import.
    const std::vector<Case> cases = {
        {"row-1", "first", true},     {"ROW-1", "first", true},
        {"row-2", "repeated", false}, {"row-2#k9", "repeated", true},
        {"Row_3", "none", false},     {"rowx3", "x3", true},
        {"row-4", "none", false},     {"row-7", "none", false},
        {"row-5", "none", false},     {"row-6", "none", false},
        {"row-%", "none", false},     {"' OR ''='", "none", false},
        {"", "none", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyOf(transactions->getTransactionByCsvId(c.id)), c.found) << c.id;
        EXPECT_EQ(transactions->existTransactionByCsvId(c.id), c.exists) << c.id;
    }
    EXPECT_FALSE(transactions->existTransactionByCsvId(std::nullopt));
    // For a missing or an empty id no statement is made, so the caller gets null and has nothing
    // to finalise.
    EXPECT_EQ(transactions->statementForTransactionByCsvId(std::nullopt), nullptr);
    EXPECT_EQ(transactions->statementForExistTransactionByCsvId(std::string()), nullptr);
}

// Walks through the order in which getTransactionByImportId searches: live row of the id, live row
// under the same provider ids, deleted row of the id, deleted row under the provider ids. Each
// case takes away what an earlier step would have found, so that the next step has to answer.
TEST_F(ImportMatchingTest, ImportIdPrefersALiveRowThenTheProviderIdsThenADeletedRow) {
    const int32_t bank = Transaction::kImportOnlineBanking;
    // Stored before "live" under the same id, so a search that merely took the first row would
    // return the deleted one.
    store({.key = "old", .importType = bank, .importId = "ob-1", .deleted = true});
    store({.key = "live", .importType = bank, .importId = "ob-1"});
    store({.key = "deleted-2", .importType = bank, .importId = "ob-2", .deleted = true});
    // The same bank transaction under a new import id: its record carries ACC and TX-2, so it can
    // be reached from "ob-2" only through the provider ids.
    store({.key = "moved", .importType = bank, .importId = "ob-2b"});
    providerRecord("ob-2b", "Food", "ACC", "TX-2");
    store({.key = "deleted-3", .importType = bank, .importId = "ob-3b", .deleted = true});
    providerRecord("ob-3b", "Food", "ACC", "TX-3");
    store({.key = "csv", .importType = Transaction::kImportCSV, .importId = "csv-1"});
    store({.key = "adjust-ob",
           .importType = bank,
           .importId = "ob-4b",
           .type = Transaction::kBalanceAdjustment});
    providerRecord("ob-4b", "Food", "ACC", "TX-4");

    struct Case {
        const char* name;
        std::string id;
        int32_t type;
        std::shared_ptr<BaseObject> record;
        std::string found;
    };
    // "ob-2" shows the order best. With the record ACC/TX-2 the live row "moved" wins over the
    // deleted row of the id itself; without a record, with the ids of another transaction, or when
    // asked as a CSV import, the search ends at "deleted-2". "csv-1" is found although the type
    // asked is online banking, since the search by id takes no notice of the type.
    const std::vector<Case> cases = {
        {"a live row before a deleted one", "ob-1", bank, nullptr, "live"},
        {"the provider ids before a deleted row", "ob-2", bank, ProviderRecord::make("ACC", "TX-2"),
         "moved"},
        {"without a record the deleted row", "ob-2", bank, nullptr, "deleted-2"},
        {"statement imports do not ask the provider ids", "ob-2", Transaction::kImportCSV,
         ProviderRecord::make("ACC", "TX-2"), "deleted-2"},
        {"other provider ids", "ob-2", bank, ProviderRecord::make("ACC", "TX-9"), "deleted-2"},
        {"a deleted row under the provider ids", "ob-3", bank, ProviderRecord::make("ACC", "TX-3"),
         "deleted-3"},
        {"adjustments are not found by provider ids", "ob-4", bank,
         ProviderRecord::make("ACC", "TX-4"), "none"},
        {"any import type of the id", "csv-1", bank, nullptr, "csv"},
        {"an unknown id found by the provider ids", "ob-9", bank,
         ProviderRecord::make("ACC", "TX-2"), "moved"},
        {"an unknown id", "ob-9", bank, nullptr, "none"},
        {"an empty id", "", bank, nullptr, "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyOf(transactions->getTransactionByImportId(c.id, c.type, c.record, "cash")),
                  c.found)
            << c.name;
    }
}

// Surrounds one bank transaction of 10 with rows that each miss a single condition: day, amount,
// account, direction, kind of import or state. What remains are the possible duplicates. The
// second half looks for the repetition of a transfer or an income.
TEST_F(ImportMatchingTest, DuplicatesOfABankTransactionLieOnItsLocalDayWithTheSameAmount) {
    // Last moment that still belongs to the day. "hand-night" lies exactly on it and "ofx-morning"
    // exactly on the start, so both bounds are inclusive; one second further out, "next-day" and
    // "yesterday" are not found.
    const double end = OVDateBounds::endOfDay(fnd::Date(day)).timeIntervalSince1970();
    const int32_t ofx = Transaction::kImportOFX;
    store({.key = "ofx-morning", .importType = ofx, .importId = "o1", .date = day});
    store({.key = "hand-night", .date = end, .classType = Transaction::kClassRegistered});
    store({.key = "next-day", .date = end + 1, .classType = Transaction::kClassRegistered});
    store({.key = "yesterday", .date = day - 1, .classType = Transaction::kClassRegistered});
    store({.key = "banking", .importType = Transaction::kImportOnlineBanking, .importId = "b1"});
    store({.key = "transfer-out",
           .type = Transaction::kTransfer,
           .second = card,
           .secondSum = 10,
           .classType = Transaction::kClassRegistered});
    store({.key = "deleted", .deleted = true});
    store({.key = "hidden", .hidden = true});
    store({.key = "planned", .classType = Transaction::kClassPlanned});
    // Amounts are compared without tolerance: 10.001 is not 10, however small the difference.
    store({.key = "cent-more", .sum = 10.001});
    store({.key = "other-account", .account = card});
    store({.key = "income", .type = Transaction::kIncome});
    // 12 leave the card and 10 arrive in cash. Seen from the cash account the money coming in is
    // the second sum, so this row matches a receipt of 10 and not one of 12.
    store({.key = "transfer-in",
           .type = Transaction::kTransfer,
           .sum = 12,
           .account = card,
           .second = cash,
           .secondSum = 10});

    // Builds the unstored bank transaction, dated one minute into the day and thus away from the
    // times of the stored rows. Only the calendar day has to agree. The account is not set here,
    // since the look-up receives it as a separate argument.
    auto bankTransaction = [&](bool income, int32_t type, double sum, double secondSum) {
        OBTransaction loaded;
        auto t = Transaction::create();
        t->setTransactionTypeIdentifier(type);
        t->setSum(sum);
        t->setSecondSum(secondSum);
        t->setDate(fnd::Date(day + 60));
        loaded.setTransaction(t);
        loaded.setIsIncome(income);
        return loaded;
    };
    struct Case {
        const char* name;
        OBTransaction loaded;
        std::set<std::string> found;
    };
    // The third case is itself a transfer, with 12 sent and 10 received. It finds "transfer-in",
    // which has the same two sums, but not the plain income of 10.
    const std::vector<Case> cases = {
        {"money out",
         bankTransaction(false, Transaction::kExpense, 10, 0),
         {"ofx-morning", "hand-night", "transfer-out"}},
        {"money in", bankTransaction(true, Transaction::kIncome, 10, 0), {"income", "transfer-in"}},
        {"money in by a transfer compares its second amount",
         bankTransaction(true, Transaction::kTransfer, 12, 10),
         {"transfer-in"}},
        {"another amount", bankTransaction(false, Transaction::kExpense, 11, 0), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(transactions->getDuplicateTransactionsForTransaction(c.loaded, cash)),
                  c.found)
            << c.name;
    }
    // Without a transaction there is no day or amount to look for, so the list is empty.
    EXPECT_TRUE(
        transactions->getDuplicateTransactionsForTransaction(OBTransaction(), cash).empty());

    // A repeated transfer: another one of the same type, day, destination and amount.
    auto again = Transaction::create();
    again->setPrimaryKey("again");
    again->setTransactionTypeIdentifier(Transaction::kTransfer);
    again->setCashFlow(cash);
    again->setSecondCashFlow(card);
    // The first sum is left unset: with a destination account given, the amount arriving there is
    // the one compared.
    again->setSecondSum(10);
    again->setDate(fnd::Date(day + 7200));
    EXPECT_EQ(keyOf(transactions->getTransferDuplicateOfTransaction(*again)), "transfer-out");
    // Given the key of the stored transfer, the transaction would match only itself. The look-up
    // leaves out the row with the asking key, so nothing remains.
    again->setPrimaryKey("transfer-out");
    EXPECT_EQ(keyOf(transactions->getTransferDuplicateOfTransaction(*again)), "none");
    // Without a destination the first sum is compared, 10 here, and the type must agree as well.
    // The expenses of 10 on the same account and day are therefore no answer.
    auto lone = Transaction::create();
    lone->setPrimaryKey("new");
    lone->setTransactionTypeIdentifier(Transaction::kIncome);
    lone->setCashFlow(cash);
    lone->setSum(10);
    lone->setDate(fnd::Date(day + 7200));
    EXPECT_EQ(keyOf(transactions->getTransferDuplicateOfTransaction(*lone)), "income");
}

// Adds candidates one at a time and watches the answer change. The last one by date, then by row
// id, is the sole candidate tested for currency; when it fails, the look-up answers none and does
// not go back to an earlier one.
TEST_F(ImportMatchingTest, OnlineTransferTakesTheLastCandidateByDateAndRowId) {
    const int32_t bank = Transaction::kImportOnlineBanking;
    OBTransaction incoming;
    auto arriving = Transaction::create();
    arriving->setTransactionTypeIdentifier(Transaction::kIncome);
    arriving->setSum(25);
    arriving->setDate(fnd::Date(day + 60));
    incoming.setTransaction(arriving);
    incoming.setIsIncome(true);
    // Asked once on a ledger without transactions, so that the later "none" can be traced to the
    // rows stored in between.
    EXPECT_EQ(keyOf(transactions->getTransactionByOnlineTransfer(incoming, cash)), "none");

    // Not candidates: another amount, money out of this account, another day, a CSV import.
    store(
        {.key = "other-amount", .importType = bank, .importId = "b0", .sum = 26, .account = card});
    store({.key = "same-account", .importType = bank, .importId = "b1", .sum = 25});
    store({.key = "next-day",
           .importType = bank,
           .importId = "b2",
           .sum = 25,
           .date = day + 86400 + 60,
           .account = card});
    store({.key = "csv",
           .importType = Transaction::kImportCSV,
           .importId = "c",
           .sum = 25,
           .account = card});
    EXPECT_EQ(keyOf(transactions->getTransactionByOnlineTransfer(incoming, cash)), "none");

    // Money leaving the card the same day: the other half.
    store({.key = "card-out",
           .importType = bank,
           .importId = "b3",
           .sum = 25,
           .date = day + 36000,
           .account = card});
    // The expense of 25 on the card at day + 36000 meets the income of 25 in cash at day + 60. The
    // times differ by hours, but both fall on the same local day and both accounts share a
    // currency.
    EXPECT_EQ(keyOf(transactions->getTransactionByOnlineTransfer(incoming, cash)), "card-out");
    // An earlier candidate in dollars does not decide.
    store({.key = "dollar-transfer",
           .type = Transaction::kTransfer,
           .sum = 25,
           .date = day + 32400,
           .account = dollars,
           .second = cash,
           .secondSum = 25});
    // The dollar transfer is dated day + 32400, before "card-out" at day + 36000. It is a
    // candidate, but not the last one, so its currency is not looked at.
    EXPECT_EQ(keyOf(transactions->getTransactionByOnlineTransfer(incoming, cash)), "card-out");
    // A later one does: its other account is in another currency, so there is none.
    store({.key = "dollar-out",
           .importType = bank,
           .importId = "b4",
           .sum = 25,
           .date = day + 39600,
           .account = dollars});
    // "dollar-out" at day + 39600 is now the last candidate. "card-out" would still fit, yet the
    // result is none.
    EXPECT_EQ(keyOf(transactions->getTransactionByOnlineTransfer(incoming, cash)), "none");
    // At the same second the row stored last decides.
    store({.key = "card-out-2",
           .importType = bank,
           .importId = "b5",
           .sum = 25,
           .date = day + 39600,
           .account = card});
    // Both rows are dated day + 39600, so the higher row id decides, and that is the row stored
    // second. Its account is in the same currency as cash, so there is an answer again.
    EXPECT_EQ(keyOf(transactions->getTransactionByOnlineTransfer(incoming, cash)), "card-out-2");

    // Money out of the cash account: a transfer from it whose other side is still empty.
    OBTransaction outgoing;
    auto leaving = Transaction::create();
    leaving->setTransactionTypeIdentifier(Transaction::kExpense);
    leaving->setSum(40);
    leaving->setDate(fnd::Date(day + 60));
    // The income flag is left at its default, which makes this money out.
    outgoing.setTransaction(leaving);
    store({.key = "half-transfer",
           .type = Transaction::kTransfer,
           .sum = 40,
           .account = card,
           .second = nullptr,
           .classType = Transaction::kClassRegistered});
    // Done by SQL because store() puts the cash account in place of a missing one. Afterwards the
    // row has no first account and 40 arriving on the card, so a payment of 40 out of cash can be
    // its empty side. The card is then the other account, and its currency agrees.
    ASSERT_EQ(exec("UPDATE `transactions` SET `secondSum` = 40, `cashFlowPrimaryKey` = '', "
                   "`obCashFlowPrimaryKey` = '', `secondCashFlowPrimaryKey` = 'card' WHERE "
                   "`primaryKey` = 'half-transfer'"),
              SQLITE_DONE);
    EXPECT_EQ(keyOf(transactions->getTransactionByOnlineTransfer(outgoing, cash)), "half-transfer");
}

// While an import's window of its days is open, the counterpart and duplicate look-ups find what
// their statements find: rows stored before it opened, rows the ledger stores or edits while it
// is open, and (through the statement) rows of days it does not cover; an amount no row of the
// day carries finds nothing.
TEST_F(ImportMatchingTest, AnImportsLookupWindowFindsWhatTheStatementsFind) {
    const int32_t bank = Transaction::kImportOnlineBanking;
    // Makes the unstored bank transaction with type and income flag in agreement: an income for
    // money in, an expense for money out.
    auto loaded = [](bool income, double sum, double date) {
        OBTransaction made;
        auto t = Transaction::create();
        t->setTransactionTypeIdentifier(income ? Transaction::kIncome : Transaction::kExpense);
        t->setSum(sum);
        t->setDate(fnd::Date(date));
        made.setTransaction(t);
        made.setIsIncome(income);
        return made;
    };
    // Money arriving in cash, which looks for expenses of another account.
    auto counterpart = [&](double sum, double date) {
        return keyOf(transactions->getTransactionByOnlineTransfer(loaded(true, sum, date), cash));
    };
    // Money leaving cash, which looks for expenses and outgoing transfers on cash itself.
    auto duplicates = [&](double sum, double date) {
        return keysOf(transactions->getDuplicateTransactionsForTransaction(loaded(false, sum, date), cash));
    };
    store({.key = "before", .importType = bank, .importId = "b0", .sum = 25, .date = day + 3600,
           .account = card});
    store({.key = "hand", .date = day + 100, .classType = Transaction::kClassRegistered});
    store({.key = "card-income", .importType = bank, .importId = "b4", .type = Transaction::kIncome,
           .sum = 55, .date = day + 3600, .account = card});

    const ImportLookupWindow window(*provider, "cash", fnd::Date(day), fnd::Date(day + 2 * 86400));
    // "before" was stored ahead of the window, so it has to come from the window's own reading of
    // its days. The next two checks miss on purpose, once by amount and once by day.
    EXPECT_EQ(counterpart(25, day + 60), "before");
    EXPECT_EQ(counterpart(30, day + 60), "none");
    EXPECT_EQ(counterpart(25, day + 86400 + 60), "none");
    EXPECT_EQ(duplicates(10, day + 60), std::set<std::string>{"hand"});
    EXPECT_EQ(duplicates(11, day + 60), std::set<std::string>{});

    // Stored while the window is open.
    store({.key = "during", .importType = bank, .importId = "b1", .sum = 30, .date = day + 7200,
           .account = card});
    store({.key = "hand-2", .sum = 11, .date = day + 200, .classType = Transaction::kClassRegistered});
    // 30 and 11 were asked above and gave nothing. They must be found now, so a miss may not be
    // remembered past a later write.
    EXPECT_EQ(counterpart(30, day + 60), "during");
    EXPECT_EQ(duplicates(11, day + 60), std::set<std::string>{"hand-2"});

    // Edited into the amount and the day looked for.
    auto moved = transactions->getTransaction("before");
    ASSERT_TRUE(moved);
    // Amount and day change in one edit. The row has to appear under 35 on the next day and also
    // vanish from 25 on the first, so the window must drop the old place as well as add the new
    // one.
    moved->setSum(35);
    moved->setDate(fnd::Date(day + 86400 + 3600));
    ASSERT_TRUE(transactions->editObject(moved).ok());
    EXPECT_EQ(counterpart(35, day + 86400 + 60), "before");
    EXPECT_EQ(counterpart(25, day + 60), "none");

    // The account's own bank rows are no counterparts of its look-ups, but they are of another
    // account's (answered by the statement); moved to another account, one is.
    auto own = store({.key = "own", .importType = bank, .importId = "b3", .sum = 45, .date = day + 300});
    // The window was opened for "cash", and a transfer needs another account at its other end, so
    // a bank row on cash is no answer for cash. For the card the same row is one.
    EXPECT_EQ(counterpart(45, day + 60), "none");
    EXPECT_EQ(keyOf(transactions->getTransactionByOnlineTransfer(loaded(true, 45, day + 60), card)),
              "own");
    own->setCashFlow(card);
    // Through the ledger and not by SQL, since the window has to hear of the change. The row now
    // lies on the card and becomes a counterpart for cash.
    ASSERT_TRUE(transactions->editObject(own).ok());
    EXPECT_EQ(counterpart(45, day + 60), "own");

    // A money-out look-up finds another account's bank incomes, a money-in one its expenses;
    // each kind is kept apart from the window's first read on and for rows written meanwhile.
    const auto outgoing = [&](double sum, double date) {
        return keyOf(transactions->getTransactionByOnlineTransfer(loaded(false, sum, date), cash));
    };
    store({.key = "card-income-2", .importType = bank, .importId = "b5", .type = Transaction::kIncome,
           .sum = 65, .date = day + 400, .account = card});
    // 55 was stored before the window opened and 65 while it was open, so both ways into the
    // window are covered. Each income is found for money out and must stay hidden from money in.
    for (const auto& [sum, key] : std::vector<std::pair<double, std::string>>{{55, "card-income"},
                                                                              {65, "card-income-2"}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(outgoing(sum, day + 60), key);
        EXPECT_EQ(counterpart(sum, day + 60), "none");
    }
    EXPECT_EQ(outgoing(30, day + 60), "none") << "an expense is no counterpart of money out";

    // A day outside the window: the statement answers.
    store({.key = "later", .importType = bank, .importId = "b2", .sum = 25, .date = day + 6 * 86400,
           .account = card});
    // The row lies six days on, while the window ends after two. Having no answer for a day must
    // not be taken for "no such row".
    EXPECT_EQ(counterpart(25, day + 6 * 86400 + 60), "later");
    // Looking outside the covered days neither closed nor replaced the window.
    EXPECT_EQ(ImportLookupWindow::current(*provider), &window);
    {
        // A window opened for a load of expenses only reads no counterparts of incomes: their
        // look-ups read the ledger.
        const ImportLookupWindow expensesOnly(*provider, "cash", fnd::Date(day), fnd::Date(day + 2 * 86400),
                                              false, true);
        // The inner window takes the place of the outer one while both are open.
        EXPECT_EQ(ImportLookupWindow::current(*provider), &expensesOnly);
        // Money in needs the other account's expenses, which this window did not read. "before"
        // must still be found from the edited row, not reported as missing.
        EXPECT_EQ(counterpart(35, day + 86400 + 60), "before");
        EXPECT_EQ(outgoing(55, day + 60), "card-income");
        EXPECT_EQ(outgoing(30, day + 60), "none");
        EXPECT_EQ(duplicates(11, day + 60), std::set<std::string>{"hand-2"});
    }
}

// Gives five imports the rising dates 1000 to 5000, so the latest one is known for each question,
// and asks which category, class or account was used last. The imports differ in kind, SIC code,
// payee and provider category, which shows what each look-up filters by.
TEST_F(ImportMatchingTest, HistoryTellsTheCategoryClassAndAccountImportsReceivedLast) {
    auto categories = provider->getLogic<CategoryLogic>();
    for (const char* key : {"food", "rent", "salary"}) {
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES (?, ?, ?)",
                      {fnd::Value(key), fnd::Value(key),
                       fnd::Value(int64_t(std::string(key) == "salary" ? 1 : 2))}),
                  SQLITE_DONE);
    }
    ASSERT_EQ(exec("INSERT INTO `classType` (`primaryKey`, `name`) VALUES ('shop-class', 'Shop')"),
              SQLITE_DONE);
    // Like store(), but with a category line and a class, and with the date taken as given. An
    // empty category adds no line, as the transfer "t5" needs. The ASSERT ends only this lambda.
    const auto withLine = [&](Row row, const std::string& category, const std::string& classKey) {
        auto t = Transaction::create();
        t->setPrimaryKey(row.key);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setTransactionTypeIdentifier(row.type);
        t->setSum(row.sum);
        t->setDate(fnd::Date(row.date));
        t->setCashFlow(row.account ? row.account : cash);
        if (row.second) {
            t->setSecondCashFlow(row.second);
        }
        t->setImportType(row.importType);
        t->setImportId(row.importId);
        t->setClassTypePrimaryKey(classKey);
        if (!category.empty()) {
            t->addCategories(categories->getCategory(category))->setSum(row.sum);
        }
        ASSERT_TRUE(transactions->addObject(t).ok()) << row.key;
    };
    StatementLine shop = line("", -5);
    shop.sic = "5411";
    shop.payee = "Shop";
    // Same SIC code, different payee: a search by code sees both "t1" and "t2", a search by payee
    // just one of them.
    StatementLine market = shop;
    market.payee = "Market";
    withLine({.key = "t1", .importType = 1, .importId = "o1", .date = 1000}, "food", "");
    storeLine("o1", shop);
    withLine({.key = "t2", .importType = 1, .importId = "o2", .date = 2000}, "rent", "shop-class");
    storeLine("o2", market);
    withLine({.key = "t3", .importType = 3, .importId = "b1", .date = 3000}, "food", "");
    providerRecord("b1", "Groceries", "ACC", "TX");
    withLine({.key = "t4", .importType = 2, .importId = "c1", .date = 4000}, "salary", "");
    withLine({.key = "t5",
              .importType = 3,
              .importId = "b2",
              .type = Transaction::kTransfer,
              .date = 5000,
              .second = card},
             "", "");

    const auto keyOfCategory = [](const std::shared_ptr<Categories>& c) {
        return c ? c->primaryKey() : std::string("none");
    };
    // Both imports have the code 5411; "t2" with "rent" is dated 2000 and beats "t1" with "food"
    // at 1000. Asked by the payee "Shop" below, only "t1" counts and "food" is the answer.
    EXPECT_EQ(keyOfCategory(transactions->getLastCategoryByOfxTransactionsCategory2SIC(
                  "food", "rent", "5411")),
              "rent");
    EXPECT_EQ(keyOfCategory(transactions->getLastCategoryByOfxTransactionsCategory2PAYEE(
                  "food", "rent", "Shop")),
              "food");
    EXPECT_EQ(keyOfCategory(transactions->getLastCategoryByOfxTransactionsCategory2SIC(
                  "food", "rent", "' OR ''='")),
              "none");
    // All kinds of import count here: the CSV import "t4" with "salary" at 4000 is later than the
    // last use of "food" at 3000.
    EXPECT_EQ(keyOfCategory(transactions->getLastCategoryByOfxTransactions("food", "salary")),
              "salary");
    EXPECT_EQ(keyOfCategory(transactions->getLastCategoryByOfxTransactions("unknown", "food")),
              "food");
    // Only the record of "t3" has the provider category "Groceries", and its category is "food".
    EXPECT_EQ(keyOfCategory(transactions->getLastCategoryByOnlineTransactionTransactions(
                  "Groceries", "food", "rent")),
              "food");
    // "food" was used at 3000 by "t3", "rent" at 2000 by "t2"; the order of the arguments does not
    // matter.
    EXPECT_EQ(keyOfCategory(transactions->getLastCategoryByOnlineTransactions("rent", "food")),
              "food");
    // "food" was used twice, but "t3" is an online-banking import, so one OFX import remains.
    // "salary" was used only by the CSV import and counts 0.
    EXPECT_EQ(transactions->ofxTransactionsArrayCountByCategory("food"), 1);
    EXPECT_EQ(transactions->ofxTransactionsArrayCountByCategory("salary"), 0);

    auto expense = Transaction::create();
    expense->setTransactionTypeIdentifier(Transaction::kExpense);
    // The line has no key, so the pair carries no short key. The category look-ups need only its
    // SIC code or payee and the direction of its transaction.
    auto pair = pairOf(std::make_shared<StatementLine>(shop));
    pair->setTransaction(expense);
    std::set<std::string> found;
    for (const auto& category : transactions->getCategoryArrayByOfxTransactionSIC(*pair)) {
        found.insert(category->primaryKey());
    }
    EXPECT_EQ(found, (std::set<std::string>{"food", "rent"}));
    // Passing no candidates leaves the choice open, whereas a list limits the answer to its
    // members: {"rent"} gives nothing for "Shop". The keys are kept in a vector, so a category
    // returned twice would show.
    const auto payeeCategories = [&](const std::optional<std::vector<std::string>>& candidates) {
        std::optional<std::vector<std::shared_ptr<Categories>>> list;
        if (candidates) {
            list.emplace();
            for (const auto& key : *candidates) {
                list->push_back(categories->getCategory(key));
            }
        }
        std::vector<std::string> keys;
        for (const auto& category :
             transactions->getCategoryArrayByOfxTransactionPAYEE(*pair, list)) {
            keys.push_back(category->primaryKey());
        }
        return keys;
    };
    EXPECT_EQ(payeeCategories(std::nullopt), std::vector<std::string>{"food"});
    EXPECT_EQ(payeeCategories(std::vector<std::string>{"rent"}), std::vector<std::string>{});
    EXPECT_EQ(payeeCategories(std::vector<std::string>{"rent", "food"}),
              std::vector<std::string>{"food"});
    auto income = Transaction::create();
    income->setTransactionTypeIdentifier(Transaction::kIncome);
    // The same pair now stands for an income. Both categories found under its code belong to the
    // expense side, so nothing remains.
    pair->setTransaction(income);
    EXPECT_TRUE(transactions->getCategoryArrayByOfxTransactionSIC(*pair).empty());
    auto noSic = pairOf(std::make_shared<StatementLine>(line("", -5)));
    EXPECT_TRUE(transactions->getCategoryArrayByOfxTransactionSIC(*noSic).empty());
    EXPECT_TRUE(transactions->getCategoryArrayByOfxTransactionPAYEE(*noSic, std::nullopt).empty());

    auto classOf = [](const std::shared_ptr<ClassType>& c) {
        return c ? c->primaryKey() : std::string("none");
    };
    // The latest import with the code is "t2", which has the class. The payee "Shop" leads to
    // "t1", which has none. That the pair has become an income makes no difference here.
    EXPECT_EQ(classOf(transactions->getClassTypeByOfxTransactionSIC(*pair)), "shop-class");
    EXPECT_EQ(classOf(transactions->getClassTypeByOfxTransactionPayee(*pair)), "none");
    EXPECT_EQ(classOf(transactions->getClassTypeByOfxTransactionSIC(*noSic)), "none");

    const auto accountOf = [](const std::shared_ptr<Balance>& b) {
        return b ? b->primaryKey() : std::string("none");
    };
    // "t5" is the one imported transfer, from cash to card. Cash is found on the first side and
    // the card on the second; asking for the card on the first side finds nothing, and the unknown
    // key "x" is no hindrance.
    EXPECT_EQ(accountOf(transactions->getLastBalanceByOnlineTransactions("x", "cash", true)),
              "cash");
    EXPECT_EQ(accountOf(transactions->getLastBalanceByOnlineTransactions("card", "x", false)),
              "card");
    EXPECT_EQ(accountOf(transactions->getLastBalanceByOnlineTransactions("card", "x", true)),
              "none");
}

// Stores one row for each reason to be left out and expects the two lists to hold the rest. Lines
// and provider records come from replaced hooks, so no rows are needed for them.
TEST_F(ImportMatchingTest, RecategorisingListsPairImportsWithTheirStoredRecords) {
    store({.key = "ofx-expense", .importType = 1, .importId = "o1"});
    store({.key = "ofx-income", .importType = 1, .importId = "o2", .type = Transaction::kIncome});
    store({.key = "ofx-asset-sale",
           .importType = 1,
           .importId = "o3",
           .type = Transaction::kAssetOut});
    store(
        {.key = "ofx-transfer", .importType = 1, .importId = "o4", .type = Transaction::kTransfer});
    store({.key = "ofx-unlined", .importType = 1, .importId = "o5"});
    const double date = day + 43200;
    // From mid-November two months are 61 days. "bank-near" at 56 days after the date is inside
    // the window and "bank-far" at 70 days is outside.
    const double twoMonths = 61 * 86400.0;
    store({.key = "bank-near",
           .importType = 3,
           .importId = "b1",
           .date = date + twoMonths - 5 * 86400});
    store({.key = "bank-far", .importType = 3, .importId = "b2", .date = date + 70 * 86400.0});
    store({.key = "bank-unrecorded", .importType = 3, .importId = "b3"});
    store({.key = "bank-card", .importType = 3, .importId = "b4", .account = card});
    store({.key = "bank-deleted", .importType = 3, .importId = "b5", .deleted = true});

    std::set<std::string> askedLines;
    // Starts from the saved hooks and replaces two, so the others go on working as before. The
    // lambda for the lines refers to `askedLines` of this test, which is why TearDown has to
    // restore the hooks.
    TransactionWriteHooks hooks = savedHooks;
    hooks.getOfxLine = [&](BaseProvider&, const std::string& key) -> fnd::ObjectPtr {
        askedLines.insert(key);
        // "o5" has no line, so its pair must be dropped. Recording the key proves that the line
        // was asked for and that the transaction was not merely overlooked.
        return key == "o5" ? nullptr : std::make_shared<StatementLine>();
    };
    hooks.getOnlineCategory = [&](BaseProvider&,
                                  const std::string& key) -> std::shared_ptr<BaseObject> {
        return key == "b3" ? nullptr : ProviderRecord::make("ACC", key);
    };
    TransactionLogic::setWriteHooks(hooks);

    std::set<std::string> expenses, incomes;
    for (const auto& pair : transactions->getOfxTransactionsArray(false)) {
        expenses.insert(pair->transaction()->primaryKey());
        EXPECT_TRUE(pair->ofx());
    }
    for (const auto& pair : transactions->getOfxTransactionsArray(true)) {
        incomes.insert(pair->transaction()->primaryKey());
        EXPECT_TRUE(pair->income());
    }
    // The transfer "o4" is in neither list, and the sale of an asset counts as an income.
    EXPECT_EQ(expenses, (std::set<std::string>{"ofx-expense"}));
    EXPECT_EQ(incomes, (std::set<std::string>{"ofx-income", "ofx-asset-sale"}));
    EXPECT_TRUE(askedLines.count("o5"));

    // Only the account and the date are set, since nothing else decides which imports are listed.
    auto around = Transaction::create();
    around->setCashFlow(cash);
    around->setDate(fnd::Date(date));
    std::set<std::string> loaded;
    for (const auto& bank : transactions->getOnlineTransactionsForUpdateCategory(*around)) {
        loaded.insert(bank->transaction()->primaryKey());
        EXPECT_TRUE(bank->importCategory());
    }
    EXPECT_EQ(loaded, (std::set<std::string>{"bank-near"}));
}

// The import's look-ups keep their statements from one call to the next: each call still reads
// the rows as they stand, after writes, after the table's schema changed under the kept
// statements, and after the profile was opened again (its statements were finished).
TEST_F(ImportMatchingTest,
       KeptLookUpStatementsReadTheRowsAsTheyStandAfterSchemaChangesAndReopening) {
    const int32_t bank = Transaction::kImportOnlineBanking;
    auto expense = [&](double sum) {
        OBTransaction loaded;
        auto t = Transaction::create();
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setSum(sum);
        t->setDate(fnd::Date(day + 60));
        loaded.setTransaction(t);
        return loaded;
    };
    // Without a provider record, so the import id alone decides.
    auto byImportId = [&](const std::string& id) {
        return keyOf(transactions->getTransactionByImportId(id, bank, nullptr, "cash"));
    };
    auto duplicatesOf = [&](double sum) {
        return keysOf(transactions->getDuplicateTransactionsForTransaction(expense(sum), cash));
    };
    store({.key = "first", .importType = bank, .importId = "ob-1"});
    store({.key = "hand", .sum = 20, .classType = Transaction::kClassRegistered});
    // These first calls bring the look-ups into use before the schema changes. The miss for "ob-2"
    // and the hits are run through the same look-ups that the rounds below repeat.
    EXPECT_EQ(byImportId("ob-1"), "first");
    EXPECT_EQ(byImportId("ob-2"), "none");
    EXPECT_EQ(duplicatesOf(20), (std::set<std::string>{"hand"}));

    struct Step {
        // `change` runs before the round's new rows are stored, so both the writes and the
        // look-ups meet the altered schema or the reopened profile.
        const char* name;
        std::function<void()> change;
    };
    int round = 0;
    const std::vector<Step> steps = {
        {"rows written between two calls", [] {}},
        {"a column added",
         [&] {
             ASSERT_EQ(exec("ALTER TABLE `transactions` ADD COLUMN `lookUpProbe` INTEGER"),
                       SQLITE_DONE);
         }},
        {"an index made",
         [&] {
             ASSERT_EQ(exec("CREATE INDEX `lookUpProbeIndex` ON `transactions` (`sum`, `date`)"),
                       SQLITE_DONE);
         }},
        {"the index dropped",
         [&] { ASSERT_EQ(exec("DROP INDEX `lookUpProbeIndex`"), SQLITE_DONE); }},
        {"the profile opened again", [&] { reopenLedger(); }},
    };
    for (const auto& step : steps) {
        ++round;
        step.change();
        const std::string id = "ob-r" + std::to_string(round);
        // 31, 32 and so on, a different amount in each round and none of them 20. A look-up for
        // the round's sum can thus find only the row of that round, and "hand" stays the lone
        // answer for 20.
        const double sum = 30 + round;
        store({.key = "bank-" + std::to_string(round), .importType = bank, .importId = id});
        store({.key = "hand-" + std::to_string(round),
               .sum = sum,
               .classType = Transaction::kClassRegistered});
        EXPECT_EQ(byImportId(id), "bank-" + std::to_string(round)) << step.name;
        EXPECT_EQ(byImportId("ob-1"), "first") << step.name;
        EXPECT_EQ(duplicatesOf(sum), (std::set<std::string>{"hand-" + std::to_string(round)}))
            << step.name;
        EXPECT_EQ(duplicatesOf(20), (std::set<std::string>{"hand"})) << step.name;
        // The live row gone: the look-up sees the deletion it did not make itself.
        ASSERT_EQ(
            provider->executeSQL("UPDATE `transactions` SET `isDeleted` = 1 WHERE `primaryKey` = ?",
                                 {fnd::Value("hand-" + std::to_string(round))}),
            SQLITE_DONE);
        // The deletion was made by SQL and not through the transaction logic, so an answer kept
        // from the call above would still show the row.
        EXPECT_TRUE(duplicatesOf(sum).empty()) << step.name;
    }
}

// Day windows follow the zone the calendar is in at each look-up, also for a date of the day
// asked just before in another zone.
TEST_F(ImportMatchingTest, DuplicateDayWindowsFollowAZoneChangeBetweenTwoLookUps) {
    // Puts the default zone back when the test ends, also when a failed check leaves it early;
    // otherwise later tests in the process would compute their days in the last zone set here.
    struct ZoneBack {
        ~ZoneBack() { fnd::TimeZone::resetDefaultTimeZone(); }
    } zoneBack;
    const double noonUtc = 1700049600;  // 2023-11-15 12:00 UTC
    auto expense = [&](double seconds) {
        OBTransaction loaded;
        auto t = Transaction::create();
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setSum(10);
        t->setDate(fnd::Date(seconds));
        loaded.setTransaction(t);
        return loaded;
    };
    // 22:00 UTC: the same local day as noon in UTC, the next day eleven hours east.
    store({.key = "late", .date = noonUtc + 10 * 3600, .classType = Transaction::kClassRegistered});
    struct Case {
        const char* name;
        int64_t offset;
        std::set<std::string> found;
    };
    // Noon UTC is 23:00 at +11 hours, while 22:00 UTC is 09:00 of the following day, so "late"
    // drops out. At -10 hours the two are 02:00 and 12:00 of one day. Going back and forth would
    // expose a day window remembered from the previous zone.
    const std::vector<Case> cases = {
        {"in UTC the evening is the same day", 0, {"late"}},
        {"eleven hours east it is the next day", 11 * 3600, {}},
        {"back in UTC", 0, {"late"}},
        {"ten hours west it is still the same day", -10 * 3600, {"late"}},
        {"eleven hours east again", 11 * 3600, {}},
    };
    for (const auto& c : cases) {
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(c.offset));
        EXPECT_EQ(
            keysOf(transactions->getDuplicateTransactionsForTransaction(expense(noonUtc), cash)),
            c.found)
            << c.name;
        // Ten minutes later is the same day in each of these zones, so this date could be answered
        // from the window just computed, which has to give the same result.
        EXPECT_EQ(keysOf(transactions->getDuplicateTransactionsForTransaction(
                      expense(noonUtc + 600), cash)),
                  c.found)
            << c.name << " (a date the day already asked)";
    }
    // In one zone, dates of the next day and of the day before move the window off the day
    // asked last.
    fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(0));
    // 01:00 UTC on the 16th, the day after "late".
    store({.key = "next",
           .date = noonUtc + 86400 - 11 * 3600,
           .classType = Transaction::kClassRegistered});
    // The third and fourth dates are midnight of the 16th and the second before it. They lie one
    // second apart but must find different rows, so the day asked last may be used again only up
    // to its exact bounds. The last date moves back to the 14th, where nothing is stored.
    const std::vector<std::pair<double, std::set<std::string>>> days = {
        {noonUtc, {"late"}},
        {noonUtc + 86400, {"next"}},
        {noonUtc + 86400 - 12 * 3600, {"next"}},
        {noonUtc + 86400 - 12 * 3600 - 1, {"late"}},
        {noonUtc - 86400, {}},
    };
    for (const auto& [when, found] : days) {
        EXPECT_EQ(keysOf(transactions->getDuplicateTransactionsForTransaction(expense(when), cash)),
                  found)
            << std::to_string(when - noonUtc) << " s from noon";
    }
}

}  // namespace
}  // namespace orv
