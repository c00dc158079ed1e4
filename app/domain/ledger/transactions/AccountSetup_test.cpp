#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Sync.h"
#include "app/core/journal/SyncDataChecker.h"
#include "app/core/storage/SQLiteConnection.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/ShiftedWallClock.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The account editor's save, the first account of a profile, switching reconciliation off and
// the account status, on a profile with the transaction logic.
class AccountSetupTest : public testing::RegistrationTest {
protected:
    void TearDown() override {
        AccountLifecycleHooks::setShared({});
        RegistrationTest::TearDown();
    }
    std::shared_ptr<Currency> euro() {
        return std::dynamic_pointer_cast<Currency>(provider->defaultCurrency());
    }
    int64_t systemRows(int type, const std::string& key) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = " +
                     std::to_string(type) + " AND `cashFlowPrimaryKey` = '" + key + "'");
    }
    double systemSum(int type, const std::string& key, const char* column = "sum") {
        StatementPtr statement = provider->prepareStatement(
            std::string("SELECT `") + column + "` FROM `transactions` WHERE `transactionType` = " +
            std::to_string(type) + " AND `cashFlowPrimaryKey` = '" + key + "'");
        const StatementPtr keep = statement;
        double value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    std::shared_ptr<Balance> newAccount(const std::string& key, int32_t type) {
        auto made = Balance::create();
        made->setPrimaryKey(key);
        made->setBalanceType(type);
        return made;
    }
    // Closes the open profile and opens the one of `key` in its place, with its logic objects.
    void switchToProfile(const std::string& key) {
        fnd::testing::drainMainQueue();
        provider->closeDatabase();
        provider = openLedgerProfile(key);
        ASSERT_TRUE(provider);
        model->environment->provider = provider;
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        balances = provider->getLogic<BalanceLogic>();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(balances && transactions);
    }
    // Clears the uncleared transactions of every account that does not reconcile one edit at a
    // time, each edit followed by its own check of the opening balances, in the clean-up's
    // order.
    void clearEditByEdit() {
        const auto accounts =
            testing::rowsOf(*provider, "SELECT * FROM `balance` WHERE `useReconcile` = 0");
        for (const std::string& row : accounts) {
            const std::string key = row.substr(0, row.find('|'));
            StatementPtr statement = provider->prepareStatement(
                "SELECT * FROM `transactions` WHERE `isCleared` = 0 AND `isDeleted` = 0 AND "
                "(`cashflowPrimaryKey` = ?1 OR `secondcashflowprimarykey` = ?1) ");
            const StatementPtr keep = statement;
            statementBindString(keep, 1, key);
            std::vector<std::string> keys;
            while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
                keys.push_back(statementColumnString(keep, 0));
            }
            provider->sqlite_finalize(keep);
            for (const std::string& transactionKey : keys) {
                auto record = transactions->getObjectFromBase(transactionKey);
                ASSERT_TRUE(record);
                record->setIsCleared(true);
                ASSERT_TRUE(transactions->editObject(record, {.perform = false}).ok());
            }
        }
    }
    // Every transaction row in a fixed order; in the rows the fixture did not make, the keys
    // made with them (the row's own, its repetition rule's) show as "made".
    std::vector<std::string> comparableRows(const std::vector<std::string>& fixtureKeys) {
        std::vector<std::string> rows = testing::rowsOf(*provider, "SELECT * FROM `transactions`");
        for (std::string& row : rows) {
            const std::string key = row.substr(0, row.find('|')) + "|";
            if (std::find(fixtureKeys.begin(), fixtureKeys.end(), key) != fixtureKeys.end()) {
                continue;
            }
            std::string masked;
            std::istringstream fields(row);
            for (std::string field; std::getline(fields, field, '|');) {
                masked += (fnd::isUUIDString(field) ? std::string("made") : field) + "|";
            }
            row = masked;
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The journal's entries (key, table, action, whether dated at the epoch's first second).
    std::vector<std::string> comparableJournal(const std::vector<std::string>& fixtureKeys) {
        std::vector<std::string> rows = testing::rowsOf(
            *provider, "SELECT `itemId`, `tableName`, `action`, `systemDate` = 1 FROM `sync`");
        for (std::string& row : rows) {
            const std::string key = row.substr(0, row.find('|')) + "|";
            if (std::find(fixtureKeys.begin(), fixtureKeys.end(), key) == fixtureKeys.end() &&
                row.find("|transactions|") != std::string::npos) {
                row = "made|" + row.substr(key.size());
            }
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void settleQueues() {
        for (int round = 0; round < 5; ++round) {
            balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
            balances->statusQueue()->waitUntilAllOperationsAreFinished();
            fnd::testing::drainMainQueue();
        }
    }
};

TEST_F(AccountSetupTest, TheEditorTurnsTypedBalancesIntoOpeningsAndAdjustments) {
    // A new card: the balance and the limit rounded to the currency's two places.
    auto card = newAccount("CARD", Balance::kCreditCard);
    ASSERT_TRUE(
        balances->saveObject(card, "Card", "470", "", euro(), 250.004, 1000, true, true, true)
            .ok());
    EXPECT_DOUBLE_EQ(systemSum(7, "CARD"), 250);
    EXPECT_DOUBLE_EQ(systemSum(7, "CARD", "secondSum"), 1000);
    EXPECT_EQ(count("SELECT `indexNumber` FROM `balance` WHERE `primaryKey` = 'CARD'"), 0);
    // The given picture is the row's, as it is the record's the channels send.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance` WHERE `primaryKey` = 'CARD' AND "
                    "`imageName` = '470'"),
              1);
    EXPECT_TRUE(card->useReconcile() && card->defaultCleared());
    EXPECT_DOUBLE_EQ(card->clearedSum(), 250);

    struct Edit {
        const char* what;
        double from, to, limitTo;
        std::optional<double> adjustment;
    };
    const std::vector<Edit> edits = {
        {"below the currency's places", 100, 100.004, 0, std::nullopt},
        {"a lower balance", 100, 80, 0, -20},
        {"only the limit", 100, 100, 500, std::nullopt},
    };
    int n = 0;
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const std::string key = "E" + std::to_string(++n);
        auto account = newAccount(key, Balance::kCreditCard);
        ASSERT_TRUE(
            balances->saveObject(account, key, "", "", euro(), e.from, 0, true, false, false).ok());
        ASSERT_TRUE(
            balances->saveObject(account, key, "", "", euro(), e.to, e.limitTo, false, false, false)
                .ok());
        EXPECT_EQ(systemRows(8, key), e.adjustment ? 1 : 0);
        if (e.adjustment) {
            EXPECT_DOUBLE_EQ(systemSum(8, key), *e.adjustment);
        }
        settleQueues();
        EXPECT_DOUBLE_EQ(account->sum(), balances->getSumForObject(account, false));
    }
    // Without a name nothing is saved.
    EXPECT_FALSE(
        balances->saveObject(newAccount("NONAME", 0), "", "", "", euro(), 1, 0, true, false, false)
            .ok());
    EXPECT_EQ(systemRows(7, "NONAME"), 0);
}

