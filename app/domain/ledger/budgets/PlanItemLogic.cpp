/*
 * Loads, saves, cuts and deletes the plan lines kept in the `planItem` table, along with the
 * repetition rule a line carries. Single lines are read through the provider's cache, so several
 * callers can hold the same PlanItem and a change to it is seen by them at once. The larger
 * changes therefore run in a savepoint and first register a rollback handler that puts the objects
 * in memory back, then change and write the lines. The writes go through addObject, editObject and
 * deleteObject, which publish a LedgerChange on success when editSync is set. A stored end date of
 * 0 means that the line has no end, and the queries test for it.
 */
#include "app/domain/ledger/budgets/PlanItemLogic.h"

#include <sqlite3.h>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PeriodicityLogic.h"
#include "app/domain/ledger/budgets/PlanDates.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace plan_item_rows {

// Read by reloadObject, which needs the row itself and not the instance the cache holds for the
// key.
constexpr const char* kSelectByKey = "SELECT * FROM `planItem` WHERE `primaryKey`=?";

// Looks a record up through the logic registered for modelClass. The result is null for an empty
// key, a missing logic, a key without a record or a record of another type, so callers test one
// pointer for all four.
template <typename T>
std::shared_ptr<T> referenced(BaseProvider& owner, const std::string& modelClass,
                              const std::string& key) {
    if (key.empty()) {
        return nullptr;
    }
    auto logic = owner.getLogicForType(modelClass);
    return logic ? std::dynamic_pointer_cast<T>(logic->getObject(key)) : nullptr;
}

// A missing reference: NULL on insert, the empty text on update.
fnd::Value referenceValue(const std::optional<std::string>& key, bool forInsert) {
    // An empty key counts as missing too, so a currency key cleared with setCurrencyKey("") is
    // inserted as NULL and not as empty text.
    if (key && !key->empty()) {
        return fnd::Value(*key);
    }
    return forInsert ? fnd::Value() : fnd::Value(std::string());
}

// Gives the key of an optional record in the form referenceValue expects: no record becomes
// nullopt, which is then written as a missing reference.
std::optional<std::string> referenceKey(const std::shared_ptr<BaseGuideObject>& object) {
    if (!object) {
        return std::nullopt;
    }
    return object->primaryKey();
}

// The columns the logic reads and writes itself: the dates, kept within 32 bits; the repetition
// rule, the currency, the class and the payee, records looked up by their keys.
constexpr const char* kBeginColumn = "beginDate";
// storedSeconds writes 0 here for a line without an end, which is why existBudget and
// existPlanItemAfterPlanItem test `endDate = 0` apart from the date comparison.
constexpr const char* kEndColumn = "endDate";
constexpr const char* kRuleColumn = "periodicityPrimaryKey";
constexpr const char* kCurrencyColumn = "currencyKey";
constexpr const char* kClassColumn = "classTypePrimaryKey";
constexpr const char* kPayeeColumn = "payeePrimaryKey";

// The row of a plan line: its declared columns and the ones above (as an update writes them).
const StoredColumns& columns() {
    // Built once, on the first call, and shared by the reads and writes below. The column names
    // and the values made by the lambda are matched by position, so a column added to one list
    // needs its value at the same place in the other.
    static const StoredColumns made = StoredColumns::of<PlanItem>(
        "planItem",
        {{kBeginColumn, kEndColumn, kRuleColumn, kCurrencyColumn, kClassColumn, kPayeeColumn},
         [](const PlanItem& item) {
             return std::vector<fnd::Value>{fnd::Value(plan_dates::storedSeconds(item.beginDate())),
                                            fnd::Value(plan_dates::storedSeconds(item.endDate())),
                                            fnd::Value(item.periodicityPrimaryKey().value_or("")),
                                            referenceValue(item.currencyKey(), false),
                                            referenceValue(referenceKey(item.classType()), false),
                                            referenceValue(referenceKey(item.payee()), false)};
         }});
    return made;
}

// Fills the line from the row; false without repeat rule or begin date.
bool fillFromRow(PlanItem& item, BaseProvider& owner, const StatementPtr& statement) {
    const StoredColumns& stored = columns();
    // Both required values are checked before anything is set on the line, so a row that is
    // refused leaves the item as it was passed in.
    auto rule = referenced<Periodicity>(owner, "Periodicity", stored.text(statement, kRuleColumn));
    const std::optional<fnd::Date> begin = stored.date(statement, kBeginColumn);
    if (!rule || !begin) {
        return false;
    }
    stored.read(item, statement);
    item.setBeginDate(begin);
    item.setEndDate(stored.date(statement, kEndColumn));
    item.setPeriodicity(rule);
    const std::string currencyKey = stored.text(statement, kCurrencyColumn);
    // When the currency record cannot be found, the line still keeps the key from the row. A later
    // update then writes the same key back instead of emptying the column.
    if (auto currency = referenced<Currency>(owner, "Currency", currencyKey)) {
        item.setCurrency(currency);
    } else {
        item.setCurrencyKey(currencyKey);
    }
    item.setClassType(
        referenced<BaseGuideObject>(owner, "ClassType", stored.text(statement, kClassColumn)));
    item.setPayee(
        referenced<BaseGuideObject>(owner, "Payee", stored.text(statement, kPayeeColumn)));
    return true;
}

