/*
 * Runs the account logic against a real `balance` table and checks each outcome from several
 * sides: the stored rows, the journal entries, the notices delivered and the lists handed back.
 * The fixture seeds two currencies, registers one observer that counts notices and puts in a bank
 * hook that counts requests. Tests either save accounts through the logic or insert rows by raw
 * SQL when reading is what matters. Notices and completions arrive through the main queue, so
 * tests drain it before they rely on those counts.
 */
#include "app/domain/ledger/accounts/BalanceLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/SystemInfo.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Makes a plain object for every bank account asked for, and counts the requests.
class CountingBankHooks : public OnlineBankingHooks {
public:
    // The object returned is bare: a test can tell that a bank account was made, and from the
    // remembered identifier which row asked for it last.
    fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
        ++requests;
        lastIdentifier = values.identifier;
        return std::make_shared<fnd::Object>();
    }
    std::optional<std::string> connectionWithBank(const OBBank& /*bank*/) const override {
        return std::nullopt;
    }
    // Mutable because the hook methods are const and still have to record their calls.
    mutable int requests = 0;
    mutable std::string lastIdentifier;
};

// Derives from the base object because order observers are registered as object pointers. Being a
// type of its own also lets a test register a plain object that lacks this selector.
class OrderObserver : public fnd::Object {
public:
    void orderChanged() { ++calls; }
    int calls = 0;
};

