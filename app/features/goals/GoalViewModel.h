#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/goals/GoalViewModelViewDelegate.h"
#include "app/shared/goals/GoalPeriodicityType.h"
#include "app/shared/goals/GoalType.h"
#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class BalanceLogic;
class Categories;
class CategoryLogic;
class Currency;
class Goal;
class GoalLogic;
class OVBalanceSectionHeaderCellViewModel;
class OVCellViewModel;
class OVCurrencyCellViewModel;
class OVCustomPickerCellViewModel;
class OVGoalAnalyticsDataSource;
class OVTitleTextCellViewModel;
class OVViewModelProtocol;
struct OVAmountTextFieldCellViewModel;
struct OVAmountTextFieldWithPeriodCellViewModel;

// Why the goal editor was opened.
enum GoalViewModelAction : int32_t {
    GoalViewModelActionNew = 0,
    GoalViewModelActionCopy = 1,
    GoalViewModelActionEdit = 2,
};

// The goal editor's state and rules: the values of one goal while it is made, copied or
// edited, the editor's table (sections of row view models) for the goal's type, the answers of
// the pickers the screen opens, whether the goal may be saved, and the save itself. The goal
// handed in is filled only by save, so cancelling leaves it as it was. Main thread.
//
// The table is rebuilt after every change that alters rows; between rebuilds only the period
// picker row comes and goes at section 0, row 2. Handlers on the rows hold the model weakly.
class GoalViewModel : public std::enable_shared_from_this<GoalViewModel> {
public:
    using Row = std::shared_ptr<OVViewModelProtocol>;
    using Section = std::vector<Row>;
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    static constexpr int64_t kPeriodPickerRow = 2;

    GoalViewModel(std::shared_ptr<Goal> predefinedGoal, GoalViewModelAction action,
                  std::shared_ptr<GoalLogic> goalLogic, std::shared_ptr<BalanceLogic> balanceLogic,
                  std::shared_ptr<CategoryLogic> categoryLogic,
                  std::shared_ptr<Currency> defaultCurrency);

    // MARK: state

    GoalType goalType() const { return goalType_; }
    // A different type (only for a new goal) starts over from a fresh goal of that type.
    void setGoalType(GoalType type);
    void didSelectGoalType(GoalType type) { setGoalType(type); }
    const std::shared_ptr<Currency>& goalCurrency() const { return goalCurrency_; }
    // Also the input currency; the amount keeps its number. Rebuilds the table.
    void setGoalCurrency(std::shared_ptr<Currency> currency);
    double goalSum() const { return goalSum_; }
    const std::string& goalName() const { return goalName_; }
    const std::string& goalImageName() const { return goalImageName_; }
    void setGoalImageName(std::string name) { goalImageName_ = std::move(name); }
    const std::optional<GoalPeriodicityType>& goalPeriodicityType() const {
        return goalPeriodicityType_;
    }
    const std::shared_ptr<Currency>& defaultCurrency() const { return defaultCurrency_; }
    const std::shared_ptr<Currency>& currentCurrency() const { return currentCurrency_; }
    void setCurrentCurrency(std::shared_ptr<Currency> currency) {
        currentCurrency_ = std::move(currency);
    }
    const std::vector<Section>& dataSource() const { return dataSource_; }
    const Accounts& selectedBalances() const { return selectedBalances_; }
    const Accounts& allBalances() const { return allBalances_; }
    const CategoryList& selectedCategories() const { return selectedCategories_; }
    bool isAllCategoriesSelected() const { return isAllCategoriesSelected_; }
    const std::shared_ptr<OVCurrencyCellViewModel>& currencyCellViewModel() const {
        return currencyCellViewModel_;
    }
    const std::shared_ptr<OVTitleTextCellViewModel>& selectAccountsTextCellViewModel() const {
        return selectAccountsTextCellViewModel_;
    }
    const std::shared_ptr<OVTitleTextCellViewModel>& selectCategoriesTextCellViewModel() const {
        return selectCategoriesTextCellViewModel_;
    }
    const std::shared_ptr<OVCellViewModel>& editListCellViewModel() const {
        return editListCellViewModel_;
    }
    const std::shared_ptr<OVCustomPickerCellViewModel>& periodPickerCellViewModel() const {
        return periodPickerCellViewModel_;
    }
    const std::shared_ptr<GoalLogic>& goalLogic() const { return goalLogic_; }
    const std::shared_ptr<BalanceLogic>& balanceLogic() const { return balanceLogic_; }
    const std::shared_ptr<CategoryLogic>& categoryLogic() const { return categoryLogic_; }
    bool userDidSelectBalance() const { return userDidSelectBalance_; }
    const std::shared_ptr<Goal>& editingGoal() const { return editingGoal_; }
    GoalViewModelAction action() const { return action_; }
    bool isTypeSelectable() const { return action_ == GoalViewModelActionNew; }
    const std::shared_ptr<OVGoalAnalyticsDataSource>& analyticsDataSource() const {
        return analyticsDataSource_;
    }
    void setAnalyticsDataSource(std::shared_ptr<OVGoalAnalyticsDataSource> source) {
        analyticsDataSource_ = std::move(source);
    }
    std::shared_ptr<GoalViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    // Builds the table for the new screen (which is told to reload and its Save state).
    void setViewDelegate(std::weak_ptr<GoalViewModelViewDelegate> delegate);

