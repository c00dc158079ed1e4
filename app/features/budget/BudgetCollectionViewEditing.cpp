// Edit mode and drag and drop of the budget grid.
#include <algorithm>
#include <set>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/CategoryBudget.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/features/budget/BudgetCollectionViewCell.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/ui/Environment.h"
#include "platform/ui/CollectionViewLayout.h"

namespace orv {

namespace {

// The add tile is the mark of a section already in its edit form: entering edit mode skips a
// section that has it, and leaving skips one that doesn't.
bool hasAddTile(const BudgetGridSection& section) {
    return std::any_of(section.begin(), section.end(), [](const BudgetGridItem& item) {
        return BudgetCollectionView::isAddTile(item);
    });
}

// Gives the first match, or −1 if the section doesn't hold the item.
int64_t positionOf(const BudgetGridSection& section, const BudgetGridItem& item) {
    auto found = std::find(section.begin(), section.end(), item);
    return found == section.end() ? -1 : static_cast<int64_t>(found - section.begin());
}

// The not-budgeted records and the add tile leave the section; their former places are noted
// (in ascending order).
std::vector<int64_t> takeOutEditingItems(BudgetGridSection& section,
                                         const BudgetCollectionView::Records& notBudget) {
    // The set both sorts the places and merges repeats. With a section of A, B, C and the add
    // tile, and C and B not budgeted, it ends up as 1, 2, 3; A stays and those three are returned.
    std::set<int64_t> positions;
    for (const auto& record : notBudget) {
        const int64_t at = positionOf(section, BudgetGridItem(record));
        // A record that isn't there is passed over, and the others still leave the section.
        if (at < 0) {
            OV_LOG_DEBUG("not budgeted record missing from its section");
            continue;
        }
        positions.insert(at);
    }
    const int64_t add = positionOf(section, BudgetGridItem(BudgetAddTile{}));
    if (add >= 0) {
        positions.insert(add);
    }
    // Nothing is erased while the places are being used, so they stay valid for the whole pass.
    BudgetGridSection kept;
    for (size_t i = 0; i < section.size(); ++i) {
        if (!positions.count(static_cast<int64_t>(i))) {
            kept.push_back(section[i]);
        }
    }
    section = std::move(kept);
    // The places count from the section as it was before the removal, which is the numbering
    // deleteItemsAtIndexPaths expects.
    return {positions.begin(), positions.end()};
}

std::vector<ui::IndexPath> pathsOf(int64_t section, const std::vector<int64_t>& rows) {
    std::vector<ui::IndexPath> paths;
    for (int64_t row : rows) {
        paths.push_back(ui::IndexPath::forItem(row, section));
    }
    return paths;
}

// The count is passed in because callers take it at different moments: before tiles are added on
// the way into edit mode, after they are removed on the way out.
std::vector<ui::IndexPath> allPaths(int64_t section, size_t count) {
    std::vector<ui::IndexPath> paths;
    for (size_t i = 0; i < count; ++i) {
        paths.push_back(ui::IndexPath::forItem(static_cast<int64_t>(i), section));
    }
    return paths;
}

}  // namespace

// True for a grid opened on a visible category, that is, one showing its subcategories. Without a
// category, or with a hidden one, the grid is the top level. The drop answers below turn on this:
// tiles are dropped onto each other at the top level and dropped out of a parent's grid.
bool BudgetCollectionView::isParentCollectionView() const {
    return category_ && !category_->hidden();
}

// Brings one section into its edit form. `section` refers to the caller's index, usually a member,
// and is overwritten when the section has to be created; `count` is the place it is then created
// at, 0 for expenses and 1 for income.
void BudgetCollectionView::editingSectionAtIndex(int64_t& section, int32_t count,
                                                 const Records& notBudget, bool animated) {
    if (sectionPresent(section)) {
        auto& items = dataArray_[static_cast<size_t>(section)];
        if (animated) {
            // Goes before the insertion, while the grid and the data still agree on the number of
            // items. It also precedes the check for the add tile, so a section already in edit
            // form gets its tiles reloaded as well.
            reloadItemsAtIndexPaths(allPaths(section, items.size()));
        }
        if (hasAddTile(items)) {
            return;
        }
        // The old size is where the new paths start: 3 tiles plus 2 not-budgeted records and the
        // add tile give the paths 3, 4 and 5.
        const size_t before = items.size();
        for (const auto& record : notBudget) {
            items.push_back(record);
        }
        items.push_back(BudgetAddTile{});
        if (animated) {
            std::vector<ui::IndexPath> added;
            for (size_t i = before; i < items.size(); ++i) {
                added.push_back(ui::IndexPath::forItem(static_cast<int64_t>(i), section));
            }
            insertItemsAtIndexPaths(added);
        }
        return;
    }
    // Writes through the reference, so from here on the caller's member names the new section.
    section = count;
    // Worked out before income is shifted below. With income alone at 0, this gives 1 although two
    // sections will exist; changeForSetMode works it out again, as 2, before it turns to income.
    indexSectionTotal = std::max(indexSectionIncome, indexSectionExpense) + 1;
    // A section put in at 0 pushes an income section standing there to 1. Without the shift both
    // indexes would name the expenses.
    if (count == 0 && indexSectionIncome == 0) {
        indexSectionIncome = 1;
    }
    BudgetGridSection made(notBudget.begin(), notBudget.end());
    made.push_back(BudgetAddTile{});
    // Clamped to the array's end, because inserting past it is undefined; the grid is told the
    // clamped place too.
    const size_t at = std::min(static_cast<size_t>(section), dataArray_.size());
    dataArray_.insert(dataArray_.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
    if (animated) {
        insertSections({static_cast<int64_t>(at)});
    }
}

// The way back from editingSectionAtIndex. A section that still has budgeted tiles keeps its
// index; one left empty is erased and its index, through the reference, becomes −1.
void BudgetCollectionView::doneEditingSectionAtIndex(int64_t& section, const Records& notBudget,
                                                     bool animated) {
    if (!sectionPresent(section) || !hasAddTile(dataArray_[static_cast<size_t>(section)])) {
        return;
    }
    auto& items = dataArray_[static_cast<size_t>(section)];
    const auto removed = takeOutEditingItems(items, notBudget);
    if (items.empty()) {
        // A copy is needed because `section` is set to −1 before the grid is told which section
        // went.
        const int64_t gone = section;
        dataArray_.erase(dataArray_.begin() + static_cast<std::ptrdiff_t>(gone));
        // Has to come before the −1 is written, since `section` may be indexSectionExpense itself.
        // Expenses at 0 and income at 1 turn into −1 and 0, and the total into 1.
        if (gone == indexSectionExpense && indexSectionIncome >= 0) {
            indexSectionIncome -= 1;
        }
        section = -1;
        indexSectionTotal = std::max(indexSectionIncome, indexSectionExpense) + 1;
        if (animated) {
            deleteSections({gone});
        }
        return;
    }
    if (animated) {
        // The deletion uses the old places and the reload the new ones, so they can't be swapped:
        // after it the grid counts the shortened section, whose size allPaths gets.
        deleteItemsAtIndexPaths(pathsOf(section, removed));
        reloadItemsAtIndexPaths(allPaths(section, items.size()));
    }
}

// Brings the data and the grid in line with editingMode, which the caller has set beforehand. An
// exception ends the work at the step it came from and is logged, not passed on.
void BudgetCollectionView::changeForSetMode(bool animated) {
    try {
        if (ui::Environment::current().isPad()) {
            for (const auto& view : subviews()) {
                if (auto info = std::dynamic_pointer_cast<InfoFooterEditing>(view)) {
                    view->setHidden(!editingMode);
                }
            }
        }
        if (editingMode) {
            hideHeaderSegmentControll();
        } else if (auto info = std::dynamic_pointer_cast<InfoFooterEditing>(footterView_)) {
            info->setEditing(false);
        }
        calcMaxWidthTitleAndSumHeader();
        // Shared by the animated and the plain path. With a header there are separate expense and
        // income sections tracked by index members; without one there is a single section at 0.
        const auto run = [&] {
            if (showHeader_) {
                if (editingMode) {
                    indexSectionTotal = std::max(indexSectionIncome, indexSectionExpense) + 1;
                    // Expenses go first because creating their section can move income. Starting
                    // from no sections, expenses are created at 0 and income then at 1.
                    editingSectionAtIndex(indexSectionExpense, 0, notBudgetArray_, animated);
                    // Two sections can't share a place, so income moves one behind if they still
                    // coincide.
                    if (indexSectionExpense == indexSectionIncome && indexSectionExpense >= 0) {
                        indexSectionIncome += 1;
                    }
                    indexSectionTotal = std::max(indexSectionIncome, indexSectionExpense) + 1;
                    editingSectionAtIndex(indexSectionIncome, 1, notBudgetArrayIncome_, animated);
                } else {
                    // Same order as on the way in: the income index must be right before it is
                    // used to look up its section.
                    doneEditingSectionAtIndex(indexSectionExpense, notBudgetArray_, animated);
                    // Covers income still standing at 1 or later with no expenses before it. After
                    // doneEditingSectionAtIndex has moved it from 1 to 0 the condition is false,
                    // so it isn't shifted twice.
                    if (indexSectionExpense < 0 && indexSectionIncome >= 1) {
                        indexSectionIncome -= 1;
                    }
                    indexSectionTotal = std::max(indexSectionIncome, indexSectionExpense) + 1;
                    doneEditingSectionAtIndex(indexSectionIncome, notBudgetArrayIncome_, animated);
                }
                return;
            }
            if (editingMode) {
                if (dataArray_.empty()) {
                    BudgetGridSection made(notBudgetArray_.begin(), notBudgetArray_.end());
                    made.push_back(BudgetAddTile{});
                    dataArray_.push_back(std::move(made));
                    if (animated) {
                        insertSections({0});
                    }
                } else {
                    // The function wants an index it can write to; this grid has no member for it,
                    // and the section at 0 exists here.
                    int64_t first = 0;
                    editingSectionAtIndex(first, 0, notBudgetArray_, animated);
                }
                return;
            }
            // No add tile means that the section isn't in edit form, so there is nothing to take
            // out.
            if (dataArray_.empty() || !hasAddTile(dataArray_.front())) {
                return;
            }
            auto& items = dataArray_.front();
            const auto removed = takeOutEditingItems(items, notBudgetArray_);
            if (items.empty()) {
                dataArray_.erase(dataArray_.begin());
                if (animated) {
                    deleteSections({0});
                }
            } else if (animated) {
                deleteItemsAtIndexPaths(pathsOf(0, removed));
                reloadItemsAtIndexPaths(allPaths(0, items.size()));
            }
        };
        // Each step tells the grid its own change at once, so every index path names the
        // sections as they stand at that step.
        if (animated) {
            run();
            // Runs after the sections have settled, since the position of the info section has to
            // be that of the new arrangement.
            if (editingMode && isSplitPad() && showHeader_ && sectionPresent(infoSectionIndex())) {
                reloadSections({infoSectionIndex()});
            }
        } else {
            // Here run changes just the data, and the single reloadData afterwards makes the grid
            // read it all anew.
            run();
            reloadData();
        }
        if (auto layout = collectionViewLayout()) {
            layout->invalidateLayout();
        }
        const double y = endScrollingContentOffset.y;
        // The last scroll position is restored only if it differs, isn't the top, and leaves
        // content below the visible area. With a height of 800 and content of 1200, an offset of
        // 300 is restored (1100 < 1200) but 500 is not.
        if (y != contentOffset().y && y != 0 && y + frame().size.height < contentSize().height) {
            setContentOffset(endScrollingContentOffset);
        }
    } catch (const std::exception& error) {
        OV_LOG_DEBUG(error.what());
    }
}

// Sorts one section in place by single moves, so the grid can animate each. Returns the places
// touched, without repeats, in the order they were met; empty if the section is absent or already
// in order.
std::vector<ui::IndexPath> BudgetCollectionView::resortItemsAtSection(int64_t sectionIndex) {
    std::vector<ui::IndexPath> moved;
    if (!sectionPresent(sectionIndex)) {
        return moved;
    }
    auto& section = dataArray_[static_cast<size_t>(sectionIndex)];
    // The add tile is no record and must stay last, so it is taken out before sorting and put back
    // at the end.
    const bool hadAdd = hasAddTile(section);
    section.erase(std::remove_if(section.begin(), section.end(),
                                 [](const BudgetGridItem& item) { return isAddTile(item); }),
                  section.end());
    Records sorted;
    for (const auto& item : section) {
        if (auto record = recordOf(item)) {
            sorted.push_back(record);
        }
    }
    CategoryBudget::sortCategoryArray(sorted);
    const auto note = [&moved](const ui::IndexPath& path) {
        if (std::find(moved.begin(), moved.end(), path) == moved.end()) {
            moved.push_back(path);
        }
    };
    // Places before i are final at each step. From C, A, B to A, B, C: A moves 1 to 0, giving A,
    // C, B, then B moves 2 to 1 and C is in place. The result is 1, 0, 2.
    for (size_t i = 0; i < sorted.size(); ++i) {
        int64_t j = -1;
        for (size_t k = 0; k < section.size(); ++k) {
            auto record = recordOf(section[k]);
            // Matched by primary key, so the record is found even if it isn't the same object.
            if (record && record->primaryKey() == sorted[i]->primaryKey()) {
                j = static_cast<int64_t>(k);
                break;
            }
        }
        if (j < 0 || j == static_cast<int64_t>(i) || j >= static_cast<int64_t>(section.size())) {
            continue;
        }
        section.erase(section.begin() + j);
        section.insert(section.begin() + static_cast<std::ptrdiff_t>(i), sorted[i]);
        const auto from = ui::IndexPath::forItem(j, sectionIndex);
        const auto to = ui::IndexPath::forItem(static_cast<int64_t>(i), sectionIndex);
        // Told at once, because j and i refer to the order this very move starts from; later moves
        // count from its result.
        moveItemAtIndexPath(from, to);
        note(from);
        note(to);
    }
    if (hadAdd) {
        section.push_back(BudgetAddTile{});
    }
    return moved;
}

// MARK: - answers to the draggable layout

bool BudgetCollectionView::collectionViewCanMoveItemAtIndexPath(ui::CollectionView&,
                                                                const ui::IndexPath& path) {
    // A place with no record or no category can't be dragged, and neither can a category with
    // subcategories, the uncategorized one or a deleted one.
    auto record = recordAtIndexPath(path);
    auto owner = record ? record->category() : nullptr;
    return owner && !owner->hasSubcategoriesStrong() && !owner->forUncategorized() &&
           !owner->isDeleted();
}

std::optional<bool> BudgetCollectionView::collectionViewCanMoveItemAtIndexPathToIndexPath(
    ui::CollectionView&, const ui::IndexPath&, const ui::IndexPath&) {
    // Tiles are never reordered by hand; a drag ends on another tile or outside the grid.
    return false;
}

std::optional<bool> BudgetCollectionView::collectionViewCanDropItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) {
    // Keeps expenses and income apart, and refuses dropping one subcategory onto another inside a
    // parent's grid.
    if (from.section != to.section || isParentCollectionView()) {
        return false;
    }
    auto source = recordAtIndexPath(from);
    auto sourceCategory = source ? source->category() : nullptr;
    auto target = recordAtIndexPath(to);
    auto targetCategory = target ? target->category() : nullptr;
    // The source must have no subcategories, but the target may: it then simply counts as a valid
    // receiver.
    return sourceCategory && !sourceCategory->hasSubcategoriesStrong() && targetCategory &&
           !targetCategory->forUncategorized() && !targetCategory->isDeleted();
}

void BudgetCollectionView::collectionViewDidDropItemAtIndexPath(ui::CollectionView&,
                                                                const ui::IndexPath& from,
                                                                const ui::IndexPath& to) {
    needInvalidate = true;
    if (dropItems) {
        // The call goes through a copy, so the callback may replace or clear the member while it
        // runs. The other callbacks below are called the same way.
        auto action = dropItems;
        action(from, to);
    }
}

std::optional<bool> BudgetCollectionView::collectionViewCanDropOutItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath&) {
    return isParentCollectionView();
}

