/*
 * Writes and queries the `category` table for changes that span several rows, keeping the journal
 * and the loaded objects in step with them. Filling a new profile goes from the default source
 * through in-memory categories to inserted rows, each default with its own journal entry.
 * Splitting a used category updates rows first and the matching objects right after, and puts the
 * new parent's row in last. Statements run through the shared store, and the multi-row changes
 * each run in a savepoint, so a failed status returned from the inner steps undoes the rows
 * already written.
 */
#include "app/domain/ledger/budgets/CategoryTree.h"

#include <sqlite3.h>

#include <algorithm>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryChangeScope.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/DefaultCategorySource.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace category_tree {

constexpr const char* kGeneralTitleKey = "GeneralCurrencyGroupTitle";

// Falls back to the key itself when there is no text service, so a stored name is then the key.
std::string localized(const std::string& key) {
    auto texts = OVTextServices::shared();
    return texts ? texts->localizedStringForKey(key) : key;
}

}  // namespace category_tree

// MARK: - Default tree

std::shared_ptr<Categories> CategoryTree::newCategory(
    const std::string& primaryKey, const std::string& name, const std::string& imageName,
    int64_t flowType, const std::string& parentPrimaryKey, int32_t indexNumber, bool needSync) {
    // Builds the object in memory only; no row exists until its fields are passed to addCategory.
    auto category = Categories::create();
    category->setPrimaryKey(primaryKey);
    category->setName(name);
    category->setImageName(imageName);
    category->setFlowType(flowType);
    category->setIndexNumber(indexNumber);
    category->setNeedSyncWhenCreate(needSync);
    category->setParentCategoryPrimaryKey(parentPrimaryKey);
    return category;
}

Categories::List CategoryTree::defaultCategoryArray() {
    Categories::List categories;
    auto source = DefaultCategorySource::shared();
    // Without a source the list is empty, and fillNewDatabase then leaves just the two import
    // categories.
    if (!source) {
        return categories;
    }
    for (int64_t flow : {Categories::kIncome, Categories::kExpense}) {
        // The counter restarts for each flow but runs on through parents and subcategories alike.
        // Income entries in-1, in-2 and in-2-1 get 0, 1 and 2, and the first expense entry gets 0
        // again. A null entry is skipped before the increment, so it leaves no gap.
        int32_t position = 0;
        for (const auto& entry : source->getAllCategoriesWithFlowType(flow)) {
            if (!entry) {
                continue;
            }
            categories.push_back(newCategory(entry->primaryKey(), entry->name(), entry->imageName(),
                                             entry->flowType(), entry->parentCategoryPrimaryKey(),
                                             position++, false));
        }
    }
    return categories;
}

fnd::Status CategoryTree::addCategory(const std::string& primaryKey, const std::string& name,
                                      const std::string& imageName, int64_t flowType,
                                      const std::string& parentPrimaryKey, int32_t indexNumber,
                                      bool needSync) {
    // `hidden` is not in the column list, so a default row takes the column's own default, unlike
    // the import rows, which set it to 1.
    fnd::Status status = store_.run(
        "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
        "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, `indexNumber`) VALUES(?, "
        "?, ?, ?, ?, ?, ?, ?)",
        {fnd::Value(primaryKey), fnd::Value(name), fnd::Value(imageName), fnd::Value(flowType),
         fnd::Value(""), fnd::Value(parentPrimaryKey), fnd::Value(""),
         fnd::Value(int64_t(indexNumber))});
    if (!status.ok()) {
        return status;
    }
    // The row is already inserted here and this method opens no savepoint of its own. A missing
    // journal or a refused entry is undone only because fillNewDatabase calls it inside one.
    std::shared_ptr<SyncLogic> journal = store_.journalLogic();
    if (!journal) {
        return fnd::Error(CategoryLogic::kErrorDomain, CategoryLogic::kErrorClosed);
    }
    // Dated at the start of 1970, so that any change of the category received later is newer.
    auto entry = Sync::create();
    entry->setTableName(SyncLogic::tableNameByLogic(store_));
    entry->setItemId(primaryKey);
    entry->setAction(Sync::kActionAdd);
    entry->setSystemDate(fnd::Date(needSync ? 2.0 : 1.0));
    return journal->addObject(entry);
}

