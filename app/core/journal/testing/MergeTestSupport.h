/*
 * Lets a test run the merge of received entries against logics whose records it can fill and
 * inspect. A test puts existing records in a logic's maps or answer fields, builds a received
 * entry with mergeEntry, runs the merge, and then reads the lists of calls, look-ups and writes.
 * Row writes end in the in-memory maps, while the adds, edits and deletes around them go through
 * BaseSyncLogic and so reach the real journal. The fixture has to register the fakes before the
 * profile opens and removes them after it closes.
 */
#pragma once

// Fake table logics for the merge of received entries: they record what the merge asks of them
// and keep their records in memory, while their journal rows are real rows of the profile's
// `sync` table. MergeTest registers them (through LogicFactory) for accounts, plan lines,
// categories, transactions and currencies.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/MergeLogics.h"
#include "app/core/journal/testing/JournalTestSupport.h"

namespace orv::testing {

// A journaled logic whose records live in memory: it records what the merge asks of it and
// fails its row writes on request. Its journal rows are real rows of the profile's `sync` table.
class MergeRecordingLogic : public BaseSyncLogic,
                            public AccountMergeLogic,
                            public PlanItemMergeLogic,
                            public CategoryMergeLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;

    using BaseSyncLogic::getObject;
    // Null tells the merge that the record is not stored. The cash flag is ignored: the map is the
    // only source of answers here.
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool) override {
        auto found = records.find(key);
        return found != records.end() ? found->second : nullptr;
    }
    // A category's subcategories are read again from the records that name it as parent.
    void reloadObject(const fnd::ObjectPtr& object) override {
        // Noted before any early return, so a reload shows in the list even when it changes
        // nothing.
        calls.push_back("reload");
        auto category = std::dynamic_pointer_cast<Categories>(object);
        // With reloadChildren off the category keeps the subcategories it came with, so a test can
        // arrange them itself.
        if (!category || !reloadChildren) {
            return;
        }
        Categories::List children;
        for (const auto& [key, record] : records) {
            auto child = std::dynamic_pointer_cast<Categories>(record);
            // A category that names itself as parent is left out, so it does not become its own
            // child. The map is sorted by key, so the children come in key order.
            if (child && child != category &&
                child->parentCategoryPrimaryKey() == category->primaryKey()) {
                children.push_back(child);
            }
        }
        category->setCategoryArray(children);
    }
    // Answered from the keys the test lists in withTransactions; no transaction is looked up.
    void fillHasTransaction(const std::shared_ptr<Categories>& category) override {
        category->setExistTransaction(withTransactions.count(category->primaryKey()) > 0);
    }
    // Noted and then passed on, so the base logic still does its own work. The note has no key: a
    // test can check the order and number of such calls, not the record.
    void checkRemoveObject(const fnd::ObjectPtr& object) override {
        calls.push_back("remove");
        BaseSyncLogic::checkRemoveObject(object);
    }
    void checkContainsObject(const fnd::ObjectPtr& object) override {
        calls.push_back("contains");
        BaseSyncLogic::checkContainsObject(object);
    }

    using BaseSyncLogic::editObject;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override {
        // Records whether the observers were to be told. The row write that follows adds its own
        // line, such as "update p1" for a record with key p1.
        calls.push_back(options.perform ? "edit telling" : "edit quietly");
        return BaseSyncLogic::editObject(record, options);
    }

    // Saves as an edit when the key is already in records and as an add otherwise. The base
    // methods are named explicitly, which passes by the override above: a saved plan item
    // therefore leaves "savePlanItem" and its row write in the calls, but no "edit quietly".
    fnd::Status savePlanItem(const std::shared_ptr<PlanItem>& planItem,
                             const std::shared_ptr<Categories>& category, const Values& values,
                             const WriteOptions& options) override {
        calls.push_back("savePlanItem");
        savedCategory = category;
        savedValues = values;
        // The expectations hold for every save the merge makes: journaled, with no notice from
        // either this logic or the category logic. They do not stop the call, so a failed one
        // still lets the save run.
        EXPECT_TRUE(options.editSync);
        EXPECT_FALSE(options.perform);
        EXPECT_FALSE(options.performCategoryLogicAfterSave);
        return records.count(planItem->primaryKey())
                   ? BaseSyncLogic::editObject(planItem, options.withoutPerform())
                   : BaseSyncLogic::addObject(planItem, options.withoutPerform());
    }

    // Holds the very objects that were written, not copies, so a later change to such an object
    // shows in the stored record too.
    std::map<std::string, std::shared_ptr<BaseObject>> records;
    // The calls in the order they came, which is how a test checks that, for example, a reload
    // followed a write.
    std::vector<std::string> calls;
    // Concerns inserts and updates; deleteRow succeeds whatever this says.
    bool failRowWrites = false;
    // Row writes that succeed before every later one fails; negative: no limit.
    int writesBeforeFailure = -1;
    bool reloadChildren = true;
    std::set<std::string> withTransactions;
    std::shared_ptr<Categories> savedCategory;
    Values savedValues;

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override {
        return writeRow("insert ", record);
    }
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override {
        return writeRow("update ", record);
    }
    // Erasing a key that is not there is harmless and still answers success.
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override {
        calls.push_back("deleteRow");
        records.erase(record->primaryKey());
        return {};
    }

