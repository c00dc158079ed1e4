/*
 * Holds the state of a goal being created or edited and turns it into table rows for a view. Goal
 * values are copied into fields, the fields are rendered into sections by reloadDataSource, and
 * taps and edits come back through row handlers or didSelectRowAtIndexPath. Larger changes rebuild
 * the whole table, while text, amount and period edits update fields and existing rows in place.
 * The goal object itself is written only in save. The object must be owned by a shared_ptr,
 * because the row handlers reach it through weak_from_this, and the table is first built when a
 * delegate or a new type or currency is set.
 */
#include "app/features/goals/GoalViewModel.h"

#include <algorithm>

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/OVGoalAnalyticsDataSource.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/features/goals/OVAmountTextFieldWithPeriodCellViewModel.h"
#include "app/features/lists/guides/OVGuideEditCellViewModel.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/uikit/cells/OVBalanceCellViewModel.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVCurrencyCellViewModel.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/cells/OVTitleTextCellViewModel.h"
#include "app/kit/uikit/pickers/OVCustomPickerCellViewModel.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

std::string goalText(const char* key) {
    return LocalizationServiceFacade::localizedStringForKey(key);
}

// Both paths point into section 0. The amount row has index 1 because reloadDataSource pushes it
// straight after the name row in the goal types that have one.
const ui::IndexPath kPickerPath = ui::IndexPath::forRow(GoalViewModel::kPeriodPickerRow, 0);
const ui::IndexPath kAmountPath = ui::IndexPath::forRow(1, 0);

}  // namespace

// A null predefinedGoal leaves the fields at their defaults, and save then does nothing until
// setGoalType supplies a goal. No rows are built here: weak_from_this yields an empty pointer
// during construction, so handlers created now could never reach the view model.
GoalViewModel::GoalViewModel(std::shared_ptr<Goal> predefinedGoal, GoalViewModelAction action,
                             std::shared_ptr<GoalLogic> goalLogic,
                             std::shared_ptr<BalanceLogic> balanceLogic,
                             std::shared_ptr<CategoryLogic> categoryLogic,
                             std::shared_ptr<Currency> defaultCurrency)
    : defaultCurrency_(std::move(defaultCurrency)),
      goalLogic_(std::move(goalLogic)),
      balanceLogic_(std::move(balanceLogic)),
      categoryLogic_(std::move(categoryLogic)),
      editingGoal_(std::move(predefinedGoal)),
      action_(action) {
    if (editingGoal_) {
        takeValuesFromGoal(*editingGoal_);
    }
}

// Overwrites every editable field, so anything typed but not saved is lost. It reads action_,
// which the constructor has already initialized by the time its body calls this.
void GoalViewModel::takeValuesFromGoal(const Goal& goal) {
    goalCurrency_ = goal.currency();
    currentCurrency_ = goal.currency();
    goalImageName_ = goal.imageName();
    goalType_ = goal.type();
    goalSum_ = goal.sum();
    goalName_ = goal.name();
    isAllCategoriesSelected_ = goal.isAllCategories();
    goalPeriodicityType_ = goal.periodicityType();
    // Starting as true for any action other than New keeps editBalanceListDidFinish from reporting
    // a first account choice for a goal that already exists.
    userDidSelectBalance_ = action_ != GoalViewModelActionNew;
    selectedBalances_ = goal.balances();
    selectedCategories_ = goal.categories();
    // An empty choice means every category of the flow.
    if (selectedCategories_.empty()) {
        isAllCategoriesSelected_ = true;
    }
}

// Switching type replaces the goal under edit with a fresh one from goalLogic_, along with the
// name, sum, image and selections. If no goal can be created, the current one and its table stay
// as they were.
void GoalViewModel::setGoalType(GoalType type) {
    if (type == goalType_ || !isTypeSelectable() || !goalLogic_) {
        return;
    }
    auto fresh = goalLogic_->createGoalWithType(type);
    if (!fresh) {
        return;
    }
    editingGoal_ = fresh;
    takeValuesFromGoal(*fresh);
    reloadDataSource();
}

// The full rebuild is needed because the currency shows up in the amount row, the currency row and
// the accounts total, and it also changes the computed target of a liabilities goal.
void GoalViewModel::setGoalCurrency(std::shared_ptr<Currency> currency) {
    goalCurrency_ = currency;
    currentCurrency_ = std::move(currency);
    reloadDataSource();
}