fnd::Status CategoryTree::fillNewDatabase() {
    // Built before the savepoint opens, so no row has been touched while the source is read.
    const Categories::List defaults = defaultCategoryArray();
    return ledger_statements::inSavepoint(store_.provider(), CategoryLogic::kErrorDomain, [&] {
        // The status is not tested here but at the top of the next loop pass. With an empty
        // default list that test falls to the import loop, so a failed delete still stops the fill
        // before any insert.
        fnd::Status status = store_.run("DELETE FROM `category`", {});
        for (const auto& category : defaults) {
            if (!status.ok()) {
                return status;
            }
            status = addCategory(category->primaryKey(), category->name(), category->imageName(),
                                 category->flowType(), category->parentCategoryPrimaryKey(),
                                 category->indexNumber(), category->needSyncWhenCreate());
        }
        // These rows bypass addCategory and so get no journal entry. They are hidden and
        // top-level, and their fixed keys let the two getters below find them again.
        const std::pair<const char*, std::pair<int64_t, const char*>> imports[] = {
            {CategoryLogic::kIncomeImportPrimaryKey, {Categories::kIncome, "CategoryIncomeImport"}},
            {CategoryLogic::kOutcomeImportPrimaryKey,
             {Categories::kExpense, "CategoryOutcomeImport"}},
        };
        for (const auto& [key, flowAndName] : imports) {
            if (!status.ok()) {
                return status;
            }
            status = store_.run(
                "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
                "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, `hidden`) "
                "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                {fnd::Value(key), fnd::Value(category_tree::localized(flowAndName.second)),
                 fnd::Value(""), fnd::Value(flowAndName.first), fnd::Value(""), fnd::Value(""),
                 fnd::Value(""), fnd::Value(1)});
        }
        // Carries the result of the last insert, which no loop pass has tested yet.
        return status;
    });
}

// Finds the row by the fixed key fillNewDatabase gave it, so a changed or translated name does not
// matter.
std::shared_ptr<Categories> CategoryTree::getIncomeImportCategory() {
    return store_.getCategory(CategoryLogic::kIncomeImportPrimaryKey);
}

std::shared_ptr<Categories> CategoryTree::getOutcomeImportCategory() {
    return store_.getCategory(CategoryLogic::kOutcomeImportPrimaryKey);
}

// MARK: - General category

fnd::Status CategoryTree::checkForGeneralCategory(const std::shared_ptr<Categories>& category) {
    // An empty key must not get further: top-level rows store '' as their parent and would look
    // like children of it.
    if (!category || category->primaryKey().empty()) {
        return {};
    }
    // The scope opens before the savepoint and is finished with its result, so it learns whether
    // the rows were kept or undone.
    CategoryLogic::ChangeScope scope(store_);
    return scope.finish(
        ledger_statements::inSavepoint(store_.provider(), CategoryLogic::kErrorDomain,
                                       [&] { return splitOffGeneralCategory(category); }));
}

