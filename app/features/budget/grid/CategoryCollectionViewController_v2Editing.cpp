// The grid's editing in edit mode: deleting a category (with a replacement
// for the transactions that use it), storing the order after a drag,
// nesting a category under another and moving a subcategory out of its group.

#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"

#include <algorithm>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/budget/grid/CategoryGridHooks.h"
#include "app/features/budget/grid/CategoryRepair.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {

namespace {

// Names this file's own errors: refused() uses it, and it is passed to the savepoints that wrap
// the multi-step writes below.
constexpr const char* kEditingErrorDomain = "CategoryGridEditing";

// Compares by primary key when the pointers differ, so two objects loaded for the same stored
// category count as one. A null on either side gives false, even null against null; callers rely
// on this to pass an absent parent without checking it first.
bool sameCategory(const std::shared_ptr<Categories>& a, const std::shared_ptr<Categories>& b) {
    return a && b && (a == b || a->primaryKey() == b->primaryKey());
}

// The failure for a step that has no status of its own to pass on, such as a missing logic object
// or a saveCategory result other than kSaveDone. Returned from inside a savepoint block, it makes
// the whole change fail.
fnd::Status refused() {
    return fnd::Error(kEditingErrorDomain, 1);
}

// Does nothing for a successful status, so callers may pass a result unchecked. The method name
// and line are the caller's, since __func__ and __LINE__ taken here would name this helper.
void logFailure(const char* method, int line, const fnd::Status& status) {
    if (!status.ok()) {
        OVLogServiceFacade::logErrorWithMethodName(method, line,
                                                   status.error().localizedDescription());
    }
}

}  // namespace

// Searches the shown categories first and the deleted ones after them, which is the order of the
// tiles. The result holds until the lists next change, so callers look it up again after removing
// a tile.
std::optional<int64_t> CategoryCollectionViewController_v2::tileIndexOfCategory(
    const std::shared_ptr<Categories>& category) const {
    const auto list = categoryItems();
    for (size_t i = 0; i < list.size(); ++i) {
        if (sameCategory(list[i], category)) {
            return static_cast<int64_t>(i);
        }
    }
    // The tiles of deleted categories exist in edit mode alone, so outside it a match in
    // isDeletedItems_ would point past the grid's last tile.
    if (!isEditing()) {
        return std::nullopt;
    }
    for (size_t i = 0; i < isDeletedItems_.size(); ++i) {
        if (sameCategory(isDeletedItems_[i], category)) {
            // Deleted tiles follow the shown ones: with 5 shown categories, the second deleted one
            // (i = 1) is tile 5 + 1 = 6.
            return static_cast<int64_t>(list.size() + i);
        }
    }
    return std::nullopt;
}

// MARK: - deleting

