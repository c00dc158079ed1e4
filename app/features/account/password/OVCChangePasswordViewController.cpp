/*
 * Runs the change-password screen: a table with three password rows and a row of tips, and back
 * and done in the bar. Each edit goes to the view model, which is then asked whether done may be
 * pressed; done, or return in the last field, starts the change there. The model answers through
 * the delegate methods at the end with captions, activity and alerts. The cells are made once in
 * loadContent and kept, so the table is given the same ones each time and typed text stays in its
 * field.
 */
#include "app/features/account/password/OVCChangePasswordViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/signin/kit/OVPasswordCell.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/HintCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

// Registers the view tree under the class name and a factory for the controller under the layout
// resource, a slash and the class name. The sizes are only a start: viewDidLayoutSubviews fits the
// table to the real bounds.
void OVCChangePasswordViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCChangePasswordViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667), ui::TableViewStyle::Grouped);
        table->setAccessibilityIdentifier("changePassword.list");
        root->addSubview(table);
        // The outlet is weak; the root view is what keeps the table alive.
        if (owner) owner->tableView = table;
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCChangePasswordViewController>(); });
}

void OVCChangePasswordViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    // Follows the base call because it needs the done item from loadContent; with no item yet it
    // would do nothing.
    updateDoneButton();
}

// The bar's items and the four rows, made once before the texts are set.
void OVCChangePasswordViewController::loadContent() {
    auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] { backButtonClick(); }));
    back->setAccessibilityIdentifier("changePassword.back");
    navigationItem()->setLeftBarButtonItem(back);
    doneItem_ = ui::BarButtonItem::itemWithTitle(localizedText("DoneButtonTitle"), ui::BarButtonItemStyle::Plain);
    doneItem_->setAccessibilityIdentifier("changePassword.done");
    doneItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { doneButtonDidPress(); }));
    navigationItem()->setRightBarButtonItem(doneItem_);

    auto table = tableView.lock();
    // Without a table the bar items still work, but no cells are made and everything below is left
    // out.
    if (!table) return;
    table->setBackgroundColor(cg::Color::clear());
    // Both cell classes have to be registered before the dequeues below can return one by
    // identifier.
    OVReusableCell::registerCellWithTableView<HintCell>(*table);
    OVReusableCell::registerCellWithTableView<OVPasswordCell>(*table);
    const auto passwordCell = [&] {
        return std::dynamic_pointer_cast<OVPasswordCell>(table->dequeueReusableCellWithIdentifier(OVPasswordCell::kClassName));
    };
    // Three separate dequeues give three cells, one for each field. The members keep them for as
    // long as the screen lives, so they are not recycled for other rows.
    passwordOldCell_ = passwordCell();
    passwordNewCell_ = passwordCell();
    passwordRepeatCell_ = passwordCell();
    hintCell_ = std::dynamic_pointer_cast<HintCell>(table->dequeueReusableCellWithIdentifier(HintCell::kClassName));

    // The screen is the delegate of all three fields, which is how textFieldShouldReturn gets the
    // return key of each.
    const auto fieldDelegate = std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<fnd::Object>());
    struct Row {
        // A reference to the member, not a copy; it is used only within the loop below, while the
        // members stay in place.
        const std::shared_ptr<OVPasswordCell>& cell;
        const char* identifier;
        int64_t returnKey;
    };
    // Return leads on from the first two fields and finishes in the last, matching what
    // textFieldShouldReturn does for each.
    for (const Row& row : {Row{passwordOldCell_, "changePassword.old", kReturnKeyNext},
                           Row{passwordNewCell_, "changePassword.new", kReturnKeyNext},
                           Row{passwordRepeatCell_, "changePassword.repeat", kReturnKeyDone}}) {
        if (!row.cell) continue;
        row.cell->setTintColor(UIColorOrvane::tintColor());
        UITableViewCellExtensions::addBottomSeparator(*row.cell);
        if (auto field = row.cell->passwordField()) {
            field->setDelegate(fieldDelegate);
            field->setReturnKeyType(row.returnKey);
            field->setAccessibilityIdentifier(row.identifier);
        }
    }
    // Ties a field's changes to a step that stores the text in the model. The model is looked up
    // at each change, and the done button is refreshed after the store so that it reflects the new
    // text. A missing cell or field is skipped.
    const auto handle = [this](const std::shared_ptr<OVPasswordCell>& cell, auto store) {
        auto field = cell ? cell->passwordField() : nullptr;
        if (!field) return;
        field->setTextDidChangeHandler(connections().guarded([this, store](const std::string& text) {
            if (viewModel_) store(*viewModel_, text);
            updateDoneButton();
        }));
    };
    handle(passwordOldCell_, [](OVCChangePasswordViewModel& model, const std::string& text) { model.setPasswordOld(text); });
    // The text is stored before the check, so that the check sees the new password and not the one
    // before the edit. The old password above is stored without a check.
    handle(passwordNewCell_, [](OVCChangePasswordViewModel& model, const std::string& text) {
        model.setPasswordNew(text);
        model.validateNewPassword();
    });
    handle(passwordRepeatCell_, [](OVCChangePasswordViewModel& model, const std::string& text) {
        model.setPasswordRepeat(text);
        model.validateRepeatPassword();
    });
    // Set only after the cells exist, since the hint methods write to them.
    if (viewModel_)
        viewModel_->setUiDelegate(std::dynamic_pointer_cast<OVCChangePasswordViewModelUIDelegate>(self<fnd::Object>()));
    // The order here is the order on screen. A cell that could not be made is left out, so the
    // rows after it move up and an index alone does not tell which cell it is.
    for (const auto& cell : {std::static_pointer_cast<ui::TableViewCell>(passwordOldCell_),
                             std::static_pointer_cast<ui::TableViewCell>(passwordNewCell_),
                             std::static_pointer_cast<ui::TableViewCell>(passwordRepeatCell_),
                             std::static_pointer_cast<ui::TableViewCell>(hintCell_)}) {
        if (cell) rows_.push_back(cell);
    }
    const auto me = std::static_pointer_cast<OVCChangePasswordViewController>(self<fnd::Object>());
    // Connected last, when rows_ is complete, so the table's first questions get the final count
    // and cells.
    table->setDataSource(me);
    table->setDelegate(me);
}