fnd::Status CategoryTree::splitOffGeneralCategory(const std::shared_ptr<Categories>& category) {
    // The key stays with the old category throughout. Its split lines and plan lines therefore
    // need no update; they simply belong to the general subcategory afterwards.
    const std::string key = category->primaryKey();
    const bool hasChildRow = store_.exists(
        "SELECT primaryKey FROM `category` WHERE `parentPrimaryKey`=? AND `parentPrimaryKey` <> ''",
        {fnd::Value(key)});
    if (!hasChildRow) {
        return {};
    }
    const bool ownPlan = store_.exists(
        "SELECT primaryKey FROM `planItem` WHERE `parentPrimaryKey`=?", {fnd::Value(key)});
    // Both conditions are needed: a category with children but nothing booked on it stays a plain
    // parent. The transaction lookup is skipped when a plan line already settles the question.
    if (!ownPlan && !store_.hasTransaction(category)) {
        return {};
    }

    // The children as they stand, read before their rows move.
    const Categories::List children = category->categoryArray();
    const std::shared_ptr<Categories> hiddenChild = category->hiddenItem();

    // The parent takes the old category's values while they are still unchanged; further down the
    // old name is overwritten. Its key is not set here but used as the new object carries it.
    auto parent = Categories::create();
    parent->setName(category->name());
    parent->setImageName(category->imageName());
    parent->setFlowType(category->flowType());
    parent->setDefaultCashFlowPrimaryKey(category->defaultCashFlowPrimaryKey());
    parent->setDescription(category->description());
    parent->setHidden(category->hidden());
    parent->setCurrency(category->currency());
    // Stores on the new parent the key of the category it was split from.
    parent->setCheckForGeneralCategory(key);
    parent->setLogic(std::static_pointer_cast<BaseLogic>(store_.shared_from_this()));

    // All objects about to change are entered before the first update, so an early return on a
    // failed statement finds them already in the record.
    CategoryLogic::ChangeRecord& record = CategoryLogic::changeRecord();
    record.touched.push_back(category);
    record.touched.insert(record.touched.end(), children.begin(), children.end());
    if (hiddenChild) {
        record.touched.push_back(hiddenChild);
    }

    const std::string generalName = category_tree::localized(category_tree::kGeneralTitleKey);
    // Names a parent whose row does not exist yet; it is inserted at the end, within the same
    // savepoint.
    fnd::Status status =
        store_.run("UPDATE `category` SET `name`=?, `parentPrimaryKey`=? WHERE `primaryKey`=?",
                   {fnd::Value(generalName), fnd::Value(parent->primaryKey()), fnd::Value(key)});
    if (!status.ok()) {
        return status;
    }
    // Objects follow only after their statement succeeded. The rename must also precede the sort
    // below, which places this category by its new name.
    category->setName(generalName);
    category->setParentCategory(parent);

    // Selects by parent key, so it moves every child row, whether or not the child is in the list
    // read above.
    status = store_.run("UPDATE `category` SET `parentPrimaryKey`=? WHERE `parentPrimaryKey`=?",
                        {fnd::Value(parent->primaryKey()), fnd::Value(key)});
    if (!status.ok()) {
        return status;
    }
    for (const auto& child : children) {
        child->setParentCategory(parent);
        store_.checkContainsObject(child);
    }
    // The hidden child has a slot of its own beside the child list, so it is handed over
    // separately and the old slot cleared.
    if (hiddenChild) {
        hiddenChild->setParentCategory(parent);
        parent->setHiddenItem(hiddenChild);
        category->setHiddenItem(nullptr);
    }

    Categories::List moved = children;
    moved.push_back(category);
    // Children with the same name keep their order, and one named like the general category stays
    // ahead of it, because that one was appended last.
    std::stable_sort(moved.begin(), moved.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    parent->setCategoryArray(moved);
    // The old category is now a subcategory itself and holds no children.
    category->setCategoryArray({});
    store_.checkContainsObject(category);

    record.madeParents.push_back(parent);
    // Inserts the row the moved ones already refer to. Its status goes back to the savepoint, so a
    // failure here undoes both updates as well.
    return store_.addObject(parent, {.editSync = false, .perform = false, .sendICloud = false});
}

// MARK: - Equal category and key replacement

std::shared_ptr<Categories> CategoryTree::getCategoryByCategory(
    const std::shared_ptr<Categories>& category) {
    if (!category) {
        return nullptr;
    }
    // The five placeholders must stay in the order in which valuesOf lists its values.
    const std::string childCondition =
        "childCategory.name = ? and childCategory.description = ? and childCategory.flowType = ? "
        "and childCategory.hidden = ? and childCategory.imageName = ?";
    auto valuesOf = [](const Categories& item) {
        return std::vector<fnd::Value>{
            fnd::Value(item.name()), fnd::Value(item.description()), fnd::Value(item.flowType()),
            fnd::Value(item.hidden() ? 1 : 0), fnd::Value(item.imageName())};
    };
    std::vector<std::string> keys;
    // Binds ten values, the child's five and then the parent's five. The comparison stops at that
    // parent. A category whose parent object is not available is looked up as a top-level one.
    if (auto parent = category->parentCategory()) {
        std::vector<fnd::Value> values = valuesOf(*category);
        const std::vector<fnd::Value> parentValues = valuesOf(*parent);
        values.insert(values.end(), parentValues.begin(), parentValues.end());
        keys = store_.keysOf(
            "SELECT childCategory.primaryKey FROM `category` as childCategory, "
            "`category` as parentCategory where " +
                childCondition +
                " and childCategory.parentPrimaryKey = parentCategory.primaryKey and "
                "parentCategory.name = ? and parentCategory.description = ? and "
                "parentCategory.flowType = ? and parentCategory.hidden = ? and "
                "parentCategory.imageName = ?",
            values);
    } else {
        keys = store_.keysOf(
            "SELECT childCategory.primaryKey FROM `category` as childCategory where " +
                childCondition + " and childCategory.parentPrimaryKey = ''",
            valuesOf(*category));
    }
    // When several rows are equal, the last key listed is taken.
    return keys.empty() ? nullptr : store_.getCategory(keys.back());
}

fnd::Status CategoryTree::replaceCategory(const std::string& oldKey, const std::string& newKey) {
    // Transactions hold their categories in their split lines.
    static const char* const kStatements[] = {
        "UPDATE `splitTransaction` SET `categoryPrimaryKey` = ? WHERE `categoryPrimaryKey` = ?",
        "UPDATE `category` SET `parentPrimaryKey` = ? WHERE `parentPrimaryKey` = ?",
        "UPDATE `category` SET `primaryKey` = ? WHERE `primaryKey` = ?",
        "UPDATE `planItem` SET `parentPrimaryKey` = ? WHERE `parentPrimaryKey` = ?",
        "UPDATE `keyWords` SET `categoryId` = ? WHERE `categoryId` = ?",
        "UPDATE `sync` SET `itemId` = ? WHERE `itemId` = ?",
    };
    // Each statement takes the new key first and the old one second. If the new key is already
    // taken, the third statement fails, and the savepoint takes back the split lines and children
    // moved by the first two.
    return ledger_statements::inSavepoint(store_.provider(), CategoryLogic::kErrorDomain, [&] {
        for (const char* sql : kStatements) {
            fnd::Status status = store_.run(sql, {fnd::Value(newKey), fnd::Value(oldKey)});
            if (!status.ok()) {
                return status;
            }
        }
        return fnd::Status();
    });
}

}  // namespace orv