// Turns a subcategory into a top-level category: its tile leaves this grid, the category is saved
// without a parent, its sums are taken off the parent's record, and the callback is told last.
void BudgetCollectionView::collectionViewDidDropOutItemAtIndexPath(ui::CollectionView&,
                                                                   const ui::IndexPath& path) {
    try {
        // Read before the erase, after which the path names the next tile or none.
        auto dropped = recordAtIndexPath(path);
        if (sectionPresent(path.section) && path.row >= 0 &&
            static_cast<size_t>(path.row) < dataArray_[static_cast<size_t>(path.section)].size()) {
            auto& section = dataArray_[static_cast<size_t>(path.section)];
            section.erase(section.begin() + path.row);
            deleteItemsAtIndexPaths({path});
        }
        auto child = dropped ? dropped->category() : nullptr;
        auto parent = child ? child->parentCategory() : nullptr;
        if (!child || !parent) {
            return;
        }
        // Takes the place of its former parent in the order. The parent was fetched above because
        // the next line cuts the link to it.
        child->setIndexNumber(parent->indexNumber());
        child->setParentCategory(nullptr);
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        auto logic = provider ? provider->getLogic<CategoryLogic>() : nullptr;
        // Without a provider or logic, or if the save isn't done, the parent's sums stay as they
        // are and dropOutBudget isn't called.
        if (!logic || logic->saveCategory(child, parent, true) != CategoryLogic::kSaveDone) {
            return;
        }
        auto parentRecord = parent->currentBudgetInfo();
        auto childRecord = child->currentBudgetInfo();
        if (parentRecord && childRecord) {
            // The child may be kept in another currency, so its sums are converted before they are
            // subtracted. If either record lacks a currency the sum is used unchanged: a fact of
            // 100 less a child's 30 leaves 70.
            const auto convert = [&](double sum) {
                if (parentRecord->currency() && childRecord->currency()) {
                    return parentRecord->currency()->convertSum(sum, *childRecord->currency());
                }
                return sum;
            };
            parentRecord->setFactSum(parentRecord->factSum() - convert(childRecord->factSum()));
            parentRecord->setPlanSum(parentRecord->planSum() - convert(childRecord->planSum()));
            parentRecord->setRolloverPlanSum(parentRecord->rolloverPlanSum() -
                                             convert(childRecord->rolloverPlanSum()));
            parentRecord->setRolloverFactSum(parentRecord->rolloverFactSum() -
                                             convert(childRecord->rolloverFactSum()));
            Records without;
            for (const auto& sub : parentRecord->subItems()) {
                // Compares the objects themselves, not their keys.
                if (sub != childRecord) {
                    without.push_back(sub);
                }
            }
            parentRecord->setSubItems(std::move(without));
            WriteOptions options;
            options.perform = true;
            // A failure here is logged only; the category has already been saved, and the callback
            // below still runs.
            if (!logic->updateIndexNumberInArray(parent->categoryArray(), options).ok()) {
                OV_LOG_DEBUG("index numbers of the former parent not saved");
            }
        }
        if (dropOutBudget) {
            auto action = dropOutBudget;
            action(dropped);
        }
    } catch (const std::exception& error) {
        OV_LOG_DEBUG(error.what());
    }
}

