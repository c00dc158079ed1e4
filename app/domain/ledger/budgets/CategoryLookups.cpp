/*
 * Text is matched against category names here, and the same store is used to save an edited
 * category and to read a budget's class from old profiles. The text lookups lower-case their input
 * once, then compare it with lower-cased names through the small helpers, returning the first hit,
 * so the order of lists and passes decides between rivals. The key and name queries go to the
 * store as SQL and compare case exactly. Saving runs the duplicate query before it touches the
 * item, then updates the parents' child lists, then writes through the store.
 */
#include "app/domain/ledger/budgets/CategoryLookups.h"

#include <sqlite3.h>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace category_lookups {

std::string lowered(const std::string& text) {
    return fnd::UnicodeString::lowercase(text);
}

// An empty part has to be refused here: find("") succeeds at position 0, so a category without a
// name would match every text.
bool contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// Only the category's side is lower-cased, so the caller must pass text that already went through
// lowered().
bool named(const Categories& category, const std::string& loweredText) {
    return lowered(category.name()) == loweredText;
}

bool mentions(const std::string& loweredText, const Categories& category) {
    return contains(loweredText, lowered(category.name()));
}

// The words of a name split at single blanks.
std::vector<std::string> wordsOf(const std::string& name) {
    std::vector<std::string> words;
    size_t start = 0;
    while (true) {
        const size_t blank = name.find(' ', start);
        // Without a further blank, npos - start is still a huge count and substr stops at the end
        // of the name. "car wash" gives "car" (start 0, blank 3), then "wash" (start 4). Doubled
        // or trailing blanks give empty words.
        words.push_back(name.substr(start, blank - start));
        if (blank == std::string::npos) {
            return words;
        }
        start = blank + 1;
    }
}

// A name of several words is found by its first word of more than three characters that the
// sentence holds.
bool mentionsAWord(const std::string& loweredSentence, const Categories& category) {
    const std::vector<std::string> words = wordsOf(lowered(category.name()));
    // A single word is the whole name, which the caller has already looked for with mentions().
    if (words.size() < 2) {
        return false;
    }
    for (const std::string& word : words) {
        // The length test also drops empty words. For "car wash" and the sentence "the car was
        // dirty", "car" is too short and "wash" does not occur, so nothing matches. The test is
        // for a substring, so "washing" would match.
        if (fnd::UnicodeString::length(word) > 3 && contains(loweredSentence, word)) {
            return true;
        }
    }
    return false;
}

}  // namespace category_lookups

namespace clook = category_lookups;

// Each pass covers the chosen flows completely before a looser one starts, so an exact expense
// name beats an income name that is merely contained in the text. A category with subcategories is
// never returned itself; it only leads to its children. "Car" alone therefore finds nothing when
// its children are Fuel and Car Wash.
std::shared_ptr<Categories> CategoryLookups::getObjectByName(const std::string& text,
                                                             int64_t flowType) {
    const std::string lower = clook::lowered(text);
    Categories::List top;
    if (flowType == 0 || flowType == Categories::kIncome) {
        top = store_.arrayIncomeCategory();
    }
    if (flowType == 0 || flowType == Categories::kExpense) {
        Categories::List expenses = store_.arrayOutcomeCategory();
        top.insert(top.end(), expenses.begin(), expenses.end());
    }
    // 1. A top-level category without subcategories named exactly so.
    for (const auto& category : top) {
        // This runs ahead of the subcategories so that a leaf Rent wins for "rent" even if Home,
        // with its own child Rent, stands earlier in the list.
        if (!category->hasSubcategories() && clook::named(*category, lower)) {
            return category;
        }
    }
    // 2. A subcategory named exactly so (or a leaf again).
    for (const auto& category : top) {
        if (!category->hasSubcategories()) {
            if (clook::named(*category, lower)) {
                return category;
            }
            continue;
        }
        for (const auto& child : category->categoryArray()) {
            if (clook::named(*child, lower)) {
                return child;
            }
        }
    }
    // 3. A subcategory named in the text together with its parent.
    for (const auto& category : top) {
        // Both names must occur. "Home: Gas" mentions Home but not its child Rent, so the search
        // falls through to the leaf Gas in the next pass.
        if (!category->hasSubcategories() || !clook::mentions(lower, *category)) {
            continue;
        }
        for (const auto& child : category->categoryArray()) {
            if (clook::mentions(lower, *child)) {
                return child;
            }
        }
    }
    // 4. A leaf named in the text.
    for (const auto& category : top) {
        if (!category->hasSubcategories() && clook::mentions(lower, *category)) {
            return category;
        }
    }
    // 5. A subcategory named in the text.
    for (const auto& category : top) {
        if (!category->hasSubcategories()) {
            continue;
        }
        for (const auto& child : category->categoryArray()) {
            if (clook::mentions(lower, *child)) {
                return child;
            }
        }
    }
    return nullptr;
}

