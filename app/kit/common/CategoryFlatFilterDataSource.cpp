/*
 * Supplies a category filter with a flat list of rows, each parent followed by its subcategories,
 * and tracks which are ticked. The constructor loads the rows, and the factory functions then set
 * up the selection, from the settings when a key path is set. A parent with subcategories is not
 * held in the selection when ticked here; its live children stand for it, and its own state is
 * worked out from theirs. Ticking a row ends in save(), which stores an empty list when everything
 * is selected, and an empty list is read back as everything.
 */
#include "app/kit/common/CategoryFlatFilterDataSource.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace category_filter {

constexpr const char* kReportKeyPath = "reportsCategory";
constexpr const char* kPlannedKeyPath = "reportsPlannedCategory";

// Compares by primary key because two objects may represent the same record. Two nulls match,
// while a null and a category do not.
bool sameCategory(const std::shared_ptr<Categories>& a, const std::shared_ptr<Categories>& b) {
    return a == b || (a && b && a->primaryKey() == b->primaryKey());
}

// Gives null when scaling yields nothing, which lets the caller move on to another image. Template
// mode makes the image take the tint colour when drawn.
cg::ImagePtr templateImage(const cg::ImagePtr& image, fnd::Size size) {
    auto scaled = UIImageExtensions::imageScaledToSize(image, size);
    return scaled ? scaled->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                  : nullptr;
}

// Names are compared as plain strings, by byte and not by locale, so "Zoo" sorts before "apple".
// Entries must not be null.
void sortByName(Categories::List& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
}

}  // namespace category_filter

using namespace category_filter;
using Keys = ProfileSettingsKeys;

std::shared_ptr<CategoryFlatFilterDataSource> CategoryFlatFilterDataSource::initWithReportType(
    ReportType reportType) {
    auto source = std::make_shared<CategoryFlatFilterDataSource>(true, Categories::kIncome);
    source->initializeSelectedItems();
    source->keyPath_ = reportType == ReportType::PlannedTransactions ? kPlannedKeyPath : kReportKeyPath;
    source->reportType_ = reportType;
    // Repeated now that the key path is set: the first call had no key and selected everything,
    // while this one takes the stored selection if there is one.
    source->initializeSelectedItems();
    return source;
}

std::shared_ptr<CategoryFlatFilterDataSource>
CategoryFlatFilterDataSource::initWithNeedsShowTypeSelector(bool showTypeSelector,
                                                            int64_t flowType) {
    // No key path is set here, so the selection starts with everything ticked and lives only in
    // memory.
    auto source = std::make_shared<CategoryFlatFilterDataSource>(showTypeSelector, flowType);
    source->initializeSelectedItems();
    return source;
}

CategoryFlatFilterDataSource::CategoryFlatFilterDataSource(bool showTypeSelector,
                                                           int64_t flowType)
    : FilterDataSource(ReportType::None), showTypeSelector_(showTypeSelector), flowType_(flowType) {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    // Without a provider or its logic both lists stay empty, and so does the filter.
    if (auto logic = provider ? provider->getLogic<CategoryLogic>() : nullptr) {
        incomeItems_ = flatCategoryArrayFromArray(logic->arrayIncomeCategory());
        expenseItems_ = flatCategoryArrayFromArray(logic->arrayOutcomeCategory());
    }
    if (showTypeSelector_) {
        // The category screen maps an income row r to item r + the number of expense items.
        items_ = expenseItems_;
        items_.insert(items_.end(), incomeItems_.begin(), incomeItems_.end());
    } else {
        // The flow type matters only here; with the type selector shown, both kinds are loaded
        // whatever it is.
        items_ = flowType_ == Categories::kIncome ? incomeItems_ : expenseItems_;
    }
}

CategoryFlatFilterDataSource::CategoryList CategoryFlatFilterDataSource::flatCategoryArrayFromArray(
    const CategoryList& categories) {
    CategoryList parents;
    // Nulls are dropped first because sorting reads each name. Parents are sorted, then children
    // within their parent: Food with Cafe and Apples, plus Auto, gives Auto, Food, Apples, Cafe.
    for (const auto& category : categories) {
        if (category) {
            parents.push_back(category);
        }
    }
    sortByName(parents);
    CategoryList flat;
    for (const auto& parent : parents) {
        flat.push_back(parent);
        // Any subcategory record makes a parent, but only the live ones are listed.
        if (parent->hasSubcategoriesStrong()) {
            CategoryList children = parent->categoryArrayWithOutDeleteCategory();
            sortByName(children);
            flat.insert(flat.end(), children.begin(), children.end());
        }
    }
    return flat;
}

