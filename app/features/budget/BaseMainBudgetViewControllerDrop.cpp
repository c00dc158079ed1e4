// A tile dropped on a tile (the two categories become one group, or the dropped one joins the
// target's group), a tap on a tile or on a flow's header, and the edit button's enabled state.
#include <algorithm>
#include <exception>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/CategoryBudget.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/grid/CategoryRepair.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

constexpr const char* kDropErrorDomain = "BudgetDrop";

using Record = BaseMainBudgetViewController::Record;
using Records = BaseMainBudgetViewController::Records;

// The same record, or another record of the same category.
bool sameTile(const Record& first, const Record& second) {
    // Two null records are equal here. Two distinct records with empty keys are not, or unsaved
    // categories would all count as the same tile.
    if (first == second) {
        return true;
    }
    return first && second && !first->primaryKey().empty() &&
           first->primaryKey() == second->primaryKey();
}

void eraseTile(Records& list, const Record& record) {
    // Every match goes, not just the first, because a list may hold several records of one
    // category.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&record](const Record& listed) { return sameTile(listed, record); }),
               list.end());
}

void addTileIfNeed(Records& list, const Record& record) {
    // The check compares pointers, unlike eraseTile, so a different record of the same category
    // would still be added. It also makes a second call harmless when both grids are the same
    // object.
    if (std::find(list.begin(), list.end(), record) == list.end()) {
        list.push_back(record);
    }
}

void eraseFromSection(BudgetGridSection& section, const Record& record) {
    // The loop must end right after the erase, which invalidates its iterator, so just the first
    // match is removed.
    for (auto at = section.begin(); at != section.end(); ++at) {
        if (sameTile(BudgetCollectionView::recordOf(*at), record)) {
            section.erase(at);
            return;
        }
    }
}

Records& budgetList(BudgetCollectionView& grid, bool income) {
    // The result is a reference to the grid's own list, so a push into it changes the grid.
    return income ? grid.budgetArrayIncome() : grid.budgetArray();
}

Records& notBudgetList(BudgetCollectionView& grid, bool income) {
    return income ? grid.notBudgetArrayIncome() : grid.notBudgetArray();
}

// `amount` of `from`'s currency in `to`'s; as it is when either has none.
double converted(double amount, const std::shared_ptr<Currency>& to,
                 const std::shared_ptr<Currency>& from) {
    // The target currency comes before the source one in the parameters. With either missing, 100
    // stays 100.
    if (!to || !from) {
        return amount;
    }
    return to->convertSum(amount, *from);
}

std::shared_ptr<Currency> profileCurrency() {
    auto environment = ModelEnvironment::shared();
    // The result is null without an environment or a default currency; sums given to such a record
    // are then added unconverted.
    return environment ? std::dynamic_pointer_cast<Currency>(environment->defaultCurrency())
                       : nullptr;
}

Records sortedRecords(Records records) {
    // The parameter is a copy, so the caller's list keeps its order until the result is assigned
    // back.
    CategoryBudget::sortCategoryArray(records);
    return records;
}

}  // namespace

// MARK: - a tile dropped on a tile