void CategoryCollectionViewController_v2::deleteCategory(
    const std::shared_ptr<Categories>& category, const std::shared_ptr<ui::View>& cell) {
    // The sheet offers one of two routes. A category in use leads to the replacement picker, so
    // that its transactions are given a new category; an unused one goes straight to
    // deleteCategoryFromDatabase with no replacement. Use by a subcategory counts too, because
    // replaceCategory deletes the subcategories along with their parent.
    auto logic = categoryLogic();
    if (!category || !logic) {
        return;
    }
    const bool pad = ui::Environment::current().isPad();
    const bool used = logic->checkForUseInTransactionsWithSubCategory(category);
    auto sheet = ui::AlertController::alertControllerWithTitle(
        used ? std::optional<std::string>(localizedText("HasTransactionsWithCategory"))
             : std::nullopt,
        std::nullopt, ui::AlertControllerStyle::ActionSheet);
    // The handlers hold the grid and the category weakly, so an open sheet keeps neither alive.
    // Each handler locks both again and does nothing when one has gone.
    std::weak_ptr<CategoryCollectionViewController_v2> weak =
        self<CategoryCollectionViewController_v2>();
    std::weak_ptr<Categories> weakCategory = category;
    if (used) {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            localizedText("ChangeCategoryButtonTitle"), ui::AlertActionStyle::Destructive,
            [weak, weakCategory](ui::AlertAction&) {
                auto grid = weak.lock();
                auto doomed = weakCategory.lock();
                if (grid && doomed) {
                    grid->showCategoryPickerControllerForCategory(doomed);
                }
            }));
    } else {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            localizedText("DeleteShortButtonTitle"), ui::AlertActionStyle::Destructive,
            [weak, weakCategory](ui::AlertAction&) {
                auto grid = weak.lock();
                auto doomed = weakCategory.lock();
                if (grid && doomed) {
                    grid->deleteCategoryFromDatabase(doomed, nullptr);
                }
            }));
    }
    // UIKit leaves a Cancel-style action out of an action sheet shown as a popover, so on the iPad
    // the button has the Default style to stay visible. It has no handler, as closing the sheet is
    // enough.
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel, nullptr));
    // An action sheet on the iPad is shown as a popover and needs an anchor, here the tile's
    // bounds. The arrow may point up or down, which puts the popover above or below the tile
    // rather than beside it.
    if (pad && cell) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(cell);
            popover->setSourceRect(cell->bounds());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
    }
    // Held weakly: the presentation owns the sheet, so deleteSheet() turns null once the sheet is
    // dismissed and released.
    deleteSheet_ = sheet;
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void CategoryCollectionViewController_v2::showCategoryPickerControllerForCategory(
    const std::shared_ptr<Categories>& category) {
    // Needs a navigation controller to push onto and a registered picker. Without either it
    // returns before anything has changed, and the category stays as it is.
    auto navigation = navigationController();
    if (!category || !navigation || !ControllerRegistry::contains(kCategoryPickerListIdentifier)) {
        return;
    }
    auto picker = ControllerRegistry::instantiate(kCategoryPickerListIdentifier);
    // A plain pointer into the object that picker owns, valid while picker is held in this method.
    // A registered controller without this interface could not report a choice, so it is not
    // pushed.
    auto* configuring = dynamic_cast<CategoryPickerListConfiguring*>(picker.get());
    if (!configuring) {
        return;
    }
    std::weak_ptr<CategoryCollectionViewController_v2> weak =
        self<CategoryCollectionViewController_v2>();
    std::weak_ptr<Categories> weakCategory = category;
    // A grid of subcategories takes the flow from its parent category; flowType_ applies to the
    // top-level grid.
    configuring->setFlowType(parentCategory_ ? parentCategory_->flowType() : flowType_);
    configuring->setNotShowObject(category);
    // Read before the push below, while the top controller is still the screen the user came from;
    // after the push it would be the picker itself.
    configuring->setRootViewController(navigation->topViewController());
    configuring->setPickerAction([weak, weakCategory](const std::shared_ptr<fnd::Object>& picked) {
        auto grid = weak.lock();
        auto doomed = weakCategory.lock();
        // The picker reports a general object. Anything that is not a category casts to null and
        // is ignored, so a wrong pick cannot turn into a deletion without replacement.
        auto replacement = std::dynamic_pointer_cast<Categories>(picked);
        if (grid && doomed && replacement) {
            grid->deleteCategoryFromDatabase(doomed, replacement);
        }
    });
    navigation->pushViewController(picker, true);
}