// MARK: Store

CategoryFlatFilterDataSource::CategoryList CategoryFlatFilterDataSource::selectedItemsFromStore()
    const {
    auto store = settings();
    if (keyPath_.empty() || !store) {
        return {};
    }
    auto stored = keyPath_ == kPlannedKeyPath ? store->reportsPlannedCategory()
                                              : store->reportsCategory();
    // A missing setting and an empty one look the same to callers.
    return stored ? *stored : CategoryList{};
}

void CategoryFlatFilterDataSource::saveSelectedItemsToStore(const CategoryList& categories) {
    auto store = settings();
    if (keyPath_.empty() || !store) {
        return;
    }
    if (keyPath_ == kPlannedKeyPath) {
        store->setReportsPlannedCategory(categories);
    } else {
        store->setReportsCategory(categories);
    }
}

void CategoryFlatFilterDataSource::resetSelectedItemsFromStore() {
    auto store = settings();
    if (keyPath_.empty() || !store) {
        return;
    }
    // Writes a null value in place of an empty list, clearing the setting itself.
    store->set(keyPath_ == kPlannedKeyPath ? Keys::kReportsPlannedCategory
                                           : Keys::kReportsCategory,
               fnd::Value());
}

// MARK: Selection

void CategoryFlatFilterDataSource::initializeSelectedItems() {
    CategoryList stored = selectedItemsFromStore();
    if (!stored.empty()) {
        selectedItems_ = std::move(stored);
    } else {
        selectedItems_.clear();
        selectAllCategories();
    }
}

// Gives the entries that represent a row in the selection: the live children for a parent,
// otherwise the category itself. The category must not be null.
CategoryFlatFilterDataSource::CategoryList CategoryFlatFilterDataSource::standsFor(
    const std::shared_ptr<Categories>& category) const {
    if (category->hasSubcategories()) {
        return category->categoryArrayWithOutDeleteCategory();
    }
    return {category};
}

bool CategoryFlatFilterDataSource::contains(const std::shared_ptr<Categories>& category) const {
    return std::any_of(selectedItems_.begin(), selectedItems_.end(),
                       [&](const auto& item) { return sameCategory(item, category); });
}

void CategoryFlatFilterDataSource::remove(const std::shared_ptr<Categories>& category) {
    selectedItems_.erase(std::remove_if(selectedItems_.begin(), selectedItems_.end(),
                                        [&](const auto& item) {
                                            return sameCategory(item, category);
                                        }),
                         selectedItems_.end());
}

// Adds what is missing and keeps what is there. Children come up twice, through their parent and
// through their own row, so the check prevents duplicates: Food adds Cafe and Apples, and their
// own rows then add nothing.
void CategoryFlatFilterDataSource::selectAllCategories() {
    for (const auto& item : items_) {
        for (const auto& category : standsFor(item)) {
            if (!contains(category)) {
                selectedItems_.push_back(category);
            }
        }
    }
}

bool CategoryFlatFilterDataSource::isItemSelected(
    const std::shared_ptr<Categories>& category) const {
    if (!category) {
        return false;
    }
    if (category->hasSubcategories()) {
        CategoryList children = category->categoryArrayWithOutDeleteCategory();
        // A parent counts as selected only when all its live children are; one unticked child is
        // enough to untick it.
        return std::all_of(children.begin(), children.end(),
                           [&](const auto& child) { return contains(child); });
    }
    return contains(category);
}

void CategoryFlatFilterDataSource::selectItem(const std::shared_ptr<Categories>& category) {
    if (!category) {
        return;
    }
    if (category->hasSubcategories()) {
        // Must be read before the children are removed, since removal changes the answer.
        const bool wasSelected = isItemSelected(category);
        CategoryList children = category->categoryArrayWithOutDeleteCategory();
        // Removing first avoids duplicates when a parent is partly ticked: with Cafe ticked but
        // not Apples, Cafe is taken out and then both are added.
        for (const auto& child : children) {
            remove(child);
        }
        if (!wasSelected) {
            selectedItems_.insert(selectedItems_.end(), children.begin(), children.end());
        }
    } else if (contains(category)) {
        remove(category);
    } else {
        selectedItems_.push_back(category);
    }
    save();
}

