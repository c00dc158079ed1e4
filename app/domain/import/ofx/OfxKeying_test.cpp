// Keying statement lines against the imports a profile holds (OfxTransaction with the
// statement-line record).

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

// Fixture holding two accounts that start at 0 and three earlier imports into the cash account.
// Each import is stored twice, as a statement line and as the transaction made from it, because
// recognising a line needs both sides. The tests key fresh lines against these three and compare
// the resulting text.
class OfxKeyingTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        cash = addAccount("cash", Balance::kCashFlow, 0);
        card = addAccount("card", Balance::kCreditCard, 0);
        lines = provider->getLogic<OfxLogic>();
        ASSERT_TRUE(lines);
        // Earlier imports: an ordinary line, a credit line, a line whose FITID holds "#".
        storeImport("ACC#F1#cash", "F1", false, -10);
        // The amount matters for this line: the tests key further credit lines with the same FITID
        // at -21 and -25 and expect them to count as different lines from this -20.
        storeImport("ACC#CR#cash", "CR", true, -20);
        storeImport("ACC#a#b#cash", "a#b", false, -30);
    }

    // Stored lines, their transactions and the fresh lines share this date, so the date cannot be
    // what tells two of them apart in these tests.
    static constexpr double kDay = 1704110400;  // 2024-01-01 12:00 UTC

    // Builds a line without setting its primary key. The memo follows from the FITID, so two
    // records with the same account id, FITID, credit mark and amount have the same content.
    static std::shared_ptr<Ofx> record(const std::string& accountId, const std::string& fitid,
                                       bool credit, double amount) {
        auto made = Ofx::create();
        made->setAccountId(accountId);
        made->setFITID(fitid);
        made->setIsCreditLine(credit);
        made->setTRTYPE("DEBIT");
        made->setMEMO("memo " + fitid);
        made->setDate(fnd::Date(kDay));
        made->setSum(amount);
        return made;
    }
    // Stores one earlier import as its two halves, joined by `key`: it is the primary key of the
    // line and the import id of the transaction. An ASSERT here ends only this helper, but
    // GoogleTest skips the test body after a fatal failure during SetUp.
    void storeImport(const std::string& key, const std::string& fitid, bool credit, double amount) {
        auto stored = record("ACC", fitid, credit, amount);
        stored->setPrimaryKey(key);
        ASSERT_TRUE(lines->addObject(stored).ok());
        auto t = Transaction::create();
        t->setPrimaryKey("t-" + key);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        // The sign flips between the halves: a statement line of -10 is stored as an expense of
        // 10.
        t->setSum(-amount);
        t->setDate(fnd::Date(kDay));
        t->setCashFlow(cash);
        t->setImportType(Transaction::kImportOFX);
        t->setImportId(key);
        ASSERT_TRUE(transactions->addObject(t).ok());
    }
    // The pair works on the record handed in, so a test that keeps its own pointer can change the
    // line later and key the pair again, as the re-keying test does with `credit`.
    std::shared_ptr<OfxTransaction> pairOf(std::shared_ptr<Ofx> line) {
        auto pair = std::make_shared<OfxTransaction>();
        pair->setStatementLine(std::move(line));
        return pair;
    }
    // Reads the key from the line held by the pair; the import id on the transaction is compared
    // with it separately.
    static std::string keyOf(const OfxTransaction& pair) { return pair.ofx()->lineKey(); }

    std::shared_ptr<Balance> cash, card;
    std::shared_ptr<OfxLogic> lines;
};

// Only the end is anchored, so regex_search finds the suffix behind whatever key comes before it.
// The suffix is "#" and 36 characters with upper-case hex digits; lower-case ones would not match.
const std::regex kUuidSuffix("#[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");

TEST_F(OfxKeyingTest, LinesAreKeyedAndRecognisedAgainstStoredImports) {
    struct Case {
        const char* name;
        std::shared_ptr<Ofx> line;
        const char* account;
        bool imported;
        std::string key;  // the key; with a unique suffix when `unique`
        bool unique;
    };
    // A key reads account id, FITID and account key joined by "#": "ACC", "F9" and "cash" give
    // "ACC#F9#cash". An ordinary line is recognised by its account id and FITID alone, so F1 at
    // -99 into the card still counts as imported. A credit line must match in amount too: CR at
    // -20 is the stored line, while CR at -21 is new and needs a suffix, since "ACC#CR#cash" is
    // taken.
    const std::vector<Case> cases = {
        {"the same line into the same account", record("ACC", "F1", false, -10), "cash", true,
         "ACC#F1#cash", false},
        {"the same line into another account", record("ACC", "F1", false, -99), "card", true,
         "ACC#F1#card", false},
        {"a new FITID", record("ACC", "F9", false, -10), "cash", false, "ACC#F9#cash", false},
        {"a FITID of another letter case", record("ACC", "f1", false, -10), "cash", false,
         "ACC#f1#cash", false},
        {"another statement account", record("OTHER", "F1", false, -10), "cash", false,
         "OTHER#F1#cash", false},
        {"a credit line of the same content", record("ACC", "CR", true, -20), "cash", true,
         "ACC#CR#cash", false},
        {"a credit line reusing its FITID", record("ACC", "CR", true, -21), "cash", false,
         "ACC#CR#cash", true},
        {"a line without FITID or account id", record("", "", false, -1), "cash", false, "##cash",
         false},
        {"a FITID holding '#' counts as unique", record("ACC", "a#b", false, -30), "card", true,
         "ACC#a#b#card", false},
    };
    for (const auto& c : cases) {
        auto pair = pairOf(c.line);
        // The std::string matters: comparing two `const char*` with == would compare addresses,
        // not texts.
        auto account = std::string(c.account) == "cash" ? cash : card;
        pair->setPrimaryKeyForOfx(account, *transactions);
        EXPECT_EQ(pair->imported(), c.imported) << c.name;
        const std::string key = keyOf(*pair);
        if (c.unique) {
            // The suffix differs from run to run, so the fixed start is compared on its own and
            // the rest only by its shape.
            EXPECT_EQ(key.substr(0, c.key.size()), c.key) << c.name;
            EXPECT_TRUE(std::regex_search(key, kUuidSuffix)) << c.name << ": " << key;
        } else {
            EXPECT_EQ(key, c.key) << c.name;
        }
        // A new line's transaction carries its key; an imported one is left as it was.
        if (!c.imported) {
            EXPECT_EQ(pair->transaction()->importId(), std::optional<std::string>(key)) << c.name;
        }
    }
}