// What a save changes on the line, to put back when the save rolls back.
struct PlanItemSnapshot {
    // The rule's values are copied one by one, because a save edits the line's Periodicity object
    // in place and a kept pointer would show the edited values. The currency, class and payee are
    // kept as pointers, since a save replaces them on the line.
    explicit PlanItemSnapshot(const PlanItem& item)
        : parentPrimaryKey(item.parentPrimaryKey()),
          sum(item.sum()),
          beginDate(item.beginDate()),
          endDate(item.endDate()),
          isIncome(item.isIncome()),
          currency(item.currency()),
          currencyKey(item.currencyKey()),
          classType(item.classType()),
          payee(item.payee()) {
        if (item.periodicity()) {
            ruleType = item.periodicity()->periodicityType();
            ruleCustom = item.periodicity()->isCustom();
            ruleCount = item.periodicity()->count();
        }
    }
    void restore(PlanItem& item) const {
        item.setParentPrimaryKey(parentPrimaryKey);
        item.setSum(sum);
        item.setBeginDate(beginDate);
        item.setEndDate(endDate);
        item.setIsIncome(isIncome);
        // The key goes first and the record second, in the same order as in reloadObject. A line
        // that had a key but no currency record gets just the key back.
        item.setCurrencyKey(currencyKey);
        if (currency) {
            item.setCurrency(currency);
        }
        item.setClassType(classType);
        item.setPayee(payee);
        // The rule object stays the one the line holds now and gets its former values again, so
        // whoever shares that object sees them restored as well.
        if (item.periodicity()) {
            item.periodicity()->setPeriodicityType(ruleType);
            item.periodicity()->setIsCustom(ruleCustom);
            item.periodicity()->setCount(ruleCount);
        }
    }

    std::string parentPrimaryKey;
    double sum;
    std::optional<fnd::Date> beginDate;
    std::optional<fnd::Date> endDate;
    bool isIncome;
    std::shared_ptr<Currency> currency;
    std::string currencyKey;
    std::shared_ptr<BaseGuideObject> classType;
    std::shared_ptr<BaseGuideObject> payee;
    // These values apply when the line had no rule at the time of the snapshot. savePlanItem then
    // gives it a new one, which a rollback does not take away but sets to type 4, not custom,
    // count 1.
    int64_t ruleType = 4;
    bool ruleCustom = false;
    int32_t ruleCount = 1;
};

}  // namespace plan_item_rows

namespace prow = plan_item_rows;

PlanItemLogic::PlanItemLogic(const std::shared_ptr<BaseProvider>& provider,
                             const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass) {}

void PlanItemLogic::registerLogic() {
    LogicFactory::shared().registerLogic<PlanItemLogic>("PlanItemLogic");
}

// MARK: - Loading

std::shared_ptr<PlanItem> PlanItemLogic::planItemOfRow(const StatementPtr& statement) {
    auto owner = provider();
    if (!owner || !statement) {
        return nullptr;
    }
    // Always a new object that is not put in the cache here. reloadObject depends on this to see
    // the stored values beside an instance that was changed in memory.
    auto item = PlanItem::create();
    return prow::fillFromRow(*item, *owner, statement) ? item : nullptr;
}

// Returns the cached instance for the row's key as it stands, without reading the row's other
// columns over it, so that one key keeps one object. A line built anew enters the cache only when
// `cash` is true, and a row that cannot be filled gives null and is not cached.
std::shared_ptr<BaseObject> PlanItemLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                  bool cash) {
    auto owner = provider();
    if (!statement || !owner) {
        return nullptr;
    }
    const std::string key = prow::columns().key(statement);
    if (auto cached = std::dynamic_pointer_cast<PlanItem>(owner->getObject(key, objectClass()));
        cached && cached->primaryKey() == key) {
        return cached;
    }
    std::shared_ptr<PlanItem> item = planItemOfRow(statement);
    if (item && cash) {
        owner->setObject(item, item->primaryKey());
    }
    return item;
}

std::shared_ptr<PlanItem> PlanItemLogic::getPlanItem(const std::string& primaryKey) {
    return std::dynamic_pointer_cast<PlanItem>(getObject(primaryKey, true));
}