class BalanceLogicTest : public testing::LedgerTest {
protected:
    // The order counts: the currency rows must exist before the default currency is looked up, and
    // the provider gets its default before any account is read, since rows with an empty or
    // unknown currency fall back to it. USD starts as no favourite, so a test can see the flag
    // turn to 1.
    void SetUp() override {
        LedgerTest::SetUp();
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1), "
                       "('USD', 'Dollar', '$', 1.1, 0, 0)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        accounts = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(accounts);
        observer = std::make_shared<fnd::Object>();
        // The lambda captures the fixture and counts every notice; tests compare the count before
        // and after a step to show that the step told nobody.
        accounts->addTarget(observer, [this] { ++notices; });
        OnlineBankingHooks::setShared(bankHooks);
    }
    void TearDown() override {
        // The shared hook is static and would outlive this fixture, so it is taken out before the
        // base class tears down.
        OnlineBankingHooks::setShared(nullptr);
        LedgerTest::TearDown();
    }
    // Builds the record in memory only. Nothing reaches the table or the lists until a test adds
    // it, which leaves room to set flags or an index number first.
    std::shared_ptr<Balance> account(const std::string& name, int32_t type,
                                     const std::string& currency = "EUR") {
        auto made = Balance::create();
        made->setName(name);
        made->setBalanceType(type);
        made->setCurrencyKey(currency);
        return made;
    }
    // For whole-number columns only, as the value comes back through the counting query; string
    // columns are read with `text`.
    int64_t column(const std::string& name, const std::string& key) {
        return count("SELECT `" + name + "` FROM `balance` WHERE `primaryKey` = '" + key + "'");
    }
    // Keeps the order of the list, so comparing the result also checks how the accounts are
    // sorted.
    static std::vector<std::string> names(const BalanceLogic::AccountList& list) {
        std::vector<std::string> result;
        for (const auto& each : list) {
            result.push_back(each->name());
        }
        return result;
    }

    std::shared_ptr<BalanceLogic> accounts;
    std::shared_ptr<CountingBankHooks> bankHooks = std::make_shared<CountingBankHooks>();
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(BalanceLogicTest, RowReadsEveryColumnByPosition) {
    // The row goes in by SQL, past the logic, so the values checked below can only come from
    // reading it. The stored sum of 99 is there to contrast with the 0 expected at the end.
    ASSERT_EQ(exec("INSERT INTO balance (primaryKey, sum, description, isDeleted, currencyKey, "
                   "indexNumber, balanceType, limitSum, name, imageName, useReconcile, "
                   "ofxAccountId, ofxLastUpdateDate, ofxUpdateFromDate, defaultCleared, isHidden, "
                   "obAccountIdentifier, obAccountName, obAccountType, obBankName, obBankCode, "
                   "obSource, obContainer, obCreatedDate, obDetailAccountName, needEnterCode, "
                   "isFinished, obCustomerHash, loadedSum, loadDate, isCalculated, pendingSum, "
                   "showRunningBalance, loginId, obAccountOwnerUserId, obCursor) VALUES "
                   "('B1', 99, 'note', 1, 'USD', 4, 1, 500, 'Card', 'card', 1, 'OFX', 1700000000, "
                   "1600000000, 1, 1, 'ID', 'Main', 'card', 'Bank', 'BK', 3, 'c', 1500000000, "
                   "'Detail', 1, 1, 'hash', 12.5, 1700000100, 1, 2.5, 1, 'login', 'owner', "
                   "'cursor')"),
              SQLITE_DONE);
    auto a = std::dynamic_pointer_cast<Balance>(accounts->getObject("B1", true));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->description(), "note");
    EXPECT_TRUE(a->isDeleted());
    EXPECT_EQ(a->currencyKey(), "USD");
    EXPECT_EQ(a->indexNumber(), 4);
    EXPECT_EQ(a->balanceType(), 1);
    EXPECT_DOUBLE_EQ(a->limit(), 500);
    EXPECT_EQ(a->name(), "Card");
    EXPECT_EQ(a->imageName(), "card");
    EXPECT_TRUE(a->useReconcile());
    EXPECT_EQ(a->ofxAccountId(), "OFX");
    // Both dates are optional and are dereferenced next, so a missing one has to end the test
    // here.
    ASSERT_TRUE(a->ofxLastUpdateDate() && a->ofxUpdateFromDate());
    EXPECT_DOUBLE_EQ(a->ofxLastUpdateDate()->timeIntervalSince1970(), 1700000000);
    EXPECT_DOUBLE_EQ(a->ofxUpdateFromDate()->timeIntervalSince1970(), 1600000000);
    EXPECT_TRUE(a->defaultCleared());
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(a->cursor(), "cursor");
    EXPECT_TRUE(a->onlineAccount());
    EXPECT_EQ(bankHooks->lastIdentifier, "ID");
    // The stored sum is never read back.
    EXPECT_DOUBLE_EQ(a->sum(), 0);

    // An empty currency key reads as the default currency, an unknown one as the default too;
    // without a bank code there is no bank account.
    ASSERT_EQ(exec("INSERT INTO balance (primaryKey, currencyKey, obAccountIdentifier, "
                   "obAccountName, obAccountType, obBankName, obBankCode) VALUES "
                   "('B2', '', 'ID', 'Main', 'card', 'Bank', ''), ('B3', 'XXX', '', '', '', '', "
                   "'')"),
              SQLITE_DONE);
    // Taken after B1 has made its request, so the comparison at the end covers B2 and B3 alone. B2
    // has every other bank field filled, which shows that the empty bank code by itself prevents
    // the bank account.
    const int requests = bankHooks->requests;
    auto empty = std::dynamic_pointer_cast<Balance>(accounts->getObject("B2", true));
    auto unknown = std::dynamic_pointer_cast<Balance>(accounts->getObject("B3", true));
    ASSERT_TRUE(empty && unknown);
    EXPECT_EQ(empty->currencyKey(), "EUR");
    EXPECT_EQ(unknown->currencyKey(), "EUR");
    EXPECT_FALSE(empty->onlineAccount());
    EXPECT_EQ(bankHooks->requests, requests);
}

TEST_F(BalanceLogicTest, AddingWritesTheRowTheEntryAndTheFavouriteCurrency) {
    auto wallet = account("Wallet", 0, "USD");
    // Set before the save to show that adding clears the flag, in the row and in the record alike:
    // a new account never starts hidden.
    wallet->setIsHidden(true);
    ASSERT_TRUE(accounts->addObject(wallet).ok());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(column("isHidden", wallet->primaryKey()), 0);
    EXPECT_FALSE(wallet->isHidden());
    EXPECT_EQ(text("SELECT `currencyKey` FROM `balance`"), "USD");
    // Seeded as 0, so the 1 comes from adding an account in that currency.
    EXPECT_EQ(count("SELECT `isFavorite` FROM `currency` WHERE `key` = 'USD'"), 1);
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(names(accounts->arrayCashAssets()), (std::vector<std::string>{"Wallet"}));
    EXPECT_EQ(accounts->getStatisticBalanceCount(0), 1);
    // Types run from 0 to 3; one outside that range gives an empty list and no error.
    EXPECT_TRUE(accounts->activeAccounts(4).empty());
}