// A full selection is stored as an empty list, so it reads as no filter, and categories added
// later are included the next time the selection is loaded.
void CategoryFlatFilterDataSource::save() {
    saveSelectedItemsToStore(isAllItemsSelected() ? CategoryList{} : selectedItems_);
}

void CategoryFlatFilterDataSource::selectItemAtIndex(int64_t index) {
    // An index out of range becomes a null category, which selectItem() ignores without saving.
    selectItem(std::dynamic_pointer_cast<Categories>(itemAtIndex(index)));
}

void CategoryFlatFilterDataSource::selectAllItems() {
    // Works as a toggle: a full selection is cleared, and a partial or empty one becomes full. The
    // state has to be read before the clear.
    const bool allWereSelected = isAllItemsSelected();
    selectedItems_.clear();
    if (!allWereSelected) {
        selectAllCategories();
    }
    save();
}

bool CategoryFlatFilterDataSource::isItemAtIndexSelected(int64_t index) const {
    return isItemSelected(std::dynamic_pointer_cast<Categories>(itemAtIndex(index)));
}

bool CategoryFlatFilterDataSource::isAllItemsSelected() const {
    // The empty check is needed because all_of is true for an empty list, which would report an
    // empty filter as fully selected.
    return !items_.empty() && std::all_of(items_.begin(), items_.end(), [&](const auto& item) {
        return isItemSelected(item);
    });
}

int64_t CategoryFlatFilterDataSource::numberOfSelectedItems() const {
    // Counts selection entries, not ticked rows: ticking a parent with three live children adds
    // three.
    return static_cast<int64_t>(selectedItems_.size());
}

int64_t CategoryFlatFilterDataSource::selectedItemIndex() const {
    if (selectedItems_.empty()) {
        return kNotFound;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        // Looks for the last entry of the selection, which is the latest one ticked, and gives its
        // row in the list.
        if (sameCategory(items_[i], selectedItems_.back())) {
            return static_cast<int64_t>(i);
        }
    }
    return kNotFound;
}

std::string CategoryFlatFilterDataSource::titleForItemAtIndex(int64_t index) const {
    auto category = std::dynamic_pointer_cast<Categories>(itemAtIndex(index));
    return category ? category->name() : std::string();
}

std::shared_ptr<cg::Image> CategoryFlatFilterDataSource::imageForItemAtIndex(int64_t index) {
    return imageForItemAtIndexWithSize(index, {kImageSide, kImageSide});
}

std::shared_ptr<cg::Image> CategoryFlatFilterDataSource::imageForItemAtIndexWithSize(
    int64_t index, fnd::Size size) {
    auto category = std::dynamic_pointer_cast<Categories>(itemAtIndex(index));
    if (!category) {
        return nullptr;
    }
    // A standard image is scaled and tinted as a template, while any other category supplies its
    // own image at the requested size. If either yields nothing, the default image for the
    // category's flow type is used.
    if (category->isStandartImage()) {
        if (auto image = templateImage(category->image(), size)) {
            return image;
        }
    } else if (auto badge = category->arcImageForSize(size)) {
        return badge;
    }
    return templateImage(category->flowType() == Categories::kIncome
                             ? UIImageOrvane::defaultCategoryImageIn()
                             : UIImageOrvane::defaultCategoryImageOut(),
                         size);
}

fnd::ObjectPtr CategoryFlatFilterDataSource::itemAtIndex(int64_t index) const {
    // The negative check must come before the cast to an unsigned type, where -1 would turn into a
    // huge index.
    if (index < 0 || index >= numberOfItems()) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)];
}

bool CategoryFlatFilterDataSource::isFilterSetted() const {
    // Asks the settings and not the selection in memory, so a source without a key path reports no
    // filter whatever is ticked.
    return !selectedItemsFromStore().empty();
}

void CategoryFlatFilterDataSource::reset() {
    // Once the setting is cleared, the full selection is rebuilt in memory only; no save is needed
    // because a cleared setting already means everything.
    resetSelectedItemsFromStore();
    selectedItems_.clear();
    selectAllCategories();
}

std::string CategoryFlatFilterDataSource::title() const {
    return localizedText("CategoryTypeName");
}

std::string CategoryFlatFilterDataSource::detailTitle() const {
    // Tested before the single-entry case, so a list whose only category is ticked shows the title
    // for all and not that category's name.
    if (isAllItemsSelected()) {
        return localizedText("FiltrTypeAllTitle");
    }
    if (selectedItems_.size() == 1) {
        return selectedItems_.front()->name();
    }
    return localizedText("SeveralTitle");
}

}  // namespace orv