// Each parent is followed by its children, and a name used in both flows appears twice. A parent
// with an empty name is left out, but its children are still listed.
std::vector<std::string> CategoryLookups::categoryNameArray() {
    std::vector<std::string> names;
    Categories::List top = store_.arrayIncomeCategory();
    Categories::List expenses = store_.arrayOutcomeCategory();
    top.insert(top.end(), expenses.begin(), expenses.end());
    for (const auto& category : top) {
        if (!category->name().empty()) {
            names.push_back(clook::lowered(category->name()));
        }
        for (const auto& child : category->categoryArray()) {
            if (!child->name().empty()) {
                names.push_back(clook::lowered(child->name()));
            }
        }
    }
    return names;
}

// Whole names are tried over both flows before single words. "A quick wash with salary" gives
// Salary, although Car Wash comes earlier and shares the word "wash".
std::shared_ptr<Categories> CategoryLookups::getObjectInString(const std::string& sentence) {
    const std::string lower = clook::lowered(sentence);
    Categories::List top = store_.arrayOutcomeCategory();
    Categories::List incomes = store_.arrayIncomeCategory();
    top.insert(top.end(), incomes.begin(), incomes.end());
    for (const auto& category : top) {
        if (!category->hasSubcategories()) {
            if (clook::mentions(lower, *category)) {
                return category;
            }
            continue;
        }
        for (const auto& child : category->categoryArray()) {
            if (clook::mentions(lower, *child)) {
                return child;
            }
        }
    }
    for (const auto& category : top) {
        if (!category->hasSubcategories()) {
            if (clook::mentionsAWord(lower, *category)) {
                return category;
            }
            continue;
        }
        for (const auto& child : category->categoryArray()) {
            if (clook::mentionsAWord(lower, *child)) {
                return child;
            }
        }
    }
    return nullptr;
}

std::shared_ptr<Categories> CategoryLookups::isCategoryExistsByFullName(
    const std::string& name, const std::shared_ptr<Categories>& item) {
    if (!item) {
        return nullptr;
    }
    const std::string parentKey = item->parentCategoryPrimaryKey();
    for (const auto& category :
         store_.categoriesOf("SELECT * FROM `category` WHERE `parentPrimaryKey`=? AND `name` = ?",
                             {fnd::Value(parentKey), fnd::Value(name)})) {
        // The item's own row is skipped, so saving under an unchanged name is no repeat. The flow
        // is compared because top-level categories of both flows share the empty parent key: an
        // income Food and an expense Food may coexist.
        if (category->name() == name && category->primaryKey() != item->primaryKey() &&
            category->flowType() == item->flowType()) {
            return category;
        }
    }
    return nullptr;
}

