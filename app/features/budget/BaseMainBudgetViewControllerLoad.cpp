// The budget screen's figure load: the records of both flows for the shown period, their totals
// and the categories without a budget, worked out on the screen's load queue (a plan-only load
// on copies of the shown records); everything that changes the grid's lists, records and
// containers is done on the main queue, in the load's order.
#include <algorithm>
#include <cmath>

#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Money.h"
#include "app/kit/charts/HistogramView.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace budget_load {
using Records = BaseMainBudgetViewController::Records;
using Record = BaseMainBudgetViewController::Record;
}  // namespace budget_load
using namespace budget_load;

namespace {

// Records are matched by category, so two records of one category share a key even when their own
// primary keys differ. A record without a category falls back to its own primary key, which still
// gives the merge and the container checks something to compare.
std::string categoryKeyOf(const BudgetInfo& record) {
    auto category = record.category();
    return category ? category->primaryKey() : record.primaryKey();
}

// A record is zero when its plan, its fact and, recursively, its sub items are zero. A parent with
// plan 0 and fact 0 but a sub item planned at 50 is therefore not zero. Null sub items count as
// zero, and so does an empty sub list, because all_of is true for an empty range.
bool isZero(const BudgetInfo& record) {
    if (!Money(record.planSum()).isZero() || !Money(record.factSum()).isZero()) {
        return false;
    }
    return std::all_of(record.subItems().begin(), record.subItems().end(),
                       [](const Record& sub) { return !sub || isZero(*sub); });
}

// Drops the fraction so that two dates within the same second compare equal: 99.2 and 99.9 both
// give 99. The floor also rounds down before 1970, where -0.5 becomes -1 while a plain cast would
// give 0.
int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

// An emptied copy of the record for the period, of the same category.
Record emptiedCopy(const BudgetInfo& record, fnd::Date begin, fnd::Date end) {
    // The clearing is done on a new object because an open container's record can also sit in the
    // grid's lists; clearing it in place would blank the figures there too.
    auto copy = std::make_shared<BudgetInfo>(record);
    copy->clearPlan();
    copy->clearFact();
    copy->clearRollover();
    copy->setBeginDate(begin);
    copy->setEndDate(end);
    copy->setCategory(record.category());
    return copy;
}

}  // namespace

// MARK: - start