// Works in two stages: the tile goes and the replacement's sums are raised at once on the main
// thread, then replaceCategory writes the change on the load queue. If the writing fails,
// replaceCategory reloads the grid, which undoes this early display.
void CategoryCollectionViewController_v2::deleteCategoryFromDatabase(
    const std::shared_ptr<Categories>& category, const std::shared_ptr<Categories>& replacement) {
    if (!category) {
        return;
    }
    std::weak_ptr<CategoryCollectionViewController_v2> weak =
        self<CategoryCollectionViewController_v2>();
    // The operation holds both categories strongly, because once the tile is removed the grid's
    // lists may no longer keep the deleted one alive. The grid itself is held weakly and locked
    // again when the operation starts.
    const auto runInBackground = [weak, category, replacement] {
        auto grid = weak.lock();
        if (!grid) {
            return;
        }
        grid->loadDataQueue()->addOperationWithBlock([weak, category, replacement] {
            if (auto background = weak.lock()) {
                (void)background->replaceCategory(category, replacement);
            }
        });
    };
    auto collection = collectionView();
    const auto index = tileIndexOfCategory(category);
    // A category without a tile here, or a grid without its view, has nothing to animate, but the
    // deletion itself still runs.
    if (!collection || !index) {
        runInBackground();
        return;
    }
    const auto n = static_cast<int64_t>(items().size());
    if (*index < n) {
        items().erase(items().begin() + *index);
    } else {
        // Turns the tile index back into a place in the second list, the reverse of
        // tileIndexOfCategory: with 5 shown categories, tile 6 is entry 6 - 5 = 1.
        isDeletedItems_.erase(isDeletedItems_.begin() + (*index - n));
    }
    const ui::IndexPath deletedPath = ui::IndexPath::forItem(*index, 0);
    // The list has already lost its entry at this point. The collection view compares its item
    // count after the batch with the count before it, so list and tiles must shrink by the same
    // one item.
    collection->performBatchUpdates([&] { collection->deleteItemsAtIndexPaths({deletedPath}); });
    if (replacement) {
        // The replacement's tile (or its group's) takes this month's sums at once; the
        // background work recounts them from the stored rows.
        auto group = replacement->parentCategory();
        // Looked up after the removal, so the index already fits the shortened grid: if tile 2 was
        // deleted, a replacement that stood at 5 is found at 4. A replacement that is a
        // subcategory has no tile in the top-level grid, so its group's tile is used.
        auto shown = tileIndexOfCategory(replacement);
        if (!shown && group) {
            shown = tileIndexOfCategory(group);
        }
        if (shown) {
            const double plan = category->currentBudgetPlanSum();
            const double fact = category->currentBudgetFactSum();
            replacement->setCurrentBudgetPlanSum(replacement->currentBudgetPlanSum() + plan);
            replacement->setCurrentBudgetFactSum(replacement->currentBudgetFactSum() + fact);
            // A group's sums include those of its members. Moving a plan of 50 to a member with
            // 100 in a group with 300 gives 150 and 350.
            if (group) {
                group->setCurrentBudgetPlanSum(group->currentBudgetPlanSum() + plan);
                group->setCurrentBudgetFactSum(group->currentBudgetFactSum() + fact);
            }
            collection->reloadItemsAtIndexPaths({ui::IndexPath::forItem(*shown, 0)});
        }
    }
    // Queued last, so that the sums read above are those from before the background work touches
    // the category.
    runInBackground();
}

