// The handlers the budget screen gives its two grids, the editing mirror between each grid and
// its draggable layout, and the move of a subcategory's tile out of its open parent category.
#include <algorithm>
#include <exception>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/BudgetCollectionViewCell.h"
#include "app/features/budget/grid/CategoryRepair.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/UICollectionViewLayoutEditingProtocol.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Feeds the taps, deletions and drags of the main and the parent grid into the screen's own
// actions and moves a dropped subcategory up to the main grid. Handlers are wrapped by
// connections_.guarded, and a KeyValueObserver carries a layout's "editing" flag into setEditMode.
// A drop out of the open parent starts in dropOutBudget, which corrects the parent's record and
// then either hands over to dissolveParent or re-sorts the lists. Both work on the same state, the
// main grid's four record lists and the sections in dataArray, which must agree before reloadData
// runs. Category changes are stored inside a savepoint, and the lists follow only after it
// succeeds.
constexpr const char* kMoveOutErrorDomain = "BudgetMoveOut";

// A's key, or its category's.
bool sameBudgetCategory(const BudgetInfo& first, const BudgetInfo& second) {
    auto a = first.category();
    auto b = second.category();
    // Two record objects for one category count as the same here. If either side lacks a category,
    // the records' own keys decide instead.
    if (a && b) {
        return a->primaryKey() == b->primaryKey();
    }
    return first.primaryKey() == second.primaryKey();
}

}  // namespace

// MARK: - configuration

void BaseMainBudgetViewController::configureCollectionView() {
    auto grid = collectionView();
    if (!grid) {
        return;
    }
    grid->setShowHeader(true);
    // The cell from an earlier tap is replaced before the action runs, so the action starts with a
    // fresh cell that has an empty frame.
    grid->selectBudgetAction = connections_.guarded([this](const Record& record) {
        budgetCell_ = ui::create<BudgetCollectionViewCell>(fnd::Rect());
        selectBudgetAction(record);
    });
    grid->addCategoryAction =
        connections_.guarded([this](const std::shared_ptr<Categories>& category) {
            // The flag is raised before addCategoryAction so that it already holds while the
            // action runs; nothing in this handler lowers it again.
            addBudget_ = true;
            budgetCell_ = ui::create<BudgetCollectionViewCell>(fnd::Rect());
            addCategoryAction(category);
        });
    grid->deleteCategoryAction = connections_.guarded([this](const Record& record) {
        // The grid is looked up when the handler fires. Capturing the shared pointer in a callback
        // the grid itself stores would make the grid own itself and keep it from being released.
        if (auto main = collectionView()) {
            deleteCategory(record, *main);
        }
    });
    grid->newCategoryBudgetAction =
        connections_.guarded([this](const std::shared_ptr<Categories>& category) {
            auto main = collectionView();
            if (!main) {
                return;
            }
            // The grid hands over a bare category, while the screen's action works on a record, so
            // one is built around the category first.
            auto record = std::make_shared<BudgetInfo>(category);
            newCategoryBudgetAction(record, *main);
        });
    grid->incomeHeaderTap = connections_.guarded([this] { selectHeaderAction(kContentIncomeHeader); });
    grid->expenseHeaderTap =
        connections_.guarded([this] { selectHeaderAction(kContentExpenseHeader); });
    grid->dropItems = connections_.guarded([this](const ui::IndexPath& from, const ui::IndexPath& to) {
        if (auto main = collectionView()) {
            dropItems(*main, from, to);
        }
    });
    grid->setAnchorPopoverView(anchorPopoverView_);
    // The observer lands in the member passed as the last argument, and true asks for a layout
    // invalidation after each mirrored change.
    observeEditing(grid, true, collectionViewEditingValueObserver_);
}