TEST_F(BalanceLogicTest, AFailedAddLeavesNoRowNoEntryNoNotice) {
    failWritesTo("balance");
    auto wallet = account("Wallet", 0, "USD");
    EXPECT_FALSE(accounts->addObject(wallet).ok());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance`"), 0);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(accounts->arrayCashAssets().empty());

    // The row is written but making its currency a favourite fails: rolled back as one.
    allowWritesTo("balance");
    // The trigger refuses updates of `currency` but leaves inserts into `balance` alone, so the
    // failure comes after the account's row is written. Only a rollback of the whole change can
    // then bring the row count back to 0.
    ASSERT_EQ(exec("CREATE TRIGGER `refuse_favorite` BEFORE UPDATE ON `currency` BEGIN "
                   "SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    EXPECT_FALSE(accounts->addObject(wallet).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance`"), 0);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(count("SELECT `isFavorite` FROM `currency` WHERE `key` = 'USD'"), 0);
}

TEST_F(BalanceLogicTest, ANewAccountGoesFirstAndTheOthersShiftInOrder) {
    auto first = account("First", 0);
    auto second = account("Second", 0);
    first->setIndexNumber(0);
    second->setIndexNumber(1);
    ASSERT_TRUE(accounts->addObject(first).ok());
    ASSERT_TRUE(accounts->addObject(second).ok());
    // Has another type and the same index number as First. It must still be 0 at the end, since
    // only accounts of the new account's type are shifted.
    auto other = account("Other type", 2);
    ASSERT_TRUE(accounts->addObject(other).ok());
    fnd::testing::drainMainQueue();
    const int before = notices;

    auto added = account("New", 0);
    // A position that must not survive: the new account is put at 0 whatever it asks for, First
    // goes from 0 to 1 and Second from 1 to 2.
    added->setIndexNumber(7);
    ASSERT_TRUE(accounts->editIndexOtherForAdd(added).ok());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(names(accounts->arrayCashAssets()),
              (std::vector<std::string>{"New", "First", "Second"}));
    EXPECT_EQ(column("indexNumber", added->primaryKey()), 0);
    EXPECT_EQ(column("indexNumber", first->primaryKey()), 1);
    EXPECT_EQ(column("indexNumber", second->primaryKey()), 2);
    EXPECT_EQ(column("indexNumber", other->primaryKey()), 0);
    // Three adds, the new account and two shifts make six writes but four entries, one per
    // account: shifting First and Second does not give them a second row.
    EXPECT_EQ(journalRows(), 4);
    EXPECT_EQ(notices, before);
}

TEST_F(BalanceLogicTest, OrderObserversAreToldApart) {
    auto order = std::make_shared<OrderObserver>();
    accounts->addIndexChangedTarget(order, &OrderObserver::orderChanged);
    // Registered twice on purpose; the single call counted below shows that a repeated
    // registration does not double the calls.
    accounts->addIndexChangedTarget(order, &OrderObserver::orderChanged);
    // A target that is no OrderObserver does not implement the selector.
    accounts->addIndexChangedTarget(std::make_shared<fnd::Object>(), &OrderObserver::orderChanged);

    auto moved = account("Moved", 0);
    ASSERT_TRUE(accounts->addObject(moved).ok());
    fnd::testing::drainMainQueue();
    // Taken after the add has delivered its own notice, so any rise from here on would come from
    // the index edit or the order action.
    const int before = notices;
    moved->setIndexNumber(3);
    ASSERT_TRUE(accounts->editIndex(moved).ok());
    accounts->performIndexChangedAction();
    fnd::testing::drainMainQueue();
    EXPECT_EQ(order->calls, 1);
    EXPECT_EQ(notices, before);
    EXPECT_EQ(column("indexNumber", moved->primaryKey()), 3);
    // The add and the index edit concern the same account and share one journal row.
    EXPECT_EQ(journalRows(), 1);

    accounts->removeIndexChangedTarget(order);
    accounts->performIndexChangedAction();
    EXPECT_EQ(order->calls, 1);
}