void BaseMainBudgetViewController::loadArrays(bool reloadChart) {
    auto grid = collectionView();
    // With an empty grid there are no shown records to merge a new plan into, so a pending
    // plan-only request is turned into type 0. The flag has to be read here, before the next
    // statement resets it.
    const int32_t loadType =
        grid && !grid->dataArray().empty() ? static_cast<int32_t>(needReloadData()) : 0;
    needReloadData_ = kReloadDone;
    if (!grid && view()) {
        UIViewActivity::showActivityIndicator(*view());
        enableEditButton(false);
    }
    if (reloadChart) {
        cancelHistogramFills();
    }
    // Cancelling marks the queued operations but does not interrupt a block that is already
    // computing. That is why the block looks at isCancelled after its work, and why the main-queue
    // step compares generations as well.
    loadDataQueue().cancelAllOperations();
    auto logic = categoryLogic();
    if (!logic || !period_) {
        return;
    }
    // The load reads its own copy of the period's dates.
    const auto from = period_->startDate();
    const auto to = period_->endDate();
    if (!from || !to) {
        return;
    }
    // The counter settles which load may be shown. If load 5 has finished and its install is
    // waiting on the main queue when load 6 is asked for, the counter reads 6, and the block that
    // carries 5 returns without touching the screen.
    const uint64_t generation = ++loadGeneration_;
    // A plan-only load merges into copies of what is shown, taken here on the main thread.
    Records shownExpense;
    Records shownIncome;
    if (loadType == kReloadPlan) {
        shownExpense = copyRecords(grid->budgetArray());
        shownIncome = copyRecords(grid->budgetArrayIncome());
    }
    std::weak_ptr<BaseMainBudgetViewController> weak = self<BaseMainBudgetViewController>();
    std::weak_ptr<CategoryLogic> weakLogic = logic;
    auto operation = fnd::BlockOperation::make({});
    // The operation owns its block, so a strong capture of the operation inside that block would
    // form a cycle and keep both alive, along with the record copies captured below.
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    // The lambda is mutable because it moves the captured copies into computeFigures. They are
    // used up by the first run, so the block is good for one execution.
    operation->addExecutionBlock([weak, weakLogic, weakOperation, generation, from, to, loadType,
                                  reloadChart, shownExpense = std::move(shownExpense),
                                  shownIncome = std::move(shownIncome)]() mutable {
        // The strong reference taken here keeps the category logic alive for the whole computation
        // on the load queue. If the logic is already gone, the load ends without a result.
        auto store = weakLogic.lock();
        if (!store) {
            return;
        }
        // The figures are held by a shared pointer so that passing them to the main queue copies a
        // pointer, not the lists, and so that installFigures can take them by non-const reference.
        auto figures = std::make_shared<BudgetFigures>(computeFigures(
            *store, *from, *to, loadType, std::move(shownExpense), std::move(shownIncome)));
        auto running = weakOperation.lock();
        if (!running || running->isCancelled()) {
            return;
        }
        fnd::DispatchQueue::main().async([weak, figures, generation, loadType, reloadChart] {
            auto screen = weak.lock();
            // A newer load was asked for meanwhile: its figures, not these, are shown.
            if (!screen || generation != screen->loadGeneration_) {
                return;
            }
            screen->installFigures(*figures, loadType, reloadChart);
        });
    });
    loadDataQueue().addOperation(operation);
}