// Sets every text that depends on the language and leaves what was typed alone, since only titles,
// placeholders and tips change. Cells that are missing are skipped, so it can run without a table.
void OVCChangePasswordViewController::relabel() {
    setTitle(localizedText("ChangePinCellTitle"));
    // Holds pointers to the members, so no cell is copied; both the cell and its field are tested
    // before use.
    const std::pair<const std::shared_ptr<OVPasswordCell>*, const char*> placeholders[] = {
        {&passwordOldCell_, "AccountPasswordPlaceholder"},
        {&passwordNewCell_, "AccountNewPassword"},
        {&passwordRepeatCell_, "AWSRegistrationPasswordConfirmTitle"}};
    for (const auto& [cell, key] : placeholders) {
        if (*cell && (*cell)->passwordField()) (*cell)->passwordField()->setPlaceholder(localizedText(key));
    }
    if (hintCell_ && hintCell_->titleLabel()) hintCell_->titleLabel()->setText(localizedText("AWSPasswordTips"));
    if (doneItem_) doneItem_->setTitle(localizedText("DoneButtonTitle"));
}

// Focuses the old password at each appearance, also when the screen comes back from behind
// another.
void OVCChangePasswordViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    if (passwordOldCell_ && passwordOldCell_->passwordField()) passwordOldCell_->passwordField()->becomeFirstResponder();
}

void OVCChangePasswordViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (auto table = tableView.lock()) table->setFrame(view()->bounds());
}

void OVCChangePasswordViewController::backButtonClick() {
    if (viewModel_) viewModel_->backButtonDidPress();
}

void OVCChangePasswordViewController::doneButtonDidPress() {
    if (viewModel_) viewModel_->changePassword();
}

// Without a model the button is disabled. Called once after loading and after each edit, since the
// answer depends on the texts stored in the model.
void OVCChangePasswordViewController::updateDoneButton() {
    if (doneItem_) doneItem_->setEnabled(viewModel_ && viewModel_->isChangePasswordEnabled());
}

int64_t OVCChangePasswordViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

int64_t OVCChangePasswordViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    // Counts the cells that were really made: four when all exist, fewer when one is missing, none
    // without a table.
    return section == 0 ? static_cast<int64_t>(rows_.size()) : 0;
}

ui::TableViewCellPtr OVCChangePasswordViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    // An index past the end gets an empty cell. A negative row is covered too, as the cast turns
    // it into a very large number.
    return row < rows_.size() ? rows_[row] : ui::create<ui::TableViewCell>();
}