// Setting the delegate builds the table and, if the delegate is still alive, immediately calls it
// back with the new data and save button state.
void GoalViewModel::setViewDelegate(std::weak_ptr<GoalViewModelViewDelegate> delegate) {
    viewDelegate_ = std::move(delegate);
    reloadDataSource();
}

// MARK: - Table

int64_t GoalViewModel::numberOfRowsInSection(int64_t section) const {
    // The range check comes before the cast to size_t, since a negative section would otherwise
    // turn into a huge index.
    if (section < 0 || section >= numberOfSections()) {
        return 0;
    }
    return static_cast<int64_t>(dataSource_[static_cast<size_t>(section)].size());
}

GoalViewModel::Row GoalViewModel::viewModelForRowAtIndexPath(const ui::IndexPath& path) const {
    // A bad section needs no check of its own: numberOfRowsInSection returns 0 for it, so even row
    // 0 fails the comparison and the result is null.
    if (path.row < 0 || path.row >= numberOfRowsInSection(path.section)) {
        return nullptr;
    }
    return dataSource_[static_cast<size_t>(path.section)][static_cast<size_t>(path.row)];
}

// Only the accounts section has a header. When no accounts are chosen the pointer was reset by
// reloadDataSource, so section 1 gives null as well.
std::shared_ptr<OVBalanceSectionHeaderCellViewModel> GoalViewModel::viewModelForHeaderInSection(
    int64_t section) const {
    return section == 1 ? balancesHeaderViewModel_ : nullptr;
}

GoalViewModel::Row GoalViewModel::makeNameRow() {
    auto row = std::make_shared<OVGuideEditCellViewModel>();
    row->setImageName(goalImageName_);
    row->setPlaceholder(goalText("DescriptionCellTitle"));
    row->setName(goalName_);
    // A savings goal always has rows below the name. A liabilities goal has one there only while
    // no account is chosen, when the account prompt follows.
    const bool separator = goalType_ == GoalTypeSavings ||
                           (goalType_ == GoalTypeLiabilities && selectedBalances_.empty());
    row->setNeedShowBottomSeparator(separator);
    // The view model owns the rows through dataSource_, so a strong capture in their handlers
    // would form a cycle and neither side would be freed.
    std::weak_ptr<GoalViewModel> weakSelf = weak_from_this();
    row->setNameHandler([weakSelf](const std::string& text) {
        if (auto self = weakSelf.lock()) {
            self->didChangeName(text);
        }
    });
    row->setOnTextFieldDidSelect([weakSelf](GuideEditView&) {
        if (auto self = weakSelf.lock()) {
            self->hidePeriodPickerIfNeeded();
        }
    });
    row->setImageClickHandler([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        self->hidePeriodPickerIfNeeded();
        if (auto view = self->viewDelegate()) {
            view->goalViewModelViewDelegateNeedsOpenImageList();
        }
    });
    return row;
}

// Category goals get the row variant with a period button, while other goals get the plain amount
// row. The fields and handlers set after the branch are common to both.
std::shared_ptr<OVAmountTextFieldCellViewModel> GoalViewModel::makeAmountRow() {
    std::weak_ptr<GoalViewModel> weakSelf = weak_from_this();
    std::shared_ptr<OVAmountTextFieldCellViewModel> row;
    if (isCategoryGoalType(goalType_)) {
        auto period = std::make_shared<OVAmountTextFieldWithPeriodCellViewModel>();
        // A goal with no stored period is shown as monthly, the same fallback that the picker and
        // save use, so what is displayed matches what is stored.
        period->periodicityType = goalPeriodicityType_.value_or(GoalPeriodicityTypeMonth);
        period->periodButtonDidPressHandler = [weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->togglePeriodPicker();
            }
        };
        period->onSelectPeriodicityType = [weakSelf](GoalPeriodicityType type) {
            if (auto self = weakSelf.lock()) {
                self->didSelectPeriodAtIndex(static_cast<int64_t>(type));
            }
        };
        period->onAmountFieldDidSelect = [weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->hidePeriodPickerIfNeeded();
            }
        };
        // The typed pointer is kept so that later sum and period changes can be written to this
        // row without rebuilding the table.
        periodAmountCellViewModel_ = period;
        row = period;
    } else {
        row = std::make_shared<OVAmountTextFieldCellViewModel>();
    }
    row->title = goalText("GoalTitle");
    row->baseCurrency = goalCurrency_;
    row->currentCurrency = currentCurrency_;
    row->sum = goalSum_;
    row->returnDoubleHandler = [weakSelf](double sum) {
        if (auto self = weakSelf.lock()) {
            self->didChangeSum(sum);
        }
    };
    row->returnEndEditingHandler = [weakSelf](double sum) {
        if (auto self = weakSelf.lock()) {
            self->didEndEditingSum(sum);
        }
    };
    return row;
}