bool CategoryLookups::saveItem(const std::shared_ptr<Categories>& item, const std::string& name,
                               const std::string& description, const std::string& imageName,
                               const std::shared_ptr<Categories>& parentCategory,
                               const std::shared_ptr<Currency>& currency,
                               const std::shared_ptr<Balance>& defaultCashFlow, bool isEditing) {
    if (!item) {
        return false;
    }
    auto alert = [](const std::string& key) {
        // Without a user interface the message is dropped, but the save is still refused.
        if (auto userInterface = DatabaseUserInterface::shared()) {
            userInterface->presentInfoAlert("",
                                            OVTextServices::shared()->localizedStringForKey(key));
        }
    };
    if (name.empty()) {
        alert("ErrorEmptyGuideItem");
        return false;
    }
    // The duplicate test looks at the level the category is saved to.
    auto probe = Categories::create();
    // The probe carries the item's key, so the item does not clash with itself, and the target
    // parent's key, so moving Fuel from Car to Home is tested against Home's children. The item
    // stays unchanged if the save is refused.
    probe->setPrimaryKey(item->primaryKey());
    probe->setFlowType(item->flowType());
    probe->setParentCategoryPrimaryKey(parentCategory ? parentCategory->primaryKey() : "");
    if (isCategoryExistsByFullName(name, probe)) {
        alert("ErrorRepeatGuideItem");
        return false;
    }
    item->setName(name);
    item->setDescription(description);
    item->setImageName(imageName);
    // The former parent must be read before setParentCategory below; afterwards both keys would be
    // equal and the child lists would not be updated.
    const std::shared_ptr<Categories> formerParent = item->parentCategory();
    const std::string formerKey = formerParent ? formerParent->primaryKey() : "";
    const std::string newKey = parentCategory ? parentCategory->primaryKey() : "";
    if (formerKey != newKey) {
        if (formerParent) {
            formerParent->removeCategory(item);
        }
        if (parentCategory) {
            bool present = false;
            // Children are compared by key, not by pointer, so another object for the same
            // category also counts as present and is not listed twice.
            for (const auto& child : parentCategory->categoryArray()) {
                present = present || child->primaryKey() == item->primaryKey();
            }
            if (!present) {
                parentCategory->addCategory(item);
            }
        }
    }
    item->setParentCategory(parentCategory);
    item->setCurrency(currency);
    item->setDefaultCashFlow(defaultCashFlow);
    return (isEditing ? store_.editObject(item) : store_.addObject(item)).ok();
}

// Only rows with an empty parent key are searched, so "Car" can be found while "Car: Fuel" gives
// null.
std::shared_ptr<Categories> CategoryLookups::getCategoryByFullName(const std::string& fullName) {
    for (const auto& category :
         store_.categoriesOf("SELECT * FROM `category` WHERE `parentPrimaryKey`=''", {})) {
        if (category->fullName() == fullName) {
            return category;
        }
    }
    return nullptr;
}

std::shared_ptr<Categories> CategoryLookups::getCategoryByName(const std::string& name,
                                                               const std::string& description) {
    for (const auto& category :
         store_.categoriesOf("SELECT * FROM `category` WHERE `parentPrimaryKey`=''", {})) {
        if (category->name() == name && category->description() == description) {
            return category;
        }
    }
    return nullptr;
}

// Searches every level and both flows; among several rows of that name, the last one the store
// returns wins.
std::shared_ptr<Categories> CategoryLookups::getCategoryByName(const std::string& name) {
    Categories::List found =
        store_.categoriesOf("SELECT * FROM `category` WHERE `name`=?", {fnd::Value(name)});
    return found.empty() ? nullptr : found.back();
}

std::shared_ptr<BaseGuideObject> CategoryLookups::getBudgetClassType(
    const std::shared_ptr<Categories>& category, bool forIncome) {
    auto owner = store_.provider();
    if (!category || !owner) {
        return nullptr;
    }
    // Only profiles from before plan lines have these tables; asking a database without them
    // would be a failed statement (and its alert).
    const char* table = forIncome ? "income" : "outcome";
    if (!store_.exists("SELECT name FROM sqlite_master WHERE type='table' AND name=?",
                       {fnd::Value(table)})) {
        return nullptr;
    }
    std::string classKey;
    {
        // The inner block ends the statement's lifetime before the class lookup starts; only the
        // key is carried out of it.
        CachedStatement statement(
            *owner, forIncome ? "SELECT * FROM `income` WHERE `categoryPrimaryKey`=?"
                              : "SELECT * FROM `outcome` WHERE `categoryPrimaryKey`=?");
        // The order matters: binding needs a prepared statement, and stepping needs the key bound.
        // Only the first matching row is read.
        if (!statement ||
            statement.get()->bindValues({fnd::Value(category->primaryKey())}) != SQLITE_OK ||
            statement.step() != SQLITE_ROW) {
            return nullptr;
        }
        // Columns count from 0, so this is the fourteenth of SELECT * and depends on the column
        // order of both tables.
        classKey = statementColumnString(statement.get(), 13);
    }
    auto classes = owner->getLogicForType("ClassType");
    // An empty key skips the lookup, and an object that is not a BaseGuideObject becomes null
    // through the cast.
    return classes && !classKey.empty()
               ? std::dynamic_pointer_cast<BaseGuideObject>(classes->getObject(classKey))
               : nullptr;
}

}  // namespace orv