private:
    fnd::Status writeRow(const std::string& call, const std::shared_ptr<BaseObject>& record) {
        // Noted before the failure check, so a refused write is in the list as well.
        calls.push_back(call + record->primaryKey());
        // With writesBeforeFailure at 2, two writes pass and bring it to 1 and 0; the third fails,
        // and as the count stays at 0 so does each one after it. The default of -1 is neither zero
        // nor positive, so it is not counted down and sets no limit.
        if (failRowWrites || writesBeforeFailure == 0) {
            return fnd::Error("MergeRecordingLogic", 1);
        }
        if (writesBeforeFailure > 0) {
            --writesBeforeFailure;
        }
        // Insert and update share this line, so an update of an unknown key stores the record
        // instead of failing.
        records[record->primaryKey()] = record;
        return {};
    }
};

// The transaction logic: its records in memory, its look-ups answered from tables the test
// fills, and the write of a received transaction journaled in the real `sync` table.
class MergeTransactionsFake : public BaseSyncLogic, public TransactionMergeLogic {
public:
    using BaseSyncLogic::BaseSyncLogic;

    using BaseSyncLogic::getObject;
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool) override {
        auto found = records.find(key);
        return found != records.end() ? found->second : nullptr;
    }
    // Keeps the account asked for, since the answer is the same for every account; null stands for
    // an account with no opening transaction.
    std::shared_ptr<Transaction> openingTransaction(const std::string& accountKey) override {
        askedAccount = accountKey;
        return opening;
    }
    // The transaction is noted even when the save is made to fail, and it goes neither into
    // records nor into the journal.
    fnd::Status saveWithoutJournal(const std::shared_ptr<Transaction>& transaction) override {
        saved.push_back(transaction);
        return failSave ? fnd::Status(fnd::Error("MergeTransactionsFake", 1)) : fnd::Status();
    }
    // Answers byPlan whatever the key. The note holds the key and class type, as in "plan p1 2",
    // but not the date, so a test cannot check the date from it.
    std::shared_ptr<Transaction> planTransactionsByPlanPrimaryKey(const std::string& planKey,
                                                                  const std::optional<fnd::Date>&,
                                                                  int32_t classType) override {
        lookups.push_back("plan " + planKey + " " + std::to_string(classType));
        return byPlan;
    }
    std::shared_ptr<Transaction> getObjectByBalanceAdjasmentPK(
        const std::string& key, const std::string& account) override {
        lookups.push_back("adjustment " + key + " " + account);
        return byAdjustment;
    }
    // This and the three import look-ups below share the one answer byImport; the text added to
    // lookups is what tells which of them the merge chose.
    std::shared_ptr<Transaction> getTransactionByOfx(const std::shared_ptr<BaseObject>&) override {
        lookups.push_back("statement line");
        return byImport;
    }
    std::shared_ptr<Transaction> getTransactionByCsvId(const std::string& id) override {
        lookups.push_back("csv " + id);
        return byImport;
    }
    std::shared_ptr<Transaction> getTransactionByOfxId(const std::string& id) override {
        lookups.push_back("ofx " + id);
        return byImport;
    }
    std::shared_ptr<Transaction> getTransactionByImportId(const std::string& id, int32_t type,
                                                          const std::shared_ptr<BaseObject>&,
                                                          const std::string& account) override {
        lookups.push_back("online " + id + " " + std::to_string(type) + " " + account);
        return byImport;
    }
    // Noted before anything can fail, with the stored record the merge matched, so a test can
    // check the match even when the write is refused.
    fnd::Status writeSyncObject(const std::shared_ptr<Transaction>& received,
                                const std::shared_ptr<Transaction>& exist, const SyncPtr& sync,
                                SyncLogic&, bool sendiCloud) override {
        writes.push_back({received, exist});
        if (failWrite) {
            return fnd::Error("MergeTransactionsFake", 2);
        }
        // A received delete removes the matched record, not the received one; with no match there
        // is nothing to remove and the answer is success.
        if (sync->action() == Sync::kActionDelete) {
            return exist ? deleteObject(
                               exist,
                               {.syncFromICloud = sync, .perform = false, .sendICloud = sendiCloud})
                         : fnd::Status();
        }
        // The matched record only decides between edit and add; what is written is the received
        // one. Giving sendICloud explicitly matters, because with a received entry an unset value
        // would keep it from being sent.
        return exist ? editObject(
                           received,
                           {.syncFromICloud = sync, .perform = false, .sendICloud = sendiCloud})
                     : addObject(
                           received,
                           {.syncFromICloud = sync, .perform = false, .sendICloud = sendiCloud});
    }
    // Has no effect and leaves no note, so a test cannot tell whether it was called.
    void reloadCategory(const std::shared_ptr<Categories>&) override {}

    struct Write {
        std::shared_ptr<Transaction> received;
        // Null when the merge found no stored transaction, which makes the write an add, or leaves
        // a delete with nothing to do.
        std::shared_ptr<Transaction> exist;
    };
    std::map<std::string, std::shared_ptr<BaseObject>> records;
    // These four answers start out null, so until a test sets them each look-up reports that
    // nothing was found.
    std::shared_ptr<Transaction> opening;
    std::shared_ptr<Transaction> byPlan;
    std::shared_ptr<Transaction> byAdjustment;
    std::shared_ptr<Transaction> byImport;
    std::string askedAccount;
    std::vector<std::shared_ptr<Transaction>> saved;
    std::vector<std::string> lookups;
    std::vector<Write> writes;
    // Fails saveWithoutJournal alone, while failWrite stops writeSyncObject before it touches a
    // row or the journal.
    bool failSave = false;
    bool failWrite = false;

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override {
        records[record->primaryKey()] = record;
        return {};
    }
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override {
        records[record->primaryKey()] = record;
        return {};
    }
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override {
        records.erase(record->primaryKey());
        return {};
    }
};