// Copies the stored values into the given object instead of replacing it, so everyone who holds
// the pointer sees them. The rollback handlers below use it to undo edits in memory.
void PlanItemLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto item = std::dynamic_pointer_cast<PlanItem>(object);
    auto owner = provider();
    if (!item || !owner) {
        return;
    }
    std::shared_ptr<PlanItem> fresh;
    {
        CachedStatement statement(*owner, prow::kSelectByKey);
        if (statement &&
            statement.get()->bindValues({fnd::Value(item->primaryKey())}) == SQLITE_OK &&
            statement.step() == SQLITE_ROW) {
            fresh = planItemOfRow(statement.get());
        }
    }
    // Without a readable row, for example for a line that was never stored, the object keeps the
    // values it has.
    if (!fresh) {
        return;
    }
    item->setParentPrimaryKey(fresh->parentPrimaryKey());
    item->setSum(fresh->sum());
    item->setBeginDate(fresh->beginDate());
    item->setEndDate(fresh->endDate());
    item->setPeriodicity(fresh->periodicity());
    item->setIsIncome(fresh->isIncome());
    item->setCurrencyKey(fresh->currencyKey());
    if (fresh->currency()) {
        item->setCurrency(fresh->currency());
    }
    item->setClassType(fresh->classType());
    item->setPayee(fresh->payee());
    // The rule comes from a lookup by key and can be the very object that was edited in place, so
    // it has to be read again by its own logic after the line.
    if (auto rules = owner->getLogic<PeriodicityLogic>(); rules && item->periodicity()) {
        rules->reloadObject(item->periodicity());
    }
}

// Runs a query that must return whole `planItem` rows, as a line missing from the cache is built
// from the row itself. Rows that cannot be filled are left out; a missing provider or a failed
// bind gives an empty list.
PlanItemLogic::PlanItemList PlanItemLogic::planItemsOf(const std::string& sql,
                                                       const std::vector<fnd::Value>& values) {
    PlanItemList items;
    auto owner = provider();
    if (!owner) {
        return items;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    // A second hold on the statement: stepping works on `statement`, while the column reads and
    // the final release go through `keep`.
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            if (auto item =
                    std::dynamic_pointer_cast<PlanItem>(getObjectWithStatement(keep, true))) {
                items.push_back(item);
            }
        }
    }
    owner->sqlite_finalize(keep);
    return items;
}

// Takes the key from the query's first row and loads the line by that key. The query therefore
// needs to select just `primaryKey`, and its ORDER BY decides which line is returned.
std::shared_ptr<PlanItem> PlanItemLogic::firstPlanItemOf(const std::string& sql,
                                                         const std::vector<fnd::Value>& values) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    CachedStatement statement(*owner, sql);
    if (statement && statement.get()->bindValues(values) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        return getPlanItem(prow::columns().key(statement.get()));
    }
    return nullptr;
}

// Asks the table and not the cache, since an object in memory may not be stored yet or may have
// been deleted in the meantime. No answer from the query counts as not stored.
bool PlanItemLogic::isStored(const std::string& primaryKey) {
    return ledger_statements::firstInteger(provider(),
                                           "SELECT COUNT(*) FROM `planItem` WHERE `primaryKey`=?",
                                           {fnd::Value(primaryKey)})
               .value_or(0) > 0;
}

std::shared_ptr<Categories> PlanItemLogic::categoryOfKey(const std::string& key) {
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    return categories && !key.empty() ? categories->getCategory(key) : nullptr;
}

std::shared_ptr<Currency> PlanItemLogic::defaultCurrency() {
    auto owner = provider();
    auto currencies = owner ? owner->getLogic<CurrencyLogic>() : nullptr;
    return currencies ? currencies->getDefaultCurrency() : nullptr;
}

// MARK: - Rows

fnd::Status PlanItemLogic::saveRuleAndClass(const PlanItem& item, bool updateDefaultClass) {
    auto owner = provider();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // A rule is a record of its own, so it is saved after the line's row. Its failure is returned
    // to the caller, as a line whose rule cannot be found is refused by fillFromRow.
    if (item.periodicity()) {
        auto rules = owner->getLogic<PeriodicityLogic>();
        if (!rules) {
            return fnd::Error(kErrorDomain, kErrorClosed);
        }
        fnd::Status status = rules->savePeriodicity(item.periodicity());
        if (!status.ok()) {
            return status;
        }
    }
    // insertRow passes true and updateRow false: a new line makes its class the default one, while
    // editing an existing line leaves the default alone.
    return updateDefaultClass ? makeDefaultClass(item) : fnd::Status();
}

// A line without a class, or with one that is the default already, is a success with nothing to
// write.
fnd::Status PlanItemLogic::makeDefaultClass(const PlanItem& item) {
    auto owner = provider();
    auto classType = std::dynamic_pointer_cast<ClassType>(item.classType());
    if (!owner || !classType) {
        return {};
    }
    auto classes = owner->getLogic<ClassTypeLogic>();
    if (!classes || classes->isDefault(*classType)) {
        return {};
    }
    return classes->updateDefaultClassType(classType);
}