void BaseMainBudgetViewController::dropItems(BudgetCollectionView& grid, const ui::IndexPath& from,
                                             const ui::IndexPath& to) {
    // The drop runs in a fixed order: read both records, store the categories, patch the lists and
    // sections, start the animations, then bring the main grid in line. The parts share the facts
    // computed up front.
    try {
        auto main = collectionView();
        auto src = grid.recordAtIndexPath(from);
        auto dst = grid.recordAtIndexPath(to);
        auto logic = categoryLogic();
        if (!main || !src || !dst || !logic) {
            return;
        }
        auto srcCategory = src->category();
        auto dstCategory = dst->category();
        if (!srcCategory || !dstCategory) {
            return;
        }
        // Both facts are taken before anything changes. Adding the dragged category would alter
        // whether the target has subcategories, and adding its sums would alter whether the target
        // is empty.
        const bool joining = dstCategory->hasSubcategoriesStrong();
        const bool becomesBudgeted = dst->isEmpty() && !src->isEmpty();
        // In an open group's grid the same categories also appear in the main grid, which then
        // needs its own patch.
        const bool inParentGrid = &grid != main.get();
        auto owner = logic->provider();

        // The categories change first, in one savepoint: the grids are patched only from what
        // was stored.
        std::shared_ptr<Categories> group;
        const fnd::Status stored =
            ledger_statements::inSavepoint(owner, kDropErrorDomain, [&]() -> fnd::Status {
                if (joining) {
                    // The index is the size of the group before the category is added: joining a
                    // group of three gives 3. Read after addCategory, the count would include the
                    // newcomer.
                    srcCategory->setIndexNumber(
                        static_cast<int32_t>(dstCategory->categoryArrayForBudget().size()));
                    srcCategory->setParentCategory(dstCategory);
                    dstCategory->addCategory(srcCategory);
                    return logic->editObject(srcCategory, {.perform = false});
                }
                // The group copies the target's name, image, flow and index, so it appears where
                // the target was.
                group = Categories::create();
                group->setName(dstCategory->name());
                group->setImageName(dstCategory->imageName());
                group->setFlowType(dstCategory->flowType());
                group->setIndexNumber(dstCategory->indexNumber());
                // The group is stored before either category points to it; if that fails, neither
                // has been given a new parent.
                if (auto added = logic->addObject(group, {.perform = false}); !added.ok()) {
                    return added;
                }
                srcCategory->setParentCategory(group);
                dstCategory->setParentCategory(group);
                group->addCategory(srcCategory);
                group->addCategory(dstCategory);
                // The first failed edit ends the block with its status, and the target's edit is
                // then not tried.
                if (auto edited = logic->editObject(srcCategory, {.perform = false});
                    !edited.ok()) {
                    return edited;
                }
                return logic->editObject(dstCategory, {.perform = false});
            });
        if (!stored.ok()) {
            OV_LOG_ERROR("the dropped category was not stored: " +
                         stored.error().localizedDescription());
            // The objects in memory may already carry the new parent and membership although
            // storing failed, so both go to the repair before the reload reads them. The lists
            // have not been touched at this point.
            repairCategories(*logic, owner, {srcCategory, dstCategory});
            reloadData();
            return;
        }

        // 1. and 2. The dragged record leaves every list; a target that gets figures leaves the
        // lists without a budget.
        if (becomesBudgeted || !joining) {
            // Joining a group that already has figures, or dropping an empty tile on an empty
            // group, skips this block and the target stays listed where it was. When both pointers
            // are the same grid, the second pass finds nothing to erase.
            for (auto* each : {main.get(), &grid}) {
                eraseTile(each->notBudgetArrayIncome(), dst);
                eraseTile(each->notBudgetArray(), dst);
            }
            for (auto* each : {&grid, main.get()}) {
                eraseTile(each->budgetArrayIncome(), src);
                eraseTile(each->budgetArray(), src);
            }
        }
        for (auto* each : {&grid, main.get()}) {
            eraseTile(each->notBudgetArrayIncome(), src);
            eraseTile(each->notBudgetArray(), src);
        }
        eraseTile(main->budgetArray(), src);
        eraseTile(main->budgetArrayIncome(), src);

        const bool income = dstCategory->isIncome();
        const int64_t mainFlowSection =
            income ? main->indexSectionIncome : main->indexSectionExpense;
        // The lookup yields null for a missing flow section, such as index -1, or an index past
        // the data, and each user skips its patch then.
        auto mainSection = [&]() -> BudgetGridSection* {
            if (mainFlowSection < 0 ||
                static_cast<size_t>(mainFlowSection) >= main->dataArray().size()) {
                return nullptr;
            }
            return &main->dataArray()[static_cast<size_t>(mainFlowSection)];
        };
        // This is a reference into the grid's data, so the erases below change what the grid
        // shows. A new group is placed with the target's row in this same section, so there both
        // paths must share a section.
        auto& section = grid.dataArray()[static_cast<size_t>(from.section)];
        // The animation blocks may run after this method has returned, so they hold the screen and
        // the grid by shared pointers.
        auto keep = self<BaseMainBudgetViewController>();
        auto gridHeld = grid.self<BudgetCollectionView>();

        if (joining) {
            // 3. The dragged category joins the target's group.
            section.erase(section.begin() + from.row);
            if (inParentGrid) {
                if (auto* shown = mainSection()) {
                    eraseFromSection(*shown, src);
                }
            }
            // A target without a currency takes the dragged one's first, so that the conversions
            // below have a currency to convert into.
            if (!dst->currency()) {
                dst->setCurrency(src->currency());
            }
            dst->setPlanSum(dst->planSum() +
                            converted(src->planSum(), dst->currency(), src->currency()));
            dst->setFactSum(dst->factSum() +
                            converted(src->factSum(), dst->currency(), src->currency()));
            auto plans = dst->planItems();
            plans.insert(plans.end(), src->planItems().begin(), src->planItems().end());
            dst->setPlanItems(plans);
            auto facts = dst->factItems();
            facts.insert(facts.end(), src->factItems().begin(), src->factItems().end());
            dst->setFactItems(facts);
            // The subcategory list is copied, extended and sorted, then set back whole, so the
            // newcomer lands in sorted order and not at the end.
            auto subs = dst->subItems();
            subs.push_back(src);
            dst->setSubItems(sortedRecords(subs));
            // The target had no figures and was erased from the lists without a budget above, so
            // it now enters the budget lists. If the grid is the main one, the second call adds
            // nothing.
            if (becomesBudgeted) {
                addTileIfNeed(budgetList(*main, income), dst);
                addTileIfNeed(budgetList(grid, income), dst);
            }
            const int64_t targetSection = to.section;
            // The steps are chained through completions: remove the dragged tile, re-sort the
            // target's section, reload the tiles that moved, then open the group. The data lost
            // its row before this call, as a batch update needs the item count to match the
            // deletion.
            gridHeld->performBatchUpdates(
                [gridHeld, from] { gridHeld->deleteItemsAtIndexPaths({from}); },
                [keep, gridHeld, targetSection, dst](bool) {
                    // The paths are filled in by the update block and read in its completion, both
                    // of which may outlive this scope, so the vector is shared and not a local.
                    auto moved = std::make_shared<std::vector<ui::IndexPath>>();
                    gridHeld->performBatchUpdates(
                        [gridHeld, targetSection, moved] {
                            *moved = gridHeld->resortItemsAtSection(targetSection);
                        },
                        [keep, gridHeld, moved, dst](bool) {
                            if (!moved->empty()) {
                                gridHeld->reloadItemsAtIndexPaths(*moved);
                            }
                            keep->selectBudgetAction(dst);
                        });
                });
        } else {
            // 4. A new group takes the target's place and holds both.
            auto record = std::make_shared<BudgetInfo>(group);
            if (period_) {
                record->setBeginDate(period_->startDate());
                record->setEndDate(period_->endDate());
            }
            // The dragged tile's currency is kept when both share one. Different currencies, or
            // none at all, give the profile's currency.
            record->setCurrency(src->currency() && src->currency() == dst->currency()
                                    ? src->currency()
                                    : profileCurrency());
            const auto into = [&record](double amount, const std::shared_ptr<Currency>& currency) {
                return converted(amount, record->currency(), currency);
            };
            // Each sum is brought into the record's currency before adding. With no currencies
            // anywhere, plans of 100 and 40 give 140 as they stand.
            const double srcPlan = into(src->planSum(), src->currency());
            const double srcFact = into(src->factSum(), src->currency());
            const double dstPlan = into(dst->planSum(), dst->currency());
            const double dstFact = into(dst->factSum(), dst->currency());
            record->setPlanSum(srcPlan + dstPlan);
            record->setFactSum(srcFact + dstFact);
            auto plans = dst->planItems();
            plans.insert(plans.end(), src->planItems().begin(), src->planItems().end());
            record->setPlanItems(plans);
            auto facts = dst->factItems();
            facts.insert(facts.end(), src->factItems().begin(), src->factItems().end());
            record->setFactItems(facts);
            record->setSubItems(sortedRecords({dst, src}));
            // The record holds its category weakly, so the screen has to keep the new group itself
            // or the record would lose it once this method returns.
            madeGroups_.push_back(group);
            // A group of two tiles without figures belongs to the lists without a budget, and in a
            // parent grid to the main grid's list as well.
            if (record->isEmpty()) {
                notBudgetList(grid, income).push_back(record);
                if (inParentGrid) {
                    notBudgetList(*main, income).push_back(record);
                }
            }
            // The target is replaced before the dragged tile is erased, while its row is still
            // right. Dragging row 1 onto row 3 writes the group to row 3, and the erase then
            // shifts it to row 2. Erasing first would make row 3 a different tile.
            section[static_cast<size_t>(to.row)] = record;
            section.erase(section.begin() + from.row);
            if (inParentGrid) {
                if (auto* shown = mainSection()) {
                    // The main grid has rows of its own, so the target is found there by its
                    // category and not by the drop's path.
                    for (auto& item : *shown) {
                        if (sameTile(BudgetCollectionView::recordOf(item), dst)) {
                            item = record;
                            break;
                        }
                    }
                    eraseFromSection(*shown, src);
                }
            }
            const ui::IndexPath target = to;
            gridHeld->performBatchUpdates(
                [gridHeld, from, target] {
                    gridHeld->deleteItemsAtIndexPaths({from});
                    gridHeld->resortItemsAtSection(target.section);
                },
                [keep, gridHeld, target, record](bool) {
                    // The section is one tile shorter now. In a section of four, a drop from row 0
                    // onto row 3 leaves rows 0 to 2, so 3 > 3 fails and the reload of a row that
                    // no longer exists is skipped.
                    if (gridHeld->numberOfItemsInSection(target.section) > target.row) {
                        gridHeld->reloadItemsAtIndexPaths({target});
                    }
                    keep->selectBudgetAction(record);
                });
        }

        // 5. A drop in the parent grid rebuilds the main grid's section of the flow.
        if (inParentGrid) {
            // Sorting works on records alone, so the add tile, which has none, is dropped from the
            // section and put back last in editing mode: B, A and the add tile become the sorted A
            // and B followed by a new add tile.
            if (auto* shown = mainSection()) {
                Records records;
                for (const auto& item : *shown) {
                    if (auto listed = BudgetCollectionView::recordOf(item)) {
                        records.push_back(listed);
                    }
                }
                BudgetGridSection rebuilt;
                for (const auto& listed : sortedRecords(records)) {
                    rebuilt.emplace_back(listed);
                }
                if (main->editingMode) {
                    rebuilt.emplace_back(BudgetAddTile{});
                }
                *shown = std::move(rebuilt);
            }
        }
        // 6.
        for (auto* list : {&main->notBudgetArrayIncome(), &main->notBudgetArray(),
                           &main->budgetArray(), &main->budgetArrayIncome()}) {
            *list = sortedRecords(*list);
        }
        // 7.
        if (inParentGrid) {
            // The main grid had its data patched without batch updates of its own, so it is
            // redrawn whole. When the drop was in the main grid, the animations already started
            // take care of it.
            main->reloadData();
        }
    } catch (const std::exception& error) {
        OV_LOG_DEBUG(error.what());
    }
}

