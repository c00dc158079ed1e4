/*
 * Reads and writes the rows of `keyWords` through one shared column description, which supplies
 * the insert and update SQL with their values. Reads end in getKeyWord(), which takes the row
 * first and then asks the category logic for the category it names. Writes go through run(); the
 * methods taking a plain object sit on top of them, and adding and deleting call perform() only
 * once the statement has succeeded.
 */
#include "app/domain/ledger/transactions/KeyWordLogic.h"

#include <sqlite3.h>

#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Categories.h"
#include "app/core/model/KeyWord.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"

namespace orv {

namespace keyword_rows {

// A keyword without a category gets an empty key, so its row is still written.
std::string categoryKeyOf(const KeyWord& keyWord) {
    return keyWord.category() ? keyWord.category()->primaryKey() : std::string();
}

// The category is stored by its key and looked up by the category logic once the row is read:
// the one column the logic reads and writes itself.
constexpr const char* kCategoryColumn = "categoryId";

// The row of a keyword: its declared columns and the category's key.
const StoredColumns& columns() {
    static const StoredColumns made = StoredColumns::of<KeyWord>(
        "keyWords", {{kCategoryColumn}, [](const KeyWord& keyWord) {
                         return std::vector<fnd::Value>{fnd::Value(categoryKeyOf(keyWord))};
                     }});
    return made;
}

}  // namespace keyword_rows

KeyWordLogic::KeyWordLogic(const std::shared_ptr<BaseProvider>& provider,
                           const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void KeyWordLogic::registerLogic() {
    LogicFactory::shared().registerLogic<KeyWordLogic>("KeyWordLogic");
}

fnd::ObjectPtr KeyWordLogic::getObject(const std::string& text) {
    return getKeyWord(text);
}

std::shared_ptr<KeyWord> KeyWordLogic::getKeyWord(const std::string& text) {
    auto owner = provider();
    // With no provider the word reads as not found, so isKeyWord() answers false as well.
    if (!owner) {
        return nullptr;
    }
    std::string categoryKey;
    std::shared_ptr<KeyWord> keyWord;
    {
        // Asked for every word of every statement line being guessed: kept prepared.
        CachedStatement statement(*owner, "SELECT * FROM `keyWords` WHERE `keyWord`=?");
        // A failed prepare, a failed bind and a missing row all leave `keyWord` null; the caller
        // cannot tell them apart.
        if (statement && statement.get()->bindValues({fnd::Value(text)}) == SQLITE_OK &&
            statement.step() == SQLITE_ROW) {
            keyWord = KeyWord::create();
            // Copied out of the row, since the statement goes out of scope before the category is
            // looked up.
            categoryKey =
                keyword_rows::columns().text(statement.get(), keyword_rows::kCategoryColumn);
            keyword_rows::columns().read(*keyWord, statement.get());
        }
    }
    if (keyWord) {
        // Looked up after the row is read: the category logic may read its own table.
        if (auto categories = owner->getLogicForType("Categories")) {
            // Casting a null result gives null too, so a key that finds no category leaves the
            // keyword without one.
            keyWord->setCategory(
                std::dynamic_pointer_cast<Categories>(categories->getObject(categoryKey)));
        }
    }
    return keyWord;
}

bool KeyWordLogic::isKeyWord(const std::string& text) {
    return getKeyWord(text) != nullptr;
}

fnd::Status KeyWordLogic::run(const std::string& sql, const std::vector<fnd::Value>& values) {
    return ledger_statements::run(provider(), kErrorDomain, sql, values);
}

fnd::Status KeyWordLogic::insertKeyWord(const KeyWord& keyWord) {
    return run(keyword_rows::columns().insertSql(), keyword_rows::columns().insertValues(keyWord));
}

fnd::Status KeyWordLogic::updateKeyWord(const KeyWord& keyWord) {
    return run(keyword_rows::columns().updateSql(), keyword_rows::columns().updateValues(keyWord));
}

// Only the text picks the row; the category and the flag of the given keyword play no part.
fnd::Status KeyWordLogic::deleteKeyWord(const KeyWord& keyWord) {
    return run("DELETE FROM `keyWords` WHERE `keyWord`=?", {fnd::Value(keyWord.keyWord())});
}

void KeyWordLogic::addObject(const fnd::ObjectPtr& object) {
    // Null, or an object of another class, becomes null here and is passed over.
    auto keyWord = std::dynamic_pointer_cast<KeyWord>(object);
    if (keyWord && insertKeyWord(*keyWord).ok()) {
        perform();
    }
}

// Unlike adding and deleting, no perform() follows and the status is dropped; a caller that needs
// the outcome uses updateKeyWord().
void KeyWordLogic::editObject(const fnd::ObjectPtr& object) {
    if (auto keyWord = std::dynamic_pointer_cast<KeyWord>(object)) {
        (void)updateKeyWord(*keyWord);
    }
}

void KeyWordLogic::deleteObject(const fnd::ObjectPtr& object) {
    auto keyWord = std::dynamic_pointer_cast<KeyWord>(object);
    if (keyWord && deleteKeyWord(*keyWord).ok()) {
        perform();
    }
}

// The base class does its part first, then one statement empties the whole table; its status is
// dropped.
void KeyWordLogic::depersonalizeData() {
    BaseLogic::depersonalizeData();
    (void)run("DELETE FROM `keyWords`", {});
}

}  // namespace orv