void GoalViewModel::appendHint(Section& section, const char* key) {
    section.push_back(OVHintCellViewModel::newWithText(goalText(key)));
}

// Rebuilds the list offered to the account picker from the two balance kinds that fit the goal
// type. The order matters: selectBalance arranges the chosen accounts to follow it. Without
// balanceLogic_ the list stays empty.
void GoalViewModel::refreshOfferedBalances() {
    allBalances_.clear();
    if (!balanceLogic_) {
        return;
    }
    const bool savings = goalType_ == GoalTypeSavings;
    for (int32_t kind :
         savings ? std::vector<int32_t>{Balance::kCashFlow, Balance::kOtherAsset}
                 : std::vector<int32_t>{Balance::kCreditCard, Balance::kOtherLiability}) {
        auto list = balanceLogic_->getArrayByBalanceTypeIsList(kind, true);
        allBalances_.insert(allBalances_.end(), list.begin(), list.end());
    }
}

// Rebuilds all rows from the fields and then notifies the delegate. An open period picker closes
// as a side effect, because the new first section is made without it.
void GoalViewModel::reloadDataSource() {
    dataSource_.clear();
    // These pointers identify special rows when a tap arrives and give in-place access to them.
    // Clearing them first means that a row absent from the new table leaves null instead of a
    // leftover from the previous goal type.
    currencyCellViewModel_.reset();
    selectAccountsTextCellViewModel_.reset();
    selectCategoriesTextCellViewModel_.reset();
    editListCellViewModel_.reset();
    periodAmountCellViewModel_.reset();
    periodPickerCellViewModel_.reset();
    balancesHeaderViewModel_.reset();

    Section first{makeNameRow()};
    const bool noAccount = selectedBalances_.empty();
    auto spacer = [](bool separator) {
        auto row = std::make_shared<OVCellViewModel>();
        row->setNeedShowBottomSeparator(separator);
        return row;
    };
    switch (goalType_) {
        case GoalTypeSavings:
            first.push_back(makeAmountRow());
            currencyCellViewModel_ =
                OVCurrencyCellViewModel::newWithTitle(goalText("OneCurrency"), goalCurrency_);
            first.push_back(currencyCellViewModel_);
            // The spacer draws its separator only when the account prompt follows it. Otherwise it
            // is the last row of the section.
            first.push_back(spacer(noAccount));
            if (noAccount) {
                selectAccountsTextCellViewModel_ =
                    OVTitleTextCellViewModel::newWithText(goalText("GoalSelectAssets"), {});
                first.push_back(selectAccountsTextCellViewModel_);
                appendHint(first, "GoalSelectAccountsHint");
            }
            break;
        case GoalTypeLiabilities:
            if (noAccount) {
                selectAccountsTextCellViewModel_ =
                    OVTitleTextCellViewModel::newWithText(goalText("GoalSelectLiabilities"), {});
                first.push_back(selectAccountsTextCellViewModel_);
                appendHint(first, "GoalSelectAccountsHint");
            }
            break;
        case GoalTypeReduceExpenses:
        case GoalTypeIncreaseIncome: {
            first.push_back(makeAmountRow());
            currencyCellViewModel_ =
                OVCurrencyCellViewModel::newWithTitle(goalText("OneCurrency"), goalCurrency_);
            first.push_back(currencyCellViewModel_);
            first.push_back(spacer(false));
            selectCategoriesTextCellViewModel_ = OVTitleTextCellViewModel::newWithText(
                goalText("CategoryTypeName"), categoriesSummary());
            first.push_back(selectCategoriesTextCellViewModel_);
            appendHint(first, "SelectCategoriesToTrackTitle");
            // The period picker is made here and enters the table only while open.
            const int64_t period =
                static_cast<int64_t>(goalPeriodicityType_.value_or(GoalPeriodicityTypeMonth));
            std::vector<std::string> items;
            for (uint64_t p = GoalPeriodicityTypeWeek; p <= GoalPeriodicityTypeYear; ++p) {
                items.push_back(fnd::UnicodeString::lowercase(
                    goalText(OVAmountTextFieldWithPeriodCellViewModel::periodicityTitleKey(p))));
            }
            periodPickerCellViewModel_ =
                std::make_shared<OVCustomPickerCellViewModel>(std::move(items), period);
            std::weak_ptr<GoalViewModel> weakSelf = weak_from_this();
            periodPickerCellViewModel_->setDidSelectItemHandler([weakSelf](int64_t index) {
                if (auto self = weakSelf.lock()) {
                    self->didSelectPeriodAtIndex(index);
                }
            });
            break;
        }
    }

    if (isBalanceGoalType(goalType_)) {
        refreshOfferedBalances();
        // The liabilities layout has no amount row, so changing the sum after the rows are built
        // leaves no displayed amount out of date.
        if (goalType_ == GoalTypeLiabilities) {
            // A debt goal's target is what its accounts owe now.
            goalSum_ = selectedBalancesTotal();
        }
    }
    dataSource_.push_back(std::move(first));

    // The second section exists only for balance goals with at least one chosen account. It lists
    // the accounts, ends with the edit row and takes its total from the same function as the
    // liabilities target.
    if (!noAccount && isBalanceGoalType(goalType_)) {
        Section accounts;
        for (const auto& balance : selectedBalances_) {
            accounts.push_back(std::make_shared<OVBalanceCellViewModel>(balance));
        }
        editListCellViewModel_ = std::make_shared<OVCellViewModel>();
        editListCellViewModel_->setTitle(goalText("EditButtonTitle"));
        editListCellViewModel_->setNeedShowBottomSeparator(false);
        accounts.push_back(editListCellViewModel_);
        dataSource_.push_back(std::move(accounts));
        balancesHeaderViewModel_ = std::make_shared<OVBalanceSectionHeaderCellViewModel>();
        balancesHeaderViewModel_->setTitle(
            goalText(goalType_ == GoalTypeSavings ? "GoalAssets" : "GoalLiabilities"));
        balancesHeaderViewModel_->setSumString(
            RoundingMethods::bankingRoundingString(selectedBalancesTotal(), goalCurrency_.get()));
    }

    // Notification comes last because the delegate may read sections, rows and headers back during
    // the call, and they must all be in place by then.
    if (auto view = viewDelegate()) {
        view->goalViewModelViewDelegateUpdateData();
        view->goalViewModelViewDelegateChangeSaveButtonStateWithEnabled(canSave());
    }
}