// The currency logic: the profile's currencies by code and the default one.
class MergeCurrenciesFake : public BaseLogic, public CurrencyMergeLogic {
public:
    using BaseLogic::BaseLogic;
    std::shared_ptr<Currency> currencyWithKey(const std::string& key) override {
        auto found = currencies.find(key);
        return found != currencies.end() ? found->second : nullptr;
    }
    // Sets the default without adding it to currencies, so a currency made default here is found
    // by its code only if it was also added.
    fnd::Status editDefaultCurrencyWithoutSync(const std::shared_ptr<Currency>& currency) override {
        calls.push_back("default " + currency->key());
        defaultCurrency = currency;
        return {};
    }
    fnd::Status addCurrency(const std::shared_ptr<Currency>& currency) override {
        calls.push_back("add " + currency->key());
        // A currency of a code already present takes the place of the earlier one.
        currencies[currency->key()] = currency;
        return {};
    }
    std::map<std::string, std::shared_ptr<Currency>> currencies;
    std::shared_ptr<Currency> defaultCurrency;
    std::vector<std::string> calls;
};

// Builds a received entry without storing it; the caller hands it to the merge.
inline SyncPtr mergeEntry(const std::shared_ptr<BaseObject>& record, const std::string& table,
                          uint64_t action, double seconds, const std::string& itemId = "") {
    SyncPtr entry = Sync::create();
    // A given itemId wins. Left empty, the record's key is used, so a payee with key p1 gives an
    // entry for p1. With neither a record nor an itemId the entry's id is empty.
    entry->setItemId(itemId.empty() && record ? record->primaryKey() : itemId);
    entry->setTableName(table);
    entry->setAction(action);
    entry->setSystemDate(fnd::Date(seconds));
    entry->setSourceID("OVCSync");
    entry->setObject(record);
    return entry;
}

