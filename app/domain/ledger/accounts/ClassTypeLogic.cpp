/*
 * Keeps the rows of the `classType` table and the mark that makes one of them the default.
 * Ordinary saves go through insertRow and updateRow, which share one column description without
 * the mark. The default has two homes, `isDefault` in the table and the default class held by the
 * provider; the rows are changed first and the provider follows. Writes that belong together run
 * in a savepoint, which undoes rows on failure but not the provider's pointer.
 */
#include "app/domain/ledger/accounts/ClassTypeLogic.h"

#include <algorithm>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"

namespace orv {

namespace class_type_rows {

// The row of a class, made from its declared columns.
const StoredColumns& columns() {
    static const StoredColumns made = StoredColumns::of<ClassType>("classType");
    return made;
}

}  // namespace class_type_rows

ClassTypeLogic::ClassTypeLogic(const std::shared_ptr<BaseProvider>& provider,
                               const std::string& objectClass)
    : GuideItemLogic(provider, objectClass, "classType") {}

void ClassTypeLogic::registerLogic() {
    LogicFactory::shared().registerLogic<ClassTypeLogic>("ClassTypeLogic");
}

std::shared_ptr<DatabaseProvider> ClassTypeLogic::database() const {
    // Null when there is no provider or it is of another kind, so callers test the result before
    // using it.
    return std::dynamic_pointer_cast<DatabaseProvider>(provider());
}

GuideItemLogic::ItemPtr ClassTypeLogic::itemWithStatement(const StatementPtr& statement) {
    auto classType = ClassType::create();
    fillItem(*classType, statement);
    return classType;
}

const StoredColumns& ClassTypeLogic::storedColumns() const {
    return class_type_rows::columns();
}

void ClassTypeLogic::prepareItems(ItemList& items) {
    // Reloading comes first because the sort reads the names; otherwise the list could follow
    // outdated ones. The comparison goes by character code, so "Zoo" comes before "apple", and
    // classes of the same name keep their order.
    for (const ItemPtr& item : items) {
        reloadObject(item);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemPtr& a, const ItemPtr& b) { return a->name() < b->name(); });
}

fnd::Status ClassTypeLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    // A record of another kind, or none, is refused before any SQL runs. The values carry no
    // default mark, so saving a new class cannot make it the default.
    auto classType = std::dynamic_pointer_cast<ClassType>(record);
    if (!classType) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return run(class_type_rows::columns().insertSql(),
               class_type_rows::columns().insertValues(*classType));
}

fnd::Status ClassTypeLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto classType = std::dynamic_pointer_cast<ClassType>(record);
    if (!classType) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return run(class_type_rows::columns().updateSql(),
               class_type_rows::columns().updateValues(*classType));
}

fnd::Status ClassTypeLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                         const WriteOptions& options) {
    auto classType = std::dynamic_pointer_cast<ClassType>(record);
    auto owner = database();
    if (!classType || !owner || !isDefault(*classType)) {
        return GuideItemLogic::deleteObject(record, options);
    }
    std::shared_ptr<ClassType> successor;
    // The list comes sorted by name, so the first entry with another key is the successor: with
    // Business, Home and Personal, deleting Home picks Business, and deleting Business picks Home.
    for (const ItemPtr& item : getItems(false)) {
        if (item->primaryKey() != classType->primaryKey()) {
            successor = std::dynamic_pointer_cast<ClassType>(item);
            break;
        }
    }
    if (!successor) {
        return GuideItemLogic::deleteObject(record, options);
    }
    // Taken before the move because updateDefaultClassType already changes the provider while this
    // outer savepoint is still open. If the deletion then fails, the savepoint takes back the
    // rows, and the provider has to be reset from this copy.
    const ClassTypeRecordPtr formerDefault = owner->defaultClassType();
    fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        fnd::Status moved = updateDefaultClassType(successor);
        return moved.ok() ? GuideItemLogic::deleteObject(record, options) : moved;
    });
    if (!status.ok()) {
        owner->setDefaultClassType(formerDefault);
    }
    return status;
}

std::optional<std::string> ClassTypeLogic::checkForExisting(const std::string& name) {
    return firstText("SELECT `primaryKey` FROM `classType` WHERE `name`=?", {fnd::Value(name)});
}

std::shared_ptr<ClassType> ClassTypeLogic::checkForExistingClass(const std::string& name) {
    return std::dynamic_pointer_cast<ClassType>(itemWithExactName(name));
}