// The cast finds the kind of row, and pointer identity then decides which row it is. Identity is
// needed because the spacer and the edit row are both created as OVCellViewModel, yet only the
// edit row opens the account list.
void GoalViewModel::didSelectRowAtIndexPath(const ui::IndexPath& path) {
    auto row = viewModelForRowAtIndexPath(path);
    if (!row) {
        return;
    }
    auto view = viewDelegate();
    if (!view) {
        return;
    }
    if (auto titled = std::dynamic_pointer_cast<OVTitleTextCellViewModel>(row)) {
        if (titled == selectAccountsTextCellViewModel_) {
            view->goalViewModelViewDelegateNeedsOpenBalancesList(allBalances_, selectedBalances_);
        } else if (titled == selectCategoriesTextCellViewModel_) {
            view->goalViewModelViewDelegateNeedsOpenCategoriesList(selectedCategories_);
        }
        return;
    }
    if (auto currency = std::dynamic_pointer_cast<OVCurrencyCellViewModel>(row)) {
        if (currency == currencyCellViewModel_) {
            view->goalViewModelViewDelegateNeedsOpenCurrencyList();
        }
        return;
    }
    if (auto plain = std::dynamic_pointer_cast<OVCellViewModel>(row)) {
        if (plain == editListCellViewModel_) {
            view->goalViewModelViewDelegateNeedsOpenBalancesList(allBalances_, selectedBalances_);
        }
    }
}

// MARK: - Rows

void GoalViewModel::sendSaveState() {
    if (auto view = viewDelegate()) {
        view->goalViewModelViewDelegateChangeSaveButtonStateWithEnabled(canSave());
    }
}

// Stores the trimmed text, so a name made only of spaces becomes empty. The table is not rebuilt,
// which would replace the row the user is typing in.
void GoalViewModel::didChangeName(const std::string& text) {
    goalName_ = fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(text);
    sendSaveState();
}

