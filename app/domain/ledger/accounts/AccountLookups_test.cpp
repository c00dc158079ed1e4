/*
 * Checks how accounts are looked up, scored, renamed, moved to another currency and
 * depersonalised, using rows in a test database. Tests make accounts with the fixture's account
 * helper, write transactions with insert, and compare the keys of the accounts that come back, an
 * empty string standing for no account. The date in a row decides its place, not the order of the
 * inserts, and the scoring tests count their dates back from now, read once in SetUp. A changed
 * loaded account must go through editObject before a check can expect the change in its row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/testing/AccountRowsTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/settings/SettingsHandler.h"

namespace orv {
namespace {

// Lookups read rows: the transactions here are written straight into the table.
class AccountLookupsTest : public testing::AccountRowsTest {
protected:
    // The base fixture is set up first. The clock is read once per test, so the ages a test gives
    // its rows all count from the same second.
    void SetUp() override {
        AccountRowsTest::SetUp();
        now = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970());
    }

    using Row = TransactionRow;
    void insert(const Row& r) { insertTransactionRow(r); }
    // Adds an account and returns the loaded object. Asking for hidden also marks the account
    // deleted, so a hidden account in these tests is a deleted one with a second flag; deleted
    // alone leaves the hidden flag off.
    std::shared_ptr<Balance> account(const std::string& key, int32_t type, bool deleted = false,
                                     bool hidden = false) {
        auto made = addAccount(key, type, 0);
        if (deleted || hidden) {
            made->setIsDeleted(true);
            made->setIsHidden(hidden);
            // EXPECT rather than ASSERT, because the fatal gtest checks return without a value and
            // can't be used in a function that returns one.
            EXPECT_TRUE(balances->editObject(made).ok());
        }
        return made;
    }
    std::shared_ptr<Categories> category(const std::string& key) {
        return AccountRowsTest::category(key, 2);
    }
    // Turns a null account into an empty string, so a lookup that finds nothing shows up as a
    // failed comparison and not as a null dereference.
    static std::string keyOf(const std::shared_ptr<Balance>& account) {
        return account ? account->primaryKey() : "";
    }
    // Keeps the order of the list, so comparisons with the result check the sorting as well as the
    // members.
    static std::vector<std::string> keysOf(const BalanceLogic::AccountList& list) {
        std::vector<std::string> keys;
        for (const auto& account : list) {
            keys.push_back(account->primaryKey());
        }
        return keys;
    }

    // Whole seconds since 1970, the unit of the transaction dates.
    int64_t now = 0;
};

// Walks through the fallbacks of getLastObject: the account in the settings if it is live and of a
// cash kind, then the account of the newest transaction that counts, then any account. With no
// account at all the result is null.
TEST_F(AccountLookupsTest, ANewTransactionStartsWithTheDefaultOrTheNewestLiveCashAccount) {
    EXPECT_FALSE(balances->getLastObject());
    auto first = account("first", Balance::kCashFlow);
    EXPECT_EQ(keyOf(balances->getLastObject()), "first");  // any account

    auto chosen = account("chosen", Balance::kCashFlow);
    // A credit card counts as a cash account here: this one is expected as the answer below, while
    // the other-asset account is passed over.
    auto recent = account("recent", Balance::kCreditCard);
    auto closed = account("closed", Balance::kCashFlow, true);
    auto house = account("house", Balance::kOtherAsset);
    // Only this row can decide the answer. The six later ones, dated 4000 to 9000, are newer, but
    // each has something that rules it out: its account, its type, its class or its last flag.
    insert({"t1", "recent", 3000});
    insert({"t2", "closed", 4000});  // deleted account
    insert({"t3", "house", 5000});   // not a cash account
    insert({"t4", "gone", 6000});    // names no account
    insert({"t5", "chosen", 7000, Transaction::kOpeningBalance});
    insert({"t6", "chosen", 8000, Transaction::kExpense, Transaction::kClassPlanned});
    insert(
        {"t7", "chosen", 9000, Transaction::kExpense, Transaction::kClassRegistered, "", "", true});
    EXPECT_EQ(keyOf(balances->getLastObject()), "recent");

    // The chosen default beats the newest transaction, although the rows of that account were just
    // passed over. A deleted default and one of another kind are ignored, and the answer falls
    // back to "recent".
    settings->setBalance(chosen);
    EXPECT_EQ(keyOf(balances->getLastObject()), "chosen");
    settings->setBalance(closed);
    EXPECT_EQ(keyOf(balances->getLastObject()), "recent");
    settings->setBalance(house);
    EXPECT_EQ(keyOf(balances->getLastObject()), "recent");

    EXPECT_EQ(keyOf(balances->getAnyObject()), "first");
    EXPECT_EQ(keyOf(balances->getAnyObjectExeptObjct(first)), "chosen");
    // Excluding null gives null, not just any account.
    EXPECT_FALSE(balances->getAnyObjectExeptObjct(nullptr));
}

// Follows one category through its default account and the scores. The order of the steps matters:
// each inserted row or changed default builds on the state left by the earlier checks.
TEST_F(AccountLookupsTest, TheCategoryDefaultGoesToTheBestScoredAccount) {
    auto a = account("A", Balance::kCashFlow);
    auto b = account("B", Balance::kCashFlow);
    auto c = account("C", Balance::kCashFlow);
    auto closed = account("closed", Balance::kCashFlow, true);
    auto food = category("food");
    // The category starts with a deleted default, so the first checks have to get past it and
    // reach the scores.
    food->setDefaultCashFlow(closed);
    // Seven old transactions in the category: A in the three newest, B in the four older ones.
    for (int i = 0; i < 7; ++i) {
        // The dates run from 10000 down to 9994, so a higher i is an older row and all seven lie
        // far outside the windows that count back from now.
        insert({"f" + std::to_string(i), i < 3 ? "A" : "B", 10000.0 - i, Transaction::kExpense,
                Transaction::kClassRegistered, "food"});
    }
    // One key per transaction, newest first and with repeats kept; the scoring needs the repeats,
    // since an account gains points for each of its rows.
    EXPECT_EQ(balances->getLastBalancesByCategory("food", 7, false, 0),
              (std::vector<std::string>{"A", "A", "A", "B", "B", "B", "B"}));
    EXPECT_EQ(keyOf(balances->getLastObjectByCategory("food")), "A");  // 9 (+3) against 7
    EXPECT_EQ(keyOf(balances->substituteObjectForCategory(food)), "A");

    // The only transaction of the last 420 seconds is B's: 17 against 9.
    insert({"recent", "B", double(now - 10)});
    EXPECT_EQ(keyOf(balances->getLastObjectByCategory("food")), "B");
    // The lower date bound keeps out the seven rows dated around 10000. The limit of three is an
    // upper bound only, so the single recent row gives a list of one.
    EXPECT_EQ(balances->getLastBalancesByCategory("", 3, false, double(now - 420)),
              (std::vector<std::string>{"B"}));

    // A live default account wins over any score; without a category the general default.
    food->setDefaultCashFlow(c);
    EXPECT_EQ(keyOf(balances->substituteObjectForCategory(food)), "C");
    EXPECT_EQ(keyOf(balances->getObjectForCategory(food)), "C");
    // With the deleted default back, the two lookups no longer share their first answer. This one
    // takes the account of the newest transaction, and for a null category it gives nothing, while
    // substituteObjectForCategory goes on to the general default.
    food->setDefaultCashFlow(closed);
    EXPECT_EQ(keyOf(balances->getObjectForCategory(food)), "B");  // the newest transaction's
    EXPECT_FALSE(balances->getObjectForCategory(nullptr));
    EXPECT_EQ(keyOf(balances->substituteObjectForCategory(nullptr)), "B");
}

// Each case holds only its own rows, and the winner is the account with the highest sum. An equal
// sum doesn't replace an account noted earlier, so the order in which accounts are met is part of
// the result.
TEST_F(AccountLookupsTest, ScoresAddUpByWindowAndTiesGoToTheAccountNotedFirst) {
    for (const char* key : {"A", "B", "C"}) {
        account(key, Balance::kCashFlow);
    }
    struct Tx {
        const char* account;
        // A larger age is an older row: 100000 lies outside both windows, 1000 and 2000 inside the
        // 4200-second one only, and 60 inside the 420-second one. The ages keep well away from the
        // limits, so the time the test itself takes can't move a row across one.
        int64_t age;  // seconds before now
        bool inCategory;
    };
    // The rows of a case, the key of the account that must win, and a label printed when the check
    // fails.
    struct Case {
        const char* what;
        std::vector<Tx> rows;
        const char* winner;
    };
    const std::vector<Case> cases = {
        // Category A 3 and B 3+3; the newest of any date (A) adds 3: a tie, A noted first.
        {"tie", {{"A", 100000, true}, {"B", 100001, true}, {"B", 100002, true}}, "A"},
        // A later account must score strictly more.
        {"strictly more",
         {{"A", 100000, true}, {"B", 100001, true}, {"B", 100002, true}, {"B", 100003, true}},
         "B"},
        // The 4200-second window: C gets 3, 3 (two rows) over A's 3 + 3.
        {"hour window", {{"A", 100000, true}, {"C", 1000, false}, {"C", 2000, false}}, "C"},
        // The 420-second window is asked first and keeps the wider one out.
        {"minutes window",
         {{"A", 100000, true}, {"C", 1000, false}, {"C", 2000, false}, {"B", 60, false}},
         "B"},
        // No category history: only the recent keys count.
        {"no history", {{"C", 100000, false}}, "C"},
    };
    // Runs on across the cases, so no two rows of this test share a key.
    int serial = 0;
    for (const auto& c : cases) {
        // Rows left from an earlier case would add to the scores of the next one.
        ASSERT_EQ(exec("DELETE FROM `transactions`"), SQLITE_DONE);
        ASSERT_EQ(exec("DELETE FROM `splitTransaction`"), SQLITE_DONE);
        for (const auto& r : c.rows) {
            insert({"x" + std::to_string(++serial), r.account, double(now - r.age),
                    Transaction::kExpense, Transaction::kClassRegistered,
                    r.inCategory ? "food" : ""});
        }
        EXPECT_EQ(keyOf(balances->getLastObjectByCategory("food")), c.winner) << c.what;
    }
    ASSERT_EQ(exec("DELETE FROM `transactions`"), SQLITE_DONE);
    // Three live accounts still exist, but without transactions none of them scores, and the
    // lookup gives null instead of picking one of them.
    EXPECT_FALSE(balances->getLastObjectByCategory("food"));
}

// Covers two searches that treat missing accounts differently. The import search steps over a
// deleted account, yet stops with no result at a key that belongs to no account.
TEST_F(AccountLookupsTest, ImportsAndTransfersNameTheirUsualAccounts) {
    account("cash", Balance::kCashFlow);
    account("card", Balance::kCreditCard);
    account("savings", Balance::kCashFlow);
    account("closed", Balance::kCashFlow, true);
    EXPECT_FALSE(balances->getLastImportObject());
    insert({"i1", "card", 1000, Transaction::kExpense, Transaction::kClassImported});
    insert({"i2", "closed", 2000, Transaction::kExpense, Transaction::kClassImported});
    // The newest import, at 2000, is on the deleted account, so the one at 1000 decides.
    EXPECT_EQ(keyOf(balances->getLastImportObject()), "card");
    insert({"i3", "gone", 3000, Transaction::kExpense, Transaction::kClassImported});
    EXPECT_FALSE(balances->getLastImportObject());  // a key of no account ends the search

    // Transfers out of cash: imported ones first, newest first, deleted partners skipped.
    insert({"t1", "cash", 9000, Transaction::kTransfer, Transaction::kClassRegistered, "", "card"});
    insert({"t2", "cash", 5000, Transaction::kTransfer, Transaction::kClassImported, "", "closed"});
    insert(
        {"t3", "cash", 4000, Transaction::kTransfer, Transaction::kClassImported, "", "savings"});
    insert(
        {"t4", "savings", 8000, Transaction::kTransfer, Transaction::kClassRegistered, "", "cash"});
    // Four rows compete for cash. The registered transfer to card is the newest at 9000 but comes
    // after the imported ones; the import at 5000 names a deleted partner; so the import at 4000
    // gives savings. Both values of the flag have to lead there.
    auto cash = balances->sharedAccount("cash");
    EXPECT_EQ(keyOf(balances->getLastTransferObjectWithObject(cash, false)), "savings");
    EXPECT_EQ(keyOf(balances->getLastTransferObjectWithObject(cash, true)), "savings");
    // The card has only received a transfer, in t1, and has sent none, so with false there is no
    // partner to name.
    EXPECT_FALSE(balances->getLastTransferObjectWithObject(balances->sharedAccount("card"), false));
    EXPECT_FALSE(balances->getLastTransferObjectWithObject(nullptr, true));
}

// Compares two lookups on the same texts: getBalanceInString looks for an account name inside the
// text, getObjectByName wants the whole text to be the name. Both ignore case, deleted accounts
// and accounts of types not asked for.
TEST_F(AccountLookupsTest, NamesAreFoundIgnoringCase) {
    // The names are set on the loaded accounts and not saved with editObject, unlike in the
    // pattern test below.
    account("wallet", Balance::kCashFlow)->setName("Wallet");
    account("visa", Balance::kCreditCard)->setName("Visa");
    account("car", Balance::kOtherAsset)->setName("Car");
    account("old", Balance::kCashFlow, true)->setName("Old");
    account("blank", Balance::kCashFlow)->setName("");
    struct Case {
        const char* text;
        // The account kinds as plain numbers: 0 finds the cash account, 1 the credit card and 2
        // the other asset.
        std::vector<int32_t> types;
        const char* inText;
        const char* byName;
    };
    const std::vector<Case> cases = {
        {"paid with my WALLET today", {0, 1}, "wallet", ""},
        {"wallets", {0, 1}, "wallet", ""},  // part of a longer word
        {"wAlLeT", {0}, "wallet", "wallet"},
        {"visa", {0}, "", ""},  // not of the types asked
        {"visa", {1, 0}, "visa", "visa"},
        {"sold the car", {0, 1, 2}, "car", ""},
        {"old", {0}, "", ""},       // deleted
        {"", {0, 1}, "", "blank"},  // an empty name occurs in no text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyOf(balances->getBalanceInString(c.text, c.types)), c.inText) << c.text;
        EXPECT_EQ(keyOf(balances->getObjectByName(c.text, c.types)), c.byName) << c.text;
    }
    // The account with the empty name gives no entry, although its kind is asked for.
    EXPECT_EQ(balances->getBalanceNameByTypes({1, 0}),
              (std::vector<std::string>{"visa", "wallet"}));
}

// The excepted account must not come back even when it is the only match, as with "home%" and
// home. One matching pattern of several is enough, and an empty list sets no condition on the
// name, so another account is the answer.
TEST_F(AccountLookupsTest, NamePatternsNeverAnswerTheGivenAccount) {
    auto home = account("home", Balance::kCashFlow);
    home->setName("Home bank");
    // Saved here, so that the row holds the name the patterns are compared with.
    ASSERT_TRUE(balances->editObject(home).ok());
    auto other = account("other", Balance::kCashFlow);
    other->setName("Other bank");
    ASSERT_TRUE(balances->editObject(other).ok());
    auto closed = account("closed", Balance::kCashFlow, true);
    struct Case {
        std::vector<std::string> patterns;
        std::shared_ptr<Balance> except;
        const char* found;
    };
    const std::vector<Case> cases = {
        {{"%bank%"}, home, "other"}, {{"%bank%"}, other, "home"},
        {{"home%"}, home, ""},       {{"nothing", "OTHER%"}, home, "other"},  // LIKE ignores case
        {{}, home, "other"},         {{"%'; DROP TABLE balance; --"}, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Prints the first pattern on failure; front() on an empty vector is undefined, hence the
        // check.
        EXPECT_EQ(keyOf(balances->searchBalanceLikeMEMO(c.patterns, c.except)), c.found)
            << (c.patterns.empty() ? "" : c.patterns.front());
    }
    // The quote in the last pattern has to be treated as text. The table still exists and holds
    // its three rows, the deleted account included.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance`"), 3);
}

// Takes the accounts of the earliest transactions, drops deleted ones, fills the free places by
// name and returns the whole list sorted by name. The second half checks the date of an account's
// last transaction.
TEST_F(AccountLookupsTest, EarlyUsedAccountsAreToppedUpByName) {
    for (const char* key : {"delta", "alpha", "charlie", "bravo"}) {
        account(key, Balance::kCashFlow);
    }
    account("echo", Balance::kCreditCard);
    account("closed", Balance::kCashFlow, true);
    // By date the accounts first appear as charlie (500), closed (1500), delta (2000), echo
    // (3000). For a count of 3 the first three are taken, closed drops out, and alpha fills its
    // place. For 4 echo joins them, and again only alpha is added, so bravo has to wait for a
    // larger count.
    insert({"e1", "charlie", 1000});
    insert({"e2", "closed", 1500});
    insert({"e3", "delta", 2000});
    insert({"e4", "charlie", 500, Transaction::kIncome});
    insert({"e5", "echo", 3000});
    struct Case {
        int64_t count;
        std::vector<std::string> accounts;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {1, {"charlie"}},
        {2, {"alpha", "charlie"}},  // the second early account is deleted: topped up by name
        {3, {"alpha", "charlie", "delta"}},
        {4, {"alpha", "charlie", "delta", "echo"}},
        {9, {"alpha", "bravo", "charlie", "delta", "echo"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(balances->lastUsedBalance(c.count)), c.accounts) << c.count;
    }

    auto charlie = balances->sharedAccount("charlie");
    // Gives -1 for an account without a date, a value none of the rows here uses.
    auto lastDate = [this](const std::shared_ptr<Balance>& account) {
        auto date = balances->getDateLastTransactions(account);
        return date ? date->timeIntervalSince1970() : -1;
    };
    EXPECT_EQ(lastDate(charlie), 1000);
    insert({"late-opening", "charlie", 9000, Transaction::kOpeningBalance});
    insert({"transfer-in", "bravo", 8000, Transaction::kTransfer, Transaction::kClassRegistered, "",
            "charlie"});
    // The opening balance at 9000 doesn't count, while the transfer at 8000 does, although charlie
    // is only its receiving side.
    EXPECT_EQ(lastDate(charlie), 8000);
    EXPECT_EQ(lastDate(balances->sharedAccount("alpha")), -1);
}

// A report number decides both which kinds of account are listed and which of the two settings, if
// either, lets the hidden ones in. Here 4 and 8 follow the first setting, 10 follows the second,
// and 1 and 6 leave hidden accounts out even with both on.
TEST_F(AccountLookupsTest, ReportsCoverTheirKindsAndTheHiddenOnesWhenAsked) {
    account("cash", Balance::kCashFlow);
    account("card", Balance::kCreditCard);
    account("house", Balance::kOtherAsset);
    account("loan", Balance::kOtherLiability);
    account("old-card", Balance::kCreditCard, true, true);
    account("old-cash", Balance::kCashFlow, true, true);
    struct Case {
        int64_t report;
        bool hiddenSetting, debtSetting;
        std::vector<std::string> accounts;
    };
    const std::vector<Case> cases = {
        {1, true, true, {"cash", "card"}},
        {4, false, true, {"cash", "card"}},
        {4, true, false, {"cash", "old-cash", "card", "old-card"}},
        {6, true, true, {"cash", "card", "house", "loan"}},
        {8, true, false, {"cash", "old-cash", "card", "old-card", "house", "loan"}},
        {10, false, false, {"card", "loan"}},
        {10, false, true, {"card", "old-card", "loan"}},
        {99, true, true, {"cash", "card"}},
    };
    for (const auto& c : cases) {
        settings->setReportsShowHiddenAccounts(c.hiddenSetting);
        settings->setDebtBalanceReportShowHiddenAccounts(c.debtSetting);
        // The list is grouped by kind, with a hidden account after the open one of its kind, so
        // the order is compared too.
        EXPECT_EQ(keysOf(balances->arrayForReportType(reportTypeFromStored(c.report))), c.accounts)
            << c.report;
    }
}

// The bulk updates must change the rows and the loaded objects together. If an object kept its old
// values, its next save would write them back over the new ones.
TEST_F(AccountLookupsTest, BulkRenamesAndCurrencyMovesReachTheLoadedAccounts) {
    auto wallet = account("wallet", Balance::kCashFlow);
    wallet->setName("Wallet");
    ASSERT_TRUE(balances->editObject(wallet).ok());
    auto card = account("card", Balance::kCreditCard);
    card->setName("Card");
    card->setLimit(333);
    ASSERT_TRUE(balances->editObject(card).ok());
    ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`) VALUES ('PLN', "
                   "'Zloty', 'zl', 4.3)"),
              SQLITE_DONE);
    auto zloty = provider->getLogic<CurrencyLogic>()->getCurrency("PLN");
    ASSERT_TRUE(zloty);
    // Counted after the set-up edits, so the comparison below covers the bulk calls alone: they
    // add no journal rows.
    const int64_t journal = journalRows();

    // A failure halfway leaves the rows and the loaded accounts as they were.
    ASSERT_EQ(exec("CREATE TRIGGER `fail_limits` BEFORE UPDATE OF `limitSum` ON `balance` BEGIN "
                   "SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    EXPECT_FALSE(balances->updateBalanceCurrency(zloty, 4.3).ok());
    // Dropped before the second attempt, which would otherwise be refused in the same way.
    exec("DROP TRIGGER `fail_limits`");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance` WHERE `currencyKey` = 'PLN'"), 0);
    EXPECT_EQ(card->currencyKey(), "EUR");

    ASSERT_TRUE(balances->updateBalanceCurrency(zloty, 4.3).ok());
    // The lists are read as pairs: Wallet becomes Purse, then Purse becomes Pocket. The second
    // pair also catches the account renamed by the first, so it ends as Pocket.
    ASSERT_TRUE(balances->updateBalanceName({"Wallet", "Purse"}, {"Purse", "Pocket"}).ok());
    EXPECT_EQ(journalRows(), journal);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance` WHERE `currencyKey` = 'PLN'"), 2);
    // 333 × 4.3 = 1431.9, stored as the whole number 1432.
    EXPECT_EQ(count("SELECT `limitSum` FROM `balance` WHERE `primaryKey` = 'card'"), 1432);
    EXPECT_EQ(card->currencyKey(), "PLN");
    EXPECT_DOUBLE_EQ(card->limit(), 1432);
    // The renames run in their order, on the rows and on the loaded account alike.
    EXPECT_EQ(text("SELECT `name` FROM `balance` WHERE `primaryKey` = 'wallet'"), "Pocket");
    EXPECT_EQ(wallet->name(), "Pocket");

    // The next save of a loaded account keeps the new values.
    wallet->setDescription("daily");
    ASSERT_TRUE(balances->editObject(wallet).ok());
    EXPECT_EQ(text("SELECT `name` || ' ' || `currencyKey` FROM `balance` WHERE `primaryKey` = "
                   "'wallet'"),
              "Pocket PLN");
}

// Personal texts and sums must be replaced by fixed ones, and names by the kind with a number that
// starts at 0 for each kind. The online account is a fake, made by hooks that this test installs.
TEST_F(AccountLookupsTest, DepersonalisingNumbersTheAccountsPerKind) {
    // Gives back the values it was made from, so what is stored after the run can be traced to the
    // values handed to accountWithValues. The remaining members return fixed answers.
    struct FakeAccount : fnd::Object, OBAccount {
        OBAccountValues v;
        std::optional<std::string> identifier() const override { return v.identifier; }
        std::optional<std::string> name() const override { return v.name; }
        std::optional<std::string> accountName() const override { return v.accountName; }
        std::optional<std::string> type() const override { return v.type; }
        std::shared_ptr<OBBank> bank() const override {
            struct Bank : OBBank {
                std::string code;
                std::string name() const override { return "Harbour Bank"; }
                std::string bankCode() const override { return code; }
                int32_t source() const override { return 1; }
                std::string sourceName() const override { return "Salt Edge"; }
            };
            auto bank = std::make_shared<Bank>();
            bank->code = v.bankCode;
            return bank;
        }
        std::optional<fnd::Date> createdDate() const override { return std::nullopt; }
        bool needEnterCode() const override { return false; }
        bool isFinished() const override { return false; }
        std::optional<std::string> customerHash() const override { return v.customerHash; }
        double loadedSum() const override { return 0; }
        std::optional<fnd::Date> loadDate() const override { return std::nullopt; }
        bool isCalculated() const override { return false; }
        double pendingSum() const override { return v.pendingSum; }
        bool showRunningBalance() const override { return false; }
        std::optional<std::string> loginId() const override { return v.loginId; }
        std::optional<std::string> accountOwnerUserId() const override { return std::nullopt; }
        bool isLoading() const override { return false; }
        void setIsLoading(bool) override {}
    };
    // Builds the fake from a set of values, both for the test itself and for code that asks the
    // shared hooks.
    struct Hooks : OnlineBankingHooks {
        fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
            auto made = std::make_shared<FakeAccount>();
            made->v = values;
            return made;
        }
        std::optional<std::string> connectionWithBank(const OBBank&) const override {
            return std::nullopt;
        }
    };
    // The hooks are shared state, so they are set before the first online account is made and
    // taken away once the data has been depersonalised.
    OnlineBankingHooks::setShared(std::make_shared<Hooks>());

    auto first = account("c1", Balance::kCashFlow);
    account("c2", Balance::kCashFlow);
    // Deleted, yet it must be renamed too: the cash names below run from 0 to 2.
    account("c3", Balance::kCashFlow, true);
    auto card = account("card", Balance::kCreditCard);
    OBAccountValues values;
    values.identifier = "acc-1";
    values.name = "Jane's current account";
    values.type = "checking";
    values.bankName = "Harbour Bank";
    values.bankCode = "HB77";
    values.customerHash = "c0ffee";
    values.loginId = "jane";
    values.pendingSum = 12.5;
    first->setOnlineAccount(Hooks().accountWithValues(values));
    first->setDescription("Jane's salary account");
    first->setOfxAccountId("000123");
    card->setLimit(750);
    ASSERT_TRUE(balances->editObject(first).ok());
    ASSERT_TRUE(balances->editObject(card).ok());
    const int64_t journal = journalRows();

    balances->depersonalizeData();
    OnlineBankingHooks::setShared(nullptr);

    // The inner query sorts the names first, so the check doesn't depend on which account received
    // which number.
    EXPECT_EQ(text("SELECT group_concat(`name`, ', ') FROM (SELECT `name` FROM `balance` ORDER "
                   "BY `name`)"),
              "Cash 0, Cash 1, Cash 2, Credit card 0");
    // In SQLite, joining with NULL gives NULL for the whole text. The two empty places near the
    // end therefore show that the customer hash and login are stored as empty strings. The bank's
    // name stays in the account names.
    EXPECT_EQ(text("SELECT `description` || '|' || `ofxAccountId` || '|' || `obAccountName` || "
                   "'|' || `obDetailAccountName` || '|' || `obCustomerHash` || '|' || `loginId` || "
                   "'|' || `pendingSum` FROM `balance` WHERE `primaryKey` = 'c1'"),
              "description|OfxAccountId|OnlineAccount Cash 0 Harbour Bank|OnlineAccount Cash 0 "
              "Harbour Bank|||2000.0");
    EXPECT_EQ(count("SELECT `limitSum` FROM `balance` WHERE `primaryKey` = 'card'"), 10000);
    // Only the account that had a description gets the placeholder; empty descriptions stay empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance` WHERE `description` <> ''"), 1);
    EXPECT_EQ(journalRows(), journal);
}

}  // namespace
}  // namespace orv