fnd::Status PlanItemLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto item = std::dynamic_pointer_cast<PlanItem>(record);
    if (!item) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // columns() writes missing references as empty text, the form for updates. An insert needs
    // NULL, so the currency, class and payee values are replaced here.
    const StoredColumns& stored = prow::columns();
    fnd::Status status = ledger_statements::run(
        provider(), kErrorDomain, stored.insertSql(),
        stored.insertValues(
            *item,
            {{prow::kCurrencyColumn, prow::referenceValue(item->currencyKey(), true)},
             {prow::kClassColumn,
              prow::referenceValue(prow::referenceKey(item->classType()), true)},
             {prow::kPayeeColumn, prow::referenceValue(prow::referenceKey(item->payee()), true)}}));
    return status.ok() ? saveRuleAndClass(*item, true) : status;
}

fnd::Status PlanItemLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto item = std::dynamic_pointer_cast<PlanItem>(record);
    if (!item) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    fnd::Status status = ledger_statements::run(
        provider(), kErrorDomain, prow::columns().updateSql(), prow::columns().updateValues(*item));
    return status.ok() ? saveRuleAndClass(*item, false) : status;
}

fnd::Status PlanItemLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    auto item = std::dynamic_pointer_cast<PlanItem>(record);
    auto owner = provider();
    if (!item || !owner) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    fnd::Status status =
        ledger_statements::run(owner, kErrorDomain, "DELETE FROM `planItem` WHERE `primaryKey`=?",
                               {fnd::Value(item->primaryKey())});
    // The rule is removed after its line, and not at all when deleting the row failed, so a line
    // that stays keeps the rule it needs to be loaded.
    if (!status.ok() || !item->periodicity()) {
        return status;
    }
    auto rules = owner->getLogic<PeriodicityLogic>();
    return rules ? rules->deletePeriodicity(item->periodicity()) : status;
}

// MARK: - Changes

fnd::Status PlanItemLogic::published(fnd::Status status, const std::shared_ptr<BaseObject>& record,
                                     const WriteOptions& options, LedgerChange::Action action) {
    // Announces a change once the write has succeeded and passes the status on untouched. With
    // editSync off, nothing is published here.
    if (status.ok() && options.editSync && record) {
        LedgerChanges::shared().publish(
            provider(),
            {LedgerChange::Object::planLine, action, {record->primaryKey()}, profileKey()});
    }
    return status;
}

// The base call is an argument of published, so it has finished before the change is announced.
// editObject and deleteObject work the same way.
fnd::Status PlanItemLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                     const WriteOptions& options) {
    return published(BaseSyncLogic::addObject(record, options), record, options,
                     LedgerChange::Action::inserted);
}

fnd::Status PlanItemLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                      const WriteOptions& options) {
    return published(BaseSyncLogic::editObject(record, options), record, options,
                     LedgerChange::Action::updated);
}

fnd::Status PlanItemLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                        const WriteOptions& options) {
    return published(BaseSyncLogic::deleteObject(record, options), record, options,
                     LedgerChange::Action::deleted);
}

// MARK: - Saving

void PlanItemLogic::presentParentCategoryRefusal() {
    if (auto userInterface = DatabaseUserInterface::shared()) {
        userInterface->presentInfoAlert(
            "", OVTextServices::shared()->localizedStringForKey("ParentCategoryUseError"));
    }
}