bool ClassTypeLogic::isDefault(const ClassType& classType) {
    // Asks the table and not the provider, so the answer holds even when no default has been
    // loaded into memory.
    return firstText(
               "SELECT `primaryKey` FROM `classType` WHERE `primaryKey` = ? AND "
               "`isDefault`=1",
               {fnd::Value(classType.primaryKey())})
        .has_value();
}

void ClassTypeLogic::getDefaultClassType() {
    auto owner = database();
    if (!owner) {
        return;
    }
    // Descending order puts 1 before 0, so a marked row wins and, with none marked, some row is
    // still found. The key is taken from the first column, which is where fillNewDatabase puts it
    // too.
    std::optional<std::string> key =
        firstText("SELECT * FROM `classType` ORDER BY `isDefault` DESC limit 1", {});
    std::shared_ptr<ClassType> found;
    if (key) {
        found = std::dynamic_pointer_cast<ClassType>(getObject(*key, true));
    }
    // With an empty table `found` is null, which clears a default held from before.
    owner->setDefaultClassType(found);
}

fnd::Status ClassTypeLogic::updateDefaultClassType(const std::shared_ptr<ClassType>& classType) {
    auto owner = database();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        // Every row is cleared first, so no earlier mark survives beside the new one. Without a
        // class the work ends here and no row is marked.
        fnd::Status cleared = run("UPDATE `classType` SET `isDefault`=0", {});
        if (!cleared.ok() || !classType) {
            return cleared;
        }
        return run("UPDATE `classType` SET `isDefault`=1 WHERE `primaryKey`=?",
                   {fnd::Value(classType->primaryKey())});
    });
    if (status.ok()) {
        owner->setDefaultClassType(classType);
    }
    return status;
}

// The inserts give their values by position, so their order must match the table's columns. The
// names are bound as parameters because a translation may hold a quote. The provider is not
// touched: getDefaultClassType has to run afterwards to load the new default.
fnd::Status ClassTypeLogic::fillNewDatabase() {
    const auto& texts = *OVTextServices::shared();
    return ledger_statements::inSavepoint(provider(), className(), [&] {
        fnd::Status status = run("DELETE FROM `classType`", {});
        if (status.ok()) {
            status = run(std::string("INSERT INTO `classType` VALUES('") + kPersonalPrimaryKey +
                             "', ?, '488', 1,0)",
                         {fnd::Value(texts.localizedStringForKey("ClassTypeItemPersonal"))});
        }
        if (status.ok()) {
            status = run(std::string("INSERT INTO `classType` VALUES('") + kBusinessPrimaryKey +
                             "', ?, '1394', 0,0)",
                         {fnd::Value(texts.localizedStringForKey("ClassTypeItemBusiness"))});
        }
        return status;
    });
}

fnd::Status ClassTypeLogic::updateDefaultClassTypeName() {
    const auto& texts = *OVTextServices::shared();
    fnd::Status status = run(std::string("UPDATE `classType` SET name=? WHERE primaryKey ='") +
                                 kPersonalPrimaryKey + "'",
                             {fnd::Value(texts.localizedStringForKey("ClassTypeItemPersonal"))});
    if (!status.ok()) {
        return status;
    }
    return run(std::string("UPDATE `classType` SET  name = ? WHERE primaryKey = '") +
                   kBusinessPrimaryKey + "'",
               {fnd::Value(texts.localizedStringForKey("ClassTypeItemBusiness"))});
}

bool ClassTypeLogic::checkUse() {
    // A NULL key fails the `<>` test just as an empty one does, so neither counts as use.
    return firstText(
               "SELECT `primaryKey` FROM `transactions` WHERE `classTypePrimaryKey` <> '' "
               "LIMIT 1",
               {})
        .has_value();
}

bool ClassTypeLogic::checkForUse(const fnd::ObjectPtr& object) {
    auto classType = std::dynamic_pointer_cast<ClassType>(object);
    if (!classType) {
        return false;
    }
    const std::vector<fnd::Value> key = {fnd::Value(classType->primaryKey())};
    return firstText("SELECT `primaryKey` FROM `planItem` WHERE `classTypePrimaryKey` = ?", key) ||
           firstText("SELECT `primaryKey` FROM `transactions` WHERE `classTypePrimaryKey` = ?",
                     key);
}

}  // namespace orv