void GoalViewModel::didChangeSum(double sum) {
    goalSum_ = sum;
    // The sum is copied into the period row because didSelectPeriodAtIndex asks the view to reload
    // that cell, which would otherwise be backed by the amount from the last rebuild.
    if (periodAmountCellViewModel_) {
        periodAmountCellViewModel_->sum = sum;
    }
    sendSaveState();
}

void GoalViewModel::didEndEditingSum(double sum) {
    currentCurrency_ = goalCurrency_;
    goalSum_ = sum;
    if (periodAmountCellViewModel_) {
        periodAmountCellViewModel_->sum = sum;
    }
    sendSaveState();
}

// Derives the state from the table itself, so there is no separate flag to keep in step with
// rebuilds. The type check is needed because with the picker closed another row can occupy the
// same index.
bool GoalViewModel::periodPickerIsShown() const {
    if (dataSource_.empty() || dataSource_[0].size() <= static_cast<size_t>(kPeriodPickerRow)) {
        return false;
    }
    return std::dynamic_pointer_cast<OVCustomPickerCellViewModel>(
               dataSource_[0][static_cast<size_t>(kPeriodPickerRow)]) != nullptr;
}

void GoalViewModel::togglePeriodPicker() {
    if (!isCategoryGoalType(goalType_) || !periodPickerCellViewModel_ || dataSource_.empty()) {
        return;
    }
    if (periodPickerIsShown()) {
        hidePeriodPickerIfNeeded();
        return;
    }
    auto& first = dataSource_[0];
    // The row enters the data before the delegate is told, so the row count already agrees when
    // the view inserts its cell. The min keeps the insertion point within the section.
    first.insert(
        first.begin() + std::min<int64_t>(kPeriodPickerRow, static_cast<int64_t>(first.size())),
        periodPickerCellViewModel_);
    if (auto view = viewDelegate()) {
        view->goalViewModelViewDelegateNeedsShowPeriodCellAtIndexPath(kPickerPath);
    }
}

void GoalViewModel::hidePeriodPickerIfNeeded() {
    if (!isCategoryGoalType(goalType_) || !periodPickerIsShown()) {
        return;
    }
    // The row leaves the data before the delegate hears of it, mirroring the insertion in
    // togglePeriodPicker.
    dataSource_[0].erase(dataSource_[0].begin() + kPeriodPickerRow);
    if (auto view = viewDelegate()) {
        view->goalViewModelViewDelegateNeedsHidePeriodCellAtIndexPath(kPickerPath);
    }
}

// Reached from both the picker and the amount row, so it brings each in line with the other. The
// same number is used as picker index and as enum value. Only the amount cell is reloaded, which
// leaves an open picker open.
void GoalViewModel::didSelectPeriodAtIndex(int64_t index) {
    if (index < int64_t(GoalPeriodicityTypeWeek) || index > int64_t(GoalPeriodicityTypeYear)) {
        return;
    }
    goalPeriodicityType_ = static_cast<GoalPeriodicityType>(index);
    if (periodPickerCellViewModel_) {
        periodPickerCellViewModel_->setDefaultItemIndex(index);
    }
    if (periodAmountCellViewModel_) {
        periodAmountCellViewModel_->periodicityType = static_cast<uint64_t>(index);
    }
    if (auto view = viewDelegate()) {
        view->goalViewModelViewDelegateNeedsReloadCellAtIndexPath(kAmountPath);
    }
}

void GoalViewModel::didSelectImageWithName(const std::string& name) {
    goalImageName_ = name;
    reloadDataSource();
}

// MARK: - Pickers

void GoalViewModel::selectBalance(const std::shared_ptr<Balance>& balance) {
    if (!balance) {
        return;
    }
    // Accounts are the account logic's cached objects: the same account is the same object.
    if (std::find(allBalances_.begin(), allBalances_.end(), balance) == allBalances_.end()) {
        allBalances_.insert(allBalances_.begin(), balance);
    }
    if (std::find(selectedBalances_.begin(), selectedBalances_.end(), balance) ==
        selectedBalances_.end()) {
        selectedBalances_.push_back(balance);
    }
    Accounts ordered;
    for (const auto& offered : allBalances_) {
        if (std::find(selectedBalances_.begin(), selectedBalances_.end(), offered) !=
            selectedBalances_.end()) {
            ordered.push_back(offered);
        }
    }
    selectedBalances_ = std::move(ordered);
}

