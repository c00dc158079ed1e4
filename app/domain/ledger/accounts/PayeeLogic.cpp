/*
 * Fits the shared guide item logic to the `payee` table: how a row becomes a `Payee`, how it is
 * written back, how lists are sorted and what is blanked when data is depersonalized. Inserts and
 * updates take both their SQL and their bound values from one column set, so the two cannot drift
 * apart. The look-ups below query the table directly, and so does the check for use, which asks
 * the tables that refer to payees.
 */
#include "app/domain/ledger/accounts/PayeeLogic.h"

#include <algorithm>

#include "app/core/model/Payee.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace payee_rows {

// The row of a payee, made from its declared columns.
const StoredColumns& columns() {
    // Built on first use and shared from then on; C++ guarantees that a local static is
    // initialized once even when threads race. The statement texts come from this one object,
    // which suits `runCached`.
    static const StoredColumns made = StoredColumns::of<Payee>("payee");
    return made;
}

}  // namespace payee_rows

PayeeLogic::PayeeLogic(const std::shared_ptr<BaseProvider>& provider,
                       const std::string& objectClass)
    : GuideItemLogic(provider, objectClass, "payee") {}

void PayeeLogic::registerLogic() {
    LogicFactory::shared().registerLogic<PayeeLogic>("PayeeLogic");
}

GuideItemLogic::ItemPtr PayeeLogic::itemWithStatement(const StatementPtr& statement) {
    auto payee = std::make_shared<Payee>();
    fillItem(*payee, statement);
    return payee;
}

const StoredColumns& PayeeLogic::storedColumns() const {
    return payee_rows::columns();
}

void PayeeLogic::prepareItems(ItemList& items) {
    // The sort is stable, so names equal after lowercasing, such as "Shop" and "shop", keep the
    // order they came in. Items must not be null, as they are dereferenced unchecked.
    std::stable_sort(items.begin(), items.end(), [](const ItemPtr& a, const ItemPtr& b) {
        return fnd::UnicodeString::lowercase(a->name()) < fnd::UnicodeString::lowercase(b->name());
    });
}

void PayeeLogic::depersonalizeItem(BaseGuideObject& item) {
    // The cast is unchecked and relies on the items being `Payee` objects, as `itemWithStatement`
    // makes them.
    auto& payee = static_cast<Payee&>(item);
    payee.setEmail("");
    payee.setDescriptionPayee("");
}

fnd::Status PayeeLogic::writeSave(const std::shared_ptr<BaseObject>& stored,
                                  const std::shared_ptr<BaseObject>& edited,
                                  const WriteOptions& /*options*/) {
    // The stored object takes over the new values so that its holders see them, but it is `edited`
    // that goes to the write and must carry the right key. The caller's options are not passed on,
    // so `perform = false` changes nothing here.
    if (stored) {
        stored->copyPropertyFromObject(*edited);
        return editObject(edited);
    }
    return addObject(edited);
}

void PayeeLogic::presentRefusal(const std::string& key) {
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (database && database->testMode()) {
        return;
    }
    GuideItemLogic::presentRefusal(key);
}

fnd::Status PayeeLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto payee = std::dynamic_pointer_cast<Payee>(record);
    if (!payee) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // Fixed texts: kept prepared, as a merge or a first sync writes thousands of rows.
    return ledger_statements::runCached(provider(), className(), payee_rows::columns().insertSql(),
                                        payee_rows::columns().insertValues(*payee));
}

fnd::Status PayeeLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto payee = std::dynamic_pointer_cast<Payee>(record);
    if (!payee) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return ledger_statements::runCached(provider(), className(), payee_rows::columns().updateSql(),
                                        payee_rows::columns().updateValues(*payee));
}

std::shared_ptr<Payee> PayeeLogic::searchPayee(const std::string& text, bool increment) {
    // The wildcard is added after the user's text is escaped, so only it stays active: "Bob_s"
    // with `increment` becomes `Bob\_s%`, which finds "Bob_s Diner" but not "Bobbys 1000 Shop".
    // Empty text gives no pattern without `increment`, but with it gives `%`, which finds the
    // first payee by name.
    const std::string pattern = likeLiteral(text) + (increment ? "%" : "");
    if (pattern.empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Payee>(
        firstItemOf("SELECT * FROM `payee` WHERE `name` LIKE ? ESCAPE '\\' ORDER BY `name`",
                    {fnd::Value(pattern)}));
}

std::shared_ptr<Payee> PayeeLogic::existingPayee(const std::string& name) {
    return std::dynamic_pointer_cast<Payee>(itemWithExactName(name));
}

std::optional<std::string> PayeeLogic::checkPayeeForExisting(const std::string& name) {
    // Deleted rows match too. Several rows can share a name, for instance after a rename onto a
    // deleted payee's name, and without an ORDER BY it is not defined whose key is returned.
    return firstText("SELECT `primaryKey` FROM `payee` WHERE `name`=?", {fnd::Value(name)});
}

bool PayeeLogic::existPayee(const Payee& payee) {
    // Asks the table by key alone, so a deleted payee still exists for this check.
    return firstText("SELECT `primaryKey` FROM `payee` WHERE `primaryKey`=?",
                     {fnd::Value(payee.primaryKey())})
        .has_value();
}

bool PayeeLogic::checkForUse(const fnd::ObjectPtr& object) {
    auto payee = std::dynamic_pointer_cast<Payee>(object);
    if (!payee) {
        return false;
    }
    const std::vector<fnd::Value> key = {fnd::Value(payee->primaryKey())};
    // The second query runs only when no plan item was found. It is the presence of a row that
    // counts, not the key it holds. An object that is not a payee was answered with false above,
    // the same as an unused one.
    return firstText("SELECT primaryKey FROM `planItem` WHERE payeePrimaryKey = ?", key) ||
           firstText("SELECT primaryKey FROM `transactions` WHERE payeePrimaryKey = ?", key);
}

}  // namespace orv