// Wires the parent's grid much like the main one, with these differences: no header, a close
// handler on the surrounding container, drag handlers that show the drop-out target, and no layout
// invalidation when editing changes.
void BaseMainBudgetViewController::configureParentCollectionView() {
    auto grid = parentCategoryCollectionView();
    if (!grid) {
        return;
    }
    grid->setShowHeader(false);
    grid->addCategoryAction =
        connections_.guarded([this](const std::shared_ptr<Categories>& category) {
            addBudget_ = true;
            budgetCell_ = ui::create<BudgetCollectionViewCell>(fnd::Rect());
            addCategoryAction(category);
        });
    grid->selectBudgetAction = connections_.guarded([this](const Record& record) {
        budgetCell_ = ui::create<BudgetCollectionViewCell>(fnd::Rect());
        selectBudgetAction(record);
    });
    if (auto container = parentCategoryContainer()) {
        container->setCloseHandler(
            connections_.guarded([this] { parentCategoryContainerCloseHandler(); }));
    }
    grid->deleteCategoryAction = connections_.guarded([this](const Record& record) {
        if (auto parent = parentCategoryCollectionView()) {
            deleteCategory(record, *parent);
        }
    });
    // A deliberate do-nothing handler: unlike the main grid, this one creates no record when a new
    // category budget is requested.
    grid->newCategoryBudgetAction = [](const std::shared_ptr<Categories>&) {};
    grid->beginDragging = connections_.guarded([this] {
        ui::View::animateWithDuration(BudgetCollectionView::kAnimationDuration, [this] {
            // The content type is read when the animation block runs. Unless the parent category
            // is what the screen shows, the drop target stays as it is and the transition object
            // is not hidden.
            if (budgetContentType_ != kContentParent) {
                return;
            }
            if (auto target = dropOutView()) {
                target->setAlpha(1);
            }
            if (auto container = parentCategoryContainer()) {
                container->hideTransitionObject();
            }
        });
    });
    grid->endDragging = connections_.guarded([this] {
        ui::View::animateWithDuration(BudgetCollectionView::kAnimationDuration, [this] {
            // The target is hidden without looking at the content type, so it also disappears when
            // the drag ended by leaving the parent. The transition object comes back just when the
            // parent is still open.
            if (auto target = dropOutView()) {
                target->setAlpha(0);
            }
            if (budgetContentType_ == kContentParent) {
                if (auto container = parentCategoryContainer()) {
                    container->showTransitionObject();
                }
            }
        });
    });
    grid->dropOutBudget = connections_.guarded([this](const Record& record) { dropOutBudget(record); });
    grid->dropItems = connections_.guarded([this](const ui::IndexPath& from, const ui::IndexPath& to) {
        if (auto parent = parentCategoryCollectionView()) {
            dropItems(*parent, from, to);
        }
    });
    grid->setAnchorPopoverView(anchorPopoverView_);
    observeEditing(grid, false, parentCollectionViewEditingValueObserver_);
}

// Keeps grid and layout in step. The layout takes the grid's mode once at the start; from then on
// a change of the layout's flag goes to the screen through setEditMode. Without a grid layout that
// offers both the editing protocol and observation, no observer is installed.
void BaseMainBudgetViewController::observeEditing(const std::shared_ptr<BudgetCollectionView>& grid,
                                                  bool invalidate,
                                                  std::shared_ptr<KeyValueObserver>& slot) {
    // Emptied first, so that the early return below leaves no observer from a previous call in the
    // slot.
    slot.reset();
    auto layout = std::dynamic_pointer_cast<UICollectionViewLayoutEditingProtocol>(
        grid->collectionViewLayout());
    auto observable = std::dynamic_pointer_cast<fnd::KeyValueObservable>(grid->collectionViewLayout());
    if (!layout || !observable) {
        return;
    }
    // Done before the observer exists, so this first alignment is not reported back as a change
    // made by the user.
    if (layout->isEditing() != grid->editingMode) {
        layout->setEditing(grid->editingMode);
    }
    // A strong reference in the handler would keep the grid alive for as long as the slot holds
    // the observer.
    std::weak_ptr<BudgetCollectionView> weakGrid = grid;
    slot = KeyValueObserver::observeObject(
        observable, "editing",
        connections_.guarded([this, weakGrid, invalidate](const KeyValueObserver::Change&) {
            auto observed = weakGrid.lock();
            if (!observed) {
                return;
            }
            auto editing = std::dynamic_pointer_cast<UICollectionViewLayoutEditingProtocol>(
                observed->collectionViewLayout());
            // Equal values mean the grid already follows the layout, which stops the two from
            // answering each other's changes. If the grid is not editing and the layout switches
            // to true, the values differ and setEditMode(true, true) runs.
            if (!editing || editing->isEditing() == observed->editingMode) {
                return;
            }
            setEditMode(editing->isEditing(), true);
            if (invalidate) {
                observed->collectionViewLayout()->invalidateLayout();
            }
        }));
}

// MARK: - moving out of a parent category

BaseMainBudgetViewController::Records& BaseMainBudgetViewController::budgetListOf(int64_t flowType) {
    // Returns a reference to the grid's own list, so callers change the grid directly. The main
    // grid must exist: it is used without a check, and dropOutBudget tests it before coming here.
    // Any flow other than kIncome selects the expense list.
    auto grid = collectionView();
    return flowType == Categories::kIncome ? grid->budgetArrayIncome() : grid->budgetArray();
}

// The counterpart for records without a budget, with the same precondition and the same split by
// flow.
BaseMainBudgetViewController::Records& BaseMainBudgetViewController::notBudgetListOf(
    int64_t flowType) {
    auto grid = collectionView();
    return flowType == Categories::kIncome ? grid->notBudgetArrayIncome() : grid->notBudgetArray();
}