// MARK: - taps

void BaseMainBudgetViewController::selectBudgetAction(const Record& record) {
    // This handles a tapped tile and also ends both kinds of drop, which is how the enlarged or
    // new group opens. A record without a category is treated as a plain tile.
    auto main = collectionView();
    if (!main || !record) {
        return;
    }
    auto category = record->category();
    const bool group = category && category->hasSubcategoriesStrong();
    const bool uncategorized = category && category->forUncategorized();
    // In editing mode a plain tile opens the plan editor and not its details. The uncategorized
    // and the deleted ones become the open record but get no editor. A group is still entered as
    // usual, so that its tiles can be edited.
    if (main->editingMode && !group) {
        main->containerBudget = record;
        if (!uncategorized && !(category && category->isDeleted())) {
            openBudgetEditController();
        }
        return;
    }
    // A group and a category use separate fields, so opening a category inside a group keeps the
    // group as the way back.
    if (group) {
        main->parentContainerBudget = record;
    } else {
        main->containerBudget = record;
    }
    // The uncategorized tile goes straight to its transactions, so the content type and the chart
    // stay as they were.
    if (!uncategorized) {
        setBudgetContentType(group ? kContentParent : kContentCategory);
        if (!group) {
            if (auto container = categoryContainer()) {
                // The old chart is emptied before the new data loads, so another category's bars
                // do not show in the meantime.
                container->setChartArray({});
            }
        }
        loadHistogramArray();
    }
    // The check reads the open record and the content type, so it comes after both are set.
    checkEditButtonEnabled();
    if (group) {
        setParentCategoryContainerHidden(false, nullptr);
    } else if (uncategorized) {
        // The list opens in a later turn of the main queue, after the handling of the tap has
        // finished.
        dispatchAsyncOnMainQueue(connections_.guarded([this] { openTransactions(); }));
    } else {
        setCategoryContainerHidden(false, nullptr);
    }
}