// Moves the line to the category, gives it the values, makes room for it among the other lines and
// stores it, all in one savepoint. The values come apart from the line, so that the line still
// holds its former state when the snapshot is taken.
fnd::Status PlanItemLogic::savePlanItem(const std::shared_ptr<PlanItem>& planItem,
                                        const std::shared_ptr<Categories>& category,
                                        const Values& values, const WriteOptions& options) {
    if (!planItem) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // Only the subcategories carry plans; a received change is applied all the same.
    if (!options.syncFromICloud && category && category->hasSubcategoriesStrong()) {
        // The alert is shown on the main thread only; a caller on another thread learns of the
        // refusal from the returned error alone.
        if (fnd::isMainThread()) {
            presentParentCategoryRefusal();
        }
        return fnd::Error(kErrorDomain, kErrorParentCategory);
    }
    auto owner = provider();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // What the save changes in memory, put back by a rollback of its savepoint (or of one
    // around it) while the connection is still held: a second save of the same line or
    // category waits for the connection, so it never reads values half put back.
    struct PutBack {
        std::optional<prow::PlanItemSnapshot> before;
        std::shared_ptr<Currency> categoryCurrency;
        std::shared_ptr<Currency> madeFavourite;
        PlanItemList touched;
    };
    // Shared with the rollback handler, which may run after this call has returned, when a
    // savepoint around this one is rolled back. Locals captured by reference would be gone by
    // then.
    auto putBack = std::make_shared<PutBack>();
    auto self = std::static_pointer_cast<PlanItemLogic>(shared_from_this());

    fnd::Status status = ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        // Taken inside the savepoint, with the connection held, so another save of the same line
        // cannot be halfway through its changes.
        putBack->before.emplace(*planItem);
        putBack->categoryCurrency = category ? category->currency() : nullptr;
        // Registered before the first change below, so a failure at any later step finds the
        // handler in place.
        ledger_statements::onRollback(owner, [self, putBack, planItem, category] {
            // The other lines are read from the table first and the saved line is restored after
            // them. Should it be among the touched ones, its snapshot has the last word, which
            // also covers a line that had unsaved values before the call.
            for (const auto& item : putBack->touched) {
                self->reloadObject(item);
            }
            putBack->before->restore(*planItem);
            if (category) {
                category->setCurrency(putBack->categoryCurrency);
            }
            // Set only when this save turned the flag on, so a currency that was a favourite
            // before stays one after a rollback.
            if (putBack->madeFavourite) {
                putBack->madeFavourite->setIsFavorite(false);
            }
        });
        if (category) {
            // The category's budget currency is the one the line held when it was opened.
            category->setCurrency(planItem->currency());
            planItem->setParentPrimaryKey(category->primaryKey());
            planItem->setIsIncome(category->flowType() == Categories::kIncome);
        } else {
            planItem->setParentPrimaryKey("");
        }
        planItem->setSum(values.sum);
        planItem->setClassType(values.classType);
        planItem->setPayee(values.payee);
        // Has to come after the category took the line's former currency above. A line opened in
        // EUR and saved with USD leaves EUR on the category and USD on the line.
        if (values.currency) {
            planItem->setCurrency(values.currency);
        } else {
            planItem->setCurrencyKey("");
        }
        planItem->setBeginDate(values.beginDate);
        planItem->setEndDate(values.endDate);
        if (!planItem->periodicity()) {
            planItem->setPeriodicity(Periodicity::create());
        }
        // The values are copied into the line's own rule, so two lines do not end up sharing one
        // rule record. When the caller passes the line's own rule, as with Values::of, there is
        // nothing to copy.
        if (values.periodicity && values.periodicity != planItem->periodicity()) {
            planItem->periodicity()->setCount(values.periodicity->count());
            planItem->periodicity()->setIsCustom(values.periodicity->isCustom());
            planItem->periodicity()->setPeriodicityType(values.periodicity->periodicityType());
        }

        // Needs the line's new category, dates and sum, so it follows the setters above. The lines
        // it reports in `touched` are those the rollback handler reads again.
        fnd::Status inner = resolveOverlaps(planItem, options, putBack->touched);
        if (!inner.ok()) {
            return inner;
        }
        // A line stored already (a change received again, a line edited in place) is updated;
        // inserting its key again would fail and lose the values.
        inner = isStored(planItem->primaryKey()) ? editObject(planItem, options.withoutPerform())
                                                 : addObject(planItem, options.withoutPerform());
        if (!inner.ok()) {
            return inner;
        }
        // A currency used by a plan becomes a favourite. It is noted in putBack before the
        // currency is written, so a failed write resets the flag in memory too.
        auto currency = planItem->currency();
        if (currency && !currency->isFavorite()) {
            auto currencies = owner->getLogic<CurrencyLogic>();
            currency->setIsFavorite(true);
            putBack->madeFavourite = currency;
            if (currencies) {
                inner = currencies->editObjectWithoutPerform(currency);
            }
        }
        // The category was given a currency above, so what it and its parent hold as their actual
        // currency is dropped.
        if (inner.ok() && category) {
            category->clearActualCurrency();
            if (auto parent = category->parentCategory()) {
                parent->clearActualCurrency();
            }
        }
        return inner;
    });

    if (!status.ok()) {
        return status;
    }
    // Observers are called after the commit, when the stored values are final, even if this save
    // is nested in a larger savepoint. The category logic's perform takes the place of this
    // logic's own; the two do not both run.
    if (options.performCategoryLogicAfterSave) {
        if (auto categories = owner->getLogic<CategoryLogic>()) {
            ledger_statements::afterCommit(owner, [categories] { categories->perform(); });
        }
    } else if (options.perform) {
        ledger_statements::afterCommit(owner, [self] { self->perform(); });
    }
    return {};
}

bool PlanItemLogic::savePlanItem(const std::shared_ptr<PlanItem>& planItem,
                                 const std::shared_ptr<Categories>& category,
                                 const Values& values) {
    return savePlanItem(planItem, category, values, WriteOptions{}).ok();
}

// Saves the line with the values it already holds. As they equal the line's current ones, what can
// change is its category, its direction and the lines it overlaps.
bool PlanItemLogic::savePlanItem(const std::shared_ptr<PlanItem>& planItem,
                                 const std::shared_ptr<Categories>& category,
                                 const WriteOptions& options) {
    if (!planItem) {
        return false;
    }
    return savePlanItem(planItem, category, Values::of(*planItem), options).ok();
}