// Takes a subcategory's record out of the open parent and redraws the main grid. It does nothing
// without a grid, an open parent or a record. A std::exception from any step is logged here and
// does not reach the drag handler.
void BaseMainBudgetViewController::dropOutBudget(const Record& dropped) {
    try {
        auto grid = collectionView();
        auto parent = grid ? grid->parentContainerBudget : nullptr;
        if (!grid || !parent || !dropped) {
            return;
        }
        auto group = parent->category();
        // 1. The parent's record without the dropped one; the parent container's chart goes.
        Records left;
        for (const auto& sub : parent->subItems()) {
            // The key comparison also removes a second record object that stands for the same
            // category, which a pointer test alone would keep.
            if (sub && sub != dropped && !sameBudgetCategory(*sub, *dropped)) {
                left.push_back(sub);
            }
        }
        parent->setSubItems(left);
        // The cached bars were summed with the dropped subcategory included; without a cached
        // array the next load for the parent computes them anew.
        if (auto container = parentCategoryContainer()) {
            container->setChartArray({});
        }
        // 2. Its figures, in the parent's currency.
        double plan = dropped->planSum();
        double fact = dropped->factSum();
        // The parent's currency converts from the record's currency into its own. If either is
        // missing, the sums are used unconverted.
        if (parent->currency() && dropped->currency()) {
            plan = parent->currency()->convertSum(plan, *dropped->currency());
            fact = parent->currency()->convertSum(fact, *dropped->currency());
        }
        // With a parent plan of 500 and a dropped plan of 120 in the same currency, 380 remains.
        // The isEmpty test further down sees these reduced sums.
        parent->setPlanSum(parent->planSum() - plan);
        parent->setFactSum(parent->factSum() - fact);

        // 3. A group left with at most one subcategory is dissolved (its children count, not its
        // records: a child without figures would otherwise keep naming a deleted parent).
        const size_t children = group ? group->categoryArrayForBudget().size() : 0;
        if (group && children <= 1) {
            dissolveParent(parent, group);
        } else {
            // 4. The group stays.
            const auto& parentCategory = group ? group : dropped->category();
            const int64_t parentFlow = parentCategory ? parentCategory->flowType() : 0;
            // A parent left without figures joins the records without a budget. Outside editing
            // mode its tile and its place in the budget list go as well, both together, so that
            // the list still matches the start of its section.
            if (parent->isEmpty()) {
                if (!grid->editingMode) {
                    auto& list = budgetListOf(parentFlow);
                    list.erase(std::remove(list.begin(), list.end(), parent), list.end());
                    for (auto& section : grid->dataArray()) {
                        auto at = std::find(section.begin(), section.end(), BudgetGridItem(parent));
                        if (at != section.end()) {
                            section.erase(at);
                            break;
                        }
                    }
                }
                notBudgetListOf(parentFlow).push_back(parent);
            }
            auto droppedCategory = dropped->category();
            const int64_t flow = droppedCategory ? droppedCategory->flowType() : parentFlow;
            bool placed = true;
            // A record without figures belongs with those that have no budget, and it gets a tile
            // among the sorted records just in editing mode.
            if (dropped->isEmpty()) {
                notBudgetListOf(flow).push_back(dropped);
                placed = grid->editingMode;
            }
            if (placed) {
                auto& list = budgetListOf(flow);
                // The order before the insertion is needed below to recognise which part of the
                // section came from this list.
                const Records before = list;
                Records sorted = list;
                sorted.push_back(dropped);
                CategoryBudget::sortCategoryArray(sorted);
                list = sorted;
                // The flow's section shows the budget list first (then, while editing, the
                // records without a budget and the add tile): that part is replaced.
                const int64_t index =
                    flow == Categories::kIncome ? grid->indexSectionIncome : grid->indexSectionExpense;
                auto& sections = grid->dataArray();
                bool replaced = false;
                if (index >= 0 && static_cast<size_t>(index) < sections.size()) {
                    auto& section = sections[static_cast<size_t>(index)];
                    // The section must begin with exactly the old list, in order. With old list A,
                    // B, section A, B, C, add tile and D sorted between A and B, the section
                    // becomes A, D, B, C, add tile. On a mismatch the section is left alone,
                    // although the list already holds the new record.
                    bool shows = section.size() >= before.size();
                    for (size_t i = 0; shows && i < before.size(); ++i) {
                        shows = BudgetCollectionView::recordOf(section[i]) == before[i];
                    }
                    if (shows) {
                        BudgetGridSection rebuilt(sorted.begin(), sorted.end());
                        rebuilt.insert(rebuilt.end(), section.begin() + before.size(), section.end());
                        section = std::move(rebuilt);
                        replaced = true;
                    }
                }
                if (!replaced) {
                    OV_LOG_DEBUG("no section shows the flow's budget list");
                }
            }
        }
        // 5.
        grid->reloadData();
        // The order counts: loadHistogramArray works for the content type current at the moment of
        // the call, so closing the parent comes first.
        parentCategoryContainerCloseHandler();
        loadHistogramArray();
    } catch (const std::exception& error) {
        OV_LOG_DEBUG(error.what());
    }
}