// The remaining accounts keep their order, and an account that was not selected has no effect. As
// with selectBalance, no rebuild happens here.
void GoalViewModel::deselectBalance(const std::shared_ptr<Balance>& balance) {
    selectedBalances_.erase(
        std::remove(selectedBalances_.begin(), selectedBalances_.end(), balance),
        selectedBalances_.end());
}

void GoalViewModel::editBalanceListDidFinish() {
    // The first non-empty choice for a new goal is reported once. Finishing with nothing chosen
    // leaves the flag unset, so a later choice still counts, and changing the goal type of a new
    // goal resets it.
    if (!userDidSelectBalance_ && !selectedBalances_.empty()) {
        userDidSelectBalance_ = true;
        if (analyticsDataSource_) {
            analyticsDataSource_->didSelectBalanceForNewGoal();
        }
    }
    reloadDataSource();
}

void GoalViewModel::didSelectCategories(const CategoryList& categories) {
    selectedCategories_ = categories;
    // Setting the flag from the list ensures that one of the two category conditions in canSave
    // holds after any choice.
    isAllCategoriesSelected_ = categories.empty();
}

// Adds up the accounts in the default currency, then multiplies by the goal currency's rate.
// Accounts of 100 and 50 with a rate of 2 give 300. Without a goal currency the total stays in the
// default currency.
double GoalViewModel::selectedBalancesTotal() const {
    double total = 0;
    // Each account says whether its full sum or only its cash sum counts, so one total can mix
    // both kinds.
    for (const auto& balance : selectedBalances_) {
        total += balance->calculateSum() ? balance->defaultCurrencySum()
                                         : balance->defaultCurrencyCashSum();
    }
    return goalCurrency_ ? total * goalCurrency_->rate() : total;
}

std::string GoalViewModel::categoriesSummary() const {
    if (selectedCategories_.empty()) {
        return goalText("FiltrTypeAllTitle");
    }
    if (selectedCategories_.size() == 1) {
        return selectedCategories_.front()->name();
    }
    return goalText("SeveralTitle");
}

// MARK: - Saving

bool GoalViewModel::canSave() const {
    switch (goalType_) {
        case GoalTypeSavings:
            // Savings needs a positive target as well as an account. The liabilities case below
            // checks only for accounts, since its sum is computed from them and not typed.
            return goalSum_ > 0 && !selectedBalances_.empty();
        case GoalTypeLiabilities:
            return !selectedBalances_.empty();
        case GoalTypeReduceExpenses:
        case GoalTypeIncreaseIncome:
            return goalSum_ > 0 && (!selectedCategories_.empty() || isAllCategoriesSelected_);
    }
    return false;
}

// Copies the fields into the goal and passes it to goalLogic_. If the goal cannot be saved, or the
// goal or logic is absent, it returns a default status before changing anything.
fnd::Status GoalViewModel::save() {
    if (!canSave() || !editingGoal_ || !goalLogic_) {
        return {};
    }
    Goal& goal = *editingGoal_;
    // The type is written only for a new goal, and before the balance or category branch, which
    // reads it back from the goal.
    if (action_ == GoalViewModelActionNew) {
        goal.setType(goalType_);
    }
    goal.setSum(goalSum_);
    goal.setName(goalName_);
    goal.setImageName(goalImageName_);
    goal.setCurrency(goalCurrency_);
    // Only the fields that belong to the goal's kind are written, so a balance goal's category and
    // period values are left untouched here.
    if (isBalanceGoalType(goal.type())) {
        goal.setBalances(selectedBalances_);
    } else {
        goal.setCategories(selectedCategories_);
        goal.setIsAllCategories(isAllCategoriesSelected_);
        goal.setPeriodicityType(goalPeriodicityType_.value_or(GoalPeriodicityTypeMonth));
    }
    if (action_ == GoalViewModelActionEdit) {
        return goalLogic_->editGoal(editingGoal_);
    }
    auto status = goalLogic_->addGoal(editingGoal_);
    // The new goal is reported only after it was added successfully. Edits have already returned
    // above and are never reported here.
    if (status.ok() && analyticsDataSource_) {
        analyticsDataSource_->didSaveNewGoalWithType(goal.type());
    }
    return status;
}

}  // namespace orv