// Clears a category's plan between two dates. Lines that lie wholly inside a closed range are
// deleted, while lines that reach beyond it are handed to resolveOverlaps together with a zero
// line covering the range.
fnd::Status PlanItemLogic::deletePlanForCategory(const std::shared_ptr<Categories>& category,
                                                 fnd::Date from,
                                                 const std::optional<fnd::Date>& to) {
    if (!category) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    // Collected before the loop, as the loop itself deletes and cuts lines.
    const PlanItemList items = planItemArray(category, from, to, false);

    // The zero plan stands for the removed stretch; it is never stored.
    auto zero = PlanItem::create();
    zero->setBeginDate(from);
    zero->setEndDate(to);
    zero->setParentPrimaryKey(category->primaryKey());
    zero->setIsIncome(category->isIncome());
    zero->setSum(0);
    std::shared_ptr<PlanItem> first =
        categories ? categories->firstPlanItemForCategory(category) : nullptr;
    // The zero line takes over the repetition of the category's first line, but as a copy with a
    // key of its own, so that it never stands for the stored rule of that line.
    if (first && first->periodicity()) {
        auto rule = std::dynamic_pointer_cast<Periodicity>(first->periodicity()->copyObject());
        rule->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        zero->setPeriodicity(rule);
    } else {
        auto rule = Periodicity::create();
        rule->setPeriodicityType(4);
        zero->setPeriodicity(rule);
    }

    // Held by a shared pointer, because the rollback handler can outlive this call when an outer
    // savepoint is rolled back.
    auto touched = std::make_shared<PlanItemList>();
    auto self = std::static_pointer_cast<PlanItemLogic>(shared_from_this());
    fnd::Status status = ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        // Lines cut before a failure were rolled back with it: read again before the
        // connection is given up.
        ledger_statements::onRollback(owner, [self, touched] {
            for (const auto& item : *touched) {
                self->reloadObject(item);
            }
        });
        for (const auto& item : items) {
            if (!isStored(item->primaryKey())) {
                continue;  // gone with an earlier item's resolution
            }
            // For a range from 1 to 31 March, a line from 15 February begins before it and is cut.
            // A line from 5 March to 10 April, or from 5 March without an end, reaches past it and
            // is cut as well. A line from 5 to 20 March lies inside and is deleted.
            const bool beginsBefore = item->beginDate() && *item->beginDate() < from;
            bool cut = beginsBefore;
            if (!beginsBefore) {
                cut =
                    to ? (!item->endDate() || *item->endDate() > *to) : item->endDate().has_value();
            }
            fnd::Status inner;
            if (cut) {
                inner = resolveOverlaps(zero, WriteOptions{}, *touched);
            } else {
                // The observers are not called for single lines; one perform after the commit
                // covers the whole removal.
                inner = deleteObject(item, {.perform = false});
            }
            if (!inner.ok()) {
                return inner;
            }
        }
        return {};
    });
    if (!status.ok()) {
        return status;
    }
    ledger_statements::afterCommit(owner, [self] { self->perform(); });
    return {};
}

// Gives the class, payee and repetition of the model line to the stored lines with the same parent
// key and the same direction. Their sums, dates and currencies stay as they are.
fnd::Status PlanItemLogic::updateInfo(const std::shared_ptr<PlanItem>& planItem,
                                      const WriteOptions& options) {
    if (!planItem) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    auto owner = provider();
    // The keys are read in full and the statement is released before the first edit, so no query
    // is open on the table while its rows are being updated.
    std::vector<std::string> keys;
    {
        StatementPtr statement = owner ? owner->prepareStatement(
                                             "SELECT `primaryKey` FROM `planItem` WHERE "
                                             "`parentPrimaryKey`=? AND `isIncome`=?")
                                       : nullptr;
        const StatementPtr keep = statement;
        if (statement &&
            statement->bindValues({fnd::Value(planItem->parentPrimaryKey()),
                                   fnd::Value(int64_t(planItem->isIncome()))}) == SQLITE_OK) {
            while (owner->sqlite3_step(statement) == SQLITE_ROW) {
                keys.push_back(statementColumnString(keep, 0));
            }
        }
        if (owner) {
            owner->sqlite_finalize(keep);
        }
    }
    auto touched = std::make_shared<PlanItemList>();
    auto self = std::static_pointer_cast<PlanItemLogic>(shared_from_this());
    fnd::Status status = ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        // The lines edited before a failure were rolled back with it: read them again before
        // the connection is given up.
        ledger_statements::onRollback(owner, [self, touched] {
            for (const auto& item : *touched) {
                self->reloadObject(item);
            }
        });
        for (const auto& key : keys) {
            // Null for a row that cannot be built, such as one whose rule is missing; the line is
            // then passed over and the others are still updated.
            auto item = getPlanItem(key);
            if (!item) {
                continue;
            }
            // Noted before its first change, so that a failure while writing this very line also
            // has it read again.
            touched->push_back(item);
            item->setClassType(planItem->classType());
            item->setPayee(planItem->payee());
            // Values are copied between the rules, and each line keeps its own rule record and
            // key.
            if (item->periodicity() && planItem->periodicity()) {
                item->periodicity()->setPeriodicityType(planItem->periodicity()->periodicityType());
                item->periodicity()->setIsCustom(planItem->periodicity()->isCustom());
                item->periodicity()->setCount(planItem->periodicity()->count());
            }
            // The caller's options apply to every single line, so with editSync set one change is
            // published per line.
            fnd::Status inner = editObject(item, options);
            if (!inner.ok()) {
                return inner;
            }
        }
        // The model line may be unsaved: only its class is taken, its rule is not stored.
        return makeDefaultClass(*planItem);
    });
    return status;
}