// Runs on the load queue. Storage is changed inside the savepoint, while tiles, live sums and
// notices are left to blocks sent to the main queue. A failed step ends the block at once with its
// status, so later steps do not run.
fnd::Status CategoryCollectionViewController_v2::replaceCategory(
    const std::shared_ptr<Categories>& category, const std::shared_ptr<Categories>& replacement) {
    auto logic = categoryLogic();
    auto owner = logic ? logic->provider() : nullptr;
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    // A missing transaction logic is not refused here, because a deletion without replacement does
    // not need it. The block checks for it where transactions have to be moved.
    if (!category || !logic || !owner) {
        return refused();
    }
    // Parent and children are noted before the deletion, as both are needed afterwards: for the
    // repair on failure, and the parent for the new figures on success. The children are a copy,
    // so the loop does not depend on the category's own list while they are deleted.
    const auto formerParent = category->parentCategory();
    const Categories::List children = category->categoryArray();
    const fnd::Status status =
        ledger_statements::inSavepoint(owner, kEditingErrorDomain, [&]() -> fnd::Status {
            // Subcategories go before their parent, and for each one its transactions are moved
            // before it is deleted, so no transaction is left pointing to a deleted category.
            // Transactions of the children and of the category end up in the same replacement.
            for (const auto& child : children) {
                if (replacement) {
                    if (!transactions) {
                        return refused();
                    }
                    fnd::Status moved =
                        transactions->replaceInTransactionsCategory(child, replacement);
                    if (!moved.ok()) {
                        return moved;
                    }
                }
                // The deletions in this block hold back their notice; a single one is sent from
                // the main queue once the savepoint has succeeded and the new figures are in
                // place.
                fnd::Status removed = logic->deleteObjectWithoutPerform(child);
                if (!removed.ok()) {
                    return removed;
                }
            }
            if (replacement) {
                if (!transactions) {
                    return refused();
                }
                fnd::Status moved =
                    transactions->replaceInTransactionsCategory(category, replacement);
                if (!moved.ok()) {
                    return moved;
                }
            }
            return logic->deleteObjectWithoutPerform(category);
        });
    std::weak_ptr<CategoryCollectionViewController_v2> weak =
        self<CategoryCollectionViewController_v2>();
    if (!status.ok()) {
        Categories::List touched = children;
        touched.push_back(category);
        if (formerParent) {
            touched.push_back(formerParent);
        }
        // Rolling back a savepoint restores the stored rows but not the objects in memory, so the
        // objects the block may have changed are handed over for repair, the former parent
        // included.
        repairCategories(*logic, owner, touched);
        OVLogServiceFacade::logErrorWithMethodName(
            __func__, __LINE__,
            "Deleting the category " + category->primaryKey() +
                " failed: " + status.error().localizedDescription());
        // This method runs off the main thread, so the reload is sent there. It brings back the
        // tile that deleteCategoryFromDatabase removed in advance.
        fnd::DispatchQueue::main().async([weak] {
            if (auto grid = weak.lock()) {
                grid->reloadData();
            }
        });
        return status;
    }
    // This month's figures of the tiles the deletion changed, worked out on copies here and
    // installed on the main queue with the notice.
    Categories::List shown;
    if (formerParent) {
        shown.push_back(formerParent);
    }
    if (replacement) {
        // The figures are recounted for a top-level category: when the replacement is a
        // subcategory, its group stands in for it. If that group is also the deleted category's
        // former parent, it is already listed and is not added twice.
        auto top = replacement->parentCategory() ? replacement->parentCategory() : replacement;
        if (!sameCategory(top, formerParent)) {
            shown.push_back(top);
        }
    }
    Categories::List copies;
    for (const auto& original : shown) {
        copies.push_back(original->copyCategory());
    }
    // Filling the copies keeps this thread from writing to objects that the main thread may be
    // drawing. Copies and originals share their order, so figures[i] belongs to shown[i].
    logic->fillCurrentBudgetForCategoryArray(copies);
    std::vector<MonthFigures> figures;
    for (const auto& copy : copies) {
        figures.push_back({copy->currentBudgetPlanSum(), copy->currentBudgetFactSum()});
    }
    std::weak_ptr<CategoryLogic> weakLogic = logic;
    std::weak_ptr<TransactionLogic> weakTransactions = transactions;
    const bool replaced = replacement != nullptr;
    // The order inside this block matters: sums first, then the tiles, then the notice, so that
    // whoever reacts to the notice finds the new figures. The sums are set even if the grid has
    // gone by then, since other screens may share these objects.
    fnd::DispatchQueue::main().async([weak, weakLogic, weakTransactions, shown, figures, replaced] {
        for (size_t i = 0; i < shown.size() && i < figures.size(); ++i) {
            shown[i]->setCurrentBudgetPlanSum(figures[i].plan);
            shown[i]->setCurrentBudgetFactSum(figures[i].fact);
        }
        if (auto grid = weak.lock(); grid && grid->collectionView()) {
            for (const auto& category : shown) {
                if (auto index = grid->tileIndexOfCategory(category)) {
                    grid->collectionView()->reloadItemsAtIndexPaths(
                        {ui::IndexPath::forItem(*index, 0)});
                }
            }
        }
        // One notice is enough: after a replacement it comes from the transaction logic, as
        // transactions changed category; after a plain deletion it comes from the category logic.
        if (replaced) {
            if (auto transactionLogic = weakTransactions.lock()) {
                transactionLogic->perform();
            }
        } else if (auto categoryLogic = weakLogic.lock()) {
            categoryLogic->perform();
        }
    });
    return status;
}