// Puts the group's remaining child in the group's place and deletes the group. It returns false
// without touching the grid's lists when there is no logic, no remaining child, or when storing
// fails.
bool BaseMainBudgetViewController::dissolveParent(const Record& parent,
                                                  const std::shared_ptr<Categories>& group) {
    auto grid = collectionView();
    auto logic = categoryLogic();
    const auto remaining = group->categoryArrayForBudget();
    if (!logic || remaining.empty()) {
        return false;
    }
    auto child = remaining.front();
    auto owner = logic->provider();
    // The number is remembered because a savepoint covers stored data, not the category object in
    // memory. If the child goes from 0 to the group's 4 and the change fails, it is set back to 0
    // by hand.
    const int32_t childIndex = child->indexNumber();
    int saved = CategoryLogic::kSaveDone;
    // The move, the renumbering and the deletion are one change.
    const fnd::Status status =
        ledger_statements::inSavepoint(owner, kMoveOutErrorDomain, [&]() -> fnd::Status {
            child->setIndexNumber(group->indexNumber());
            child->setParentCategory(nullptr);
            saved = logic->saveCategory(child, group, true);
            // A save code other than kSaveDone becomes an error status, so neither the renumbering
            // nor the deletion is reached.
            if (saved != CategoryLogic::kSaveDone) {
                return fnd::Error(kMoveOutErrorDomain, saved);
            }
            if (auto renumbered = logic->updateIndexNumberInArray(group->categoryArrayForBudget(),
                                                                  {.perform = false});
                !renumbered.ok()) {
                return renumbered;
            }
            // Deletion comes last: by then the child has been saved without a parent and no longer
            // points to the group.
            return logic->deleteObject(group);
        });
    if (!status.ok()) {
        child->setIndexNumber(childIndex);
        // Both objects were altered before the failure, so both are handed over for repair.
        repairCategories(*logic, owner, {child, group});
        OV_LOG_DEBUG("the parent category was not dissolved");
        return false;
    }
    // The parent's record leaves every list; the child's record takes its place.
    Records* lists[] = {&grid->budgetArray(), &grid->budgetArrayIncome(), &grid->notBudgetArray(),
                        &grid->notBudgetArrayIncome()};
    // The parent may sit in either flow, with or without a budget, so all four lists are searched;
    // a list that lacks it stays unchanged.
    for (auto* list : lists) {
        list->erase(std::remove(list->begin(), list->end(), parent), list->end());
    }
    BudgetGridSection* from = nullptr;
    for (auto& section : grid->dataArray()) {
        auto at = std::find(section.begin(), section.end(), BudgetGridItem(parent));
        if (at != section.end()) {
            section.erase(at);
            // The pointer stays valid because only the section's contents change, not the number
            // of sections. It remains null if the parent had no tile, and then no section is
            // rebuilt.
            from = &section;
            break;
        }
    }
    Record childRecord;
    if (auto parentGrid = parentCategoryCollectionView()) {
        for (const auto& section : parentGrid->dataArray()) {
            for (const auto& item : section) {
                auto record = BudgetCollectionView::recordOf(item);
                // The child's tile was shown in the parent's grid, so its record is found there,
                // by category key. Without a match no record is added, yet the dissolution still
                // counts as done.
                if (record && record->category() &&
                    record->category()->primaryKey() == child->primaryKey()) {
                    childRecord = record;
                    break;
                }
            }
            if (childRecord) {
                break;
            }
        }
    }
    if (childRecord) {
        const int64_t flow = child->flowType();
        if (childRecord->isEmpty()) {
            notBudgetListOf(flow).push_back(childRecord);
        } else {
            budgetListOf(flow).push_back(childRecord);
        }
        if (from) {
            // recordOf gives null for items that are not records, so the add tile drops out before
            // sorting and is appended again at the end in editing mode.
            Records records;
            for (const auto& item : *from) {
                if (auto record = BudgetCollectionView::recordOf(item)) {
                    records.push_back(record);
                }
            }
            records.push_back(childRecord);
            CategoryBudget::sortCategoryArray(records);
            BudgetGridSection rebuilt(records.begin(), records.end());
            if (grid->editingMode) {
                rebuilt.emplace_back(BudgetAddTile{});
            }
            *from = std::move(rebuilt);
        }
    }
    return true;
}

}  // namespace orv