// Makes a deep copy: each record is copied and its sub items are then replaced by copies of their
// own, recursively. Without that second step the merge on the load queue could write into sub
// items the grid is displaying. Null entries are dropped, so the result can be shorter than the
// input.
BaseMainBudgetViewController::Records BaseMainBudgetViewController::copyRecords(
    const Records& records) {
    Records copies;
    copies.reserve(records.size());
    for (const auto& record : records) {
        if (!record) {
            continue;
        }
        auto copy = std::make_shared<BudgetInfo>(*record);
        copy->setSubItems(copyRecords(record->subItems()));
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Works from its arguments and returns its whole result by value, touching no member of the
// screen, because it runs on the load queue while the main queue may be using the grid. The merge
// has to come before the totals and the lists without a budget, as both are built from the final
// records.
BaseMainBudgetViewController::BudgetFigures BaseMainBudgetViewController::computeFigures(
    CategoryLogic& logic, fnd::Date from, fnd::Date to, int32_t loadType, Records shownExpense,
    Records shownIncome) {
    BudgetFigures figures;
    // The third argument selects the flow: false yields the expense records, true the income
    // records.
    figures.expense = logic.getBudgetArrayForPeriodFrom(from, to, false, loadType);
    figures.income = logic.getBudgetArrayForPeriodFrom(from, to, true, loadType);
    if (loadType == kReloadPlan) {
        // The shown records keep their facts and take the new plans.
        fillNewPlanForExistArray(shownExpense, figures.expense);
        fillNewPlanForExistArray(shownIncome, figures.income);
        // The merged copies take the place of the loaded lists, so the sums below cover what will
        // be shown. A shown record with plan 100 and fact 40 whose loaded plan is 150 enters the
        // totals with plan 150 and fact 40.
        figures.expense = std::move(shownExpense);
        figures.income = std::move(shownIncome);
    }
    // Just the top-level records are added up; sub items are not visited here. The
    // default-currency sums are used because records can carry different currencies, whose raw
    // amounts cannot be added together.
    for (const auto& record : figures.income) {
        figures.planIncome += record->planRolloverDefaultCurrencySum();
        figures.factIncome += record->factDefaultCurrencySum();
    }
    for (const auto& record : figures.expense) {
        figures.planExpense += record->planRolloverDefaultCurrencySum();
        figures.factExpense += record->factDefaultCurrencySum();
    }
    figures.incomeCategories = logic.arrayIncomeCategory();
    figures.expenseCategories = logic.arrayOutcomeCategory();
    figures.notIncome = BudgetCollectionView::notBudgetArrayFrom(
        figures.income, figures.incomeCategories, from, to);
    figures.notExpense = BudgetCollectionView::notBudgetArrayFrom(
        figures.expense, figures.expenseCategories, from, to);
    return figures;
}

// MARK: - install (main queue)

void BaseMainBudgetViewController::installFigures(BudgetFigures& figures, int32_t loadType,
                                                  bool reloadChart) {
    // The grid or the period's dates may have changed between queueing the load and this turn, so
    // they are tested again before anything on the screen is altered.
    auto grid = collectionView();
    if (!grid || !period_ || !period_->startDate() || !period_->endDate()) {
        return;
    }
    Records& expense = figures.expense;
    Records& income = figures.income;
    // Both flows' categories go into one list because an open container can belong to either flow;
    // it is searched further down to tell whether the container's category still exists.
    std::vector<std::shared_ptr<Categories>> allCategories = figures.incomeCategories;
    allCategories.insert(allCategories.end(), figures.expenseCategories.begin(),
                         figures.expenseCategories.end());
    // Points the open containers at the newly loaded records before the grid's lists are replaced;
    // otherwise they would go on showing objects of the previous load. The lists without a budget
    // are searched too, so a category that has no budget in this period can still supply a record.
    checkBudgetInfoFromArray(income);
    checkBudgetInfoFromArray(expense);
    checkBudgetInfoFromArray(figures.notIncome);
    checkBudgetInfoFromArray(figures.notExpense);
    const double planIncome = figures.planIncome;
    const double factIncome = figures.factIncome;
    const double planExpense = figures.planExpense;
    const double factExpense = figures.factExpense;

    const fnd::Date begin = *period_->startDate();
    const fnd::Date end = *period_->endDate();
    // A container that found no new record above still carries the dates of the earlier period.
    // With a period from 1 to 30 June, a record that begins on 1 May is replaced by an emptied
    // copy dated 1 to 30 June. An end that exceeds the period's end by no more than the slack is
    // accepted, and a record lying inside the period is left alone.
    if (auto open = grid->containerBudget) {
        const bool startsBefore =
            open->beginDate() && wholeSeconds(*open->beginDate()) < wholeSeconds(begin);
        const bool endsAfter = open->endDate() && wholeSeconds(*open->endDate()) >
                                                      wholeSeconds(end) + kContainerPeriodSlack;
        if (startsBefore || endsAfter) {
            grid->containerBudget = emptiedCopy(*open, begin, end);
        }
    }

    if (reloadChart) {
        // Type 0 clears the histogram arrays, and other types take the plan-only path instead. In
        // both cases setPropertyAfterLoadData calls loadHistogramArray a main-queue turn later.
        if (loadType != 0) {
            loadOnlyPlanCashedHistogramArrays();
        } else {
            clearHistogramArray();
        }
    } else {
        loadVisibleHistogramItemIfNeed(false);
    }

    grid->notBudgetArrayIncome() = figures.notIncome;
    grid->notBudgetArray() = figures.notExpense;
    grid->budgetArray() = expense;
    grid->budgetArrayIncome() = income;
    std::vector<BudgetGridSection> sections;
    // An index of -1 marks a flow without a section. Expense is placed before income, so with both
    // present they are sections 0 and 1, and with income alone income becomes section 0.
    grid->indexSectionExpense = -1;
    grid->indexSectionIncome = -1;
    if (!expense.empty()) {
        grid->indexSectionExpense = static_cast<int64_t>(sections.size());
        sections.emplace_back(expense.begin(), expense.end());
    }
    if (!income.empty()) {
        grid->indexSectionIncome = static_cast<int64_t>(sections.size());
        sections.emplace_back(income.begin(), income.end());
    }
    // The extra section without records is added for the totals when both flows have records; with
    // a single flow there is none.
    if (!expense.empty() && !income.empty()) {
        sections.emplace_back();
    }
    // With both flows this is max(0, 1) + 1 = 2, the empty section just added. With one flow it is
    // max(0, -1) + 1 = 1, and with none it is 0; in those cases the index equals the section
    // count, so no existing section has it.
    grid->indexSectionTotal = std::max(grid->indexSectionExpense, grid->indexSectionIncome) + 1;
    grid->setDataArray(std::move(sections));
    grid->planIncomeSum = planIncome;
    grid->factIncomeSum = factIncome;
    grid->planExpenseSum = planExpense;
    grid->factExpenseSum = factExpense;

    const bool empty = expense.empty() && income.empty();
    // An open header stands for a whole flow, so it takes that flow's totals and not those of one
    // record. Without a category, or with a flow that is neither income nor expense, its sums stay
    // as they were.
    if (auto header = grid->headerBudget) {
        header->setBeginDate(begin);
        header->setEndDate(end);
        auto category = header->category();
        const int64_t flow = category ? category->flowType() : 0;
        if (flow == Categories::kIncome) {
            header->setPlanSum(planIncome);
            header->setFactSum(factIncome);
        } else if (flow == Categories::kExpense) {
            header->setPlanSum(planExpense);
            header->setFactSum(factExpense);
        }
    }
    // Whether a container has to close depends on its category still existing, not on its having a
    // budget. The search therefore runs over the categories of both flows, child categories
    // included.
    const bool containerGone =
        grid->containerBudget && !constaintBudgetInfo(grid->containerBudget, allCategories);
    const bool parentGone = grid->parentContainerBudget &&
                            !constaintBudgetInfo(grid->parentContainerBudget, allCategories);
    // A container whose category exists but has no budget record in this period stays open with
    // its plan and fact cleared, so that figures of an earlier period do not linger in it.
    for (auto* open : {&grid->containerBudget, &grid->parentContainerBudget}) {
        if (*open && !constaintBudgetInfo(*open, expense) && !constaintBudgetInfo(*open, income)) {
            (*open)->clearPlan();
            (*open)->clearFact();
        }
    }
    applyLoad(empty, parentGone, containerGone, reloadChart);
}

// Finishes the load on screen in a fixed order: the grid is reloaded from the lists installFigures
// has stored, then the edit mode is set, then containers whose category is gone are closed. The
// open containers are filled a main-queue turn later, after those close handlers have run.
void BaseMainBudgetViewController::applyLoad(bool empty, bool parentGone, bool containerGone,
                                             bool reloadChart) {
    auto grid = collectionView();
    if (view()) {
        UIViewActivity::hideActivityIndicator(*view());
    }
    enableEditButton(true);
    // A first load that finds no records opens the screen in edit mode. Because firstLoad_ is
    // cleared right after, a later empty load, for instance after a change of period, leaves the
    // mode as it is.
    if (grid && !grid->editingMode && empty && firstLoad_) {
        grid->editingMode = true;
    }
    firstLoad_ = false;
    grid->calcMaxWidthTitleAndSumHeader();
    grid->reloadData();
    setEditMode(grid->editingMode, false);
    // The parent container takes precedence: when its category is gone, just its close handler is
    // called, even if the inner container's category is gone as well.
    if (parentGone) {
        parentCategoryContainerCloseHandler();
    } else if (containerGone && budgetContentType_ == kContentCategory) {
        categoryContainerCloseHandler();
    }
    ++loadsApplied_;
    std::weak_ptr<BaseMainBudgetViewController> weak = self<BaseMainBudgetViewController>();
    // The block holds the screen weakly, so a screen closed before the next turn is not kept alive
    // for it.
    fnd::DispatchQueue::main().async([weak, reloadChart] {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        screen->setPropertyAfterLoadData(reloadChart);
        auto main = screen->collectionView();
        if (main && main->headerBudget && !main->parentContainerBudget) {
            screen->fillParentGridForHeader();
        }
    });
}

// Fills the parent grid by the flow of the header's category, whereas loadParentCollectionArrays
// goes by budgetContentType_. For a category of neither flow the grid gets no category and a
// single empty section, so records shown there before do not remain.
void BaseMainBudgetViewController::fillParentGridForHeader() {
    auto grid = collectionView();
    auto parent = parentCategoryCollectionView();
    if (!grid || !parent || !grid->headerBudget) {
        return;
    }
    auto category = grid->headerBudget->category();
    const int64_t flow = category ? category->flowType() : 0;
    Records records;
    Records notBudget;
    if (flow == Categories::kIncome) {
        records = grid->budgetArrayIncome();
        notBudget = grid->notBudgetArrayIncome();
    } else if (flow == Categories::kExpense) {
        records = grid->budgetArray();
        notBudget = grid->notBudgetArray();
    } else {
        category = nullptr;
    }
    parent->setDataArray({BudgetGridSection(records.begin(), records.end())});
    parent->notBudgetArray() = std::move(notBudget);
    parent->setCategory(category);
    parent->editingMode = grid->editingMode;
    parent->changeForSetMode(false);
}

// MARK: - after the load

void BaseMainBudgetViewController::setPropertyAfterLoadData(bool) {
    auto grid = collectionView();
    if (auto histogram = histogramView()) {
        histogram->setHidden(false);
    }
    if (!grid) {
        return;
    }
    // The header or parent container gets its record and period before the parent grid's lists are
    // loaded. The histogram comes last and is loaded even when no container is open; a missing
    // grid is what skips it.
    if (grid->headerBudget) {
        setHeaderContainerProperty();
        loadParentCollectionArrays();
    }
    if (grid->parentContainerBudget) {
        setParentContainerProperty();
        loadParentCollectionArrays();
    }
    if (grid->containerBudget) {
        setBudgetCategoryProperty();
    }
    loadHistogramArray();
}

void BaseMainBudgetViewController::setHeaderContainerProperty() {
    auto grid = collectionView();
    auto header = headerCategoryContainer();
    if (!grid || !header) {
        return;
    }
    header->setBudgetInfo(grid->headerBudget);
    header->setPeriod(period_);
    if (auto parent = parentCategoryCollectionView()) {
        parent->reloadData();
    }
    header->updateUI();
}

void BaseMainBudgetViewController::setParentContainerProperty() {
    auto grid = collectionView();
    auto container = parentCategoryContainer();
    if (!grid || !container) {
        return;
    }
    container->setBudgetInfo(grid->parentContainerBudget);
    container->setPeriod(period_);
    if (auto parent = parentCategoryCollectionView()) {
        parent->reloadData();
    }
    container->updateUI();
}

// The order matters: configureTableViewDataSource reads the record back from the container through
// openPlanRecord, so the container must have the new record before the plan rows are rebuilt.
void BaseMainBudgetViewController::setBudgetCategoryProperty() {
    auto grid = collectionView();
    auto container = categoryContainer();
    if (!grid || !container) {
        return;
    }
    container->setPeriod(period_);
    container->setBudgetInfo(grid->containerBudget);
    container->updateUI();
    configureTableViewDataSource(false);
}

// In the two header modes the grid shows a complete flow, taken from the main grid's lists.
// Otherwise it shows the sub items of the open parent container, and the categories without a
// budget are worked out from that parent's child categories. If neither case applies, the grid
// receives one empty section.
void BaseMainBudgetViewController::loadParentCollectionArrays() {
    auto grid = collectionView();
    auto parent = parentCategoryCollectionView();
    if (!grid || !parent || (!grid->parentContainerBudget && !grid->headerBudget)) {
        return;
    }
    Records records;
    Records notBudget;
    std::shared_ptr<Categories> category;
    if (budgetContentType_ == kContentIncomeHeader) {
        records = grid->budgetArrayIncome();
        notBudget = grid->notBudgetArrayIncome();
        category = grid->headerBudget ? grid->headerBudget->category() : nullptr;
    } else if (budgetContentType_ == kContentExpenseHeader) {
        records = grid->budgetArray();
        notBudget = grid->notBudgetArray();
        category = grid->headerBudget ? grid->headerBudget->category() : nullptr;
    } else if (auto open = grid->parentContainerBudget) {
        records = open->subItems();
        category = open->category();
        if (category) {
            notBudget = grid->notBudgetArrayFrom(records, category->categoryArrayForBudget());
        }
    }
    parent->setDataArray({BudgetGridSection(records.begin(), records.end())});
    parent->notBudgetArray() = std::move(notBudget);
    parent->setCategory(category);
    parent->editingMode = grid->editingMode;
    parent->changeForSetMode(false);
}

void BaseMainBudgetViewController::selectBudgetItem(const std::shared_ptr<BudgetReportItem>& item,
                                                    int64_t) {
    if (!item || !period_) {
        return;
    }
    period_->setStartDate(item->date());
    if (titleButton_) {
        titleButton_->setPeriod(*period_);
    }
    // The flag is set before the call because loadArrays reads it to choose the load type and then
    // resets it. Passing false keeps the running histogram fills, since picking an item moves the
    // period and not the chart.
    needReloadData_ = kReloadFull;
    loadArrays(false);
}

// MARK: - open containers' records

void BaseMainBudgetViewController::checkBudgetInfo(const Record& record) {
    auto grid = collectionView();
    if (!grid || !record) {
        return;
    }
    // The two slots are tested separately, so one record can replace both. The pointer itself is
    // stored, which makes the container share the object with the list it came from.
    const std::string key = categoryKeyOf(*record);
    if (grid->containerBudget && categoryKeyOf(*grid->containerBudget) == key) {
        grid->containerBudget = record;
    }
    if (grid->parentContainerBudget && categoryKeyOf(*grid->parentContainerBudget) == key) {
        grid->parentContainerBudget = record;
    }
}

// Looks at two levels, the records and their direct sub items, because an open container may show
// either. Each match assigns, so the last matching record is the one kept.
void BaseMainBudgetViewController::checkBudgetInfoFromArray(const Records& records) {
    for (const auto& record : records) {
        if (!record) {
            continue;
        }
        checkBudgetInfo(record);
        for (const auto& sub : record->subItems()) {
            checkBudgetInfo(sub);
        }
    }
}

// Searches the records and their direct sub items, accepting the same record key or the same
// category key. Category keys are compared only when both sides have a category, so two records
// without one are not taken for a match. A null record or an empty list gives false.
bool BaseMainBudgetViewController::constaintBudgetInfo(const Record& record,
                                                       const Records& records) {
    if (!record || records.empty()) {
        return false;
    }
    auto category = record->category();
    const std::string categoryKey = category ? category->primaryKey() : std::string();
    const auto matches = [&](const BudgetInfo& element) {
        if (element.primaryKey() == record->primaryKey()) {
            return true;
        }
        auto other = element.category();
        return other && category && other->primaryKey() == categoryKey;
    };
    for (const auto& element : records) {
        if (!element) {
            continue;
        }
        if (matches(*element)) {
            return true;
        }
        for (const auto& sub : element->subItems()) {
            if (sub && matches(*sub)) {
                return true;
            }
        }
    }
    return false;
}

// The same search over categories and their child categories. A category matches by the key of the
// record's category, or when its key equals the record's own primary key. An empty list gives
// false, which installFigures reads as the category being gone.
bool BaseMainBudgetViewController::constaintBudgetInfo(
    const Record& record, const std::vector<std::shared_ptr<Categories>>& categories) {
    if (!record || categories.empty()) {
        return false;
    }
    auto category = record->category();
    const std::string categoryKey = category ? category->primaryKey() : std::string();
    const auto matches = [&](const Categories& element) {
        return element.primaryKey() == record->primaryKey() ||
               (category && element.primaryKey() == categoryKey);
    };
    for (const auto& element : categories) {
        if (!element) {
            continue;
        }
        if (matches(*element)) {
            return true;
        }
        for (const auto& child : element->categoryArrayForBudget()) {
            if (child && matches(*child)) {
                return true;
            }
        }
    }
    return false;
}

// MARK: - the plan-only merge

void BaseMainBudgetViewController::copyPlanInfoExistInfo(BudgetInfo& shown,
                                                         const BudgetInfo& loaded) {
    shown.setPlanSum(loaded.planSum());
    shown.setRolloverPlanSum(loaded.rolloverPlanSum());
    const auto& from = shown.currency();
    const auto& to = loaded.currency();
    // The fact amounts are kept but have to follow the record into the loaded currency. If the
    // conversion rate is 2, a fact of 100 becomes 200. This must happen before setCurrency, which
    // replaces the currency the facts are still expressed in.
    if (from && to && from->key() != to->key()) {
        shown.setFactSum(to->convertSum(shown.factSum(), *from));
        shown.setRolloverFactSum(to->convertSum(shown.rolloverFactSum(), *from));
    }
    if (to) {
        shown.setCurrency(to);
    }
}

// Merges in three passes: shown records take the loaded plans, loaded categories that were not
// shown are added, and records left without amounts are removed. Both lists are searched from the
// front by category key, so the first of several records with the same key is used.
void BaseMainBudgetViewController::fillNewPlanForExistArray(Records& shown, const Records& loaded) {
    const auto findByCategory = [](const Records& list, const std::string& key) -> Record {
        for (const auto& record : list) {
            if (record && categoryKeyOf(*record) == key) {
                return record;
            }
        }
        return nullptr;
    };
    for (const auto& record : shown) {
        if (!record) {
            continue;
        }
        // The old plan is cleared before the lookup, because a category whose plan was deleted may
        // have no loaded counterpart. Skipping it with its plan intact would leave the deleted
        // plan on the screen.
        record->clearPlan();
        record->setRolloverPlanSum(0);
        for (const auto& sub : record->subItems()) {
            if (sub) {
                sub->clearPlan();
                sub->setRolloverPlanSum(0);
            }
        }
        auto fresh = findByCategory(loaded, categoryKeyOf(*record));
        if (!fresh) {
            continue;
        }
        copyPlanInfoExistInfo(*record, *fresh);
        for (const auto& sub : record->subItems()) {
            if (!sub) {
                continue;
            }
            if (auto freshSub = findByCategory(fresh->subItems(), categoryKeyOf(*sub))) {
                copyPlanInfoExistInfo(*sub, *freshSub);
            }
        }
    }
    // Adds what was planned for the first time: a loaded category that is not shown is appended
    // whole, and for one that is shown just its missing sub items are added.
    for (const auto& fresh : loaded) {
        if (!fresh) {
            continue;
        }
        auto existing = findByCategory(shown, categoryKeyOf(*fresh));
        if (!existing) {
            shown.push_back(fresh);
            continue;
        }
        for (const auto& freshSub : fresh->subItems()) {
            if (freshSub && !findByCategory(existing->subItems(), categoryKeyOf(*freshSub))) {
                existing->addSubItem(freshSub);
            }
        }
    }
    // The loop runs over a copy of the list because erasing from shown while iterating over it
    // would invalidate the iterators. With A and C zero and B not, [A, B, C] becomes [B]. Zero sub
    // items of a record that stays are left in place.
    const Records scan = shown;
    for (const auto& record : scan) {
        if (record && isZero(*record)) {
            shown.erase(std::remove(shown.begin(), shown.end(), record), shown.end());
        }
    }
}

}  // namespace orv