std::optional<double> OVCChangePasswordViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                                       const ui::IndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    // The tips are found by comparing cells, not by a fixed index, because the row moves up when
    // another cell is missing.
    if (hintCell_ && row < rows_.size() && rows_[row] == hintCell_) return hintRowHeight(table.bounds().size.width);
    return UITableViewOVReusableCell::defaultRowHeight();
}

// The tips wrap: their row grows to hold every line, keeping the margins a single line has in a
// row of the default height.
double OVCChangePasswordViewController::hintRowHeight(double tableWidth) {
    const double base = UITableViewOVReusableCell::defaultRowHeight();
    auto label = hintCell_ ? hintCell_->titleLabel() : nullptr;
    // With no label, or a table no wider than its two margins, there is no width to measure text
    // in, so the default height is used.
    if (!label || tableWidth <= 2 * CellLayouts::kTitleLeading) return base;
    // The same margin is taken off on both sides.
    const double width = tableWidth - 2 * CellLayouts::kTitleLeading;
    // The label's own height follows its lines at this width.
    label->setPreferredMaxLayoutWidth(width);
    const double text = label->sizeThatFits(fnd::Size(width, 1e6)).height;
    // Measured with practically no limit on the width, so the text does not wrap and only breaks
    // of its own add lines.
    const double line = label->sizeThatFits(fnd::Size(1e6, 1e6)).height;
    // The difference between base and line is the margin of a single-line row. With a base of 44,
    // a line of 20 and wrapped text of 60, the row gets 60 + 24 = 84; text that fits on one line
    // gives 20 + 24 = 44, the base itself. Rounding up keeps a fraction of a point from cutting
    // the last line.
    return std::max(base, std::ceil(text + (base - line)));
}

std::optional<double> OVCChangePasswordViewController::tableViewHeightForHeaderInSection(ui::TableView&, int64_t) {
    return kSectionHeaderHeight;
}

// Return moves from the old password to the new one, then to the repeat, and from there submits.
bool OVCChangePasswordViewController::textFieldShouldReturn(ui::TextField& field) {
    const auto fieldOf = [](const std::shared_ptr<OVPasswordCell>& cell) {
        return cell ? cell->passwordField() : nullptr;
    };
    const auto oldField = fieldOf(passwordOldCell_);
    const auto newField = fieldOf(passwordNewCell_);
    const auto repeatField = fieldOf(passwordRepeatCell_);
    if (oldField && &field == oldField.get()) {
        if (newField) newField->becomeFirstResponder();
    } else if (newField && &field == newField.get()) {
        if (repeatField) repeatField->becomeFirstResponder();
    } else if (repeatField && &field == repeatField.get()) {
        // The same test that enables the done button, so return cannot submit what the button
        // would refuse. When it fails, the field keeps the focus and the user can go on typing.
        if (viewModel_ && viewModel_->isChangePasswordEnabled()) {
            field.resignFirstResponder();
            doneButtonDidPress();
        }
    }
    return true;
}

// Sets the caption under the new password and colours it by strength.
void OVCChangePasswordViewController::updatePasswordSecurityValidationHintWithText(const std::string& text,
                                                                                   int64_t securityType) {
    if (!passwordNewCell_) return;
    passwordNewCell_->setCaptionText(text);
    switch (securityType) {
        case OVPasswordSecurityProtocol::kLow:
            passwordNewCell_->setCaptionTextColor(UIColorOrvane::passwordSecurityLowColor());
            break;
        case OVPasswordSecurityProtocol::kMedium:
            passwordNewCell_->setCaptionTextColor(UIColorOrvane::passwordSecurityMediumColor());
            break;
        case OVPasswordSecurityProtocol::kHigh:
            passwordNewCell_->setCaptionTextColor(UIColorOrvane::passwordSecurityHighColor());
            break;
        // Any other strength changes the text only; the colour stays as it was last set.
        default:
            break;
    }
}

void OVCChangePasswordViewController::updatePasswordRepeatValidationHintWithText(const std::string& text) {
    if (!passwordRepeatCell_) return;
    passwordRepeatCell_->setCaptionText(text);
    // An empty text means there is nothing to complain about and takes the tint colour, or black
    // if there is none; any other text is shown in the colour of a low strength.
    passwordRepeatCell_->setCaptionTextColor(text.empty() ? UIColorOrvane::tintColor().value_or(cg::Color::black())
                                                          : UIColorOrvane::passwordSecurityLowColor());
}

// This and the next three methods pass the model's requests to the helper shared by screens of
// this kind, with this controller as the one to show them on.
void OVCChangePasswordViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void OVCChangePasswordViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void OVCChangePasswordViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVCChangePasswordViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
