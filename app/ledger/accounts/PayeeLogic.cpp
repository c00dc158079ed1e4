/*
 * Stores payees in the `payee` table on top of GuideItemLogic, which calls the overrides here to
 * build, sort, save and depersonalize items. Rows are read by column position and written through
 * one shared value list, so the column order, that list and the SQL texts must change together.
 * The look-ups differ in strictness: searchPayee matches a pattern, while the others compare a
 * whole name or key.
 */
#include "app/ledger/accounts/PayeeLogic.h"

#include <algorithm>

#include "app/model/Payee.h"
#include "app/storage/DatabaseProvider.h"
#include "app/storage/LogicFactory.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace payee_rows {

// The order is that of the UPDATE: the five changeable columns, then the key for its WHERE.
// insertRow reorders the same list.
std::vector<fnd::Value> rowValues(const Payee& payee) {
    return {fnd::Value(payee.name()),
            fnd::Value(payee.imageName()),
            fnd::Value(payee.email()),
            fnd::Value(payee.descriptionPayee()),
            fnd::Value(payee.isDeleted() ? 1 : 0),
            fnd::Value(payee.primaryKey())};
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

// The positions follow the table's column order, because searchPayee selects with *. A column
// inserted before the last one would shift the fields. The cast relies on the item being a Payee,
// as itemWithStatement creates it.
void PayeeLogic::fillItem(BaseGuideObject& item, const StatementPtr& statement) {
    auto& payee = static_cast<Payee&>(item);
    payee.setPrimaryKey(statementColumnString(statement, 0));
    payee.setName(statementColumnString(statement, 1));
    payee.setImageName(statementColumnString(statement, 2));
    payee.setEmail(statementColumnString(statement, 3));
    payee.setDescriptionPayee(statementColumnString(statement, 4));
    payee.setIsDeleted(statementColumnInt(statement, 5) != 0);
}

void PayeeLogic::prepareItems(ItemList& items) {
    // Comparing in lower case puts "alpha" before "Bob". The stable sort keeps names that differ
    // only in case, such as "Shop" and "shop", in their incoming order.
    std::stable_sort(items.begin(), items.end(), [](const ItemPtr& a, const ItemPtr& b) {
        return fnd::UnicodeString::lowercase(a->name()) < fnd::UnicodeString::lowercase(b->name());
    });
}

// Clears only the free-text details; the name is not touched here.
void PayeeLogic::depersonalizeItem(BaseGuideObject& item) {
    auto& payee = static_cast<Payee&>(item);
    payee.setEmail("");
    payee.setDescriptionPayee("");
}

// Without a stored payee the edited one is added. Otherwise the stored object takes over the
// edited properties and the row is written from the edited one, which must therefore carry the
// stored primary key. The perform flag is ignored: both paths use the one-argument calls.
fnd::Status PayeeLogic::writeSave(const std::shared_ptr<BaseObject>& stored,
                                  const std::shared_ptr<BaseObject>& edited, bool /*perform*/) {
    if (stored) {
        stored->copyPropertyFromObject(*edited);
        return editObject(edited);
    }
    return addObject(edited);
}

void PayeeLogic::presentRefusal(const std::string& key) {
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    // In test mode the refusal shows nothing; the save's result is not affected.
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
    std::vector<fnd::Value> values = payee_rows::rowValues(*payee);
    // Moves the last value to the front: name, image, email, description, deleted, key becomes
    // key, name, image, email, description, deleted, as the INSERT lists them.
    std::rotate(values.rbegin(), values.rbegin() + 1, values.rend());
    return run(
        "INSERT INTO `payee` (`primaryKey`, `name`, `imageName`, `email`, `description`, "
        "`isDeleted`) VALUES(?, ?, ?, ?, ?, ?)",
        values);
}

fnd::Status PayeeLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto payee = std::dynamic_pointer_cast<Payee>(record);
    if (!payee) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return run(
        "UPDATE `payee` SET `name`=?, `imageName`=?, `email`=?, `description`=?, `isDeleted`=? "
        "WHERE `primaryKey`=?",
        payee_rows::rowValues(*payee));
}

std::shared_ptr<Payee> PayeeLogic::searchPayee(const std::string& text, bool increment) {
    // The text is escaped, so a "%" or "_" typed by the user matches only itself. With increment
    // the added "%" turns the match into a prefix search: an empty text then finds the first payee
    // by name, and without increment it finds none.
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

// Compares with =, not LIKE, so letter case counts under SQLite's default collation. Deleted rows
// are found too, as the query does not filter them out.
std::optional<std::string> PayeeLogic::checkPayeeForExisting(const std::string& name) {
    return firstText("SELECT `primaryKey` FROM `payee` WHERE `name`=?", {fnd::Value(name)});
}

bool PayeeLogic::existPayee(const Payee& payee) {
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
    // Neither query looks at `isDeleted`, so a deleted plan item or transaction still counts as a
    // use. The second query runs only when the first finds nothing.
    return firstText("SELECT primaryKey FROM `planItem` WHERE payeePrimaryKey = ?", key) ||
           firstText("SELECT primaryKey FROM `transactions` WHERE payeePrimaryKey = ?", key);
}

}  // namespace orv