// MARK: - Lookups

std::shared_ptr<PlanItem> PlanItemLogic::existBudget(const std::shared_ptr<Categories>& category,
                                                     fnd::Date begin, fnd::Date end) {
    if (!category) {
        return nullptr;
    }
    // Both ends are widened to whole days, so a line that touches the first or the last day at any
    // hour is found.
    const int64_t b = plan_dates::storedSeconds(OVDateBounds::startOfGlobalDay(begin));
    const int64_t e =
        plan_dates::storedSeconds(OVDateBounds::endOfDay(OVDateBounds::endOfGlobalDay(end)));
    // Finds the earliest line that overlaps the range and has a sum other than 0. For 1 to 31
    // March, a line from 15 February to 10 March matches and one that ends on 28 February does
    // not. Lines without an end need their own condition, as their stored 0 would fail `endDate >
    // ?`.
    return firstPlanItemOf(
        "SELECT DISTINCT `primaryKey` FROM `planItem` WHERE ((beginDate <? AND endDate = 0) OR "
        "(endDate >? AND beginDate <?)) AND `parentPrimaryKey` = ? AND `isIncome`=? AND `sum` "
        "<> 0 ORDER BY `beginDate` ASC",
        {fnd::Value(e), fnd::Value(b), fnd::Value(e), fnd::Value(category->primaryKey()),
         fnd::Value(int64_t(category->isIncome()))});
}

std::shared_ptr<PlanItem> PlanItemLogic::planItemExistForCategory(
    const std::shared_ptr<Categories>& category, fnd::Date beginDate, fnd::Date endDate) {
    return existBudget(category, OVDateBounds::startOfDay(beginDate),
                       OVDateBounds::endOfDay(endDate));
}

std::shared_ptr<PlanItem> PlanItemLogic::planItemExistForCategory(
    const std::shared_ptr<Categories>& category, fnd::Date afterDate) {
    if (!category) {
        return nullptr;
    }
    // The bound is the end of the given day, so a line beginning earlier that day is not found and
    // one from the next morning is. Unlike existBudget, this lookup also returns lines with a sum
    // of 0.
    const double after =
        OVDateBounds::toGlobalTime(OVDateBounds::endOfDay(afterDate)).timeIntervalSince1970();
    return firstPlanItemOf(
        "SELECT DISTINCT `primaryKey` FROM `planItem` WHERE beginDate >= ? AND "
        "`parentPrimaryKey` = ? AND `isIncome`= ? ORDER BY `beginDate` ASC limit 1",
        {fnd::Value(after), fnd::Value(category->primaryKey()),
         fnd::Value(int64_t(category->isIncome()))});
}

bool PlanItemLogic::existPlanItemAfterPlanItem(const std::shared_ptr<PlanItem>& planItem) {
    if (!planItem) {
        return false;
    }
    auto owner = provider();
    if (!owner) {
        return false;
    }
    // This is 0 for a line without an end. The query then matches lines that begin after the start
    // of 1970, the line itself included, which is why the row found is compared with it below.
    const int64_t end = plan_dates::storedSeconds(planItem->endDate());
    CachedStatement statement(
        *owner,
        "SELECT DISTINCT `primaryKey`, `beginDate`, `endDate` FROM `planItem` WHERE ((beginDate "
        "< ?1 AND (endDate = 0 OR endDate > ?1)) OR (beginDate > ?1)) AND `parentPrimaryKey` = "
        "?2 AND `isIncome`=?3 AND `sum` <> 0 ORDER BY `beginDate` ASC");
    if (!statement ||
        statement.get()->bindValues({fnd::Value(end), fnd::Value(planItem->parentPrimaryKey()),
                                     fnd::Value(int64_t(planItem->isIncome()))}) != SQLITE_OK ||
        statement.step() != SQLITE_ROW) {
        return false;
    }
    const int64_t otherBegin = statementColumnInt64(statement.get(), 1);
    const int64_t otherEnd = statementColumnInt64(statement.get(), 2);
    // The row is told apart from the given line by its begin date, not by its key. A different
    // begin date means another line, and the answer is yes.
    if (otherBegin != plan_dates::storedSeconds(planItem->beginDate())) {
        return true;
    }
    // The same begin and no end on either side: the row found is taken for the line itself.
    if (otherEnd == 0 && end == 0) {
        return false;
    }
    // With the same begin, the ends decide. If a line is stored without an end and the object now
    // ends on 31 March, the row still runs past that date: 0 differs from the new end, so the
    // answer is true.
    return otherEnd != end;
}

