#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace ui {
class BarButtonItem;
class Button;
class ImageView;
}  // namespace ui

namespace orv {

class BudgetInfo;
class BudgetPeriod;
class ButtonCell;
class Categories;
class CategoryLogic;
class CurrencyRateRow;
class CustomDatePeriodCell;
class DatePickerCell;
class PlanItem;
class PlanItemLogic;
class RoundCornerClipView;

// What the plan editor reaches of later libraries, registered by the application entry.
struct BudgetEditHooks {
    // The amount row (the transaction editor's, with its keypad); unset or answering none: the
    // reference lists' decimal text-field row.
    std::function<std::shared_ptr<CurrencyRateRow>(ui::TableView& table)> makeAmountRow;
    // The periodicity list over the plan line's own periodicity, which it edits in place; the
    // handler runs once a periodicity was picked. Unset: the amount row's tap opens nothing.
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<PlanItem>& planItem,
                                                      std::function<void()> picked)>
        makePeriodicityScreen;

    static BudgetEditHooks current();
    static void setCurrent(BudgetEditHooks hooks);
};

// The plan editor of one category: the amount per repetition, the repetition, the days the plan
// covers, its currency, the rollover switch and the category's name and icon. It edits a copy
// of one plan row (or a plan it proposes for the shown period) and a copy of the category; Save
// stores the category when it changed, then the plan for its days (the category's other plan
// lines are cut around it). Delete removes the plan from the row's first day on, or only the
// row's days. The end of the plan never lies before its first day: Save waits while it does.
// Rows "planSumCell", "datePeriodCell" (the inline "datePickerCell" under it while a date is
// edited), "currencyCell", "rolloverCell", "deleteCell" (only with a stored plan).
// Ids: the amount field "budget.edit.amount", the bar's "budget.edit.save" and
// "budget.edit.cancel", the name "budget.edit.name", the icon "budget.edit.image", the date row
// "budget.edit.dates", the currency row "budget.edit.currency", the rollover switch
// "budget.edit.rollover", the delete button "budget.edit.delete".
class BudgetEditViewController : public ViewController,
                                 public BudgetEditConfiguring,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "BudgetEditViewController";
    static constexpr const char* kPlanSumCell = "planSumCell";
    static constexpr const char* kDatePeriodCell = "datePeriodCell";
    static constexpr const char* kDatePickerCell = "datePickerCell";
    static constexpr const char* kCurrencyCell = "currencyCell";
    static constexpr const char* kRolloverCell = "rolloverCell";
    static constexpr const char* kDeleteCell = "deleteCell";
    static constexpr const char* kCurrencySegue = "CurrencyListViewController";
    static constexpr const char* kPeriodicitySegue = "PeriodicityTransactionViewController";
    static constexpr double kRowHeight = 50;
    static constexpr double kPickerHeight = 162;
    static constexpr int32_t kUserActionType = 3;

    using ViewController::ViewController;
    ~BudgetEditViewController() override;

    // BudgetEditConfiguring. The figures forget the plan and give the category to edit (a copy).
    void setBudgetInfo(std::shared_ptr<BudgetInfo> budget) override;
    void setPeriod(std::shared_ptr<BudgetPeriod> period) override { period_ = period; }
    void setCloseHandler(std::function<void()> handler) override {
        closeHandler_ = std::move(handler);
    }
    void setAddBudgetMode(bool add) { addBudgetMode_ = add; }
    void setPlanItem(std::shared_ptr<PlanItem> planItem) { planItem_ = std::move(planItem); }

    const std::shared_ptr<BudgetInfo>& budgetInfo() const { return budgetInfo_; }
    std::shared_ptr<BudgetPeriod> period() const { return period_.lock(); }
    const std::shared_ptr<PlanItem>& planItem() const { return planItem_; }
    bool addBudgetMode() const { return addBudgetMode_; }
    const std::shared_ptr<Categories>& categoryEditing() const { return categoryEditing_; }
    // The category of the figures (held here: the figures hold it weakly).
    const std::shared_ptr<Categories>& category() const { return category_; }
    bool existPlanItems() const { return existPlanItems_; }
    bool showPickerStartDate() const { return showPickerStartDate_; }
    bool showPickerEndDate() const { return showPickerEndDate_; }
    const std::optional<ui::IndexPath>& pickerIndexPath() const { return pickerIndexPath_; }
    const std::shared_ptr<CurrencyRateRow>& amountRow() const { return amountRow_; }
    int32_t controllerUserActionType() const override { return kUserActionType; }

    // Outlets, set by the layout.
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Button> imageButton() const { return imageButton_.lock(); }
    std::shared_ptr<ui::TextField> nameTextField() const { return nameTextField_.lock(); }
    std::shared_ptr<RoundCornerClipView> imageViewPlaceholder() const {
        return imageViewPlaceholder_.lock();
    }
    std::shared_ptr<RoundCornerClipView> nameRoundPlaceholderView() const {
        return nameRoundPlaceholderView_.lock();
    }
    const std::shared_ptr<ui::BarButtonItem>& saveButton() const { return saveButton_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelButton() const { return cancelButton_; }

    // The plan line offered when none was handed in (the logic's proposal for the period).
    void changePlanItem();
    void updateUI();
    void updateImage();
    std::vector<std::string> firstSectionEditArray() const;
    void configureTableViewDataSource(bool animated);
    // The repetition of the plan's periodicity as a calendar unit and its count.
    uint64_t calendarUnit() const;
    int64_t calendarLength() const;
    // Save is possible: a name, and an end that is not before the plan's first day.
    bool canSave() const;
    void updateSaveButton();

    // The inline date picker under the date row, for the begin (true) or the end (false).
    void showDatePicker(bool start);
    void hideDatePicker();
    void clearEndDate();
    // The picked day: the begin's start or the end's last second, as global days.
    void pickDate(fnd::Date localDay);

    // Stores what was edited; false (the screen stays) when the category or the plan is
    // refused.
    bool saveBudget();
    void saveButtonTap();
    void cancelButtonTap() { closeButtonTap(false); }
    // The choices of the delete button (titles in order, the last one cancels).
    std::vector<std::string> deleteChoices();
    // Runs one of the delete choices by its title, then closes.
    void deleteWithChoice(const std::string& title);
    void deleteButtonTap(ButtonCell& cell);
    void imageButtonTap();
    void closeButtonTap(bool saved);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // The icon follows the size of its view.
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    std::string className() const override { return kClassName; }

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    // The screen's interface file "BudgetEditViewController" and its navigation controller.
    static void registerLayout();

private:
    std::shared_ptr<CategoryLogic> categoryLogic();
    std::shared_ptr<PlanItemLogic> planItemLogic();
    void configurePlanSumRow();
    void configureDatePeriodCell(CustomDatePeriodCell& cell);
    void configureDatePickerCell(DatePickerCell& cell);
    void reloadRow(const char* identifier);
    void openCurrencyList(bool fromKeyboard);
    void openPeriodicityList();
    std::string trimmedName() const;

    std::shared_ptr<BudgetInfo> budgetInfo_;
    std::shared_ptr<Categories> category_;
    std::weak_ptr<BudgetPeriod> period_;
    std::shared_ptr<PlanItem> planItem_;
    bool addBudgetMode_ = false;
    std::function<void()> closeHandler_;
    std::shared_ptr<Categories> categoryEditing_;
    bool existPlanItems_ = false;
    bool showPickerStartDate_ = false;
    bool showPickerEndDate_ = false;
    std::optional<ui::IndexPath> pickerIndexPath_;
    bool needsActivateAmountField_ = false;
    bool closed_ = false;
    double imageSide_ = -1;
    std::shared_ptr<CurrencyRateRow> amountRow_;
    std::weak_ptr<CategoryLogic> categoryLogic_;
    std::weak_ptr<PlanItemLogic> planItemLogic_;

    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Button> imageButton_;
    std::weak_ptr<ui::TextField> nameTextField_;
    std::weak_ptr<RoundCornerClipView> imageViewPlaceholder_;
    std::weak_ptr<RoundCornerClipView> nameRoundPlaceholderView_;
    std::shared_ptr<ui::BarButtonItem> saveButton_;
    std::shared_ptr<ui::BarButtonItem> cancelButton_;
    ScreenConnections connections_;

    friend struct BudgetEditLayout;
};

}  // namespace orv