class MergeTest : public JournalTest {
protected:
    void SetUp() override {
        auto& factory = LogicFactory::shared();
        // Accounts, plan lines and, below, categories share one class of fake; the object class
        // passed on is what sets its instances apart.
        for (const char* name : {"Balance", "PlanItem"}) {
            factory.registerLogicClass(name, [](const std::shared_ptr<BaseProvider>& owner,
                                                const std::string& objectClass) {
                return std::make_shared<MergeRecordingLogic>(owner, objectClass);
            });
        }
        factory.registerLogicClass("Transaction", [](const std::shared_ptr<BaseProvider>& owner,
                                                     const std::string& objectClass) {
            return std::make_shared<MergeTransactionsFake>(owner, objectClass);
        });
        factory.registerLogicClass("Currency", [](const std::shared_ptr<BaseProvider>& owner,
                                                  const std::string& objectClass) {
            return std::make_shared<MergeCurrenciesFake>(owner, objectClass);
        });
        factory.registerLogicClass("Categories", [](const std::shared_ptr<BaseProvider>& owner,
                                                    const std::string& objectClass) {
            return std::make_shared<MergeRecordingLogic>(owner, objectClass);
        });
        JournalTest::SetUp();
    }
    void TearDown() override {
        // The base tear-down closes the profile first, so the classes are still known while it
        // finishes its work; the shared factory then forgets them for the next test.
        JournalTest::TearDown();
        for (const char* name : {"Balance", "PlanItem", "Transaction", "Currency", "Categories"}) {
            LogicFactory::shared().unregisterLogicClass(name);
        }
    }

    template <typename L>
    std::shared_ptr<L> logic(const std::string& modelClass) {
        // The type asked for may be the fake itself or a merge interface it implements. Null means
        // that the class has no logic of that kind.
        return std::dynamic_pointer_cast<L>(provider->getLogicForType(modelClass));
    }
    // Payees keep their real table in these tests, so the name is read from the stored row and not
    // from a record in memory. A missing row, or a statement that fails, gives "(none)", which
    // sets it apart from a stored empty name.
    std::string payeeName(const std::string& key) {
        StatementPtr statement =
            provider->prepareStatement("SELECT `name` FROM `payee` WHERE `primaryKey`=?");
        const StatementPtr keep = statement;
        std::string name = "(none)";
        if (statement && statement->bindValues({fnd::Value(key)}) == SQLITE_OK &&
            provider->sqlite3_step(statement) == SQLITE_ROW) {
            name = statementColumnString(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return name;
    }
};

}  // namespace orv::testing