TEST_F(BalanceLogicTest, DeletedAndHiddenAccountsAreFiledApart) {
    auto kept = account("Kept", 2);
    auto hidden = account("Hidden", 2);
    auto gone = account("Gone", 2);
    for (const auto& each : {kept, hidden, gone}) {
        ASSERT_TRUE(accounts->addObject(each).ok());
    }
    // Reading both lists here fills them, so the edits below have to move accounts between lists
    // already in memory. The hidden list is first read after the edits and is filled then.
    EXPECT_EQ(accounts->arrayAssets().size(), 3u);
    EXPECT_TRUE(accounts->arrayDeletedAssets().empty());

    hidden->setIsDeleted(true);
    hidden->setIsHidden(true);
    ASSERT_TRUE(accounts->editObject(hidden).ok());
    gone->setIsDeleted(true);
    ASSERT_TRUE(accounts->editObject(gone).ok());
    EXPECT_EQ(names(accounts->arrayAssets()), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(accounts->arrayDeletedAssets().size(), 2u);
    EXPECT_EQ(names(accounts->arrayHiddenBalance()), (std::vector<std::string>{"Hidden"}));
    // One active and two deleted accounts. The hidden one is also deleted, so it sits in two lists
    // but counts once here.
    EXPECT_EQ(accounts->allAccounts(2).size(), 3u);
    EXPECT_EQ(accounts->balanceItemCountType(2, true), 1);
    EXPECT_EQ(accounts->balanceItemCountType(2, false), 3);

    // Read again from the table, the lists come out the same.
    provider->clearAllObjects();
    // The lists hold the records themselves, so clearing the provider's cache alone would leave
    // them answering from memory.
    accounts->clearArrays();
    EXPECT_EQ(names(accounts->arrayAssets()), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(accounts->arrayDeletedAssets().size(), 2u);
    EXPECT_EQ(names(accounts->arrayHiddenBalance()), (std::vector<std::string>{"Hidden"}));
}

// A record saved in place of a listed account (another record of the same key, as a merge or a
// read of the row makes) takes the account's place in the lists: never listed twice, and it
// leaves the lists it no longer belongs to.
TEST_F(BalanceLogicTest, ARecordOfAListedAccountsKeyTakesItsPlace) {
    // The change is applied to a copy of the account named "Changed". The active and deleted names
    // are compared after sorting, so they must be written in alphabetical order; the other two are
    // compared as they come and hold one name at most.
    struct Case {
        const char* what;
        std::function<void(Balance&)> change;
        std::vector<std::string> active;   // of type 2
        std::vector<std::string> deleted;  // of type 2
        std::vector<std::string> hidden;
        std::vector<std::string> otherType;  // active of type 0
    };
    const std::vector<Case> cases = {
        {"renamed", [](Balance& b) { b.setName("Renamed"); },
         {"Kept", "Other", "Renamed"}, {}, {}, {}},
        {"deleted", [](Balance& b) { b.setIsDeleted(true); }, {"Kept", "Other"}, {"Changed"}, {}, {}},
        {"deleted and hidden",
         [](Balance& b) {
             b.setIsDeleted(true);
             b.setIsHidden(true);
         },
         {"Kept", "Other"}, {"Changed"}, {"Changed"}, {}},
        {"of another type", [](Balance& b) { b.setBalanceType(0); }, {"Kept", "Other"}, {}, {},
         {"Changed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no cached records, no lists and no rows, otherwise accounts of the
        // case before would show up in its results.
        provider->clearAllObjects();
        accounts->clearArrays();
        ASSERT_EQ(exec("DELETE FROM `balance`"), SQLITE_DONE);
        // Kept in a variable because its key and its record are needed after the add; the other
        // two only have to stay where they are.
        auto changed = account("Changed", 2);
        for (const auto& each : {account("Kept", 2), changed, account("Other", 2)}) {
            ASSERT_TRUE(accounts->addObject(each).ok());
        }
        // Every list is read once, so each is there to be kept up to date.
        ASSERT_EQ(accounts->arrayAssets().size(), 3u);
        ASSERT_TRUE(accounts->arrayDeletedAssets().empty());
        ASSERT_TRUE(accounts->arrayHiddenBalance().empty());
        ASSERT_TRUE(accounts->activeAccounts(0).empty());

        auto copy = std::dynamic_pointer_cast<Balance>(changed->copyObject());
        ASSERT_TRUE(copy);
        // The test means something only if the copy is a different record with the same key, so
        // both conditions are checked before it is saved.
        ASSERT_NE(copy, changed);
        ASSERT_EQ(copy->primaryKey(), changed->primaryKey());
        // The listed record keeps its old name, type and flags. A list that matched by pointer
        // would keep it beside the copy; matching by key replaces it.
        c.change(*copy);
        ASSERT_TRUE(accounts->editObject(copy).ok());

        auto sorted = [](std::vector<std::string> list) {
            std::sort(list.begin(), list.end());
            return list;
        };
        EXPECT_EQ(sorted(names(accounts->arrayAssets())), c.active);
        EXPECT_EQ(sorted(names(accounts->arrayDeletedAssets())), c.deleted);
        EXPECT_EQ(names(accounts->arrayHiddenBalance()), c.hidden);
        EXPECT_EQ(names(accounts->activeAccounts(0)), c.otherType);
    }
}

// The journal, the profile and the account model call the account logic through their own
// base classes: the account's rules hold there as when called on the account logic.
TEST_F(BalanceLogicTest, CallsThroughTheBaseClassesKeepTheAccountRules) {
    if (!provider->systemInfo()) {
        provider->setSystemInfo(std::make_shared<SystemInfo>());
    }
    provider->systemInfo()->setSyncCount(0);
    auto used = account("Used", Balance::kCashFlow);
    auto unused = account("Unused", Balance::kCashFlow);
    auto asset = account("House", Balance::kOtherAsset);
    for (const auto& each : {used, unused, asset}) {
        ASSERT_TRUE(accounts->addObject(each).ok());
    }
    // This transaction refers to the first account by key, which is what makes it a used account
    // when the delete decides between keeping the row and removing it.
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `transactionType`, `sum`, `date`, "
                   "`cashFlowPrimaryKey`, `transactionClassType`) VALUES ('T1', 0, 5, 100, '" +
                   used->primaryKey() + "', 0)"),
              SQLITE_DONE);
    // Counts both keys together: 1 after the deletes means that exactly one row is left, and the
    // check that follows it shows which.
    const std::string rowsOfKeys = "SELECT COUNT(*) FROM `balance` WHERE `primaryKey` IN ('" +
                                   used->primaryKey() + "', '" + unused->primaryKey() + "')";

    // The calls go through the base reference, so they reach the account rules only if the methods
    // are true overrides; a method that merely hid the base one would be passed over.
    BaseSyncLogic& journal = *accounts;
    // A used account stays as a deleted row; an unused one goes for good, its delete journaled.
    ASSERT_TRUE(journal.deleteObject(used).ok());
    ASSERT_TRUE(journal.deleteObject(unused).ok());
    EXPECT_EQ(count(rowsOfKeys), 1);
    EXPECT_EQ(column("isDeleted", used->primaryKey()), 1);
    EXPECT_EQ(column("isHidden", used->primaryKey()), 0);
    // The add of this account was journaled earlier, so the action read here must have become the
    // delete.
    EXPECT_EQ(count("SELECT `action` FROM `sync` WHERE `itemId` = '" + unused->primaryKey() + "'"),
              Sync::kActionDelete);

    // The neutral copy numbers the accounts per kind.
    journal.depersonalizeData();
    // The used account is deleted by now but still has a row, so it is renamed too. Numbering
    // starts at 0 for each kind, which is why the asset is also number 0.
    EXPECT_EQ(text("SELECT `name` FROM `balance` WHERE `primaryKey` = '" + used->primaryKey() +
                   "'"),
              "Cash 0");
    EXPECT_EQ(text("SELECT `name` FROM `balance` WHERE `primaryKey` = '" + asset->primaryKey() +
                   "'"),
              "Asset 0");

    // The account model asks for a status; once the queues are stopped it is dropped.
    AccountLogicHooks& model = *accounts;
    asset->setCalculateSum(true);
    // Waits for the status queue first and drains the main queue second, because the computation
    // posts its completion there; the other way round the completion could arrive after the drain.
    // It also keeps `told`, a local captured by reference, alive until the completion has run.
    auto statusTold = [&](uint32_t oldStatus) {
        bool told = false;
        model.calcStatus(asset, oldStatus, [&](uint32_t) { told = true; });
        accounts->statusQueue()->waitUntilAllOperationsAreFinished();
        fnd::testing::drainMainQueue();
        return told;
    };
    EXPECT_TRUE(statusTold(99));
    // The same status request is made before and after the stop, so the stopped queues are the
    // only difference between the two results.
    journal.stopAllOperations();
    EXPECT_FALSE(statusTold(99));
}

}  // namespace
}  // namespace orv