// MARK: - reordering

void CategoryCollectionViewController_v2::updateCategoryIndexes() {
    auto logic = categoryLogic();
    if (!logic) {
        return;
    }
    bool changed = false;
    int32_t position = 0;
    for (const auto& category : categoryItems()) {
        // Writes a category only where its number differs from its place. If the shown numbers
        // read 0, 2, 1, the first is skipped, the second becomes 1 and the third 2: two writes and
        // one notice. Deleted tiles are not in this list and keep their numbers.
        if (category && category->indexNumber() != position) {
            category->setIndexNumber(position);
            const fnd::Status status = logic->editObject(category, {.perform = false});
            if (!status.ok()) {
                OVLogServiceFacade::logErrorWithMethodName(
                    __func__, __LINE__,
                    "Storing the order of " + category->primaryKey() +
                        " failed: " + status.error().localizedDescription());
            }
            changed = true;
        }
        // Counts the place even when nothing was written, so the numbers follow the tiles.
        ++position;
    }
    if (changed) {
        logic->perform();
    }
}

// MARK: - nesting

void CategoryCollectionViewController_v2::restoreTile(const std::shared_ptr<Categories>& category,
                                                      int64_t index) {
    auto collection = collectionView();
    auto& list = items();
    // The list may have become shorter since the index was taken. An index of 7 in a list of 5
    // becomes 5, which appends the tile instead of inserting beyond the end.
    index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(list.size()));
    list.insert(list.begin() + index, category);
    if (collection) {
        collection->performBatchUpdates(
            [&] { collection->insertItemsAtIndexPaths({ui::IndexPath::forItem(index, 0)}); });
    }
}

void CategoryCollectionViewController_v2::collectionViewDidDropItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) {
    const auto n = static_cast<int64_t>(items().size());
    // Indexes from n on belong to the deleted tiles or the add tile, which can be neither dragged
    // into a group nor become one. A drop onto the tile's own place changes nothing.
    if (from.item() >= n || to.item() >= n || from == to) {
        return;
    }
    auto dragged = categoryForItem(from.item());
    auto target = categoryForItem(to.item());
    if (!dragged || !target) {
        return;
    }
    // A target that already has subcategories takes the dragged category in; a plain one is
    // replaced by a new group that holds both.
    if (target->hasSubcategories()) {
        nestIntoGroup(dragged, from.item(), target);
    } else {
        makeGroup(dragged, from.item(), target, to.item());
    }
}

void CategoryCollectionViewController_v2::nestIntoGroup(const std::shared_ptr<Categories>& dragged,
                                                        int64_t draggedIndex,
                                                        const std::shared_ptr<Categories>& group) {
    auto logic = categoryLogic();
    auto collection = collectionView();
    if (!logic || !collection) {
        return;
    }
    // The tile goes before the save, so a refused save has to put it back through restoreTile with
    // this same index.
    items().erase(items().begin() + draggedIndex);
    collection->performBatchUpdates(
        [&] { collection->deleteItemsAtIndexPaths({ui::IndexPath::forItem(draggedIndex, 0)}); });
    const int32_t oldIndex = dragged->indexNumber();
    // Puts the newcomer at the end of the group: with three members numbered 0 to 2 it gets 3. The
    // count is taken before the parent is set, so the newcomer cannot be part of it.
    dragged->setIndexNumber(static_cast<int32_t>(group->categoryArray().size()));
    dragged->setParentCategory(group);
    const int result = logic->saveCategory(dragged, group, true);
    if (result != CategoryLogic::kSaveDone) {
        // Nothing was stored: the category stays a top-level tile with its figures.
        dragged->setIndexNumber(oldIndex);
        group->removeCategory(dragged);
        repairCategories(*logic, logic->provider(), {dragged});
        restoreTile(dragged, draggedIndex);
        return;
    }
    // The tiles' figures are all in the default currency, so they add as they are.
    group->setCurrentBudgetPlanSum(group->currentBudgetPlanSum() + dragged->currentBudgetPlanSum());
    group->setCurrentBudgetFactSum(group->currentBudgetFactSum() + dragged->currentBudgetFactSum());
    // Removing the dragged tile may have moved the group: with the tile taken from 1, a group that
    // stood at 4 is now at 3. Hence the fresh lookup instead of the drop index.
    if (auto index = tileIndexOfCategory(group)) {
        collection->reloadItemsAtIndexPaths({ui::IndexPath::forItem(*index, 0)});
    }
    openSubCategoryPage(group);
}

