/*
 * Checks how adding, editing and deleting transactions moves the sums, cleared sums and closed
 * state of the accounts involved. A fixture holds four accounts, one of each kind, and most checks
 * take a snapshot, write a transaction, compare, then undo the write and compare with the
 * snapshot. The sums are held against a separately written table of expected changes and against a
 * recount from the rows. Further tests cover closing and reopening accounts, stale figures, writes
 * that fail, an outer savepoint and the options of a write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Sync.h"
#include "app/core/model/TransactionType.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

// The amounts differ from one another so that a mixed-up field shows in the result. A liability
// payment totals 5 + 80 + 20.5 = 105.5.
constexpr double kSum = 50.25;
constexpr double kSecondSum = 40.75;
constexpr double kInterest = 5;
constexpr double kPrincipal = 80;
constexpr double kExtra = 20.5;

// What a transaction does to one account, role by role, as the register's running balance
// adds it up: an independent reference for the registration and for transactionSumForBalance.
double expectedChange(const Balance& account, const Transaction& t) {
    const int32_t type = t.transactionTypeIdentifier();
    const int32_t kind = account.balanceType();
    const std::string& key = account.primaryKey();
    const auto in = [type](std::initializer_list<int32_t> types) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    // The roles are tested one after another and their changes are added, so an account that fills
    // two roles gets both contributions.
    double change = 0;
    if (t.cashFlowPrimaryKey() == key) {
        switch (kind) {
            case Balance::kCashFlow:
                change += in({1, 4, 5, 7, 8}) ? t.sum() : in({0, 2, 3, 6}) ? -t.sum() : 0;
                break;
            // A card's sum is the amount owed, so the signs of a cash account are reversed for
            // types 0 to 6: an expense of 50.25 takes a card from 200 to 250.25. Types 7 and 8 add
            // to the sum for either kind.
            case Balance::kCreditCard:
                change += in({0, 2, 3, 6, 7, 8}) ? t.sum() : in({1, 4, 5}) ? -t.sum() : 0;
                break;
            case Balance::kOtherAsset:
                change += in({7, 8}) ? t.sum() : in({2}) ? -t.sum() : 0;
                break;
            // A transfer out of a liability is borrowing, so it raises the debt: 3000 becomes
            // 3050.25.
            case Balance::kOtherLiability:
                change += in({2, 7, 8}) ? t.sum() : 0;
                break;
        }
    }
    // The destination moves by the second sum, not the first. A transfer from CASH to LOAN takes
    // 50.25 from the cash and lowers the debt by 40.75, to 2959.25.
    if (t.secondCashFlowPrimaryKey() == key && type == Transaction::kTransfer) {
        const bool owed = kind == Balance::kCreditCard || kind == Balance::kOtherLiability;
        change += owed ? -t.secondSum() : t.secondSum();
    }
    // Without the balance-change flag, types 3 and 4 leave the asset's sum as it is and move the
    // cash-flow account alone.
    if (t.assetsPrimaryKey() == key && kind == Balance::kOtherAsset && t.isBalanceChange()) {
        change += type == 3 ? t.sum() : type == 4 ? -t.sum() : 0;
    }
    // Type 5 raises the debt only with the balance-change flag, while type 6 lowers it with or
    // without the flag. Interest is paid but does not reduce the debt: the paying account moves by
    // 105.5 and the liability by 80 + 20.5 = 100.5.
    if (t.liabilitiesPrimaryKey() == key &&
        (kind == Balance::kCreditCard || kind == Balance::kOtherLiability)) {
        if (type == 5 && t.isBalanceChange()) {
            change += t.sum();
        } else if (type == 6) {
            change -= t.principal() + t.extraPayment();
        }
    }
    return change;
}

// Accounts are named by their key in the fixture's map. An empty string leaves that role unfilled.
struct Roles {
    int32_t type;
    std::string cashFlow, second, asset, liability;
    bool balanceChange = false;
};

// Every type with each account kind the editor lets it move.
std::vector<Roles> everyTypeAndKind() {
    const std::vector<std::string> cash = {"CASH", "CARD"};
    const std::vector<std::string> all = {"CASH", "CARD", "ASSET", "LOAN"};
    // The loops give 4 + 12 + 8 + 12 + 8 = 44 cases: types 0 and 1, transfers, types 3 and 4,
    // types 5 and 6, and types 7 and 8.
    std::vector<Roles> cases;
    for (int32_t type : {0, 1}) {
        for (const auto& account : cash) {
            cases.push_back({type, account, "", "", ""});
        }
    }
    for (const auto& source : all) {
        for (const auto& destination : all) {
            // A transfer from an account to itself is left out here;
            // TheSignedChangeComparesAccountsByIdentity covers it.
            if (source != destination) {
                cases.push_back({2, source, destination, "", ""});
            }
        }
    }
    for (int32_t type : {3, 4}) {
        for (const auto& account : cash) {
            for (bool change : {false, true}) {
                cases.push_back({type, account, "", "ASSET", "", change});
            }
        }
    }
    for (int32_t type : {5, 6}) {
        // The card appears both as the paying account and as the liability, but not as both in the
        // same pair.
        for (const auto& [account, liability] : std::vector<std::pair<std::string, std::string>>{
                 {"CASH", "LOAN"}, {"CASH", "CARD"}, {"CARD", "LOAN"}}) {
            for (bool change : {false, true}) {
                cases.push_back({type, account, "", "", liability, change});
            }
        }
    }
    for (int32_t type : {7, 8}) {
        for (const auto& account : all) {
            cases.push_back({type, account, "", "", ""});
        }
    }
    return cases;
}

// A type the ledger does not know (the model reads an unknown identifier as an expense).
std::shared_ptr<TransactionType> unknownType(int32_t identifier) {
    auto type = TransactionType::create();
    type->setIdentifier(identifier);
    return type;
}

// Gives each test four fresh accounts with different opening figures, so that a change booked to
// the wrong account stands out. The map's keys are the accounts' primary keys, which Roles and the
// SQL conditions also use.
class TransactionRegistrationTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        accounts["CASH"] = addAccount("CASH", Balance::kCashFlow, 1000);
        accounts["CARD"] = addAccount("CARD", Balance::kCreditCard, 200);
        accounts["ASSET"] = addAccount("ASSET", Balance::kOtherAsset, 5000);
        accounts["LOAN"] = addAccount("LOAN", Balance::kOtherLiability, 3000);
    }

    // Builds a transaction from its roles without saving or registering it; the caller does that.
    std::shared_ptr<Transaction> make(const Roles& roles, bool cleared) {
        // The total of a liability payment has to equal its parts, because the paying account
        // moves by the total and the liability by principal and extra payment.
        const double sum =
            roles.type == Transaction::kLiabilityPayment ? kInterest + kPrincipal + kExtra : kSum;
        auto t = transaction(roles.type, sum);
        // Takes the setter as a member pointer so that one check for an empty key serves all four
        // roles. The at() call throws on a misspelt key, where operator[] would insert a null
        // account.
        const auto set = [&](const std::string& key, auto setter) {
            if (!key.empty()) {
                ((*t).*setter)(accounts.at(key));
            }
        };
        set(roles.cashFlow, &Transaction::setCashFlow<Balance>);
        set(roles.second, &Transaction::setSecondCashFlow<Balance>);
        set(roles.asset, &Transaction::setAssets<Balance>);
        set(roles.liability, &Transaction::setLiabilities<Balance>);
        if (roles.type == Transaction::kTransfer) {
            t->setSecondSum(kSecondSum);
        }
        if (roles.type == Transaction::kLiabilityPayment) {
            t->setInterest(kInterest);
            t->setPrincipal(kPrincipal);
            t->setExtraPayment(kExtra);
        }
        t->setIsBalanceChange(roles.balanceChange);
        t->setIsCleared(cleared);
        return t;
    }

    // A copy of the values, because the account objects themselves go on changing after the
    // snapshot.
    struct Figures {
        double sum, clearedSum;
        bool deleted, hidden;
    };
    std::map<std::string, Figures> figures() {
        std::map<std::string, Figures> now;
        for (const auto& [key, account] : accounts) {
            now[key] = {account->sum(), account->clearedSum(), account->isDeleted(),
                        account->isHidden()};
        }
        return now;
    }

    std::map<std::string, std::shared_ptr<Balance>> accounts;
};

TEST_F(TransactionRegistrationTest,
       RegisteringMovesEachAccountAsItsRowsSayAndUnregisteringPutsItBack) {
    // The same four accounts serve all 44 * 4 = 176 passes, so each pass has to undo what it did.
    for (const Roles& roles : everyTypeAndKind()) {
        for (bool reconcile : {false, true}) {
            for (bool cleared : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "type " << roles.type << " " << roles.cashFlow << ">"
                             << roles.second << roles.asset << roles.liability << " change "
                             << roles.balanceChange << " reconcile " << reconcile << " cleared "
                             << cleared);
                // Reconciliation is kept by cash accounts only.
                for (const char* key : {"CASH", "CARD"}) {
                    accounts[key]->setUseReconcile(reconcile);
                }
                // The reconcile switch comes first, then settling, then the snapshot. In any other
                // order `before` might not be the state from which the transaction starts.
                for (const auto& [key, account] : accounts) {
                    settle(account);
                }
                const auto before = figures();
                auto t = make(roles, cleared);
                ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());

                // Type 4 without the balance-change flag closes the asset: it becomes deleted and
                // hidden, in memory and in its row, where the two flags add up to 2. The checks
                // further down expect an open account, so the loop skips them for it.
                const bool sale = roles.type == Transaction::kAssetOut && !roles.balanceChange;
                for (const auto& [key, account] : accounts) {
                    SCOPED_TRACE(key);
                    const Figures& was = before.at(key);
                    if (sale && key == "ASSET") {
                        EXPECT_TRUE(account->isDeleted() && account->isHidden());
                        EXPECT_EQ(count("SELECT `isHidden` + `isDeleted` FROM `balance` WHERE "
                                        "`primaryKey` = 'ASSET'"),
                                  2);
                        EXPECT_NEAR(account->sum(), balances->getSumForObject(account, false),
                                    1e-9);
                        continue;
                    }
                    // The change is first checked against the reference table and only then used
                    // to predict the new sum, so an error in transactionSumForBalance cannot
                    // confirm itself. Accounts with no role in the transaction go through the same
                    // checks with a change of 0.
                    const double change = transactions->transactionSumForBalance(account, t);
                    EXPECT_NEAR(change, expectedChange(*account, *t), 1e-9);
                    EXPECT_NEAR(account->sum(), was.sum + change, 1e-9);
                    EXPECT_NEAR(account->sum(), balances->getSumForObject(account, false), 1e-9);
                    // The cleared sum follows when the transaction is cleared and the account
                    // reconciles. An uncleared expense of 50.25 takes CASH from 1000 to 949.75 and
                    // leaves its cleared sum alone.
                    const bool mirrored = cleared && account->useReconcile();
                    EXPECT_NEAR(account->clearedSum(), was.clearedSum + (mirrored ? change : 0),
                                1e-9);
                    if (account->useReconcile()) {
                        EXPECT_NEAR(account->clearedSum(), balances->getSumForObject(account, true),
                                    1e-9);
                    }
                    EXPECT_FALSE(account->isDeleted());
                }

                // Deleting has to bring back the sums and also reopen an asset that the sale
                // closed.
                ASSERT_TRUE(transactions->deleteWithUnregisteredObject(t, false).ok());
                for (const auto& [key, was] : before) {
                    SCOPED_TRACE(key);
                    const auto& account = accounts[key];
                    EXPECT_NEAR(account->sum(), was.sum, 1e-9);
                    EXPECT_NEAR(account->clearedSum(), was.clearedSum, 1e-9);
                    EXPECT_EQ(account->isDeleted(), was.deleted);
                    EXPECT_EQ(account->isHidden(), was.hidden);
                }
                // The loop above looks at the objects in memory; this confirms that no row was
                // left marked as deleted either.
                EXPECT_EQ(count("SELECT COUNT(*) FROM `balance` WHERE `isDeleted` = 1"), 0);
            }
        }
    }
}

TEST_F(TransactionRegistrationTest, APaidOffLoanClosesAndReopensButACardNeverCloses) {
    struct Case {
        const char* liability;
        bool closes;
    };
    // Both accounts are paid down to 0, but the loan alone is expected to close. The card goes
    // through the same steps and has to stay open throughout.
    for (const Case& c : std::vector<Case>{{"LOAN", true}, {"CARD", false}}) {
        SCOPED_TRACE(c.liability);
        auto liability = accounts[c.liability];
        settle(liability);
        const double owed = liability->sum();
        const std::string stored =
            std::string("SELECT `isDeleted` + `isHidden` FROM `balance` WHERE `primaryKey` = '") +
            c.liability + "'";
        // Principal and extra payment bring the debt to 0.
        const auto payOff = [&] {
            auto payment = transaction(Transaction::kLiabilityPayment, owed + kInterest);
            payment->setCashFlow(accounts["CASH"]);
            payment->setLiabilities(liability);
            payment->setInterest(kInterest);
            payment->setPrincipal(owed - 100);
            payment->setExtraPayment(100);
            EXPECT_TRUE(transactions->addWithRegisteredObject(payment, false).ok());
            EXPECT_NEAR(liability->sum(), 0, 1e-9);
            EXPECT_EQ(liability->isDeleted(), c.closes);
            EXPECT_EQ(liability->isHidden(), c.closes);
            // The query adds the two flags, so 2 means that both are stored and 0 that neither is.
            EXPECT_EQ(count(stored), c.closes ? 2 : 0);
            return payment;
        };
        // Taking the payment back restores the account and its debt.
        ASSERT_TRUE(transactions->deleteWithUnregisteredObject(payOff(), false).ok());
        EXPECT_NEAR(liability->sum(), owed, 1e-9);
        EXPECT_FALSE(liability->isDeleted() || liability->isHidden());
        EXPECT_EQ(count(stored), 0);

        // Borrowing again on a closed loan opens it.
        auto payment = payOff();
        auto borrowing = transaction(Transaction::kLiabilityGrows, 10);
        borrowing->setCashFlow(accounts["CASH"]);
        borrowing->setLiabilities(liability);
        // Without this flag the borrowing would move the cash account and leave the liability at
        // 0.
        borrowing->setIsBalanceChange(true);
        ASSERT_TRUE(transactions->addWithRegisteredObject(borrowing, false).ok());
        EXPECT_NEAR(liability->sum(), 10, 1e-9);
        EXPECT_FALSE(liability->isDeleted() || liability->isHidden());
        EXPECT_EQ(count(stored), 0);
        // The writes are undone newest first: the debt goes from 10 back to 0, and removing the
        // payment then restores the full amount.
        ASSERT_TRUE(transactions->deleteWithUnregisteredObject(borrowing, false).ok());
        ASSERT_TRUE(transactions->deleteWithUnregisteredObject(payment, false).ok());
        EXPECT_NEAR(liability->sum(), owed, 1e-9);
    }
}

TEST_F(TransactionRegistrationTest, HidingAnAccountDeletesItsOpeningAndRestoringBringsItBack) {
    auto cash = accounts["CASH"];
    // Reads the flag from the stored opening row, since hiding and restoring must reach the
    // database as well as the account object.
    const auto openingDeleted = [&] {
        return count(
            "SELECT `isDeleted` FROM `transactions` WHERE `transactionType` = 7 AND "
            "`cashFlowPrimaryKey` = 'CASH'");
    };
    ASSERT_EQ(openingDeleted(), 0);
    ASSERT_TRUE(balances->hideObject(cash).ok());
    EXPECT_TRUE(cash->isDeleted() && cash->isHidden());
    EXPECT_EQ(openingDeleted(), 1);
    ASSERT_TRUE(balances->restoreObject(cash).ok());
    EXPECT_FALSE(cash->isDeleted() || cash->isHidden());
    EXPECT_EQ(openingDeleted(), 0);
    // The other accounts' openings are untouched.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = 7 AND "
                    "`isDeleted` = 1"),
              0);
}

TEST_F(TransactionRegistrationTest, AnOtherAssetTakesItsRecountOnlyWhenRegistering) {
    auto asset = accounts["ASSET"];
    // A figure that went stale: registering a transfer in sets it to what the rows say.
    asset->setSum(123);
    auto transfer = transaction(Transaction::kTransfer, 100);
    transfer->setCashFlow(accounts["CASH"]);
    transfer->setSecondCashFlow(asset);
    transfer->setSecondSum(100);
    // The rows give 5000 + 100 = 5100. Adding the transfer to the stale figure would give 223
    // instead.
    ASSERT_TRUE(transactions->addWithRegisteredObject(transfer, false).ok());
    EXPECT_NEAR(asset->sum(), 5100, 1e-9);
    // Taking it off moves it by the transfer only.
    asset->setSum(200);
    // Moves the figure by the transfer's second sum, 200 - 100 = 100, where a recount would
    // replace the 200 altogether.
    transactions->unregisterTransaction(transfer, false);
    EXPECT_NEAR(asset->sum(), 100, 1e-9);
}

TEST_F(TransactionRegistrationTest, TheSignedChangeComparesAccountsByIdentity) {
    auto cash = accounts["CASH"];
    auto card = accounts["CARD"];
    // `asked` is the account whose change is requested. It may be the source, the destination,
    // both or neither.
    struct Case {
        int32_t type;
        std::shared_ptr<Balance> source, destination, asked;
        double expected;
    };
    // The first sum is 50 and the second 45, so each result shows which side was counted. Cash to
    // itself gives -50 + 45 = -5, and a card to itself gives 50 - 45 = 5 because its signs are
    // reversed.
    const std::vector<Case> cases = {
        {Transaction::kExpense, cash, nullptr, cash, -50},
        {Transaction::kExpense, card, nullptr, card, 50},
        // The cash-flow side's change, whichever account is asked.
        {Transaction::kIncome, card, nullptr, cash, -50},
        {Transaction::kOpeningBalance, card, nullptr, cash, 50},
        {Transaction::kTransfer, cash, card, cash, -50},
        {Transaction::kTransfer, cash, card, card, -45},
        {Transaction::kTransfer, card, cash, cash, 45},
        // Source and destination at once: both contributions.
        {Transaction::kTransfer, cash, cash, cash, -5},
        {Transaction::kTransfer, card, card, card, 5},
        {Transaction::kTransfer, cash, card, accounts["LOAN"], 0},
        // Another record of the same account is another account.
        {Transaction::kTransfer, cash, card, std::dynamic_pointer_cast<Balance>(cash->copyObject()),
         0},
        {9, cash, nullptr, cash, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " expected " << c.expected);
        auto t = transaction(c.type, 50);
        // Identifiers past the last known type are put on the record as a hand-built type.
        if (c.type > Transaction::kBalanceAdjustment) {
            t->setTransactionType(unknownType(c.type));
        }
        t->setCashFlow(c.source);
        t->setSecondCashFlow(c.destination);
        t->setSecondSum(45);
        EXPECT_DOUBLE_EQ(transactions->changeCashFlow(c.asked, t), c.expected);
    }
}

TEST_F(TransactionRegistrationTest, AnUnknownTypeMovesNothing) {
    const auto before = figures();
    auto t = transaction(Transaction::kExpense, 50);
    // The record starts as an expense and then has its type replaced, so registration meets
    // identifier 9 on a record that does have an account and a sum.
    t->setTransactionType(unknownType(9));
    t->setCashFlow(accounts["CASH"]);
    transactions->registerTransaction(t, false);
    transactions->unregisterTransaction(t, false);
    for (const auto& [key, was] : before) {
        EXPECT_DOUBLE_EQ(accounts[key]->sum(), was.sum);
    }
}

TEST_F(TransactionRegistrationTest, AWriteThatFailsPutsBackWhatItTookOff) {
    auto cash = accounts["CASH"];
    auto registered = transaction(Transaction::kExpense, 30);
    registered->setCashFlow(cash);
    ASSERT_TRUE(transactions->addWithRegisteredObject(registered, false).ok());
    // This figure, 970, is the baseline for every case below, since each failed write has to leave
    // it unchanged.
    const double afterAdd = cash->sum();
    ASSERT_NEAR(afterAdd, 1000 - 30, 1e-9);

    // Pairs the kind of SQL statement that is made to fail with the call that issues it.
    struct Case {
        const char* operation;
        std::function<fnd::Status()> write;
    };
    // A change that was kept after a failure would show as 963 for the insert, and as 1000 for an
    // edit or delete that had taken the 30 off. Both ways of deleting are covered.
    const std::vector<Case> cases = {
        {"INSERT",
         [&] {
             auto fresh = transaction(Transaction::kExpense, 7);
             fresh->setCashFlow(cash);
             return transactions->addWithRegisteredObject(fresh, false);
         }},
        {"UPDATE",
         [&] {
             // The edit would register 30 again after taking 30 off.
             return transactions->editWithRegisteredObject(registered, true, false);
         }},
        {"DELETE", [&] { return transactions->deleteWithUnregisteredObject(registered, false); }},
        {"DELETE", [&] { return transactions->deleteRegisteredTransactionDirect(registered); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // The failure is lifted again before the next case. The cases share `registered`, so each
        // depends on the one before having left its row and its registration in place.
        failWritesTo("transactions", c.operation);
        EXPECT_FALSE(c.write().ok());
        allowWritesTo("transactions", c.operation);
        EXPECT_NEAR(cash->sum(), afterAdd, 1e-9);
        // One expense row must remain: the failed insert added none and the failed deletions
        // removed none.
        EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = 0"), 1);
    }
}

TEST_F(TransactionRegistrationTest, InsideAnOuterSavepointFiguresMoveOnlyWhenItCommits) {
    auto cash = accounts["CASH"];
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        settle(cash);
        const double before = cash->sum();
        // Opens an outer savepoint around the add, so a successful add is not yet final.
        ASSERT_TRUE(provider->beginTransaction());
        auto t = transaction(Transaction::kIncome, 25);
        t->setCashFlow(cash);
        ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
        // Later changes to the record inside the savepoint do not reach what was registered.
        t->setSum(999);
        // The add has returned ok, yet the account in memory still shows the old sum, because the
        // outer savepoint may still be rolled back.
        EXPECT_DOUBLE_EQ(cash->sum(), before);
        if (commit) {
            ASSERT_TRUE(provider->commitTransaction());
        } else {
            ASSERT_TRUE(provider->rollbackTransaction());
        }
        // After a commit the sum rises by 25, the amount at the time of the add, and not by 999.
        // After a rollback it stays where it was.
        EXPECT_NEAR(cash->sum(), before + (commit ? 25 : 0), 1e-9);
        EXPECT_NEAR(cash->sum(), balances->getSumForObject(cash, false), 1e-9);
    }
}

// Beside moving the figures, a write with registration does what its options say: the row's
// journal entry and its send, an add's check of the opening balances, and telling the
// observers at the end (`perform`, which the row's own write never does).
TEST_F(TransactionRegistrationTest, TheWritesWithRegistrationDoWhatTheirOptionsSay) {
    int told = 0;
    transactions->addTarget(nullptr, [&told] { ++told; });
    // Counts the sent entries for one transaction's key, so that entries for accounts or opening
    // balances do not disturb the result. Entries without an item are skipped.
    const auto sentFor = [this](const std::string& key) {
        int64_t sends = 0;
        for (const auto& sent : cloud->sentEntries()) {
            sends += sent.entry && sent.entry->itemId() == key ? 1 : 0;
        }
        return sends;
    };
    // `journaled` expects one new send for the transaction, and `heard` expects at least one call
    // to the observer.
    struct Case {
        const char* name;
        bool edit;
        WriteOptions options;
        bool journaled;
        bool heard;
        // Adds only: an expense dated before the account's opening balance moves it.
        bool openingMoved;
    };
    // Options that a case does not name keep their default values, so each case shows the effect
    // of the ones it switches off.
    const std::vector<Case> cases = {
        {"add", false, {}, true, true, true},
        {"add, observers not told", false, {.perform = false}, true, false, true},
        {"add, no journal entry",
         false,
         {.editSync = false, .sendICloud = false},
         false,
         true,
         true},
        {"add, no opening check", false, {.checkOpening = false}, true, true, false},
        {"edit", true, {}, true, true, false},
        {"edit, observers not told", true, {.perform = false}, true, false, false},
        {"edit, figures only",
         true,
         {.editSync = false, .perform = false, .sendICloud = false},
         false,
         false,
         false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an account of its own, because a moved opening date would otherwise carry
        // over into the next case.
        auto account = addAccount("OPTIONS" + std::to_string(index++), Balance::kCashFlow, 100);
        auto t = transaction(Transaction::kExpense, 30);
        t->setCashFlow(account);
        t->setDate(fnd::Date(kOpeningDate - 500));
        // An edit here expects the old registration to be off already. The sum goes from 100 to 70
        // with the add, back to 100, and then to 55 with the edited amount. Setting 45 before
        // unregistering would take off the wrong amount and end at 70.
        if (c.edit) {
            ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
            transactions->unregisterTransaction(t, false);
            t->setSum(45);
        }
        // Lets the work left by the setup finish before the counter is reset, so that its
        // notifications are not credited to the write under test.
        fnd::RunLoop::main().runUntilIdle();
        told = 0;
        // In the edit cases the setup's add may already have sent an entry for this key, so the
        // difference is what counts.
        const int64_t sentBefore = sentFor(t->primaryKey());
        const auto openingBefore = transactions->openingTransactionDate(account->primaryKey());
        ASSERT_TRUE(openingBefore);

        const fnd::Status status = c.edit
                                       ? transactions->editWithRegisteredObject(t, false, c.options)
                                       : transactions->addWithRegisteredObject(t, c.options);
        ASSERT_TRUE(status.ok());
        // Sends and notifications can arrive through the main run loop, so it has to run dry
        // before they are counted.
        fnd::RunLoop::main().runUntilIdle();

        EXPECT_NEAR(account->sum(), 100 - t->sum(), 1e-9);
        EXPECT_NEAR(account->sum(), balances->getSumForObject(account, false), 1e-9);
        EXPECT_EQ(sentFor(t->primaryKey()) - sentBefore, c.journaled ? 1 : 0);
        EXPECT_EQ(told > 0, c.heard);
        const auto openingAfter = transactions->openingTransactionDate(account->primaryKey());
        ASSERT_TRUE(openingAfter);
        // The setup of an edit has already added a transaction with this early date, so the
        // opening date is compared for adds alone.
        if (!c.edit) {
            EXPECT_EQ(*openingAfter != *openingBefore, c.openingMoved);
        }
    }
}

}  // namespace
}  // namespace orv
