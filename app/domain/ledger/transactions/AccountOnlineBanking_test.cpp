/*
 * Tests how the ledger ties its accounts to bank accounts and how an edit to one imported
 * transaction spreads to similar lines of the same import. The fakes stand for the bank's side: an
 * account is either handed in by a test or rebuilt from its stored values through the shared
 * banking hooks. Bindings are checked by creating, rebinding and looking up accounts, by bank code
 * or statement id. Carry-overs are checked in the rows and in the objects, including failures
 * halfway, after which both must be as before. The fixture sets the shared hooks after its base
 * has opened the profile and clears them before the base closes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/testing/SettingsRegistrationTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/settings/SettingsHandler.h"

namespace orv {
namespace {

// Two banks are told apart by their code; the tests look accounts up with it and never by the
// name.
class FakeBank : public OBBank {
public:
    FakeBank(std::string name, std::string code) : name_(std::move(name)), code_(std::move(code)) {}
    std::string name() const override { return name_; }
    std::string bankCode() const override { return code_; }
    int32_t source() const override { return 1; }
    std::string sourceName() const override { return "Salt Edge"; }

private:
    std::string name_, code_;
};

// A bank account as online banking would hand it over; made from stored values it tells only
// what the row keeps.
class FakeBankAccount : public fnd::Object, public OBAccount {
public:
    explicit FakeBankAccount(OBAccountValues values) : values(std::move(values)) {}
    std::optional<std::string> identifier() const override { return values.identifier; }
    std::optional<std::string> name() const override { return values.name; }
    std::optional<std::string> accountName() const override { return values.accountName; }
    std::optional<std::string> type() const override { return values.type; }
    // Makes a new bank object on each call, so banks from two calls can be compared by code but
    // not by pointer.
    std::shared_ptr<OBBank> bank() const override {
        return std::make_shared<FakeBank>(values.bankName, values.bankCode);
    }
    std::optional<fnd::Date> createdDate() const override { return values.createdDate; }
    bool needEnterCode() const override { return values.needEnterCode; }
    bool isFinished() const override { return values.isFinished; }
    std::optional<std::string> customerHash() const override { return values.customerHash; }
    double loadedSum() const override { return values.loadedSum; }
    std::optional<fnd::Date> loadDate() const override { return values.loadDate; }
    bool isCalculated() const override { return values.isCalculated; }
    double pendingSum() const override { return values.pendingSum; }
    bool showRunningBalance() const override { return values.showRunningBalance; }
    std::optional<std::string> loginId() const override { return values.loginId; }
    std::optional<std::string> accountOwnerUserId() const override {
        return values.accountOwnerUserId;
    }
    bool isLoading() const override { return false; }
    void setIsLoading(bool) override {}
    // Falls back to the plain name, so a test sets a displayed name only where the two should
    // differ.
    std::string displayedName() const override {
        return displayed.empty() ? values.name : displayed;
    }
    int32_t balanceType() const override { return kind; }
    std::optional<std::string> currencyCode() const override { return currency; }
    double limit() const override { return limitSum; }
    bool canUpdateOnlineTransactions() const override { return canUpdate; }

    OBAccountValues values;
    // These fields live on the object alone and are not part of the stored values. An account
    // rebuilt from its row therefore comes back with the defaults: a cash-flow account without
    // currency or limit that can be updated.
    std::string displayed;
    int32_t kind = Balance::kCashFlow;
    std::optional<std::string> currency;
    double limitSum = 0;
    bool canUpdate = true;
};

// Rebuilds a bank account from what the `balance` row keeps, and knows no connection with any
// bank.
class FakeBankingHooks : public OnlineBankingHooks {
public:
    fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
        return std::make_shared<FakeBankAccount>(values);
    }
    std::optional<std::string> connectionWithBank(const OBBank&) const override {
        return std::nullopt;
    }
};

std::shared_ptr<FakeBankAccount> bankAccount(const std::string& id, const std::string& name,
                                             const std::string& bankCode = "HB77") {
    OBAccountValues values;
    values.identifier = id;
    values.name = name;
    values.type = "checking";
    // Any code but HB77 gives the second bank, so passing another code is all a test needs for an
    // account elsewhere.
    values.bankName = bankCode == "HB77" ? "Harbour Bank" : "Ridge Bank";
    values.bankCode = bankCode;
    return std::make_shared<FakeBankAccount>(values);
}

class AccountOnlineBankingTest : public testing::SettingsRegistrationTest {
protected:
    void SetUp() override {
        SettingsRegistrationTest::SetUp();
        // The rate of 1.25 drives the converted amounts further down: 20 in the default currency
        // become 25 dollars, and 50 correspond to 62.5. It is not the default currency, so
        // accounts are in dollars only when told so.
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`) VALUES ('USD', 'Dollar', '$', 1.25, 0, 0)"),
                  SQLITE_DONE);
        OnlineBankingHooks::setShared(std::make_shared<FakeBankingHooks>());
        AccountLifecycleHooks hooks;
        // Counts before answering, so a refused backup shows up too. It captures the fixture,
        // hence the reset in TearDown.
        hooks.createBackupIfNeed = [this](const std::string&) {
            ++backups;
            return backupSucceeds;
        };
        AccountLifecycleHooks::setShared(hooks);
    }
    // Hooks are shared by the whole process; they are cleared while the fixture they point into
    // still exists.
    void TearDown() override {
        AccountLifecycleHooks::setShared({});
        OnlineBankingHooks::setShared(nullptr);
        SettingsRegistrationTest::TearDown();
    }

    // Counts opening balances with no look at their deleted flag, so a second opening is noticed
    // even if the first had been marked deleted.
    int64_t openings(const std::string& key) {
        return count(
            "SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = 7 AND "
            "`cashFlowPrimaryKey` = '" +
            key + "'");
    }
    // Starts from an account that was never saved; binding it is what stores it. The result is
    // expected rather than asserted because the helper returns a value.
    std::shared_ptr<Balance> bound(const std::shared_ptr<FakeBankAccount>& online) {
        auto account = Balance::create();
        EXPECT_TRUE(balances->setOnlineAccount(online, account).ok());
        return account;
    }
    // Writes the row directly, with the key as its name too, then fetches the object from the
    // logic so that it is the one the logic itself works with. The tests use flow type 2 for
    // expense categories and 1 for income.
    std::shared_ptr<Categories> category(const std::string& key, int flowType) {
        EXPECT_EQ(
            provider->executeSQL("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) "
                                 "VALUES (?, ?, ?)",
                                 {fnd::Value(key), fnd::Value(key), fnd::Value(int64_t(flowType))}),
            SQLITE_DONE);
        return provider->getLogic<CategoryLogic>()->getCategory(key);
    }
    // A registered import of the account with one uncategorised split line of its whole sum.
    std::shared_ptr<Transaction> imported(const std::string& key,
                                          const std::shared_ptr<Balance>& account, int type,
                                          double sum, int importType) {
        auto t = transaction(type, sum);
        t->setPrimaryKey(key);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setCashFlow(account);
        t->setImportType(importType);
        // The id matters: a transaction whose import id is empty carries nothing over to other
        // lines.
        t->setImportId("import-" + key);
        auto split = SplitTransaction::create();
        split->setSum(sum);
        t->setSplitArray({split});
        return t;
    }
    void save(const std::shared_ptr<Transaction>& t) {
        // A failed ASSERT leaves this helper but not the test that called it; the test is marked
        // failed and runs on.
        ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
    }
    // Reads the first split line only, and gives the empty text when the transaction has no split
    // line at all.
    std::string storedCategory(const std::string& key) {
        return text(
            "SELECT `categoryPrimaryKey` FROM `splitTransaction` WHERE "
            "`transactionsPrimaryKey` = '" +
            key + "'");
    }
    void expectFiguresMatchRows(const std::vector<std::shared_ptr<Balance>>& accounts) {
        for (const auto& account : accounts) {
            // Compares the sum kept on the object with one counted from the rows. The small
            // tolerance allows for amounts that were added and taken away in a different order.
            EXPECT_NEAR(account->sum(), balances->getSumForObject(account, false), 1e-9)
                << account->primaryKey();
        }
    }
    static std::vector<LastImportedLine> plainLines(
        const std::vector<std::shared_ptr<Transaction>>& list) {
        std::vector<LastImportedLine> lines;
        for (const auto& t : list) {
            // The last member is the income flag of the line; these tests leave it off.
            lines.push_back({t, LastImportedLine::Kind::Transaction, false});
        }
        return lines;
    }

    int backups = 0;
    bool backupSucceeds = true;
};

TEST_F(AccountOnlineBankingTest, BankAccountsBecomeNewAccountsOfTheirKindAndCurrency) {
    auto everyday = bankAccount("acc-1", "Everyday");
    everyday->displayed = "Everyday •• 991";
    everyday->currency = "USD";
    auto savings = bankAccount("acc-2", "Savings");
    savings->currency = "XYZ";  // unknown: the default currency
    auto card = bankAccount("acc-3", "Card");
    card->kind = Balance::kCreditCard;
    card->limitSum = 500;
    // The hook answers false, yet the three accounts must still be made.
    backupSucceeds = false;  // a failed backup does not stop the creation

    const auto made = balances->createBalancesWithOnlineBankingAccounts({everyday, savings, card});

    ASSERT_EQ(made.size(), 3u);
    // One backup covers the whole batch, not one for each of the three accounts.
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(made[0]->name(), "Everyday •• 991");
    EXPECT_EQ(made[0]->currencyKey(), "USD");
    // No currency row has the key XYZ, so the account falls back to the default currency of the
    // profile, EUR.
    EXPECT_EQ(made[1]->currencyKey(), "EUR");
    EXPECT_EQ(made[0]->description(), "Harbour Bank");
    EXPECT_EQ(made[2]->balanceType(), Balance::kCreditCard);
    EXPECT_DOUBLE_EQ(made[2]->limit(), 500);
    for (const auto& account : made) {
        EXPECT_EQ(openings(account->primaryKey()), 1) << account->name();
        // A sum of 0 also proves that the opening row exists, since count() answers −1 when there
        // is no row.
        EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `transactionType` = 7 AND "
                        "`cashFlowPrimaryKey` = '" +
                        account->primaryKey() + "'"),
                  0);
    }
    // The limit of a credit card is kept in the second sum of its opening transaction.
    EXPECT_EQ(count("SELECT `secondSum` FROM `transactions` WHERE `transactionType` = 7 AND "
                    "`cashFlowPrimaryKey` = '" +
                    made[2]->primaryKey() + "'"),
              500);
    // Each new account went to position 0 of its type in turn: the later one first.
    EXPECT_EQ(made[1]->indexNumber(), 0);
    // Everyday was placed at 0 first and moved to 1 when Savings took its place. The card is of
    // another type and does not push either of them.
    EXPECT_EQ(made[0]->indexNumber(), 1);
    EXPECT_EQ(text("SELECT `obAccountIdentifier` FROM `balance` WHERE `primaryKey` = '" +
                   made[0]->primaryKey() + "'"),
              "acc-1");
}

// Follows one account through a first binding and then a change of its bank account. The count of
// opening balances tells whether it was saved as new: 1 at first, 2 after the first binding and
// still 2 after the second.
TEST_F(AccountOnlineBankingTest, OnlyAFirstBindingSavesTheAccountAsNew) {
    auto wallet = addAccount("wallet", Balance::kCashFlow, 40);
    ASSERT_EQ(openings("wallet"), 1);
    ASSERT_TRUE(balances->setOnlineAccount(bankAccount("acc-1", "Everyday"), wallet).ok());
    EXPECT_EQ(openings("wallet"), 2);  // treated as a new account, put first
    EXPECT_EQ(wallet->indexNumber(), 0);
    EXPECT_EQ(wallet->name(), "Everyday");

    ASSERT_TRUE(balances->setOnlineAccount(bankAccount("acc-9", "Everyday"), wallet).ok());
    EXPECT_EQ(openings("wallet"), 2);
    EXPECT_EQ(text("SELECT `obAccountIdentifier` FROM `balance` WHERE `primaryKey` = 'wallet'"),
              "acc-9");

    // A binding whose save fails leaves the account unbound.
    auto fresh = Balance::create();
    // Refuses the INSERT of the new row. The bank account must then be gone from the object as
    // well, or a later save would store a binding the caller was told had failed.
    failWritesTo("balance");
    EXPECT_FALSE(balances->setOnlineAccount(bankAccount("acc-5", "Spare"), fresh).ok());
    allowWritesTo("balance");
    EXPECT_FALSE(fresh->onlineAccount());
}

TEST_F(AccountOnlineBankingTest, BoundAccountsAreFoundByBankAndRebound) {
    auto everyday = bound(bankAccount("acc-1", "Everyday"));
    auto savings = bound(bankAccount("acc-2", "Savings"));
    // Shares identifier and name with the first account and differs in the bank code alone, so a
    // lookup or rebinding that ignored the bank would pick it up.
    auto elsewhere = bound(bankAccount("acc-1", "Everyday", "RB12"));
    auto frozen = bankAccount("acc-4", "Frozen");
    // Not a stored value, so it can only have an effect while the ledger holds this very object,
    // as it does after binding.
    frozen->canUpdate = false;
    auto stale = bound(frozen);
    addAccount("plain", Balance::kCashFlow, 0);

    auto keys = [](const BalanceLogic::AccountList& list) {
        // Collects names despite its own name, and sorts them because the order of the lists is
        // not what is tested.
        std::vector<std::string> names;
        for (const auto& account : list) {
            names.push_back(account->name());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // The two lookups differ by one letter in the name: this one lists all live accounts of the
    // bank, the next leaves out Frozen, whose bank account cannot update its transactions.
    EXPECT_EQ(keys(balances->arrayAllAccountForBank("HB77")),
              (std::vector<std::string>{"Everyday", "Frozen", "Savings"}));
    EXPECT_EQ(keys(balances->arrayAllAccountsForBank("HB77")),
              (std::vector<std::string>{"Everyday", "Savings"}));
    // The three at the first bank and the one elsewhere; the plain account has no binding.
    EXPECT_EQ(balances->arrayAllAccountsWithOnlineBankingAccount().size(), 4u);
    EXPECT_TRUE(balances->hasOnlineBankingAccounts());

    // Identifiers of the given accounts that stand for a bound one: by identifier, else name.
    const std::vector<fnd::ObjectPtr> offered = {bankAccount("new-2", "Savings"),
                                                 bankAccount("acc-1", "Renamed"),
                                                 bankAccount("new-7", "Unknown")};
    // new-2 is unknown but bears the name Savings, acc-1 is known though its name has changed, and
    // new-7 matches neither way. The answer holds the identifiers as offered, so Savings appears
    // as new-2 and not as its old acc-2.
    auto identifiers = balances->arrayAllAccountIdentifiersForBank("HB77", offered);
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"acc-1", "new-2"}));

    // The bank reissued its identifiers: accounts keep their binding by name.
    balances->rebindAccounts({bankAccount("new-1", "Everyday"), bankAccount("new-2", "Savings")},
                             "HB77");
    auto storedId = [this](const std::shared_ptr<Balance>& account) {
        return text("SELECT `obAccountIdentifier` FROM `balance` WHERE `primaryKey` = '" +
                    account->primaryKey() + "'");
    };
    EXPECT_EQ(storedId(everyday), "new-1");
    EXPECT_EQ(storedId(savings), "new-2");
    EXPECT_EQ(storedId(stale), "acc-4");      // its name no longer occurs
    EXPECT_EQ(storedId(elsewhere), "acc-1");  // another bank
    // The object must change along with its row, or it would go on asking the bank with the old
    // identifier.
    EXPECT_EQ(everyday->onlineBankAccount()->identifier(), "new-1");

    // Deleted bound accounts count only where the screens show deleted records.
    savings->setIsDeleted(true);
    ASSERT_TRUE(balances->editObject(savings).ok());
    EXPECT_EQ(keys(balances->arrayAllAccountForBank("HB77")),
              (std::vector<std::string>{"Everyday", "Frozen"}));
    // Nothing is saved again in between: the same lookup brings Savings back because of the
    // setting alone.
    settings->setShowDeletedRecords(true);
    EXPECT_EQ(keys(balances->arrayAllAccountForBank("HB77")),
              (std::vector<std::string>{"Everyday", "Frozen", "Savings"}));
}

// Two cards of one name: each new identifier goes to one account at most, the one whose kind
// and official name agree first; an account left without one keeps its own, so no two accounts
// ever share a bank account (each later load would bring its transactions into both).
TEST_F(AccountOnlineBankingTest, SameNamedAccountsEachTakeOneNewIdentifierAtMost) {
    // Name and kind are the same for all cards, so the official name is the one thing left to tell
    // two of them apart.
    const auto card = [](const std::string& id, const std::string& official) {
        auto account = bankAccount(id, "Credit Card");
        account->values.type = "credit_card";
        account->values.accountName = official;
        return account;
    };
    struct Row {
        const char* name;
        std::vector<fnd::ObjectPtr> loaded;
        // What gold and platinum hold afterwards, in either order when `eitherOrder`.
        std::vector<std::string> expected;
        bool eitherOrder = false;
    };
    // The first two rows swap the list order and expect the same result. In the third a single new
    // card fits both accounts by name, in the fourth two new cards share one official name; there
    // either account may take either card, but no card goes to both.
    const std::vector<Row> rows{
        {"the official name decides before the list order",
         {card("n-plat", "Platinum"), card("n-gold", "Gold")},
         {"n-gold", "n-plat"}},
        {"the same in the other list order (whichever account the ledger lists first)",
         {card("n-gold", "Gold"), card("n-plat", "Platinum")},
         {"n-gold", "n-plat"}},
        {"one card of the name returned: one account takes it, the other keeps its own",
         {card("n-only", "Unknown")},
         {"n-only", "c-plat"},
         true},
        {"a matching card is not taken twice",
         {card("n-gold", "Gold"), card("n-gold2", "Gold")},
         {"n-gold", "n-gold2"},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Retires the accounts of the previous round. They bear the same names at the same bank
        // and, if still live, would compete for the new identifiers.
        for (const auto& account : balances->arrayAllAccountForBank("HB77")) {
            account->setIsDeleted(true);
            ASSERT_TRUE(balances->editObject(account).ok());
        }
        auto gold = bound(card("c-gold", "Gold"));
        auto platinum = bound(card("c-plat", "Platinum"));
        auto everyday = bound(bankAccount("c-day", "Everyday"));
        // The everyday account is not in any loaded list, which makes it the control: it must come
        // out of each round with c-day.
        balances->rebindAccounts(row.loaded, "HB77");
        auto storedId = [this](const std::shared_ptr<Balance>& account) {
            return text("SELECT `obAccountIdentifier` FROM `balance` WHERE `primaryKey` = '" +
                        account->primaryKey() + "'");
        };
        std::vector<std::string> held{storedId(gold), storedId(platinum)};
        auto expected = row.expected;
        if (row.eitherOrder) {
            // The unmatched one keeps its own identifier (named in `expected` as c-plat for
            // either card).
            for (auto& id : held)
                if (id == "c-gold")
                    id = "c-plat";
            std::sort(held.begin(), held.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(held, expected);
        // Looks at the stored identifiers again, not at the rewritten list, so two accounts
        // sharing a bank account cannot hide behind the renaming above.
        EXPECT_NE(storedId(gold), storedId(platinum));
        EXPECT_EQ(storedId(everyday), "c-day");
    }
}

TEST_F(AccountOnlineBankingTest, StatementAccountIdsFindTheirLiveAccount) {
    auto checking = addAccount("checking", Balance::kCashFlow, 0);
    checking->setOfxAccountId("000123");
    ASSERT_TRUE(balances->editObject(checking).ok());
    auto closed = addAccount("closed", Balance::kCashFlow, 0);
    closed->setOfxAccountId("000999");
    closed->setIsDeleted(true);
    ASSERT_TRUE(balances->editObject(closed).ok());
    addAccount("plain", Balance::kCashFlow, 0);

    struct Case {
        const char* accountId;
        const char* bankId;
        const char* found;
    };
    // The id is compared whole: 0001 is only the beginning of 000123 and finds nothing. An empty
    // id must not match the plain account, which has none.
    const std::vector<Case> cases = {
        {"000123", "", "checking"},
        {"000123", "other bank", "checking"},  // the bank id is not compared
        {"000999", "", ""},                    // deleted
        {"", "", ""},                          // unbound accounts have no id
        {"0001", "", ""},
    };
    for (const auto& c : cases) {
        auto found = balances->getCashFlowByOfxAccountId(c.accountId, c.bankId);
        EXPECT_EQ(found ? found->primaryKey() : "", c.found) << c.accountId;
    }
}

TEST_F(AccountOnlineBankingTest, ACategoryGoesToTheLinesThatLookTheSame) {
    auto cash = addAccount("cash", Balance::kCashFlow, 0);
    auto food = category("food", 2);
    auto shop = Payee::create();
    shop->setPrimaryKey("shop");
    shop->setName("Corner Shop");
    auto other = Payee::create();
    other->setPrimaryKey("other");
    other->setName("Bakery");

    struct Line {
        const char* key;
        int type;
        const char* csvDescription;
        const char* csvPayee;
        bool categorised;
        int splits;
    };
    struct Case {
        const char* what;
        int importType;
        std::vector<Line> lines;
        std::vector<const char*> changed;
    };
    // The saved import has the description COFFEE and the payee ACME. TEA with ACME still matches
    // by payee, TEA with OTHER by neither. The remaining lines share the description but are ruled
    // out by a category of their own, another type or a second split line.
    const std::vector<Case> cases = {
        {"csv by description, else by payee",
         Transaction::kImportCSV,
         {{"same-desc", 0, "COFFEE", "", false, 1},
          {"same-payee", 0, "TEA", "ACME", false, 1},
          {"different", 0, "TEA", "OTHER", false, 1},
          {"categorised", 0, "COFFEE", "", true, 1},
          {"income", 1, "COFFEE", "", false, 1},
          {"transfer", 2, "COFFEE", "", false, 1},
          {"two-splits", 0, "COFFEE", "", false, 2}},
         {"same-desc", "same-payee"}},
    };
    for (const auto& c : cases) {
        auto saved = imported(std::string("saved-") + c.what, cash, 0, 5, c.importType);
        // Sets all that the comparison reads before saving; the category on its one split line is
        // what the others are to receive.
        saved->setCsvDescription("COFFEE");
        saved->setCsvPayee("ACME");
        saved->splitArray().front()->setCategory(food);
        save(saved);
        std::vector<std::shared_ptr<Transaction>> list = {saved};
        for (const auto& l : c.lines) {
            auto t = imported(l.key, cash, l.type, 5, c.importType);
            t->setCsvDescription(l.csvDescription);
            t->setCsvPayee(l.csvPayee);
            if (l.categorised) {
                t->splitArray().front()->setCategory(category("other-cat", 2));
            }
            if (l.splits == 2) {
                auto second = SplitTransaction::create();
                second->setSum(1);
                t->setSplitArray({t->splitArray().front(), second});
            }
            if (l.type == Transaction::kTransfer) {
                // A transfer needs a receiving account. It is the same one here, as the line is
                // there just to be passed over.
                t->setSecondCashFlow(cash);
            }
            save(t);
            list.push_back(t);
        }
        EXPECT_TRUE(balances->checkTransactionIfContainsLastImported(saved, plainLines(list), true))
            << c.what;
        for (const auto& l : c.lines) {
            // Wraps the key in a string before comparing, since two plain character pointers would
            // be compared by address.
            const bool expected = std::find_if(c.changed.begin(), c.changed.end(), [&](auto k) {
                                      return std::string(k) == l.key;
                                  }) != c.changed.end();
            // Read from the table, because the call was asked to save; a category set on the
            // object alone would not count.
            EXPECT_EQ(storedCategory(l.key) == "food", expected) << c.what << ": " << l.key;
        }
    }

    // OFX: the same payee, or no payees and the same description, or the same payee id; an OFX
    // line counts only for an OFX import.
    auto ofxSaved = imported("ofx-saved", cash, 0, 5, Transaction::kImportOFX);
    ofxSaved->setDescription("Market");
    ofxSaved->setPayee(shop);
    ofxSaved->setOfxPAYEEID("P-1");
    ofxSaved->splitArray().front()->setCategory(food);
    save(ofxSaved);
    struct OfxLine {
        const char* key;
        std::shared_ptr<Payee> payee;
        const char* description;
        const char* payeeId;
        bool changed;
    };
    // ofx-other-payee shows that an equal description does not help once the payees differ, while
    // ofx-payee-id shows that an equal payee id is enough despite them. Lines with an empty payee
    // id do not match by it.
    const std::vector<OfxLine> ofxLines = {
        {"ofx-payee", shop, "Anything", "", true},
        {"ofx-other-payee", other, "Market", "", false},
        {"ofx-payee-id", other, "Else", "P-1", true},
        {"ofx-no-payee", nullptr, "Market", "", false},  // the saved one has a payee
    };
    std::vector<LastImportedLine> lines;
    for (const auto& l : ofxLines) {
        auto t = imported(l.key, cash, 0, 5, Transaction::kImportOFX);
        t->setPayee(l.payee);
        t->setDescription(l.description);
        t->setOfxPAYEEID(l.payeeId);
        save(t);
        // The line kind is given as OFX here, where the earlier cases used plain transaction
        // lines.
        lines.push_back({t, LastImportedLine::Kind::OfxLine, false});
    }
    EXPECT_TRUE(balances->checkTransactionIfContainsLastImported(ofxSaved, lines, true));
    for (const auto& l : ofxLines) {
        EXPECT_EQ(storedCategory(l.key) == "food", l.changed) << l.key;
    }

    // Online banking: the provider's category, ignoring case; nothing without saving.
    auto obSaved = imported("ob-saved", cash, 0, 5, Transaction::kImportOnlineBanking);
    obSaved->setImportCategory("Groceries");
    obSaved->splitArray().front()->setCategory(food);
    save(obSaved);
    auto obSame = imported("ob-same", cash, 0, 5, Transaction::kImportOnlineBanking);
    obSame->setImportCategory("GROCERIES");
    save(obSame);
    const int64_t journal = journalRows();
    // Called without saving: the object gets its category, while the row and the journal stay as
    // they were. The two provider categories differ in case only.
    EXPECT_TRUE(balances->checkTransactionIfContainsLastImported(
        obSaved, plainLines({obSaved, obSame}), false));
    EXPECT_EQ(obSame->splitArray().front()->category(), food);
    EXPECT_EQ(storedCategory("ob-same"), "");
    EXPECT_EQ(journalRows(), journal);

    // Without an import id nothing is carried over.
    auto manual = imported("manual", cash, 0, 5, Transaction::kImportCSV);
    // Everything else would match, as both have the same account, type and import kind. The
    // candidate was never saved, which is no matter since nothing is to be stored.
    manual->setImportId("");
    manual->splitArray().front()->setCategory(food);
    auto candidate = imported("candidate", cash, 0, 5, Transaction::kImportCSV);
    EXPECT_FALSE(balances->checkTransactionIfContainsLastImported(
        manual, plainLines({manual, candidate}), false));
}

// Three lines qualify and the third is refused, so earlier ones may already have been changed when
// the call fails. Both their rows and their objects must lose the category again.
TEST_F(AccountOnlineBankingTest, ACategoryCarriedHalfwayIsTakenBackWhole) {
    auto cash = addAccount("cash", Balance::kCashFlow, 0);
    auto food = category("food", 2);
    auto saved = imported("saved", cash, 0, 5, Transaction::kImportCSV);
    saved->setCsvDescription("COFFEE");
    saved->splitArray().front()->setCategory(food);
    save(saved);
    std::vector<std::shared_ptr<Transaction>> list = {saved};
    for (const char* key : {"first", "second", "third"}) {
        auto t = imported(key, cash, 0, 5, Transaction::kImportCSV);
        t->setCsvDescription("COFFEE");
        save(t);
        list.push_back(t);
    }
    const int64_t journal = journalRows();
    ASSERT_EQ(exec("CREATE TRIGGER `fail_third` BEFORE UPDATE ON `transactions` WHEN "
                   "old.primaryKey = 'third' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);

    EXPECT_FALSE(balances->checkTransactionIfContainsLastImported(saved, plainLines(list), true));

    exec("DROP TRIGGER `fail_third`");
    EXPECT_EQ(journalRows(), journal);
    // Starts at 1 because the first entry is the saved transaction itself, which rightly keeps its
    // category.
    for (size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(storedCategory(list[i]->primaryKey()), "") << list[i]->primaryKey();
        EXPECT_FALSE(list[i]->splitArray().front()->category()) << list[i]->primaryKey();
    }
    // The same call now succeeds, so the failure left nothing behind, such as a category already
    // set, that would make a line be passed over.
    EXPECT_TRUE(balances->checkTransactionIfContainsLastImported(saved, plainLines(list), true));
    EXPECT_EQ(storedCategory("third"), "food");
}

TEST_F(AccountOnlineBankingTest, TheReviewGoesOnOnlyForItsOwnRegisteredLines) {
    auto cash = addAccount("cash", Balance::kCashFlow, 0);
    auto food = category("food", 2);
    auto saved = imported("saved", cash, 0, 5, Transaction::kImportCSV);
    saved->setCsvDescription("COFFEE");
    saved->splitArray().front()->setCategory(food);
    save(saved);
    auto same = imported("same", cash, 0, 5, Transaction::kImportCSV);
    same->setCsvDescription("COFFEE");
    save(same);
    // Stores the lines of the review in the logic; the shorter call further down takes them from
    // there instead of from an argument.
    balances->setLastImportedArray({{saved, LastImportedLine::Kind::CsvLine, false},
                                    {same, LastImportedLine::Kind::CsvLine, false}});

    struct Case {
        const char* what;
        bool mode;
        int classType;
        bool listed;
        bool answer;
    };
    // Each of the first three cases breaks one condition: the mode, the class of the transaction,
    // its place in the list. The last meets them all and is the only one to answer true.
    const std::vector<Case> cases = {
        {"review off", false, Transaction::kClassImported, true, false},
        {"a planned transaction", true, Transaction::kClassPlanned, true, false},
        {"not a line of the review", true, Transaction::kClassRegistered, false, false},
        {"a listed registered line", true, Transaction::kClassImported, true, true},
    };
    for (const auto& c : cases) {
        // Clears the category on the object so that the line qualifies again in each case; a line
        // that has one is passed over.
        same->splitArray().front()->setCategory(nullptr);
        // Set anew each time, because a subject that is refused turns the mode off and would spoil
        // the next case.
        balances->setShowLastImportedMode(c.mode);
        auto subject = saved;
        if (!c.listed) {
            // Works on a copy with another key, so the saved transaction keeps its place in the
            // review. The cast is needed because the copy comes back as a more general type.
            subject = std::dynamic_pointer_cast<Transaction>(saved->copyObject());
            subject->setPrimaryKey("elsewhere");
        }
        subject->setTransactionClassType(c.classType);
        EXPECT_EQ(balances->checkTransactionIfContainsLastImported(subject), c.answer) << c.what;
        // Only a line of the review keeps it on.
        EXPECT_EQ(balances->showLastImportedMode(), c.answer) << c.what;
    }
    EXPECT_EQ(storedCategory("same"), "food");
}

// Extends the fixture for changes of a transaction's type: a cash account and a loan in the
// default currency, a dollar account, and one category for each direction of money.
class AccountKindCarryTest : public AccountOnlineBankingTest {
protected:
    void SetUp() override {
        AccountOnlineBankingTest::SetUp();
        cash = addAccount("cash", Balance::kCashFlow, 100);
        dollars = addAccount("dollars", Balance::kCashFlow, 100);
        // The account is made in the default currency and switched afterwards, so its figures are
        // settled before a test starts from them. Its opening amount of 100 then reads as 100
        // dollars.
        dollars->setCurrencyKey("USD");
        ASSERT_TRUE(balances->editObject(dollars).ok());
        settle(dollars);
        loan = addAccount("loan", Balance::kOtherLiability, 500);
        food = category("food", 2);
        salary = category("salary", 1);
    }
    std::shared_ptr<Transaction> line(const std::string& key, int type, double sum,
                                      const std::string& description) {
        auto t = imported(key, cash, type, sum, Transaction::kImportOFX);
        t->setDescription(description);
        // Income lines get the income category and others the expense one, so a test can see
        // whether a category survives a change of type.
        t->splitArray().front()->setCategory(type == Transaction::kIncome ? salary : food);
        save(t);
        return t;
    }
    std::vector<LastImportedLine> ofxLines(const std::vector<std::shared_ptr<Transaction>>& list,
                                           bool income) {
        std::vector<LastImportedLine> lines;
        for (const auto& t : list) {
            lines.push_back({t, LastImportedLine::Kind::OfxLine, income});
        }
        return lines;
    }
    // Joins the fields with single spaces, so an empty key shows as a doubled space. IFNULL is
    // needed because in SQLite one NULL would turn the whole joined text into NULL.
    std::string row(const std::string& key) {
        return text(
            "SELECT `transactionType` || ' ' || `cashFlowPrimaryKey` || ' ' || "
            "IFNULL(`secondCashFlowPrimaryKey`, '') || ' ' || IFNULL(`liabilitiesPrimaryKey`, '') "
            "|| ' ' || `sum` || ' ' || `secondSum` FROM `transactions` WHERE `primaryKey` = '" +
            key + "'");
    }

    std::shared_ptr<Balance> cash, dollars, loan;
    std::shared_ptr<Categories> food, salary;
};

TEST_F(AccountKindCarryTest, AnExpenseTurnedTransferMovesTheLookalikesWithConvertedAmounts) {
    auto changed = line("changed", Transaction::kExpense, 10, "ATM");
    auto twin = line("twin", Transaction::kExpense, 20, "ATM");
    auto otherText = line("other", Transaction::kExpense, 30, "Rent");
    // Changed on the object and not saved: the call takes the new type and account from this
    // transaction and brings the lookalikes into line with it.
    changed->setTransactionTypeIdentifier(Transaction::kTransfer);
    changed->setSecondCashFlow(dollars);

    // The last argument names the income flag that lines must have to be considered; it is off
    // here, as it is on the lines made for this call.
    EXPECT_TRUE(balances->checkTransactionTypeIfContainsLastImported(
        changed, ofxLines({changed, twin, otherText}, false), true, false));

    // 20 leave the cash account and arrive as 20 × 1.25 dollars; the split line goes.
    EXPECT_EQ(twin->transactionTypeIdentifier(), Transaction::kTransfer);
    EXPECT_DOUBLE_EQ(twin->sum(), 20);
    EXPECT_DOUBLE_EQ(twin->secondSum(), 25);
    EXPECT_TRUE(twin->splitArray().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
                    "'twin'"),
              0);
    EXPECT_EQ(row("twin"), "2 cash dollars  20.0 25.0");
    EXPECT_EQ(otherText->transactionTypeIdentifier(), Transaction::kExpense);
    // Registered again on the new accounts, once.
    fnd::testing::drainMainQueue();
    expectFiguresMatchRows({cash, dollars});
    // 100 from the opening and 25 from the twin. The edited transaction was never saved as a
    // transfer, so its own 12.5 are not in; registering the twin twice would give 150.
    EXPECT_DOUBLE_EQ(dollars->sum(), 125);
}

TEST_F(AccountKindCarryTest, AnIncomeTurnedTransferKeepsWhatArrived) {
    auto changed = line("changed", Transaction::kIncome, 25, "Top-up");
    auto twin = line("twin", Transaction::kIncome, 50, "Top-up");
    // The money came from the dollar account into the cash account.
    changed->setTransactionTypeIdentifier(Transaction::kTransfer);
    // For an income the known amount is the one that arrived, so the cash account moves to the
    // receiving side and the dollar account becomes the source.
    changed->setCashFlow(dollars);
    changed->setSecondCashFlow(cash);

    EXPECT_TRUE(balances->checkTransactionTypeIfContainsLastImported(
        changed, ofxLines({changed, twin}, true), true, true));

    EXPECT_DOUBLE_EQ(twin->secondSum(), 50);
    // The amount that arrived stays at 50 and the other side is worked out from it: 50 × 1.25 =
    // 62.5 dollars left the dollar account.
    EXPECT_DOUBLE_EQ(twin->sum(), 62.5);
    EXPECT_EQ(row("twin"), "2 dollars cash  62.5 50.0");
    expectFiguresMatchRows({cash, dollars});

    // Lines of the other flag are left alone.
    auto expense = line("expense", Transaction::kExpense, 5, "Top-up");
    // The descriptions agree, but the lines are flagged as expenses while the call asks for
    // income, so nothing is found to change.
    EXPECT_FALSE(balances->checkTransactionTypeIfContainsLastImported(
        changed, ofxLines({changed, expense}, false), true, true));
}

TEST_F(AccountKindCarryTest, ALiabilityKindKeepsItsAccountAndDropsForeignCategories) {
    auto changed = line("changed", Transaction::kIncome, 40, "Loan payout");
    auto twin = line("twin", Transaction::kIncome, 60, "Loan payout");
    changed->setTransactionTypeIdentifier(Transaction::kLiabilityGrows);
    changed->setLiabilities(loan);
    changed->setIsBalanceChange(true);

    EXPECT_TRUE(balances->checkTransactionTypeIfContainsLastImported(
        changed, ofxLines({changed, twin}, true), true, true));
    EXPECT_EQ(twin->liabilitiesPrimaryKey(), "loan");
    EXPECT_TRUE(twin->isBalanceChange());
    EXPECT_DOUBLE_EQ(twin->secondSum(), 0);
    // Type 5 with the loan as its liability and no second account; the second sum is 0 because
    // there is no other side to convert for.
    EXPECT_EQ(row("twin"), "5 cash  loan 60.0 0.0");
    // An income kind keeps the income category.
    EXPECT_EQ(storedCategory("twin"), "salary");
    expectFiguresMatchRows({cash, loan});

    // To a loan payment (an expense kind): the principal is the amount, the income category
    // goes.
    changed->setTransactionTypeIdentifier(Transaction::kLiabilityPayment);
    // Runs on the twin that the first half has already turned into a growing liability, this time
    // without saving, so the checks look at the object alone.
    EXPECT_TRUE(balances->checkTransactionTypeIfContainsLastImported(
        changed, ofxLines({changed, twin}, true), false, true));
    EXPECT_DOUBLE_EQ(twin->principal(), 60);
    // The split line itself stays; just its category is taken off, because salary is an income
    // category and a loan payment is an expense.
    EXPECT_FALSE(twin->splitArray().front()->category());
}

TEST_F(AccountKindCarryTest, AFailureHalfwayPutsEveryLineBack) {
    auto changed = line("changed", Transaction::kExpense, 10, "ATM");
    auto first = line("first", Transaction::kExpense, 20, "ATM");
    auto second = line("second", Transaction::kExpense, 30, "ATM");
    changed->setTransactionTypeIdentifier(Transaction::kTransfer);
    changed->setSecondCashFlow(dollars);
    // Recorded after all three expenses were saved, so the figures already include them and must
    // come back to exactly this.
    const double cashBefore = cash->sum();
    const double dollarsBefore = dollars->sum();
    const int64_t journal = journalRows();
    const std::string firstRow = row("first");
    // Refuses the second lookalike alone, so the first may already have been converted, its split
    // line removed and its amounts moved between the accounts.
    ASSERT_EQ(exec("CREATE TRIGGER `fail_second` BEFORE UPDATE ON `transactions` WHEN "
                   "old.primaryKey = 'second' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);

    EXPECT_FALSE(balances->checkTransactionTypeIfContainsLastImported(
        changed, ofxLines({changed, first, second}, false), true, false));

    exec("DROP TRIGGER `fail_second`");
    fnd::testing::drainMainQueue();
    EXPECT_EQ(row("first"), firstRow);
    EXPECT_EQ(storedCategory("first"), "food");
    EXPECT_EQ(journalRows(), journal);
    // The conversion to a transfer drops the split line, so a full return means the type, the
    // empty second account and the very same category on one line again.
    for (const auto& t : {first, second}) {
        EXPECT_EQ(t->transactionTypeIdentifier(), Transaction::kExpense);
        EXPECT_EQ(t->secondCashFlowPrimaryKey(), "");
        ASSERT_EQ(t->splitArray().size(), 1u);
        EXPECT_EQ(t->splitArray().front()->category(), food);
    }
    EXPECT_DOUBLE_EQ(cash->sum(), cashBefore);
    EXPECT_DOUBLE_EQ(dollars->sum(), dollarsBefore);
    expectFiguresMatchRows({cash, dollars});

    // The same carry-over goes through once the rows take it.
    EXPECT_TRUE(balances->checkTransactionTypeIfContainsLastImported(
        changed, ofxLines({changed, first, second}, false), true, false));
    expectFiguresMatchRows({cash, dollars});
    // Both lookalikes arrive now: (20 + 30) × 1.25 = 62.5 dollars on top of the earlier sum. A
    // leftover from the failed try would make it more.
    EXPECT_DOUBLE_EQ(dollars->sum(), dollarsBefore + 62.5);
}

// Holds the three questions about direct connections to their neutral answers: an empty list,
// false and zero.
TEST_F(AccountOnlineBankingTest, DirectConnectionIsNotOffered) {
    EXPECT_TRUE(balances->getArrayDirectConnect().empty());
    EXPECT_FALSE(balances->existUseDirectConnect());
    EXPECT_EQ(balances->getStatisticDirectConnectBalanceCount(0), 0);
}

}  // namespace
}  // namespace orv
