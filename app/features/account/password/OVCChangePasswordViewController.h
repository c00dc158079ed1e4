/*
 * Joins the password table to its view model: one object answers the table, the text fields and
 * the model's UI calls. Typed text goes into the model, whose validation answers come back as
 * captions, while Done follows the model's verdict on the three texts together. The screen owns
 * its model and the model refers back weakly, so the two form no ownership cycle. Hand the model
 * over with setViewModel before the screen is pushed.
 */
#pragma once

// The change of password: one table of the current password, the new one (its caption the
// strength), the repetition (its caption the mismatch) and the password tips; Done on the bar only
// for an acceptable entry. Registered as "AWS/OVCChangePasswordViewController" ("changePassword.old",
// "changePassword.new", "changePassword.repeat", "changePassword.done", "changePassword.back").

#include <memory>
#include <vector>

#include "app/features/account/password/OVCChangePasswordViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace ui {
class BarButtonItem;
}  // namespace ui

namespace orv {

// Forward declarations are enough here because the cells are held through shared pointers; code
// that reaches into a cell has to include its header.
class HintCell;
class OVPasswordCell;

class OVCChangePasswordViewController : public BaseScreen,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public ui::TextFieldDelegate,
                                        public OVCChangePasswordViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVCChangePasswordViewController";
    static constexpr const char* kLayoutResource = "AWS";
    // The platform's return keys the fields use.
    static constexpr int64_t kReturnKeyNext = 4;
    // The repetition field carries this value, being the last field, where Return submits instead
    // of moving on.
    static constexpr int64_t kReturnKeyDone = 9;
    static constexpr double kSectionHeaderHeight = 1;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVCChangePasswordViewModel>& viewModel() const { return viewModel_; }
    // Stores the pointer and nothing else: rows already built are not refreshed, and the model's
    // UI delegate is not set here.
    void setViewModel(std::shared_ptr<OVCChangePasswordViewModel> model) { viewModel_ = std::move(model); }

    // Weak, so it has to be locked and checked before use.
    std::weak_ptr<ui::TableView> tableView;
    const std::shared_ptr<OVPasswordCell>& passwordOldCell() const { return passwordOldCell_; }
    const std::shared_ptr<OVPasswordCell>& passwordNewCell() const { return passwordNewCell_; }
    const std::shared_ptr<OVPasswordCell>& passwordRepeatCell() const { return passwordRepeatCell_; }
    const std::shared_ptr<HintCell>& hintCell() const { return hintCell_; }
    const std::shared_ptr<ui::BarButtonItem>& doneItem() const { return doneItem_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void backButtonClick() override;
    void doneButtonDidPress();
    // Has to follow an edit in whichever field, as the verdict depends on all three: lengthening
    // the new password after a matching repetition turns Done off again.
    void updateDoneButton();

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    // Rows 0 to 2, the password fields, are 50 high; row 3, the tips, is 50 or more.
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    // The tips row's height at the table's width: the default one, or more for wrapped lines.
    double hintRowHeight(double tableWidth);
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table, int64_t section) override;

    // Return moves from the current password to the new one, then to the repetition. There an
    // unacceptable entry sends nothing, shows no alert and keeps the focus.
    bool textFieldShouldReturn(ui::TextField& field) override;

    // The strength comes along with its name because the caption's colour depends on it.
    void updatePasswordSecurityValidationHintWithText(const std::string& text, int64_t securityType) override;
    void updatePasswordRepeatValidationHintWithText(const std::string& text) override;
    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    std::shared_ptr<OVCChangePasswordViewModel> viewModel_;
    std::shared_ptr<OVPasswordCell> passwordOldCell_;
    std::shared_ptr<OVPasswordCell> passwordNewCell_;
    std::shared_ptr<OVPasswordCell> passwordRepeatCell_;
    std::shared_ptr<HintCell> hintCell_;
    std::vector<ui::TableViewCellPtr> rows_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
};

}  // namespace orv