TEST_F(OfxKeyingTest, ReKeyingKeepsTheUniqueSuffixAndNewTransactionKeys) {
    // A unique key moves to another account with its suffix.
    auto pair = pairOf(record("ACC", "CR", true, -21));
    pair->setPrimaryKeyForOfx(cash, *transactions);
    const std::string first = keyOf(*pair);
    // The suffix keeps its leading "#". The UUID itself holds hyphens but no "#", so the last "#"
    // of "ACC#CR#cash#<UUID>" is where the suffix starts.
    const std::string suffix = first.substr(first.rfind('#'));
    // One call does both jobs: it moves the transaction to the card and keys the line anew for
    // that account.
    pair->setOfxCashFlow(card, *transactions);
    EXPECT_EQ(keyOf(*pair), "ACC#CR#card" + suffix);
    EXPECT_EQ(pair->transaction()->cashFlow(), card);
    EXPECT_TRUE(pair->isOfxPrimaryKeyRepeated());

    // A FITID holding "#": the text after the last "#" is kept as if it were a suffix.
    auto hashed = pairOf(record("NEW", "x#y", false, -1));
    hashed->setPrimaryKeyForOfx(cash, *transactions);
    EXPECT_EQ(keyOf(*hashed), "NEW#x#y#cash");
    hashed->setPrimaryKeyForOfx(card, *transactions);
    EXPECT_EQ(keyOf(*hashed), "NEW#x#y#card#cash");

    // An imported pair that no longer matches gets a new transaction key, so an import adds a
    // transaction instead of editing the stored one.
    auto credit = record("ACC", "CR", true, -20);
    auto imported = pairOf(credit);
    imported->setPrimaryKeyForOfx(cash, *transactions);
    ASSERT_TRUE(imported->imported());
    // Kept as a copy, since the pair's transaction is expected to carry another key after the
    // second keying.
    const std::string transactionKey = imported->transaction()->primaryKey();
    // Changes the line the pair already holds. At -25 it no longer equals the stored credit line
    // of -20, so keying it again must withdraw the recognition.
    credit->setSum(-25);
    imported->setPrimaryKeyForOfx(cash, *transactions);
    EXPECT_FALSE(imported->imported());
    EXPECT_NE(imported->transaction()->primaryKey(), transactionKey);
    EXPECT_TRUE(std::regex_search(keyOf(*imported), kUuidSuffix));

    // An imported pair is not given a unique key.
    auto same = pairOf(record("ACC", "F1", false, -10));
    same->setPrimaryKeyForOfx(cash, *transactions);
    ASSERT_TRUE(same->imported());
    // For a recognised line the call must leave the key alone, or the line would lose its link to
    // the stored import "ACC#F1#cash".
    same->changePrimaryKeyForRepeated();
    EXPECT_EQ(keyOf(*same), "ACC#F1#cash");
}

// A transfer has two accounts, and the income flag decides which one the statement belongs to:
// money coming in lands on the second account, money going out leaves the first. ofxCashFlow()
// must read the same side that setOfxCashFlow() wrote.
TEST_F(OfxKeyingTest, TheStatementSideOfATransferIsItsSecondAccountForIncome) {
    auto pair = pairOf(record("ACC", "T1", false, 10));
    pair->transaction()->setTransactionTypeIdentifier(Transaction::kTransfer);
    // The flag is set before the account, because setOfxCashFlow() uses it to choose the side.
    pair->setIncome(true);
    pair->setOfxCashFlow(card, *transactions);
    EXPECT_EQ(pair->transaction()->secondCashFlow(), card);
    EXPECT_EQ(pair->ofxCashFlow(), card);
    // Flipping the flag makes the next call fill the first account instead.
    pair->setIncome(false);
    pair->setOfxCashFlow(cash, *transactions);
    EXPECT_EQ(pair->transaction()->cashFlow(), cash);
    EXPECT_EQ(pair->ofxCashFlow(), cash);
}

}  // namespace
}  // namespace orv
