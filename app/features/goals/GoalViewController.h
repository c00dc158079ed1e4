#pragma once

#include <memory>

#include "app/features/goals/GoalViewModel.h"
#include "app/features/goals/GoalViewModelViewDelegate.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class AmountTextFieldCell;
class GoalsTypeSelectorViewModel;
class TypeSelectorTitleView;

// The goal editor: the table its GoalViewModel builds under a navigation bar whose title picks
// the goal type, Cancel on the left and Save on the right. It maps each row view model to its
// cell, turns taps into the model's calls and opens the pickers the model asks for (goal
// currency, input currency, accounts, categories, icon). Save closes it unless the write was
// refused, which leaves it open under an error alert.
//
// Layout "GoalViewController" (the table, "goal.table"). Ids: "goal.save", "goal.cancel",
// "goal.type" (the title), "goal.name" (the name field), "goal.amount" (the amount field),
// "goal.period" (its period button), other rows "goal.row.<section>.<row>".
class GoalViewController : public ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public GoalViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "GoalViewController";
    static constexpr const char* kHeaderIdentifier = "balanceSectionHeaderIdentifier";
    static constexpr double kHeaderHeight = 25;
    static constexpr double kFirstSectionGap = 15;
    static constexpr double kSectionGap = 1;
    static constexpr double kPickerRowHeight = 160;
    static constexpr double kHintFontSize = 12;

    explicit GoalViewController(std::shared_ptr<GoalViewModel> viewModel);
    std::string className() const override { return kClassName; }

    const std::shared_ptr<GoalViewModel>& viewModel() const { return viewModel_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<GoalsTypeSelectorViewModel>& titleViewModel() const {
        return titleViewModel_;
    }
    const std::shared_ptr<TypeSelectorTitleView>& titleView() const { return titleView_; }
    const std::shared_ptr<ui::BarButtonItem>& saveButton() const { return saveButton_; }

    void configureNavigationItem();
    void cancelButtonClicked();
    void saveButtonClicked();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // MARK: what the view model asks
    void goalViewModelViewDelegateUpdateData() override;
    void goalViewModelViewDelegateNeedsOpenCurrencyList() override;
    void goalViewModelViewDelegateNeedsOpenBalancesList(
        const std::vector<std::shared_ptr<Balance>>& allBalances,
        const std::vector<std::shared_ptr<Balance>>& selectedBalances) override;
    void goalViewModelViewDelegateNeedsOpenCategoriesList(
        const std::vector<std::shared_ptr<Categories>>& selectedCategories) override;
    void goalViewModelViewDelegateChangeSaveButtonStateWithEnabled(bool enabled) override;
    void goalViewModelViewDelegateNeedsShowPeriodCellAtIndexPath(
        const ui::IndexPath& path) override;
    void goalViewModelViewDelegateNeedsHidePeriodCellAtIndexPath(
        const ui::IndexPath& path) override;
    void goalViewModelViewDelegateNeedsReloadCellAtIndexPath(const ui::IndexPath& path) override;
    void goalViewModelViewDelegateNeedsOpenImageList() override;

    static void registerLayout();

protected:
    void didInit() override;

private:
    // The amount row's keyboard container and its currency key (the input currency only).
    void configureAmountCell(AmountTextFieldCell& cell);
    void push(const std::shared_ptr<ui::ViewController>& screen);

    std::shared_ptr<GoalViewModel> viewModel_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<GoalsTypeSelectorViewModel> titleViewModel_;
    std::shared_ptr<TypeSelectorTitleView> titleView_;
    std::shared_ptr<ui::BarButtonItem> saveButton_;
    std::shared_ptr<ui::BarButtonItem> cancelButton_;
    bool saveEnabled_ = false;
    ScreenConnections connections_;
};

}  // namespace orv
