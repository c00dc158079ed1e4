/*
 * Turns rows of `planItem` into plan lines, reads them again, deletes them and moves all amounts
 * to another currency. Both the keyed read and the reload build a line from its row in the same
 * way, but the read looks in the provider's cache first, while the reload goes to the database and
 * copies the values into the object the caller already holds. A line and its repeat rule belong
 * together, so reloading or deleting a line continues with the rule through PeriodicityLogic.
 */
#include "app/ledger/budgets/PlanItemLogic.h"

#include <sqlite3.h>

#include "app/ledger/accounts/LedgerStatements.h"
#include "app/ledger/budgets/PeriodicityLogic.h"
#include "app/model/BaseGuideObject.h"
#include "app/model/Currency.h"
#include "app/model/PlanItem.h"
#include "app/storage/BaseProvider.h"
#include "app/storage/LogicFactory.h"

namespace orv {

namespace plan_item_rows {

constexpr const char* kSelectByKey = "SELECT * FROM `planItem` WHERE `primaryKey`=?";

// Resolves a stored key through the logic of its model class. An empty key, a missing logic and an
// object of another type all give null, so callers cannot tell these cases apart.
template <typename T>
std::shared_ptr<T> referenced(BaseProvider& owner, const std::string& modelClass,
                              const std::string& key) {
    if (key.empty()) {
        return nullptr;
    }
    auto logic = owner.getLogicForType(modelClass);
    return logic ? std::dynamic_pointer_cast<T>(logic->getObject(key)) : nullptr;
}

// Fills the line from columns 0 to 9 in table order; false without repeat rule or begin date.
bool fillFromRow(PlanItem& item, BaseProvider& owner, const StatementPtr& statement) {
    // Rule and begin date are checked before any setter runs, so a rejected row leaves the item
    // untouched. A rule key that resolves to nothing rejects the row just as an empty one does.
    auto rule = referenced<Periodicity>(owner, "Periodicity", statementColumnString(statement, 5));
    const std::optional<fnd::Date> begin = statementColumnDate(statement, 3);
    if (!rule || !begin) {
        return false;
    }
    item.setPrimaryKey(statementColumnString(statement, 0));
    item.setParentPrimaryKey(statementColumnString(statement, 1));
    item.setSum(statementColumnDouble(statement, 2));
    item.setBeginDate(begin);
    item.setEndDate(statementColumnDate(statement, 4));
    item.setPeriodicity(rule);
    item.setIsIncome(statementColumnInt(statement, 6) != 0);
    const std::string currencyKey = statementColumnString(statement, 7);
    // A currency that cannot be resolved still leaves its key on the line; class type and payee
    // below simply become null.
    if (auto currency = referenced<Currency>(owner, "Currency", currencyKey)) {
        item.setCurrency(currency);
    } else {
        item.setCurrencyKey(currencyKey);
    }
    item.setClassType(
        referenced<BaseGuideObject>(owner, "ClassType", statementColumnString(statement, 8)));
    item.setPayee(referenced<BaseGuideObject>(owner, "Payee", statementColumnString(statement, 9)));
    return true;
}

}  // namespace plan_item_rows

namespace prow = plan_item_rows;

PlanItemLogic::PlanItemLogic(const std::shared_ptr<BaseProvider>& provider,
                             const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass) {}

void PlanItemLogic::registerLogic() {
    LogicFactory::shared().registerLogic<PlanItemLogic>("PlanItemLogic");
}

// Does not consult the cache for the line itself, which is what lets reloadObject see the row's
// present values while the line is cached.
std::shared_ptr<PlanItem> PlanItemLogic::planItemOfRow(const StatementPtr& statement) {
    auto owner = provider();
    if (!owner || !statement) {
        return nullptr;
    }
    auto item = PlanItem::create();
    return prow::fillFromRow(*item, *owner, statement) ? item : nullptr;
}

std::shared_ptr<BaseObject> PlanItemLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                  bool cash) {
    auto owner = provider();
    if (!statement || !owner) {
        return nullptr;
    }
    const std::string key = statementColumnString(statement, 0);
    // A cached line wins over the row: only the key column is read then, so values changed by
    // direct SQL show up only after reloadObject.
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

void PlanItemLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto item = std::dynamic_pointer_cast<PlanItem>(object);
    auto owner = provider();
    if (!item || !owner) {
        return;
    }
    // The statement lives only in the inner block, so it is gone before the rule is reloaded
    // further down.
    std::shared_ptr<PlanItem> fresh;
    {
        CachedStatement statement(*owner, prow::kSelectByKey);
        if (statement &&
            statement.get()->bindValues({fnd::Value(item->primaryKey())}) == SQLITE_OK &&
            statement.step() == SQLITE_ROW) {
            fresh = planItemOfRow(statement.get());
        }
    }
    // Also reached when the row exists but has lost its rule or begin date; the line then keeps
    // its old values.
    if (!fresh) {
        return;
    }
    item->setParentPrimaryKey(fresh->parentPrimaryKey());
    item->setSum(fresh->sum());
    item->setBeginDate(fresh->beginDate());
    item->setEndDate(fresh->endDate());
    item->setPeriodicity(fresh->periodicity());
    item->setIsIncome(fresh->isIncome());
    // The key is copied even when no currency object was found, matching what fillFromRow does.
    item->setCurrencyKey(fresh->currencyKey());
    if (fresh->currency()) {
        item->setCurrency(fresh->currency());
    }
    item->setClassType(fresh->classType());
    item->setPayee(fresh->payee());
    if (auto rules = owner->getLogic<PeriodicityLogic>("Periodicity");
        rules && item->periodicity()) {
        rules->reloadObject(item->periodicity());
    }
}

// The line's row goes first and its rule second. An error on the first returns before the rule is
// touched; an error on the second becomes the result, so deleteObject fails as a whole.
fnd::Status PlanItemLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    auto item = std::dynamic_pointer_cast<PlanItem>(record);
    auto owner = provider();
    if (!item || !owner) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    fnd::Status status =
        ledger_statements::run(owner, kErrorDomain, "DELETE FROM `planItem` WHERE `primaryKey`=?",
                               {fnd::Value(item->primaryKey())});
    if (!status.ok() || !item->periodicity()) {
        return status;
    }
    auto rules = owner->getLogic<PeriodicityLogic>("Periodicity");
    return rules ? rules->deletePeriodicity(item->periodicity()) : status;
}

// The statement has no WHERE, so the one rate applies whatever currency a row had before. For
// example, 250.5 at 100.3 is 25125.15 and is stored as 25125. Only the table changes: lines
// already in memory keep their old amount until they are reloaded.
fnd::Status PlanItemLogic::updateByCurrency(const std::string& currencyKey, double rate) {
    return ledger_statements::run(provider(), kErrorDomain,
                                  "UPDATE `planItem` SET `sum`= round(sum*?), `currencyKey`=?",
                                  {fnd::Value(rate), fnd::Value(currencyKey)});
}

}  // namespace orv