// The new group takes over the target's name, picture, flow and index number, and so stands in the
// target's place, with the target as member 0 and the dragged category as member 1. The grid's
// list stays untouched until the savepoint succeeds.
void CategoryCollectionViewController_v2::makeGroup(const std::shared_ptr<Categories>& dragged,
                                                    int64_t draggedIndex,
                                                    const std::shared_ptr<Categories>& target,
                                                    int64_t targetIndex) {
    auto logic = categoryLogic();
    auto owner = logic ? logic->provider() : nullptr;
    auto collection = collectionView();
    if (!logic || !owner || !collection) {
        return;
    }
    auto group = Categories::create();
    group->setName(target->name());
    group->setImageName(target->imageName());
    group->setFlowType(target->flowType());
    group->setIndexNumber(target->indexNumber());
    // The old numbers are kept because the block overwrites them on the live objects, which a
    // rollback of the storage does not reset.
    const int32_t targetOld = target->indexNumber();
    const int32_t draggedOld = dragged->indexNumber();
    // The group, its two members and their order are one change.
    const fnd::Status status =
        ledger_statements::inSavepoint(owner, kEditingErrorDomain, [&]() -> fnd::Status {
            // The group is stored first, so that it exists when its two members are saved with it
            // as their parent.
            fnd::Status added = logic->addObject(group, {.perform = false});
            if (!added.ok()) {
                return added;
            }
            target->setParentCategory(group);
            target->setIndexNumber(0);
            fnd::Status first = logic->editObject(target, {.perform = false});
            if (!first.ok()) {
                return first;
            }
            dragged->setParentCategory(group);
            dragged->setIndexNumber(1);
            return logic->editObject(dragged, {.perform = false});
        });
    if (!status.ok()) {
        // The group exists in memory although its row was rolled back, so it is taken out of the
        // provider and the logic before the two members are repaired.
        owner->removeObjectForKey(group->primaryKey());
        logic->checkRemoveObject(group);
        target->setIndexNumber(targetOld);
        dragged->setIndexNumber(draggedOld);
        repairCategories(*logic, owner, {target, dragged});
        OVLogServiceFacade::logErrorWithMethodName(
            __func__, __LINE__, "Making a group failed: " + status.error().localizedDescription());
        // The dragged tile returns to its place; the target's stays as it was.
        collection->performBatchUpdates([&] {
            collection->reloadItemsAtIndexPaths(
                {ui::IndexPath::forItem(draggedIndex, 0), ui::IndexPath::forItem(targetIndex, 0)});
        });
        return;
    }
    group->addCategory(target);
    group->addCategory(dragged);
    group->setCurrentBudgetPlanSum(target->currentBudgetPlanSum() +
                                   dragged->currentBudgetPlanSum());
    group->setCurrentBudgetFactSum(target->currentBudgetFactSum() +
                                   dragged->currentBudgetFactSum());
    // The group is put in before the dragged entry is erased, because both indexes refer to the
    // old list. With the dragged tile at 1 and the target at 4, erasing first would move the
    // target to 3 and the group would overwrite the wrong entry.
    items()[static_cast<size_t>(targetIndex)] = group;
    items().erase(items().begin() + draggedIndex);
    // Within one batch, deletions and reloads both use the numbering from before the batch, so the
    // target keeps its old index here even when the dragged tile stood before it.
    collection->performBatchUpdates([&] {
        collection->deleteItemsAtIndexPaths({ui::IndexPath::forItem(draggedIndex, 0)});
        collection->reloadItemsAtIndexPaths({ui::IndexPath::forItem(targetIndex, 0)});
    });
    openSubCategoryPage(group);
}