    // MARK: table

    int64_t numberOfSections() const { return static_cast<int64_t>(dataSource_.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    Row viewModelForRowAtIndexPath(const ui::IndexPath& path) const;
    void didSelectRowAtIndexPath(const ui::IndexPath& path);
    bool hasHeaderInSection(int64_t section) const { return section == 1; }
    bool hasFooterInSection(int64_t) const { return false; }
    std::shared_ptr<OVBalanceSectionHeaderCellViewModel> viewModelForHeaderInSection(
        int64_t section) const;
    void reloadDataSource();

    // MARK: rows and pickers

    // The name row's text, trimmed of blanks and line breaks.
    void didChangeName(const std::string& text);
    void didChangeSum(double sum);
    // Editing ended: the amount, in the goal currency, which input takes again.
    void didEndEditingSum(double sum);
    // The period button: shows the picker at section 0, row 2, or hides it.
    void togglePeriodPicker();
    void hidePeriodPickerIfNeeded();
    void didSelectPeriodAtIndex(int64_t index);
    void selectBalance(const std::shared_ptr<Balance>& balance);
    void deselectBalance(const std::shared_ptr<Balance>& balance);
    void editBalanceListDidFinish();
    void didSelectCategories(const CategoryList& categories);
    void selectCategoriesDidFinish() { reloadDataSource(); }
    void selectCurrencyDidFinish() { reloadDataSource(); }
    void didSelectImageWithName(const std::string& name);

    // The chosen accounts in the default currency, in the goal currency.
    double selectedBalancesTotal() const;
    // "FiltrTypeAllTitle", the one category's name, or "SeveralTitle".
    std::string categoriesSummary() const;

    bool canSave() const;
    // Writes the goal when it may be saved; a goal that may not is left alone and answers
    // success, so the screen closes as for a save. A refused write is answered.
    fnd::Status save();

private:
    void takeValuesFromGoal(const Goal& goal);
    void sendSaveState();
    void refreshOfferedBalances();
    bool periodPickerIsShown() const;
    Row makeNameRow();
    std::shared_ptr<OVAmountTextFieldCellViewModel> makeAmountRow();
    void appendHint(Section& section, const char* key);

    GoalType goalType_ = GoalTypeSavings;
    std::shared_ptr<Currency> goalCurrency_;
    double goalSum_ = 0;
    std::string goalName_;
    std::string goalImageName_;
    std::optional<GoalPeriodicityType> goalPeriodicityType_;
    std::shared_ptr<Currency> defaultCurrency_;
    std::shared_ptr<Currency> currentCurrency_;
    std::vector<Section> dataSource_;
    Accounts selectedBalances_;
    Accounts allBalances_;
    CategoryList selectedCategories_;
    bool isAllCategoriesSelected_ = false;
    std::shared_ptr<OVCurrencyCellViewModel> currencyCellViewModel_;
    std::shared_ptr<OVTitleTextCellViewModel> selectAccountsTextCellViewModel_;
    std::shared_ptr<OVTitleTextCellViewModel> selectCategoriesTextCellViewModel_;
    std::shared_ptr<OVCellViewModel> editListCellViewModel_;
    std::shared_ptr<OVAmountTextFieldWithPeriodCellViewModel> periodAmountCellViewModel_;
    std::shared_ptr<OVCustomPickerCellViewModel> periodPickerCellViewModel_;
    std::shared_ptr<OVBalanceSectionHeaderCellViewModel> balancesHeaderViewModel_;
    std::shared_ptr<GoalLogic> goalLogic_;
    std::shared_ptr<BalanceLogic> balanceLogic_;
    std::shared_ptr<CategoryLogic> categoryLogic_;
    bool userDidSelectBalance_ = false;
    std::shared_ptr<Goal> editingGoal_;
    GoalViewModelAction action_;
    std::shared_ptr<OVGoalAnalyticsDataSource> analyticsDataSource_;
    std::weak_ptr<GoalViewModelViewDelegate> viewDelegate_;
};

}  // namespace orv