TEST_F(AccountSetupTest, ANewAccountThatCannotBeStoredLeavesNoOpeningBalance) {
    addAccount("FIRST", Balance::kCashFlow, 10);
    failWritesTo("balance", "UPDATE");  // renumbering the others fails
    auto account = newAccount("NEW", Balance::kCashFlow);
    EXPECT_FALSE(
        balances->saveObject(account, "New", "", "", euro(), 70, 0, true, false, false).ok());
    allowWritesTo("balance", "UPDATE");
    EXPECT_EQ(systemRows(7, "NEW"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance` WHERE `primaryKey` = 'NEW'"), 0);
    EXPECT_EQ(count("SELECT `indexNumber` FROM `balance` WHERE `primaryKey` = 'FIRST'"), 0);
    EXPECT_FALSE(balances->sharedAccount("NEW"));
}

// The answer of who the shared profile's user is reads the cloud engine's store on its queue,
// and a received change holds that queue while it waits for the profile: asked while a save
// holds the profile, the two wait on each other for good.
TEST_F(AccountSetupTest, TheSharedProfilesUserIsAskedBeforeASaveHoldsTheProfile) {
    int asked = 0;
    int askedHoldingTheProfile = 0;
    AccountLifecycleHooks hooks;
    hooks.currentProfileUserKey = [&]() -> std::optional<std::string> {
        ++asked;
        askedHoldingTheProfile += provider->inTransactionOnThisThread() ? 1 : 0;
        return std::string("USER-1");
    };
    AccountLifecycleHooks::setShared(hooks);
    auto account = newAccount("SHARED", Balance::kCashFlow);
    ASSERT_TRUE(
        balances->saveObject(account, "Shared", "", "", euro(), 40, 0, true, false, false).ok());
    ASSERT_TRUE(
        balances->saveObject(account, "Shared", "", "", euro(), 55, 0, false, false, false).ok());
    ASSERT_EQ(exec("DELETE FROM `balance` WHERE `primaryKey` = 'BC6253CF-1B97-43CD-AACF-6CDC8AC708CC'"),
              SQLITE_DONE);
    ASSERT_EQ(exec("DELETE FROM `transactions` WHERE `primaryKey` = "
                   "'CC6253CF-1B97-43CD-AACF-6CDC8AC708CC'"),
              SQLITE_DONE);
    ASSERT_TRUE(balances->fillNewDatabase().ok());
    EXPECT_GE(asked, 3);
    EXPECT_EQ(askedHoldingTheProfile, 0);
    // The opening balance, the adjustment and the wallet's opening name the user.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `userId` = 'USER-1' AND "
                    "`transactionType` IN (7, 8) AND `cashFlowPrimaryKey` IN ('SHARED', "
                    "'BC6253CF-1B97-43CD-AACF-6CDC8AC708CC')"),
              3);
}

TEST_F(AccountSetupTest, ANewProfileStartsWithItsWallet) {
    ASSERT_EQ(exec("DELETE FROM `balance`"), SQLITE_DONE);
    ASSERT_TRUE(balances->fillNewDatabase().ok());
    EXPECT_EQ(text("SELECT `name` FROM `balance`"), "Wallet");
    EXPECT_EQ(text("SELECT `primaryKey` FROM `balance`"), "BC6253CF-1B97-43CD-AACF-6CDC8AC708CC");
    EXPECT_EQ(text("SELECT `primaryKey` FROM `transactions` WHERE `cashFlowPrimaryKey` = "
                   "'BC6253CF-1B97-43CD-AACF-6CDC8AC708CC' AND `transactionType` = 7"),
              "CC6253CF-1B97-43CD-AACF-6CDC8AC708CC");
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM `sync` WHERE `itemId` IN "
              "('BC6253CF-1B97-43CD-AACF-6CDC8AC708CC', "
              "'CC6253CF-1B97-43CD-AACF-6CDC8AC708CC') AND CAST(`systemDate` AS INTEGER) = 1"),
        2);
    // The transaction is journaled first.
    EXPECT_EQ(text("SELECT `itemId` FROM `sync` ORDER BY rowid LIMIT 1"),
              "CC6253CF-1B97-43CD-AACF-6CDC8AC708CC");
}

TEST_F(AccountSetupTest, SwitchingReconciliationOffClearsBothSidesAndAllOrNothing) {
    auto cash = addAccount("CASH", Balance::kCashFlow, 100, true);
    auto other = addAccount("OTHER", Balance::kCashFlow, 100, true);
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        auto made = transaction(i == 2 ? Transaction::kTransfer : Transaction::kExpense, 5);
        made->setCashFlow(i == 2 ? other : cash);
        if (i == 2) {
            made->setSecondCashFlow(cash);
            made->setSecondSum(5);
        }
        made->setIsCleared(false);
        ASSERT_TRUE(transactions->addObject(made).ok());
        keys.push_back(made->primaryKey());
    }
    auto unclearedOfCash = [&] {
        return count(
            "SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 0 AND "
            "(`cashFlowPrimaryKey` = 'CASH' OR `secondCashFlowPrimaryKey` = 'CASH')");
    };
    ASSERT_EQ(exec("CREATE TRIGGER `fail_third` BEFORE UPDATE ON `transactions` WHEN "
                   "OLD.`primaryKey` = '" +
                   keys[2] + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    EXPECT_FALSE(balances->offReconcilationStatus(cash).ok());
    EXPECT_EQ(unclearedOfCash(), 3);
    exec("DROP TRIGGER `fail_third`");

    // Switching on changes nothing; switching off through the editor clears them.
    EXPECT_FALSE(balances->needOffRecincile(cash));
    cash->setUseReconcile(false);
    EXPECT_TRUE(balances->needOffRecincile(cash));
    ASSERT_TRUE(balances->editObject(cash).ok());
    EXPECT_EQ(unclearedOfCash(), 0);
}

// The clean-up of an older profile clears every uncleared transaction of the accounts that do not
// reconcile, all of them in one savepoint: a failure part way leaves every row, every journal
// entry and every record as it was, and the next run does the whole of it.
TEST_F(AccountSetupTest, ClearingEveryAccountThatDoesNotReconcileIsAllOrNothing) {
    auto first = addAccount("FIRST", Balance::kCashFlow, 100);
    auto second = addAccount("SECOND", Balance::kCashFlow, 50);
    auto reconciled = addAccount("RECONCILED", Balance::kCashFlow, 10, true);
    std::vector<std::shared_ptr<Transaction>> made;
    auto add = [&](const std::shared_ptr<Balance>& from, const std::shared_ptr<Balance>& to,
                   double date) {
        auto row = transaction(to ? Transaction::kTransfer : Transaction::kExpense, 5);
        row->setCashFlow(from);
        if (to) {
            row->setSecondCashFlow(to);
            row->setSecondSum(5);
        }
        row->setDate(fnd::Date(date));
        row->setIsCleared(false);
        EXPECT_TRUE(transactions->addObject(row).ok());
        made.push_back(row);
    };
    add(first, nullptr, 2000);
    add(first, nullptr, 2100);
    add(reconciled, second, 2200);  // the reconciled account's transfer into the second
    add(second, nullptr, 2300);
    add(reconciled, nullptr, 2400);  // stays uncleared: neither side is cleared by the clean-up
    // The records as the screens hold them: the ones the clean-up edits.
    std::vector<std::shared_ptr<Transaction>> shown;
    for (const auto& row : made) {
        shown.push_back(transactions->getTransaction(row->primaryKey()));
        ASSERT_TRUE(shown.back());
    }
    const std::string everything = "SELECT * FROM `transactions` ORDER BY `primaryKey`";
    const std::string journal = "SELECT * FROM `sync` ORDER BY `itemId`";
    const auto rowsBefore = testing::rowsOf(*provider, everything);
    const auto journalBefore = testing::rowsOf(*provider, journal);
    // The rows to be cleared, found independently of the clean-up.
    const std::string toClear =
        "SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 0 AND `isDeleted` = 0 AND "
        "(`cashFlowPrimaryKey` IN ('FIRST', 'SECOND') OR `secondCashFlowPrimaryKey` IN "
        "('FIRST', 'SECOND'))";
    ASSERT_EQ(count(toClear), 4);
    const int64_t cacheBefore = count("PRAGMA cache_size");

    // The second account's own expense cannot be written: the first account's are done by then.
    ASSERT_EQ(exec("CREATE TRIGGER `fail_second` BEFORE UPDATE ON `transactions` WHEN "
                   "OLD.`primaryKey` = '" +
                   made[3]->primaryKey() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    (void)balances->offReconcilationForAllBalanceNotUseReconcilation();
    EXPECT_EQ(testing::rowsOf(*provider, everything), rowsBefore);
    EXPECT_EQ(testing::rowsOf(*provider, journal), journalBefore);
    for (const auto& record : shown) {
        EXPECT_FALSE(record->isCleared()) << record->primaryKey();
    }

    EXPECT_EQ(count("PRAGMA cache_size"), cacheBefore);  // the walk's larger cache is given back

    exec("DROP TRIGGER `fail_second`");
    (void)balances->offReconcilationForAllBalanceNotUseReconcilation();
    EXPECT_EQ(count(toClear), 0);
    EXPECT_EQ(count("PRAGMA cache_size"), cacheBefore);
    EXPECT_EQ(count("SELECT `isCleared` FROM `transactions` WHERE `primaryKey` = '" +
                    made[4]->primaryKey() + "'"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 1 AND "
                    "`transactionType` <> 7"),
              4);
    EXPECT_NE(testing::rowsOf(*provider, journal), journalBefore);
    for (const auto& record : shown) {
        EXPECT_TRUE(record->isCleared() || record == shown[4]) << record->primaryKey();
    }
    // Nothing of an account that does not reconcile is left out of its cleared balance.
    for (const auto& account : {first, second}) {
        EXPECT_DOUBLE_EQ(balances->getSumForObject(account, true),
                         balances->getSumForObject(account, false))
            << account->primaryKey();
    }
}

// Checking the opening balances once per account after all the edits leaves the rows and the
// journal as a check after every edit did, also where the openings are out of place: one long
// before the first transaction, one after it, two missing, and an opening of a reconciled
// account after a transfer into it.
TEST_F(AccountSetupTest, ClearingChecksEachOpeningOnceWithTheResultOfACheckAfterEveryEdit) {
    auto a = addAccount("A", Balance::kCashFlow, 100);
    auto b = addAccount("B", Balance::kCashFlow, 50);
    auto c = addAccount("C", Balance::kCashFlow, 0);
    auto d = addAccount("D", Balance::kCashFlow, 10);
    auto e = addAccount("E", Balance::kCashFlow, 10, true);
    auto f = addAccount("F", Balance::kCashFlow, 5);
    auto r = addAccount("R", Balance::kCashFlow, 20, true);
    auto add = [&](const std::shared_ptr<Balance>& from, const std::shared_ptr<Balance>& to,
                   double date, bool cleared = false, bool deleted = false) {
        auto row = transaction(to ? Transaction::kTransfer : Transaction::kExpense, 3);
        row->setCashFlow(from);
        if (to) {
            row->setSecondCashFlow(to);
            row->setSecondSum(3);
        }
        row->setDate(fnd::Date(date));
        row->setIsCleared(cleared);
        row->setIsDeleted(deleted);
        ASSERT_TRUE(transactions->addObject(row).ok());
    };
    add(a, nullptr, 2000);
    add(a, nullptr, 2100);
    add(a, e, 2200);                     // a transfer into the reconciled account
    add(a, nullptr, 2600, false, true);  // deleted: not touched
    add(b, nullptr, 3000);
    add(b, a, 3050);
    add(b, nullptr, 3100);
    add(c, nullptr, 4000);
    add(d, nullptr, 2000);
    add(f, nullptr, 2000, true);
    add(r, nullptr, 2500);
    auto openingOf = [](const std::string& key) {
        return "`transactionType` = 7 AND `cashFlowPrimaryKey` = '" + key + "'";
    };
    ASSERT_EQ(exec("UPDATE `transactions` SET `date` = 500 WHERE " + openingOf("A")), SQLITE_DONE);
    ASSERT_EQ(exec("DELETE FROM `transactions` WHERE " + openingOf("B")), SQLITE_DONE);
    ASSERT_EQ(exec("DELETE FROM `transactions` WHERE " + openingOf("C")), SQLITE_DONE);
    ASSERT_EQ(exec("UPDATE `transactions` SET `date` = 3000 WHERE " + openingOf("D")), SQLITE_DONE);
    ASSERT_EQ(exec("UPDATE `transactions` SET `date` = 2500 WHERE " + openingOf("E")), SQLITE_DONE);
    const auto fixtureKeys = testing::rowsOf(*provider, "SELECT `primaryKey` FROM `transactions`");

    // Two copies of the same file, each opened afresh: one cleared edit by edit with a check
    // after each, the other by the clean-up.
    const std::string copyKey = fnd::makeUUIDString();
    const fs::path copyPath = fnd::Sandbox::documents() / ("." + copyKey) / "database.sql";
    fs::create_directories(copyPath.parent_path());
    {
        auto copy = SQLiteConnection::openConnectionForWriteAtPath(copyPath);
        ASSERT_TRUE(copy);
        ASSERT_TRUE(provider->connection()->backupTo(*copy));
        copy->closeWithError();
    }
    switchToProfile(profileKey);
    clearEditByEdit();
    const auto expectedRows = comparableRows(fixtureKeys);
    const auto expectedJournal = comparableJournal(fixtureKeys);

    switchToProfile(copyKey);
    ASSERT_TRUE(balances->offReconcilationForAllBalanceNotUseReconcilation().ok());
    EXPECT_EQ(comparableRows(fixtureKeys), expectedRows);
    EXPECT_EQ(comparableJournal(fixtureKeys), expectedJournal);
    // The openings as the rule places them (the second of B's checks moved the one the first
    // made), and E's before the transfer into it.
    EXPECT_EQ(count("SELECT `date` FROM `transactions` WHERE " + openingOf("A")), 1998);
    EXPECT_EQ(count("SELECT `date` FROM `transactions` WHERE " + openingOf("B")), 2998);
    EXPECT_EQ(count("SELECT `date` FROM `transactions` WHERE " + openingOf("C")), 4000);
    EXPECT_EQ(count("SELECT `date` FROM `transactions` WHERE " + openingOf("D")), 1998);
    EXPECT_EQ(count("SELECT `date` FROM `transactions` WHERE " + openingOf("E")), 2199);
}

// The clean-up clears the rows whose records nobody holds by one statement, with one statement
// for their journal entries, and the others through the edits of their records. Two copies of
// one profile, each opened afresh, one cleared edit by edit (each edit followed by its check of
// the opening balances), the other by the clean-up, end with every column of the transactions,
// their split lines, the accounts and the journal alike. Excepted by design: the keys of the
// openings the checks make (random, shown as "made"), and the order among themselves of the
// entries the clean-up rewrites, which each copy moves after every other entry in the order it
// cleared the rows; with the clock at or after the newest entry their dates are the clock's,
// with the clock behind it they are the seconds after it, one each, in both copies the same.
TEST_F(AccountSetupTest, ClearingByStatementLeavesWhatClearingEditByEditLeaves) {
    auto plain = addAccount("PLAIN", Balance::kCashFlow, 100);
    auto other = addAccount("OTHER", Balance::kCashFlow, 0);  // no opening: a check makes one
    auto reconciled = addAccount("RECONCILED", Balance::kCashFlow, 50, true);
    auto card = addAccount("CARD", Balance::kCreditCard, 300, true);
    category("FOOD", 0);
    category("RENT", 0);
    struct Row {
        const char* what;
        int32_t type;
        std::shared_ptr<Balance> from, to, liability;
        double sum, date;
        int32_t classType = Transaction::kClassRegistered;
        bool cleared = false, deleted = false;
        std::string key;
    };
    std::vector<Row> rows = {
        {"an expense in two lines", Transaction::kExpense, plain, nullptr, nullptr, 42.5, 2000},
        {"between the two plain accounts", Transaction::kTransfer, plain, other, nullptr, 20, 2100},
        {"from the reconciled account", Transaction::kTransfer, reconciled, plain, nullptr, 15,
         2200},
        {"a payment of the card", Transaction::kLiabilityPayment, plain, nullptr, card, 48, 2300},
        {"imported", Transaction::kIncome, plain, nullptr, nullptr, 9, 2400,
         Transaction::kClassImported},
        {"planned", Transaction::kExpense, plain, nullptr, nullptr, 7, 5000,
         Transaction::kClassPlanned},
        {"deleted", Transaction::kExpense, plain, nullptr, nullptr, 4, 2450,
         Transaction::kClassRegistered, false, true},
        {"already cleared", Transaction::kExpense, plain, nullptr, nullptr, 3, 2460,
         Transaction::kClassRegistered, true},
        {"the reconciled account's own", Transaction::kExpense, reconciled, nullptr, nullptr, 6,
         2470},
        {"before the other account's first", Transaction::kIncome, other, nullptr, nullptr, 11,
         500},
        {"held in memory", Transaction::kExpense, plain, nullptr, nullptr, 8, 2600},
        {"without a journal entry", Transaction::kExpense, plain, nullptr, nullptr, 2, 2700},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto made = transaction(row.type, row.sum);
        made->setTransactionClassType(row.classType);
        made->setCashFlow(row.from);
        made->setSecondCashFlow(row.to);
        made->setSecondSum(row.to ? row.sum : 0);
        made->setLiabilities(row.liability);
        if (row.type == Transaction::kLiabilityPayment) {
            made->setInterest(3);
            made->setPrincipal(40);
            made->setExtraPayment(5);
        }
        made->setDate(fnd::Date(row.date));
        made->setIsCleared(row.cleared);
        made->setIsDeleted(row.deleted);
        if (row.type == Transaction::kExpense && row.sum == 42.5) {
            made->setSplitArray({});
            made->addCategories(provider->getLogic<CategoryLogic>()->getCategory("FOOD"))
                ->setSum(12.5);
            made->addCategories(provider->getLogic<CategoryLogic>()->getCategory("RENT"))
                ->setSum(30);
        }
        ASSERT_TRUE(transactions->addObject(made).ok());
        row.key = made->primaryKey();
    }
    const auto keyOf = [&](const std::string& what) {
        for (const Row& row : rows) {
            if (row.what == what) {
                return row.key;
            }
        }
        return std::string();
    };
    ASSERT_EQ(exec("DELETE FROM `sync` WHERE `itemId` = '" + keyOf("without a journal entry") +
                   "'"),
              SQLITE_DONE);
    // An entry of another table under a row's key keeps its table name, as an edit keeps it.
    ASSERT_EQ(exec("UPDATE `sync` SET `tableName` = 'splitTransaction' WHERE `itemId` = '" +
                   keyOf("imported") + "'"),
              SQLITE_DONE);
    ASSERT_EQ(count("SELECT COUNT(*) FROM `splitTransaction`"), 2);
    const auto fixtureKeys = testing::rowsOf(*provider, "SELECT `primaryKey` FROM `transactions`");
    const int64_t newestEntry = count("SELECT MAX(`systemDate`) FROM `sync`");

    const auto copyOfProfile = [&] {
        const std::string copyKey = fnd::makeUUIDString();
        const fs::path copyPath = fnd::Sandbox::documents() / ("." + copyKey) / "database.sql";
        fs::create_directories(copyPath.parent_path());
        auto copy = SQLiteConnection::openConnectionForWriteAtPath(copyPath);
        EXPECT_TRUE(copy && provider->connection()->backupTo(*copy));
        if (copy) {
            copy->closeWithError();
        }
        return copyKey;
    };
    // What a copy holds after its clearing.
    struct Outcome {
        std::vector<std::string> transactions, lines, accounts;
        // The entries the clearing left in place, in row order; those it wrote (without their
        // dates, sorted) and their dates (sorted); whether all of those come after the others.
        std::vector<std::string> kept, written;
        std::vector<int64_t> dates;
        bool writtenLast = true;
    };
    const auto outcome = [&](const std::vector<std::string>& journalBefore) {
        Outcome seen;
        seen.transactions = comparableRows(fixtureKeys);
        seen.lines = testing::rowsOf(*provider, "SELECT * FROM `splitTransaction`");
        std::sort(seen.lines.begin(), seen.lines.end());
        seen.accounts = testing::rowsOf(*provider, "SELECT * FROM `balance` ORDER BY `primaryKey`");
        bool anyWritten = false;
        for (std::string row : testing::rowsOf(
                 *provider,
                 "SELECT `itemId`, `tableName`, `action`, `syncCount`, `sourceID`, "
                 "CAST(`systemDate` AS INTEGER) FROM `sync` ORDER BY rowid")) {
            const bool written =
                std::find(journalBefore.begin(), journalBefore.end(), row) == journalBefore.end();
            const std::string key = row.substr(0, row.find('|') + 1);
            if (std::find(fixtureKeys.begin(), fixtureKeys.end(), key) == fixtureKeys.end()) {
                row = "made|" + row.substr(key.size());
            }
            if (!written) {
                seen.writtenLast = seen.writtenLast && !anyWritten;
                seen.kept.push_back(row);
                continue;
            }
            anyWritten = true;
            const size_t dateAt = row.rfind('|', row.size() - 2) + 1;
            seen.dates.push_back(std::stoll(row.substr(dateAt)));
            seen.written.push_back(row.substr(0, dateAt));
        }
        std::sort(seen.written.begin(), seen.written.end());
        std::sort(seen.dates.begin(), seen.dates.end());
        return seen;
    };
    const auto journalNow = [&] {
        return testing::rowsOf(*provider,
                               "SELECT `itemId`, `tableName`, `action`, `syncCount`, `sourceID`, "
                               "CAST(`systemDate` AS INTEGER) FROM `sync` ORDER BY rowid");
    };

    struct Case {
        const char* what;
        double clockOffset;
    };
    for (const Case& c : {Case{"the clock at or after the newest entry", 0},
                          Case{"the clock behind the newest entry", -30 * 86400.0}}) {
        SCOPED_TRACE(c.what);
        const std::string byEdits = copyOfProfile();
        const std::string byCleanUp = copyOfProfile();
        fnd::testing::ScopedShiftedWallClock clock(c.clockOffset);

        switchToProfile(byEdits);
        const auto journalBefore = journalNow();
        const int64_t firstSecond = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970());
        clearEditByEdit();
        const Outcome expected = outcome(journalBefore);
        const int64_t lastSecond = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970());

        switchToProfile(byCleanUp);
        ASSERT_EQ(journalNow(), journalBefore);
        auto shown = transactions->getTransaction(keyOf("held in memory"));
        ASSERT_TRUE(shown && !shown->isCleared());
        for (const auto& account : {"RECONCILED", "CARD"}) {
            settle(balances->sharedAccount(account));
        }
        ASSERT_TRUE(balances->offReconcilationForAllBalanceNotUseReconcilation().ok());
        const Outcome seen = outcome(journalBefore);
        const int64_t endSecond = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970());

        EXPECT_EQ(seen.transactions, expected.transactions);
        EXPECT_EQ(seen.lines, expected.lines);
        EXPECT_EQ(seen.accounts, expected.accounts);
        EXPECT_EQ(seen.kept, expected.kept);
        EXPECT_EQ(seen.written, expected.written);
        EXPECT_TRUE(expected.writtenLast);
        EXPECT_TRUE(seen.writtenLast);
        // Nine rows cleared, and the other account's opening made.
        EXPECT_EQ(seen.written.size(), 10u);
        if (c.clockOffset == 0) {
            for (int64_t date : seen.dates) {
                EXPECT_GE(date, firstSecond);
                EXPECT_LE(date, endSecond);
            }
            for (int64_t date : expected.dates) {
                EXPECT_LE(date, lastSecond);
            }
        } else {
            EXPECT_EQ(seen.dates, expected.dates);
            ASSERT_FALSE(seen.dates.empty());
            EXPECT_EQ(seen.dates.front(), newestEntry + 1);
            EXPECT_EQ(seen.dates.back(), newestEntry + static_cast<int64_t>(seen.dates.size()));
        }
        EXPECT_TRUE(shown->isCleared());
        // The reconciled accounts on the other sides count what was cleared, as a recount does.
        for (const auto& key : {"RECONCILED", "CARD"}) {
            auto account = balances->sharedAccount(key);
            EXPECT_DOUBLE_EQ(account->clearedSum(), balances->getSumForObject(account, true))
                << key;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 0 AND "
                        "`isDeleted` = 0 AND `cashFlowPrimaryKey` <> 'RECONCILED'"),
                  0);
        switchToProfile(profileKey);
    }
}

// While the planner keeps a list of the bills period, an edit files the edited record into it,
// also a record the object cache no longer holds: the clean-up then clears every row through its
// record, and the list shows the rows cleared.
TEST_F(AccountSetupTest, ClearingWhileAPlannerListIsLoadedRefilesItsRows) {
    auto plain = addAccount("PLAIN", Balance::kCashFlow, 100);
    std::vector<std::string> keys;
    for (double date : {2000.0, 2100.0}) {
        auto row = transaction(Transaction::kExpense, 5);
        row->setCashFlow(plain);
        row->setDate(fnd::Date(date));
        row->setIsCleared(false);
        ASSERT_TRUE(transactions->addObject(row).ok());
        keys.push_back(row->primaryKey());
    }
    transactions->setBillsPeriod(fnd::Date(1500), fnd::Date(5000));
    const auto listedFlags = [&] {
        std::vector<std::string> flags;
        for (const auto& listed : transactions->arrayRegisteredTransactionOfPeriod()) {
            if (std::find(keys.begin(), keys.end(), listed->primaryKey()) != keys.end()) {
                flags.push_back(listed->primaryKey() + (listed->isCleared() ? " cleared" : ""));
            }
        }
        std::sort(flags.begin(), flags.end());
        return flags;
    };
    std::vector<std::string> cleared = {keys[0] + " cleared", keys[1] + " cleared"};
    std::sort(cleared.begin(), cleared.end());
    ASSERT_EQ(listedFlags().size(), 2u);
    // The list keeps its records when the object cache lets them go (an edit elsewhere reads
    // the row again, say).
    for (const std::string& key : keys) {
        provider->removeObjectForKey(key);
        ASSERT_FALSE(provider->getObject(key, "Transaction"));
    }

    ASSERT_TRUE(balances->offReconcilationForAllBalanceNotUseReconcilation().ok());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 0"), 0);
    EXPECT_EQ(listedFlags(), cleared);
}

TEST_F(AccountSetupTest, SwitchingReconciliationOffMovesTheClearedFiguresOfTheOtherSides) {
    // Uncleared transactions of CASH that other reconciling accounts share: clearing them when
    // CASH stops reconciling changes what those accounts count as cleared.
    auto cash = addAccount("CASH", Balance::kCashFlow, 500, true);
    auto savings = addAccount("SAVINGS", Balance::kCashFlow, 100, true);
    auto card = addAccount("CARD", Balance::kCreditCard, 300, true);
    auto wallet = addAccount("WALLET", Balance::kCashFlow, 50, true);
    const auto uncleared = [&](int32_t type, double sum) {
        auto made = transaction(type, sum);
        made->setSplitArray({});
        made->setCashFlow(cash);
        made->setIsCleared(false);
        return made;
    };
    auto intoSavings = uncleared(Transaction::kTransfer, 40);
    intoSavings->setSecondCashFlow(savings);
    intoSavings->setSecondSum(40);
    auto cardPayment = uncleared(Transaction::kLiabilityPayment, 0);
    cardPayment->setLiabilities(card);
    cardPayment->setInterest(5);
    cardPayment->setPrincipal(60);
    cardPayment->setExtraPayment(10);
    cardPayment->addCategories(nullptr)->setSum(75);
    auto fromWallet = transaction(Transaction::kTransfer, 20);
    fromWallet->setCashFlow(wallet);
    fromWallet->setSecondCashFlow(cash);
    fromWallet->setSecondSum(20);
    fromWallet->setIsCleared(false);
    for (const auto& made : {intoSavings, cardPayment, fromWallet}) {
        ASSERT_TRUE(transactions->saveTransaction(made, nullptr));
    }
    settleQueues();

    struct Expected {
        std::shared_ptr<Balance> account;
        double clearedBefore, clearedAfter;
    };
    const std::vector<Expected> sides = {
        {savings, 100, 140},
        // A payment lowers what the card owes by its principal and extra payment.
        {card, 300, 230},
        {wallet, 50, 30},
    };
    for (const Expected& side : sides) {
        EXPECT_DOUBLE_EQ(side.account->clearedSum(), side.clearedBefore);
    }

    // A walk that fails halfway clears nothing and moves no figure.
    failWritesTo("transactions", "UPDATE");
    EXPECT_FALSE(balances->offReconcilationStatus(cash).ok());
    allowWritesTo("transactions", "UPDATE");
    settleQueues();
    for (const Expected& side : sides) {
        SCOPED_TRACE(side.account->primaryKey() + " after a failed switch");
        EXPECT_DOUBLE_EQ(side.account->clearedSum(), side.clearedBefore);
    }

    ASSERT_TRUE(
        balances->saveObject(cash, "CASH", "", "", euro(), cash->sum(), 0, false, false, false)
            .ok());
    settleQueues();
    for (const Expected& side : sides) {
        SCOPED_TRACE(side.account->primaryKey());
        EXPECT_DOUBLE_EQ(side.account->clearedSum(), side.clearedAfter);
        EXPECT_DOUBLE_EQ(side.account->clearedSum(),
                         balances->getSumForObject(side.account, true));
        EXPECT_DOUBLE_EQ(side.account->sum(), balances->getSumForObject(side.account, false));
    }
}

// A reconciled account on the other side of a transfer or a loan payment of an account that does
// not reconcile counts the transaction in its cleared balance once the clean-up has cleared it:
// its figures right afterwards are what a recount of the rows gives, moved only when the change
// commits (never by a clean-up that failed, nor by one inside a savepoint that rolled back), and
// never by a planned transaction, which no balance counts.
TEST_F(AccountSetupTest, ClearingMovesTheClearedBalancesOfTheReconciledOtherSides) {
    auto plain = addAccount("PLAIN", Balance::kCashFlow, 100);
    auto reconciled = addAccount("RECONCILED", Balance::kCashFlow, 50, true);
    auto card = addAccount("CARD", Balance::kCreditCard, 500, true);
    struct Row {
        const char* what;
        int32_t type;
        std::shared_ptr<Balance> from, to, liability;
        double sum, secondSum, principal, extra;
        int32_t classType;
        bool cleared;
    };
    const std::vector<Row> rows = {
        {"into the plain account", Transaction::kTransfer, reconciled, plain, nullptr, 20, 20, 0, 0,
         Transaction::kClassRegistered, false},
        {"out of it, another amount arriving", Transaction::kTransfer, plain, reconciled, nullptr,
         7, 7.5, 0, 0, Transaction::kClassRegistered, false},
        {"from the card", Transaction::kTransfer, card, plain, nullptr, 30, 30, 0, 0,
         Transaction::kClassRegistered, false},
        {"to the card", Transaction::kTransfer, plain, card, nullptr, 12, 12, 0, 0,
         Transaction::kClassRegistered, false},
        {"a loan payment to the card", Transaction::kLiabilityPayment, plain, nullptr, card, 48, 0,
         40, 5, Transaction::kClassRegistered, false},
        {"imported", Transaction::kTransfer, reconciled, plain, nullptr, 4, 4, 0, 0,
         Transaction::kClassImported, false},
        {"planned", Transaction::kTransfer, plain, reconciled, nullptr, 9, 9, 0, 0,
         Transaction::kClassPlanned, false},
        {"already cleared", Transaction::kTransfer, plain, reconciled, nullptr, 11, 11, 0, 0,
         Transaction::kClassRegistered, true},
        {"the plain account's own", Transaction::kExpense, plain, nullptr, nullptr, 6, 0, 0, 0,
         Transaction::kClassRegistered, false},
    };
    std::string lastKey;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto made = transaction(row.type, row.sum);
        made->setTransactionClassType(row.classType);
        made->setCashFlow(row.from);
        made->setSecondCashFlow(row.to);
        made->setSecondSum(row.secondSum);
        made->setLiabilities(row.liability);
        made->setInterest(row.type == Transaction::kLiabilityPayment ? 3 : 0);
        made->setPrincipal(row.principal);
        made->setExtraPayment(row.extra);
        made->setIsCleared(row.cleared);
        ASSERT_TRUE(transactions->addObject(made).ok());
        lastKey = made->primaryKey();
    }
    settle(reconciled);
    settle(card);
    // The cleared balances in plain SQL: a cash-flow account's and a card's terms.
    const auto clearedRows = [&](const std::string& key) {
        const std::string where =
            " FROM `transactions` WHERE `isCleared` = 1 AND `isDeleted` = 0 AND "
            "`transactionClassType` IN (0, 3) AND ";
        const std::string k = "'" + key + "'";
        const bool isCard = key == "CARD";
        const std::string sql =
            "SELECT (SELECT COALESCE(SUM(`sum`), 0)" + where + "`cashFlowPrimaryKey` = " + k +
            " AND `transactionType` IN " + (isCard ? "(0, 2, 3, 6, 7, 8)" : "(1, 4, 5, 7, 8)") +
            ") - (SELECT COALESCE(SUM(`sum`), 0)" + where + "`cashFlowPrimaryKey` = " + k +
            " AND `transactionType` IN " + (isCard ? "(1, 4, 5)" : "(0, 2, 3, 6)") + ") " +
            (isCard ? "-" : "+") + " (SELECT COALESCE(SUM(`secondSum`), 0)" + where +
            "`secondCashFlowPrimaryKey` = " + k +
            " AND `transactionType` = 2) - (SELECT COALESCE(SUM(`principal` + `extraPayment`), "
            "0)" +
            where + "`liabilitiesPrimaryKey` = " + k + " AND `transactionType` = 6)";
        return std::stod(text(sql));
    };
    ASSERT_DOUBLE_EQ(reconciled->clearedSum(), 61);
    ASSERT_DOUBLE_EQ(card->clearedSum(), 500);
    ASSERT_DOUBLE_EQ(clearedRows("RECONCILED"), 61);
    ASSERT_DOUBLE_EQ(clearedRows("CARD"), 500);
    const double reconciledSum = reconciled->sum();
    const double cardSum = card->sum();

    // A failure part way, then a clean-up rolled back with the savepoint around it: no figure
    // moves.
    ASSERT_EQ(exec("CREATE TRIGGER `fail_last` BEFORE UPDATE ON `transactions` WHEN "
                   "OLD.`primaryKey` = '" +
                   lastKey + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    EXPECT_FALSE(balances->offReconcilationForAllBalanceNotUseReconcilation().ok());
    exec("DROP TRIGGER `fail_last`");
    EXPECT_DOUBLE_EQ(reconciled->clearedSum(), 61);
    EXPECT_DOUBLE_EQ(card->clearedSum(), 500);
    ASSERT_TRUE(provider->beginTransaction());
    EXPECT_TRUE(balances->offReconcilationForAllBalanceNotUseReconcilation().ok());
    EXPECT_DOUBLE_EQ(reconciled->clearedSum(), 61);
    provider->rollbackTransaction();
    EXPECT_DOUBLE_EQ(reconciled->clearedSum(), 61);
    EXPECT_DOUBLE_EQ(card->clearedSum(), 500);
    ASSERT_DOUBLE_EQ(clearedRows("RECONCILED"), 61);

    ASSERT_TRUE(balances->offReconcilationForAllBalanceNotUseReconcilation().ok());
    // 61 - 20 + 7.5 - 4, and 500 + 30 - 12 - 45.
    EXPECT_DOUBLE_EQ(clearedRows("RECONCILED"), 44.5);
    EXPECT_DOUBLE_EQ(clearedRows("CARD"), 473);
    EXPECT_DOUBLE_EQ(reconciled->clearedSum(), 44.5);
    EXPECT_DOUBLE_EQ(card->clearedSum(), 473);
    EXPECT_DOUBLE_EQ(reconciled->sum(), reconciledSum);
    EXPECT_DOUBLE_EQ(card->sum(), cardSum);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(reconciled, true), 44.5);
    EXPECT_DOUBLE_EQ(balances->getSumForObject(card, true), 473);
}

// The clean-up writes a transaction's cleared flag alone. What it journals and sends for it is
// still the whole transaction as stored, split lines included (a device that receives the entry
// writes the row and the lines from it), remembered as pending until its send completes, as an
// edit of the transaction is; the stored lines stay as they were.
TEST_F(AccountSetupTest, ClearingSendsEachTransactionWholeAndLeavesItsLinesAsTheyWere) {
    auto plain = addAccount("PLAIN", Balance::kCashFlow, 100);
    auto other = addAccount("OTHER", Balance::kCashFlow, 0);
    struct Made {
        const char* description;
        const char* checkNumber;
        double date;
        std::vector<std::pair<std::string, double>> lines;  // none: a transfer to OTHER
        std::string key;
        std::vector<std::string> storedLines, storedRow;
    };
    std::vector<Made> made = {
        {"groceries and rent", "1042", 2000, {{"FOOD", 12.5}, {"RENT", 300}}, {}, {}, {}},
        {"to the other account", "", 2050, {}, {}, {}, {}},
        {"fuel", "", 2100, {{"FUEL", 40}}, {}, {}, {}},
    };
    const auto linesOf = [](const std::string& key) {
        return "SELECT * FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" + key +
               "' ORDER BY `index`";
    };
    const auto rowOf = [](const std::string& key) {
        return "SELECT * FROM `transactions` WHERE `primaryKey` = '" + key + "'";
    };
    for (Made& m : made) {
        auto t = transaction(m.lines.empty() ? Transaction::kTransfer : Transaction::kExpense, 0);
        t->setCashFlow(plain);
        t->setDescription(m.description);
        t->setCheckNumber(m.checkNumber);
        t->setDate(fnd::Date(m.date));
        t->setSplitArray({});
        double sum = m.lines.empty() ? 25 : 0;
        for (const auto& [categoryKey, amount] : m.lines) {
            t->addCategories(category(categoryKey, 0))->setSum(amount);
            sum += amount;
        }
        t->setSum(sum);
        if (m.lines.empty()) {
            t->setSecondCashFlow(other);
            t->setSecondSum(sum);
        }
        t->setIsCleared(false);
        ASSERT_TRUE(transactions->addObject(t).ok());
        m.key = t->primaryKey();
        m.storedLines = testing::rowsOf(*provider, linesOf(m.key));
        ASSERT_EQ(m.storedLines.size(), m.lines.size());
        m.storedRow = testing::rowsOf(*provider, rowOf(m.key));
    }
    // The last one as a screen holds it: the clean-up edits that record.
    auto shown = transactions->getTransaction(made.back().key);
    ASSERT_TRUE(shown);
    cloud->holdCompletions = true;
    cloud->sent.clear();

    ASSERT_TRUE(balances->offReconcilationForAllBalanceNotUseReconcilation().ok());
    EXPECT_TRUE(shown->isCleared());
    const auto sentEntries = cloud->sentEntries();
    const auto marks = SyncDataChecker::storedMarks();
    for (const Made& m : made) {
        SCOPED_TRACE(m.description);
        EXPECT_EQ(testing::rowsOf(*provider, linesOf(m.key)), m.storedLines);
        EXPECT_EQ(
            count("SELECT `isCleared` FROM `transactions` WHERE `primaryKey` = '" + m.key + "'"),
            1);

        std::vector<SyncPtr> sent;
        for (const auto& entry : sentEntries) {
            if (entry.entry->itemId() == m.key) {
                sent.push_back(entry.entry);
            }
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->tableName(), "transactions");
        EXPECT_EQ(sent[0]->action(), Sync::kActionEdit);
        auto carried = std::dynamic_pointer_cast<Transaction>(sent[0]->object());
        ASSERT_TRUE(carried);
        EXPECT_TRUE(carried->isCleared());
        EXPECT_EQ(carried->description(), m.description);
        EXPECT_EQ(carried->checkNumber(), m.checkNumber);
        EXPECT_EQ(carried->cashFlowPrimaryKey(), "PLAIN");
        EXPECT_EQ(carried->secondCashFlowPrimaryKey(), m.lines.empty() ? "OTHER" : "");
        ASSERT_TRUE(carried->date());
        EXPECT_DOUBLE_EQ(carried->date()->timeIntervalSince1970(), m.date);
        ASSERT_EQ(carried->splitArray().size(), m.lines.size());
        double sum = m.lines.empty() ? 25 : 0;
        for (size_t i = 0; i < m.lines.size(); ++i) {
            const auto& line = carried->splitArray()[i];
            EXPECT_EQ(line->primaryKey(), m.storedLines[i].substr(0, m.storedLines[i].find('|')));
            EXPECT_EQ(line->transactionPrimaryKey(), m.key);
            EXPECT_EQ(line->categoryPrimaryKey().value_or(""), m.lines[i].first);
            EXPECT_DOUBLE_EQ(line->sum(), m.lines[i].second);
            sum += m.lines[i].second;
        }
        EXPECT_DOUBLE_EQ(carried->sum(), sum);

        // Pending until its send completes, as an edit's.
        int pending = 0;
        for (const SyncDataMark& mark : marks) {
            if (mark.itemPK == m.key) {
                EXPECT_EQ(mark.syncAction, Sync::kActionEdit);
                EXPECT_TRUE(mark.sendICloud);
                EXPECT_EQ(mark.table, "transactions");
                ++pending;
            }
        }
        EXPECT_EQ(pending, 1);
    }
    cloud->completeHeld();
    for (const SyncDataMark& mark : SyncDataChecker::storedMarks()) {
        for (const Made& m : made) {
            EXPECT_NE(mark.itemPK, m.key);
        }
    }

    // Nothing but the flag changed in the rows.
    ASSERT_EQ(exec("UPDATE `transactions` SET `isCleared` = 0 WHERE `cashFlowPrimaryKey` = "
                   "'PLAIN' AND `transactionType` <> 7"),
              SQLITE_DONE);
    for (const Made& m : made) {
        EXPECT_EQ(testing::rowsOf(*provider, rowOf(m.key)), m.storedRow) << m.description;
    }

    // An edit of the same record afterwards writes the whole row again.
    shown->setDescription("fuel, edited");
    ASSERT_TRUE(transactions->editObject(shown).ok());
    EXPECT_EQ(
        text("SELECT `description` || `isCleared` FROM `transactions` WHERE `primaryKey` = '" +
             shown->primaryKey() + "'"),
        "fuel, edited1");
}

TEST_F(AccountSetupTest, TheStatusTellsImportsStatementDifferencesAndDuplicates) {
    struct Case {
        const char* what;
        bool imported;
        std::optional<double> statement;
        bool duplicates;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"nothing imported, no statement", false, std::nullopt, false, 0},
        {"imported, in step", true, 100, true, 1},
        {"imported, out of step", true, 90, false, 3},
        {"imported, out of step, duplicates", true, 90, true, 19},
        {"out of step without imports", false, 90, true, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = "S" + std::to_string(++n);
        auto account = addAccount(key, Balance::kCashFlow, 100);
        if (c.imported) {
            auto imported = transaction(Transaction::kIncome, 0);
            imported->setCashFlow(account);
            ASSERT_TRUE(transactions->addObject(imported).ok());
            ASSERT_EQ(exec("INSERT INTO `importedTransactionLog` VALUES ('L" + key + "', '" +
                           imported->primaryKey() + "', '" + key + "', 5000)"),
                      SQLITE_DONE);
        }
        AccountLifecycleHooks hooks;
        hooks.statementBalance = [&](const std::string&) -> std::optional<StatementBalance> {
            if (!c.statement) {
                return std::nullopt;
            }
            return StatementBalance{*c.statement, fnd::Date(4000), false};
        };
        hooks.hasLastImportedTransactionsDuplicates = [&](const std::shared_ptr<Balance>&) {
            return c.duplicates;
        };
        AccountLifecycleHooks::setShared(hooks);
        std::vector<uint32_t> heard;
        balances->calcStatus(account, 0, [&](uint32_t status) { heard.push_back(status); });
        settleQueues();
        if (c.expected == 0) {
            EXPECT_TRUE(heard.empty());  // unchanged: nobody is told
        } else {
            EXPECT_EQ(heard, std::vector<uint32_t>{c.expected});
        }
        EXPECT_EQ(account->ofxLastUpdateDate().has_value(), c.imported);
        // The same status again is no news.
        heard.clear();
        balances->calcStatus(account, c.expected,
                             [&](uint32_t status) { heard.push_back(status); });
        settleQueues();
        EXPECT_TRUE(heard.empty());
    }
    // Before the balance is computed nothing is asked.
    auto fresh = addAccount("FRESH", Balance::kCashFlow, 1);
    fresh->setCalculateSum(false);
    bool called = false;
    balances->calcStatus(fresh, 7, [&](uint32_t) { called = true; });
    settleQueues();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace orv