void BudgetCollectionView::collectionViewLayoutBeginDraggingItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath& path) {
    if (beginDragging) {
        auto action = beginDragging;
        action();
    }
    // Where both kinds are shown, expenses stand at 0 and income at 1, so this concerns drags in
    // the income section.
    if (path.section == 1) {
        needInvalidate = true;
    }
}

void BudgetCollectionView::collectionViewLayoutEndDraggingItemAtIndexPath(
    ui::CollectionView& collection, ui::CollectionViewLayout&, const ui::IndexPath& path) {
    // The drag may have removed the tile it began with. Dropping out row 4 of five leaves rows 0
    // to 3, and reloading a path that no longer exists is an error in a collection view.
    if (path.section >= 0 && path.section < collection.numberOfSections() && path.row >= 0 &&
        path.row < collection.numberOfItemsInSection(path.section)) {
        collection.reloadItemsAtIndexPaths({path});
    }
    if (endDragging) {
        auto action = endDragging;
        action();
    }
    if (path.section == 1) {
        needInvalidate = true;
    }
}

void BudgetCollectionView::collectionViewLayoutShowErrorDropItemAtIndexPath(
    ui::CollectionView& collection, ui::CollectionViewLayout&, const ui::IndexPath& path) {
    // No cell, as for a tile scrolled out of sight, or one of another class makes the cast null,
    // and nothing shakes. For this tile startQuivering is the short shake, which ends by itself.
    if (auto tile = std::dynamic_pointer_cast<BudgetCollectionViewCell>(
            collection.cellForItemAtIndexPath(path))) {
        tile->startQuivering();
    }
    if (path.section == 1) {
        needInvalidate = true;
    }
}

}  // namespace orv
