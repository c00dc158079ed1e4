/*
 * Reads, finds and saves the named items of one table, leaving the row layout, item order and type
 * of item to a subclass. Rows become items through itemWithStatement, and the owner's object cache
 * is asked by key so that callers share one instance. The list methods build on getItems, while
 * the name lookups by query return fresh items outside that cache. A save checks the name, may
 * turn a new item into the revival of a deleted one, and passes the result to writeSave. Without a
 * provider the reading methods give empty results.
 */
#include "app/domain/ledger/accounts/GuideItemLogic.h"

#include <sqlite3.h>

#include <utility>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

std::string likeLiteral(const std::string& text) {
    std::string pattern;
    pattern.reserve(text.size());
    // Going byte by byte is sound for UTF-8, as these three ASCII characters do not occur inside a
    // multibyte sequence. "5%_a" becomes "5\%\_a".
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// The table name is pasted into the SQL between backticks, since a name cannot be bound as a
// parameter. It must therefore be a plain identifier.
GuideItemLogic::GuideItemLogic(const std::shared_ptr<BaseProvider>& provider,
                               const std::string& objectClass, std::string table)
    : BaseSyncLogic(provider, objectClass), table_(std::move(table)) {}

std::shared_ptr<BaseObject> GuideItemLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                   bool cash) {
    auto owner = provider();
    if (!statement || !owner) {
        return nullptr;
    }
    const std::string key = storedColumns().key(statement);
    // A cached item is returned as it stands: the row is not read into it, so changes made in
    // memory survive. reloadObject is the way to take the row's values.
    if (auto cached =
            std::dynamic_pointer_cast<BaseGuideObject>(owner->getObject(key, objectClass()))) {
        return cached;
    }
    ItemPtr item = itemWithStatement(statement);
    if (!item) {
        return nullptr;
    }
    if (cash) {
        owner->setObject(item, item->primaryKey());
    }
    // Reached for items newly made from a row, whether or not they were cached. A cached one has
    // returned above.
    checkContainsObject(item);
    return item;
}

void GuideItemLogic::fillItem(BaseGuideObject& item, const StatementPtr& statement) {
    storedColumns().read(item, statement);
}

GuideItemLogic::ItemList GuideItemLogic::itemsOf(const std::string& sql,
                                                 const std::vector<fnd::Value>& values) {
    ItemList items;
    auto owner = provider();
    if (!owner) {
        return items;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    // A failed prepare or bind gives the same empty list as a query without rows. The finalize
    // below runs in each of these cases.
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            if (ItemPtr item = itemWithStatement(keep)) {
                items.push_back(item);
            }
        }
    }
    owner->sqlite_finalize(keep);
    return items;
}

GuideItemLogic::ItemPtr GuideItemLogic::firstItemOf(const std::string& sql,
                                                    const std::vector<fnd::Value>& values) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    // The look-ups by name run once for every line of an imported statement: kept prepared.
    CachedStatement statement(*owner, sql);
    // One step is enough for the first row. The item is built while the statement is still in
    // scope, because its columns are read from the current row.
    if (statement && statement.get()->bindValues(values) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        return itemWithStatement(statement.get());
    }
    return nullptr;
}

// Errors carry the class name as their domain, the same one saveObject uses for refused names.
fnd::Status GuideItemLogic::run(const std::string& sql, const std::vector<fnd::Value>& values) {
    return ledger_statements::run(provider(), className(), sql, values);
}

std::optional<std::string> GuideItemLogic::firstText(const std::string& sql,
                                                     const std::vector<fnd::Value>& values) {
    return ledger_statements::firstText(provider(), sql, values);
}

void GuideItemLogic::fillArrayFromDatabase() {
    auto owner = provider();
    if (!owner) {
        return;
    }
    // Read first, then filed: filing takes the lists' locks, not the connection's.
    std::vector<ItemPtr> loaded;
    StatementPtr statement = owner->prepareStatement("SELECT * FROM `" + table_ + "`");
    const StatementPtr keep = statement;
    while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
        const std::string key = storedColumns().key(keep);
        auto cached =
            std::dynamic_pointer_cast<BaseGuideObject>(owner->getObject(key, objectClass()));
        // Items already cached keep their values and are filed again with the new ones. A null
        // from itemWithStatement is dropped in the loop below.
        loaded.push_back(cached ? cached : itemWithStatement(keep));
    }
    owner->sqlite_finalize(keep);
    for (const ItemPtr& item : loaded) {
        if (item) {
            owner->setObject(item, item->primaryKey());
            checkContainsObject(item);
        }
    }
}

GuideItemLogic::ItemList GuideItemLogic::getItems(bool withDeleted) {
    auto owner = provider();
    ItemList items;
    if (!owner) {
        return items;
    }
    // Two passes: the items made from the rows serve just to collect keys, and the items returned
    // come from getObject. The query is finished before those lookups begin.
    std::vector<std::string> keys;
    for (const ItemPtr& row : itemsOf("SELECT * FROM `" + table_ + "`", {})) {
        keys.push_back(row->primaryKey());
    }
    for (const std::string& key : keys) {
        auto item = std::dynamic_pointer_cast<BaseGuideObject>(getObject(key, true));
        // The deletion mark is read from the object that getObject gave, not from the row item of
        // the first pass.
        if (item && (withDeleted || !item->isDeleted())) {
            items.push_back(item);
        }
    }
    prepareItems(items);
    return items;
}

std::vector<fnd::ObjectPtr> GuideItemLogic::getArray() {
    ItemList items = getItems(false);
    return {items.begin(), items.end()};
}

void GuideItemLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto item = std::dynamic_pointer_cast<BaseGuideObject>(object);
    auto owner = provider();
    if (!item || !owner) {
        return;
    }
    StatementPtr statement =
        owner->prepareStatement("SELECT * FROM `" + table_ + "` WHERE `primaryKey`=?");
    const StatementPtr keep = statement;
    bool found = false;
    // The item is filled in place, so those who hold it see the new values. Without a row it stays
    // unchanged and is not filed again.
    if (statement && statement->bindValues({fnd::Value(item->primaryKey())}) == SQLITE_OK &&
        owner->sqlite3_step(statement) == SQLITE_ROW) {
        fillItem(*item, keep);
        found = true;
    }
    owner->sqlite_finalize(keep);
    if (found) {
        checkContainsObject(item);
    }
}

int64_t GuideItemLogic::reportsCount() {
    return ledger_statements::firstInteger(provider(), "SELECT count(*) FROM `" + table_ + "`")
        .value_or(0);
}

GuideItemLogic::ItemPtr GuideItemLogic::getObjectByName(const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    // The pattern has no wildcards of its own, so the whole name must match: "A_b" is bound as
    // "a\_b" and finds "A_B" but not "axb". The order by name settles which of several matches is
    // first.
    return firstItemOf(
        "SELECT * FROM `" + table_ + "` WHERE lower(`name`) LIKE ? ESCAPE '\\' ORDER BY `name`",
        {fnd::Value(likeLiteral(fnd::UnicodeString::lowercase(text)))});
}

std::vector<std::string> GuideItemLogic::getNameArray() {
    std::vector<std::string> names;
    for (const ItemPtr& item : getItems(false)) {
        names.push_back(fnd::UnicodeString::lowercase(item->name()));
    }
    return names;
}

// The text is searched as given, so the caller passes it in lower case: an item "Cafe" is found in
// "paid at cafe". Where several names occur, the order of getItems decides.
GuideItemLogic::ItemPtr GuideItemLogic::getObjectByString(const std::string& text) {
    for (const ItemPtr& item : getItems(false)) {
        const std::string name = fnd::UnicodeString::lowercase(item->name());
        // An empty name would be found at position 0 of any text, so it is skipped.
        if (!name.empty() && text.find(name) != std::string::npos) {
            return item;
        }
    }
    return nullptr;
}

GuideItemLogic::ItemPtr GuideItemLogic::itemWithExactName(const std::string& name) {
    return firstItemOf("SELECT * FROM `" + table_ + "` WHERE `name`=?", {fnd::Value(name)});
}

// Checks the type and the empty name without a query or an alert. A repeated name comes to light
// in saveObject.
bool GuideItemLogic::canSaveObject(const std::shared_ptr<BaseObject>& /*stored*/,
                                   const std::shared_ptr<BaseObject>& edited) {
    auto value = std::dynamic_pointer_cast<BaseGuideObject>(edited);
    return value && !value->name().empty();
}

void GuideItemLogic::presentRefusal(const std::string& key) {
    if (auto userInterface = DatabaseUserInterface::shared()) {
        userInterface->presentInfoAlert("", OVTextServices::shared()->localizedStringForKey(key));
    }
}

fnd::Status GuideItemLogic::saveObject(const std::shared_ptr<BaseObject>& stored,
                                       const std::shared_ptr<BaseObject>& edited,
                                       const WriteOptions& options) {
    auto value = std::dynamic_pointer_cast<BaseGuideObject>(edited);
    if (!value) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    if (value->name().empty()) {
        presentRefusal(kErrorEmptyName);
        return fnd::Error(className(), 1);
    }
    std::shared_ptr<BaseObject> target = stored;
    // An item saved under its own name finds itself, and the equal keys let it pass. Renaming A to
    // the name of a live B is refused with code 2, while the name of a deleted B is accepted.
    if (ItemPtr existing = itemWithExactName(value->name())) {
        if (stored) {
            if (existing->primaryKey() != stored->primaryKey() && !existing->isDeleted()) {
                presentRefusal(kErrorRepeatedName);
                return fnd::Error(className(), 2);
            }
        } else if (!existing->isDeleted()) {
            presentRefusal(kErrorRepeatedName);
            return fnd::Error(className(), 2);
        } else {
            // The new item revives the deleted one under its key.
            value->setPrimaryKey(existing->primaryKey());
            value->setIsDeleted(false);
            // The object from getObject is preferred as the target, since `existing` is a separate
            // copy built from the row. That copy serves when the lookup gives nothing.
            auto cached = getObject(existing->primaryKey(), true);
            target = cached ? cached : existing;
        }
    }
    return writeSave(target, value, options);
}

fnd::Status GuideItemLogic::writeSave(const std::shared_ptr<BaseObject>& stored,
                                      const std::shared_ptr<BaseObject>& edited,
                                      const WriteOptions& options) {
    // The base class is named explicitly: a virtual call would come back to this class's
    // saveObject and from there to writeSave again.
    return BaseSyncLogic::saveObject(stored, edited, options);
}

void GuideItemLogic::depersonalizeData() {
    BaseSyncLogic::depersonalizeData();
    int position = 0;
    // Deleted items are renamed too. The counter gives each a different number, starting with
    // "<prefix> 0", so the new names do not repeat.
    for (const ItemPtr& item : getItems(true)) {
        item->setName(depersonalizedPrefix() + " " + std::to_string(position++));
        depersonalizeItem(*item);
        (void)editObject(item, {.editSync = false, .perform = false, .sendICloud = false});
    }
    // The edits above were made with `perform` off, so this single call stands in for one after
    // each item.
    perform();
}

}  // namespace orv