void CategoryCollectionViewController_v2::openSubCategoryPage(
    const std::shared_ptr<Categories>& group) {
    bool hasTitleView = false;
    // Fills hasTitleView through the reference as well as returning the type, so it has to run
    // before the page is configured.
    auto type = titleTransactionType(hasTitleView);
    const bool editing = isEditing();
    auto action = pickerAction_;
    openController(kSubCategoryPageIdentifier, [&](ui::ViewController& controller) {
        // The page takes over this grid's edit mode and picker action, so editing or picking goes
        // on there in the same way. A controller without this interface is left unconfigured.
        if (auto page = dynamic_cast<SubCategoryPageConfiguring*>(&controller)) {
            page->setSubCategoryPageEditing(editing);
            page->setPickerAction(action);
            page->setItem(group);
            page->setShowTransactionTypePicker(hasTitleView);
            page->setTransactionType(type);
        }
    });
}

// MARK: - moving out

void CategoryCollectionViewController_v2::collectionViewDidDropOutItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& path) {
    auto logic = categoryLogic();
    auto group = parentCategory_;
    auto category = categoryForItem(path.item());
    const auto n = static_cast<int64_t>(items().size());
    auto owner = logic ? logic->provider() : nullptr;
    // Moving out needs a group to leave, so a top-level grid skips this part, as do the deleted
    // tiles and the add tile from n on. The listener at the end is told of the drop in these cases
    // too.
    if (logic && owner && group && category && path.item() < n) {
        items().erase(items().begin() + path.item());
        collection.performBatchUpdates([&] { collection.deleteItemsAtIndexPaths({path}); });
        const int32_t oldIndex = category->indexNumber();
        std::shared_ptr<Categories> last;
        int32_t lastOldIndex = 0;
        // The move, and with one member left the group's dissolving, are one change.
        const fnd::Status status =
            ledger_statements::inSavepoint(owner, kEditingErrorDomain, [&]() -> fnd::Status {
                // The category takes the group's index number, which places it where the group
                // stands among the top-level categories.
                category->setIndexNumber(group->indexNumber());
                category->setParentCategory(nullptr);
                if (logic->saveCategory(category, group, true) != CategoryLogic::kSaveDone) {
                    return refused();
                }
                // Read after the save, so it shows who remains. From a group of three, two remain
                // and are renumbered; from a group of two, the last member moves to the top level
                // as well and the group is deleted. With nobody left, the group is deleted
                // directly.
                const Categories::List left = group->categoryArray();
                if (left.size() > 1) {
                    // The saved move above brings the observers its notice.
                    return logic->updateIndexNumberInArray(left, {.perform = false});
                }
                if (!left.empty()) {
                    last = left.front();
                    lastOldIndex = last->indexNumber();
                    last->setIndexNumber(group->indexNumber());
                    last->setParentCategory(nullptr);
                    if (logic->saveCategory(last, group, true) != CategoryLogic::kSaveDone) {
                        return refused();
                    }
                }
                return logic->deleteObject(group);
            });
        if (status.ok()) {
            group->setCurrentBudgetPlanSum(group->currentBudgetPlanSum() -
                                           category->currentBudgetPlanSum());
            group->setCurrentBudgetFactSum(group->currentBudgetFactSum() -
                                           category->currentBudgetFactSum());
        } else {
            category->setIndexNumber(oldIndex);
            // A set last means the dissolving had begun, so that member's number is put back too
            // and it joins the repair. Otherwise the category and its group are enough.
            Categories::List touched{category, group};
            if (last) {
                last->setIndexNumber(lastOldIndex);
                touched.push_back(last);
            }
            repairCategories(*logic, owner, touched);
            logFailure(__func__, __LINE__, status);
        }
    }
    if (auto listener = std::dynamic_pointer_cast<CategoryGridDropOutListener>(dragDelegate())) {
        listener->collectionViewDidDropOutItemAtIndexPath(collection, path);
    }
}

}  // namespace orv