void BaseMainBudgetViewController::selectHeaderAction(int64_t contentType) {
    auto main = collectionView();
    if (!main) {
        return;
    }
    main->hideHeaderSegmentControll();
    const bool income = contentType == kContentIncomeHeader;
    // This category exists to give the header a flow and a title. It is marked hidden and is not
    // passed to the category logic here, so nothing is stored.
    auto category = Categories::create();
    category->setHidden(true);
    category->setFlowType(income ? Categories::kIncome : Categories::kExpense);
    category->setName(fnd::UnicodeString::uppercase(
        OVTextServices::shared()->localizedStringForKey(income ? "IncomeTitle" : "OutcomeTitle")));
    // The record holds its category weakly: the screen keeps the header's.
    headerCategory_ = category;
    auto record = std::make_shared<BudgetInfo>(category);
    record->setCurrency(profileCurrency());
    if (period_) {
        record->setBeginDate(period_->startDate());
        record->setEndDate(period_->endDate());
    }
    // The sums are the totals the main grid already holds for the flow; nothing is added up again.
    record->setPlanSum(income ? main->planIncomeSum : main->planExpenseSum);
    record->setFactSum(income ? main->factIncomeSum : main->factExpenseSum);
    // The header record is in place before the content type changes and the chart loads. The plan
    // editor's close handler also reads it to find the way back to the header.
    main->headerBudget = record;
    setBudgetContentType(contentType);
    loadHistogramArray();
    setHeaderContainerHidden(false, nullptr);
}

// MARK: - the edit button

void BaseMainBudgetViewController::checkEditButtonEnabled() {
    auto main = collectionView();
    // In editing mode the button is left as it is, whatever category is open.
    if (!main || main->editingMode) {
        return;
    }
    auto open = main->containerBudget ? main->containerBudget->category() : nullptr;
    auto shownCategory = main->category();
    // Three things together disable the button: the open category is deleted, the main grid's own
    // category is not a group, and the screen shows a category. A deleted category left as the
    // open record while a header shows does not disable it.
    const bool deletedOpen = open && open->isDeleted() &&
                             !(shownCategory && shownCategory->hasSubcategoriesStrong()) &&
                             budgetContentType_ == kContentCategory;
    enableEditButton(!deletedOpen);
}

}  // namespace orv