// Counts lines of either direction and also those with a sum of 0. A null category gives false.
bool PlanItemLogic::plannedEver(const std::shared_ptr<Categories>& category) {
    return category &&
           ledger_statements::firstInteger(
               provider(),
               "SELECT count(`primaryKey`) FROM `planItem` WHERE `parentPrimaryKey` = ?",
               {fnd::Value(category->primaryKey())})
                   .value_or(0) > 0;
}

int64_t PlanItemLogic::getStatisticPlanItemCount() {
    return ledger_statements::firstInteger(provider(), "SELECT count(`primaryKey`) FROM `planItem`")
        .value_or(0);
}

// Counts the distinct parent keys, so a category with twelve lines adds one.
int64_t PlanItemLogic::getStatisticDifferentPlanItemCount() {
    return ledger_statements::firstInteger(
               provider(), "SELECT count(DISTINCT `parentPrimaryKey`) FROM `planItem`")
        .value_or(0);
}

// The direction is taken from the category's flowType and not from the line's isIncome. The join
// leaves out lines whose parent key has no row in `category`.
int64_t PlanItemLogic::getStatisticDifferentPlanItemCount(bool income) {
    return ledger_statements::firstInteger(
               provider(),
               "SELECT count(DISTINCT `planItem`.`parentPrimaryKey`) FROM `planItem`,`category` "
               "WHERE `planItem`.`parentPrimaryKey` = `category`.`primaryKey` AND "
               "`category`.`flowType` = ?",
               {fnd::Value(int64_t(income ? Categories::kIncome : Categories::kExpense))})
        .value_or(0);
}

// Joins the journal with the category's lines and takes the newest entry by systemDate. The query
// yields just the line's key, with which the journal logic then loads the entry; null when no line
// of the category has one.
SyncPtr PlanItemLogic::getLastSyncItem(const std::string& categoryKey) {
    std::optional<std::string> itemId = ledger_statements::firstText(
        provider(),
        "SELECT sync.itemId, sync.systemDate FROM sync, planItem where planItem.parentPrimaryKey "
        "= ? and sync.itemid = planItem.primaryKey order by sync.systemDate desc limit 1",
        {fnd::Value(categoryKey)});
    auto journal = journalLogic();
    return itemId && journal ? journal->getSync(*itemId) : nullptr;
}

// MARK: - Observers

void PlanItemLogic::addTargetForAllBudgetLogic(const fnd::ObjectPtr& target,
                                               const LogicSelector& selector) {
    auto owner = provider();
    if (!owner) {
        return;
    }
    // The same four model types stand in removeTargeForAllBudgetLogic. A type added here has to be
    // added there too, or its logic would keep the target.
    for (const char* modelClass : {"Categories", "Transaction", "Balance", "Currency"}) {
        if (auto logic = owner->getLogicForType(modelClass)) {
            logic->addTarget(target, selector);
        }
    }
}

void PlanItemLogic::removeTargeForAllBudgetLogic(const fnd::ObjectPtr& target) {
    auto owner = provider();
    if (!owner) {
        return;
    }
    for (const char* modelClass : {"Categories", "Transaction", "Balance", "Currency"}) {
        if (auto logic = owner->getLogicForType(modelClass)) {
            logic->removeTarget(target);
        }
    }
}

// MARK: - Maintenance

fnd::Status PlanItemLogic::updateByCurrency(const std::string& currencyKey, double rate) {
    return ledger_statements::run(provider(), kErrorDomain,
                                  "UPDATE `planItem` SET `sum`= round(sum*?), `currencyKey`=?",
                                  {fnd::Value(rate), fnd::Value(currencyKey)});
}

void PlanItemLogic::depersonalizeData() {
    // The base step comes first, then the amounts. Sums of 0 stay 0, since existBudget and
    // existPlanItemAfterPlanItem pass over such lines and would begin to find them if they became
    // 100.
    BaseSyncLogic::depersonalizeData();
    // A failure leaves the amounts as they were; the copy being depersonalised is checked by
    // its maker.
    (void)ledger_statements::run(provider(), kErrorDomain,
                                 "UPDATE `planItem` SET sum = 100 WHERE sum <> 0");
}

}  // namespace orv
