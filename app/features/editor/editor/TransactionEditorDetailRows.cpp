// The editor's rows that carry no money: the date and its picker, the plan rows, the cleared
// row, the optional detail rows with the menu that adds them, the owner and the action rows.

#include <algorithm>
#include <cmath>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/ImageAttachmentList.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/User.h"
#include "app/features/editor/editor/AttachmentMenuCell.h"
#include "app/features/editor/editor/ImageAttachmentCell.h"
#include "app/features/editor/editor/OVEditTransactionViewModel.h"
#include "app/features/editor/editor/TransactionViewController_v2.h"
#include "app/kit/ledger/editing/DatePeriodicityCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/ImageAccessoryCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

namespace orv {

namespace {

std::string detailText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// The fixed blue stands in when no tint color is set, so the rows drawn with it get a usable color
// either way.
cg::Color editorTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color(0, 0.48, 1, 1));
}

// Whole seconds since 1970, the resolution the class switch compares dates at.
int64_t wholeSeconds(fnd::Date date) {
    // Floor rounds toward the past on both sides of 1970, where a plain cast would round toward
    // zero: half a second before the epoch gives -1, not 0.
    return int64_t(std::floor(date.timeIntervalSince1970()));
}

std::string trimmed(const std::string& text) {
    // The parameter is unsigned because isspace is undefined for negative values, which the bytes
    // of accented or non-Latin text can be as plain char.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    // The reverse search yields the position just past the last non-blank character. For a text of
    // blanks only, begin sits at the end of the text and end at its start, so the check below
    // returns an empty string instead of building a reversed range.
    auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return begin < end ? std::string(begin, end) : std::string();
}

// The focus moves into a new note or check-number row this long after it was inserted.
constexpr double kFocusDelay = 0.02;

}  // namespace

// MARK: form helpers

bool TransactionViewController_v2::hasRow(const std::string& identifier) const {
    // Answers for the form of identifiers rather than for what is on screen, and is false while
    // there is no table. Callers can therefore use it as the table check too.
    return tableView_ &&
           UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, identifier).has_value();
}

std::optional<ui::IndexPath> TransactionViewController_v2::pickerIndexPath() const {
    return tableView_ ? UITableViewOVReusableCell::pickerIndexPath(*tableView_) : std::nullopt;
}

// A row that is not in the form is skipped without effect, so callers need not ask hasRow first.
void TransactionViewController_v2::reloadRowWithIdentifier(const std::string& identifier,
                                                           ui::TableViewRowAnimation animation) {
    if (!tableView_) {
        return;
    }
    if (auto path = UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, identifier)) {
        tableView_->reloadRowsAtIndexPaths({*path}, animation);
    }
}

void TransactionViewController_v2::removeRowWithIdentifier(const std::string& identifier,
                                                           ui::TableViewRowAnimation animation) {
    if (!tableView_) {
        return;
    }
    if (auto path = UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, identifier)) {
        UITableViewOVReusableCell::deleteCellIdentifierAtIndexPath(*tableView_, path, animation);
    }
}

// The picker is found by its index path but hidden by its identifier, hence the translation
// through identifierAt.
void TransactionViewController_v2::closeInlinePicker() {
    if (!tableView_) {
        return;
    }
    if (auto open = pickerIndexPath()) {
        UITableViewOVReusableCell::hideInlinePicker(*tableView_, identifierAt(*open));
    }
}

// The menu's buttons take their state from hasRow when the cell is configured. Call this after a
// detail row has been inserted or removed, not before, or the buttons show the old form.
void TransactionViewController_v2::reloadMenuCell() {
    reloadRowWithIdentifier(kMenuCell, ui::TableViewRowAnimation::None);
}

// Cells are configured again on every reload, and connecting the action each time would run it
// several times for one tap. The action passed first for a button is the one that stays, so it
// must not capture anything that changes from one configuration to the next.
void TransactionViewController_v2::wireOnce(const std::shared_ptr<ui::Button>& button,
                                            std::function<void()> action) {
    if (!button) {
        return;
    }
    // Buttons are remembered weakly, so the list does not keep discarded cells' buttons alive. An
    // entry whose button is gone locks to null and cannot match the live button, so a new button
    // reusing the same address is still wired.
    const bool wired = std::any_of(
        wiredButtons_.begin(), wiredButtons_.end(),
        [&button](const std::weak_ptr<ui::Button>& each) { return each.lock() == button; });
    if (wired) {
        return;
    }
    wiredButtons_.push_back(button);
    connections().onAction(*button, ui::ControlEvent::TouchUpInside, std::move(action));
}

// MARK: dispatch

void TransactionViewController_v2::configureDetailCell(
    const std::shared_ptr<ui::TableViewCell>& cell, const std::string& identifier,
    const ui::IndexPath& path) {
    // This check covers the row methods called below: several of them, such as
    // configurePeriodicityCell and configureOwnerCell, use editingItem_ without testing it
    // themselves.
    if (!editingItem_) {
        return;
    }
    // When the cell is not of the expected class the cast gives null, and the called method
    // returns without touching anything. An identifier that matches no branch leaves its cell as
    // it was.
    if (identifier == kDatePickerCell) {
        configureDatePickerCell(std::dynamic_pointer_cast<DatePickerCell>(cell), path);
    } else if (identifier == kEndDatePickerCell) {
        configureEndDatePickerCell(std::dynamic_pointer_cast<DatePickerCell>(cell));
    } else if (identifier == kPlannedCell) {
        configurePeriodicityCell(cell);
    } else if (identifier == kEndPeriodicityCell) {
        configureEndPeriodicityCell(cell);
    } else if (identifier == kAutoCell) {
        configureAutoCell(cell);
    } else if (identifier == kChangeBalanceCell) {
        configureChangeBalanceCell(cell);
    } else if (identifier == kReconcileCell) {
        configureReconcileCell(cell);
    } else if (identifier == kClassTypeCell) {
        configureClassTypeCell(cell);
    } else if (identifier == kPayeeCell) {
        configurePayeeCell(cell);
    } else if (identifier == kCheckNumberCell) {
        configureCheckNumberCell(cell);
    } else if (identifier == kMenuCell) {
        configureMenuCell(std::dynamic_pointer_cast<AttachmentMenuCell>(cell));
    } else if (identifier == kOwnerCell) {
        configureOwnerCell(cell);
    } else if (identifier == kPaidCell) {
        configurePaidCell(cell);
    } else if (identifier == kDeleteCell) {
        configureDeleteCell(cell);
    }
}

// MARK: date

void TransactionViewController_v2::configureDateCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<DatePeriodicityCell>(cell);
    if (!row) {
        return;
    }
    row->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    row->setTransactionEditing(editingItem_, item_);
    // Both branches set both flags, because a reused row keeps the state of its last use. A
    // planned online banking transaction locks the type only; its date can still be changed.
    if (viewModel_->isEditRestricted()) {
        row->setEnabled(false);
        row->setTypeEnabled(false);
    } else {
        row->setEnabled(true);
        row->setTypeEnabled(!viewModel_->plannedOnlineBankingTransactionMode());
    }
    if (auto badge = row->badgeButton()) {
        badge->setAccessibilityIdentifier("editor.dateCell.badge");
    }
}

void TransactionViewController_v2::configureDatePickerCell(const std::shared_ptr<DatePickerCell>& cell,
                                                           const ui::IndexPath&) {
    if (!cell) {
        return;
    }
    const fnd::Date date = editingItem_->date().value_or(fnd::Date::now());
    // A reused picker row may carry the limit of another transaction.
    cell->setMinimumDate(std::nullopt);
    // Both limits are cleared before the date is set, and the opening balance gets its own upper
    // limit afterwards. For the other types the picker stays unlimited.
    cell->setMaximumDate(std::nullopt);
    cell->setDatePickerMode(DatePickerCell::kModeDateAndTime, date);
    if (editingItem_->transactionTypeIdentifier() == Transaction::kOpeningBalance) {
        if (auto logic = transactionLogic()) {
            cell->setMaximumDate(logic->maxDateByTransaction(*editingItem_));
        }
    }
    cell->setReturnHandler(connections().guarded([this](const fnd::Date& picked) {
        changeDate(picked);
    }));
}

// Stores the picked date, then moves a new transaction between the registered and planned classes
// when the date crosses the end of today. The class and its repeat rule are both set before
// changeTransactionClassType runs, since that method composes the rows from the item.
void TransactionViewController_v2::changeDate(fnd::Date date) {
    // This is a second handle on the same object, not a duplicate: what is set through it is what
    // changeTransactionClassType later reads from editingItem_.
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    copy->setDate(date);
    // The date is already stored at this point. Without a date row the class is left alone, and
    // neither the row nor the save button is refreshed.
    if (!hasRow(kDateCell)) {
        return;
    }
    // The automatic switch applies only while there is no item_ behind the edit and nothing has
    // set the flag that forbids it, so editing an existing transaction does not change its class
    // here.
    if (!item_ && !denyAutomaticChangeClassType_) {
        const int64_t endOfToday = wholeSeconds(OVDateBounds::endOfDay(fnd::Date::now()));
        const int64_t picked = wholeSeconds(date);
        // Tomorrow at 00:00 is past the end of today and turns a registered item into a planned
        // one, while any earlier hour of today does not. The comparison is strict here and in the
        // check below, so a date equal to the end of today changes nothing.
        if (copy->isRegistered() && picked > endOfToday) {
            copy->setTransactionClassType(Transaction::kClassPlanned);
            auto rule = copy->periodicity() ? copy->periodicity() : Periodicity::create();
            rule->setPeriodicityType(0);
            copy->setPeriodicity(rule);
            changeTransactionClassType();
        }
        // This cannot undo the switch above in the same call, because a date later than the end of
        // today fails the second comparison. Only the planned class is turned back; an automatic
        // item keeps its class even with a past date.
        if (copy->transactionClassType() == Transaction::kClassPlanned && picked < endOfToday) {
            copy->setTransactionClassType(Transaction::kClassRegistered);
            auto rule = copy->periodicity() ? copy->periodicity() : Periodicity::create();
            rule->setDefaultPeriodicityRegisteredTransaction();
            copy->setPeriodicity(rule);
            changeTransactionClassType();
        }
    }
    reloadRowWithIdentifier(kDateCell, ui::TableViewRowAnimation::Fade);
    checkSaveButtonState();
}

// Brings the form in line with the item's class. Where the layout allows it, only the date section
// is replaced, along with the cleared, image and menu rows, so the other sections and an open date
// picker are left in place. Otherwise the whole form is composed again.
void TransactionViewController_v2::changeTransactionClassType() {
    if (!tableView_ || !isViewLoaded()) {
        configureTableViewDataSourceForTransaction(editingItem_, false);
        return;
    }
    // A reference is needed here: assigning form[1] further down has to change the table's own
    // list of rows, not a copy of it.
    auto& form = UITableViewOVReusableCell::cellArray(*tableView_);
    // When no section has a date row the search gives end(), which the check below treats like a
    // date in the wrong place. That check tests the size first, so begin() + 1 is not formed on an
    // empty form.
    const auto dateSection = std::find_if(form.begin(), form.end(), [](const auto& rows) {
        return std::find(rows.begin(), rows.end(), kDateCell) != rows.end();
    });
    // The system types keep the date beside the account: their form is composed whole.
    if (form.size() < 3 || dateSection != form.begin() + 1) {
        configureTableViewDataSourceForTransaction(editingItem_, true);
        return;
    }
    // Everything up to endUpdates is one batch of table changes. A return added in between would
    // leave the batch open.
    tableView_->beginUpdates();
    auto fresh = dateSectionForTransaction(*editingItem_);
    // An open date picker stays open under the date row: the picker's own change may have
    // switched the class.
    const auto open = pickerIndexPath();
    // The path is matched against the rows as they were before the switch: the open picker must
    // lie in this section, within its bounds, and be the date picker rather than the one for the
    // end date.
    if (open && open->section == 1 && size_t(open->row) < form[1].size() &&
        form[1][size_t(open->row)] == kDatePickerCell) {
        // The picker is put back directly below the date, which relies on the fresh section
        // containing the date row.
        const auto date = std::find(fresh.begin(), fresh.end(), kDateCell);
        fresh.insert(date + 1, kDatePickerCell);
        // The picker survives only if it lands on the row it already occupies. With the date at
        // row 0 and the picker at row 1, a fresh section that still starts with the date keeps it;
        // if another row now came before the date, the picker would land on row 2, so it is closed
        // and taken out again.
        if (fresh[size_t(open->row)] != kDatePickerCell) {
            UITableViewOVReusableCell::hideInlinePicker(*tableView_, kDatePickerCell);
            fresh.erase(std::find(fresh.begin(), fresh.end(), kDatePickerCell));
        }
    } else if (open && open->section == 1) {
        // Another picker open in this section, such as the one for the end date, is closed first,
        // because the fresh rows hold no place for it.
        UITableViewOVReusableCell::hideInlinePicker(*tableView_,
                                                    form[1][size_t(open->row)]);
    }
    // The new rows must be in place before the reload, since the table asks for the section's row
    // count while it applies the change.
    form[1] = fresh;
    tableView_->reloadSections({1}, ui::TableViewRowAnimation::Fade);
    // Placed after the section is replaced, because the cleared row is positioned from the date
    // row or its picker.
    showHideReconcileCell();
    if (hasRow(kMenuCell)) {
        const auto images = editingItem_->imageList();
        // Images are shown for registered transactions only. On a switch to another class just the
        // row goes: the list stays in the item, so switching back brings the images into view
        // again.
        if (editingItem_->isRegistered() && images && images->count() > 0) {
            UITableViewOVReusableCell::showCellWithIdentifier(
                *tableView_, kImageAttachmentCell,
                UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kMenuCell));
        } else {
            removeRowWithIdentifier(kImageAttachmentCell, ui::TableViewRowAnimation::Fade);
        }
        // The reload is needed even if no row was added or removed, because the menu's image
        // button is shown or hidden by class.
        reloadRowWithIdentifier(kMenuCell, ui::TableViewRowAnimation::Fade);
    }
    tableView_->endUpdates();
    checkSaveButtonState();
}

void TransactionViewController_v2::showHideReconcileCell() {
    if (!tableView_ || !editingItem_) {
        return;
    }
    if (needReconcileCell(*editingItem_)) {
        // With the date picker open the cleared row goes below the picker, so the picker stays
        // attached to its date row.
        auto after = UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kDatePickerCell);
        if (!after) {
            after = UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kDateCell);
        }
        UITableViewOVReusableCell::showCellWithIdentifier(*tableView_, kReconcileCell, after);
    } else {
        removeRowWithIdentifier(kReconcileCell, ui::TableViewRowAnimation::Fade);
    }
}

// MARK: plan rows

void TransactionViewController_v2::configurePeriodicityCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<TitleTextCell>(cell);
    if (!row) {
        return;
    }
    row->setUseCustomSelection(true);
    if (auto title = row->titleLabel()) {
        title->setText(detailText("RepeatPeriodicityTitle"));
    }
    auto rule = editingItem_->periodicity();
    row->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
    row->setDetailText(rule ? rule->description() : std::string());
    // While previewing, the arrow that promises a further screen is left out.
    row->setAccessoryType(isPreviewing() ? ui::TableViewCellAccessoryType::None
                                         : ui::TableViewCellAccessoryType::DisclosureIndicator);
}

void TransactionViewController_v2::configureEndPeriodicityCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<TitleTextCell>(cell);
    if (!row) {
        return;
    }
    if (auto title = row->titleLabel()) {
        title->setText(detailText("EndRepeatCellTitle"));
    }
    auto rule = editingItem_->periodicity();
    // A missing rule and a rule without an end date are treated alike: both show the fixed text
    // instead of a date.
    const auto end = rule ? rule->endDate() : std::nullopt;
    row->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
    row->setDetailText(end ? OVDateFormatters::dateFormatterShortDate()->stringFromDate(*end)
                           : detailText("PeriodicityItem_1"));
    row->setUseCustomSelection(true);
    row->setAccessoryType(isPreviewing() ? ui::TableViewCellAccessoryType::None
                                         : ui::TableViewCellAccessoryType::DisclosureIndicator);
}

void TransactionViewController_v2::configureEndDatePickerCell(
    const std::shared_ptr<DatePickerCell>& cell) {
    if (!cell) {
        return;
    }
    // The lower limit is the start of the transaction's day, not its exact time. For a transaction
    // on the 10th at 15:00 the limit is the 10th at 00:00, so the 10th itself can still be picked
    // as the last day.
    const fnd::Date start =
        OVDateBounds::startOfDay(editingItem_->date().value_or(fnd::Date::now()));
    cell->setMaximumDate(std::nullopt);
    cell->setMinimumDate(start);
    auto rule = editingItem_->periodicity();
    // Without an end date the picker opens on the first allowed day, but nothing is stored until a
    // date is picked.
    cell->setDatePickerMode(DatePickerCell::kModeDate,
                            rule && rule->endDate() ? *rule->endDate() : start);
    cell->setReturnHandler(connections().guarded([this](const fnd::Date& picked) {
        if (!editingItem_) {
            return;
        }
        // The rule is looked up again at each pick rather than captured, because it can have been
        // replaced since the row was configured, as changeDate does for an item that had none.
        auto rule = editingItem_->periodicity();
        if (!rule) {
            rule = Periodicity::create();
            editingItem_->setPeriodicity(rule);
        }
        // Stored as the end of the picked day, so that the whole of that day still lies within the
        // repeat period.
        rule->setEndDate(OVDateBounds::endOfDay(picked));
        reloadRowWithIdentifier(kEndPeriodicityCell, ui::TableViewRowAnimation::None);
    }));
}

void TransactionViewController_v2::configureAutoCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<SwitchCell>(cell);
    if (!row) {
        return;
    }
    // A switch row's title is the cell's own text label.
    if (const auto& title = row->textLabel()) {
        title->setText(detailText("TransactionClassTypeAutomatic"));
    }
    if (auto control = row->switchControl()) {
        control->setOn(editingItem_->isAutomatic(), false);
        control->setEnabled(!viewModel_->plannedOnlineBankingTransactionMode());
        control->setAccessibilityIdentifier(std::string("editor.") + kAutoCell + ".switch");
    }
    row->setReturnHandler(connections().guarded([this](bool on) {
        if (!editingItem_) {
            return;
        }
        // The switch moves between two planned forms: turning it off gives the planned class, not
        // the registered one. The set of rows stays the same, so only the date row is reloaded.
        editingItem_->setTransactionClassType(on ? Transaction::kClassAutomatic
                                                 : Transaction::kClassPlanned);
        reloadRowWithIdentifier(kDateCell, ui::TableViewRowAnimation::None);
    }));
}

void TransactionViewController_v2::configureChangeBalanceCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<SwitchCell>(cell);
    if (!row) {
        return;
    }
    // Two transaction types have a title of their own, and every other type falls through to the
    // text for a sale.
    const int32_t kind = editingItem_->transactionTypeIdentifier();
    const char* key = kind == Transaction::kLiabilityGrows ? "ChangeBalanceLiabilitiesCell"
                      : kind == Transaction::kAssetIn      ? "ChangeBalanceAssetsCell"
                                                           : "ChangeBalanceSaleAssetsCell";
    // A switch row's title is the cell's own text label.
    if (const auto& title = row->textLabel()) {
        title->setText(detailText(key));
    }
    if (auto control = row->switchControl()) {
        control->setOn(editingItem_->isBalanceChange(), false);
        control->setEnabled(true);
        control->setAccessibilityIdentifier(std::string("editor.") + kChangeBalanceCell +
                                            ".switch");
    }
    row->setReturnHandler(connections().guarded([this](bool on) {
        if (editingItem_) {
            editingItem_->setIsBalanceChange(on);
        }
    }));
}

void TransactionViewController_v2::configureReconcileCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<ImageAccessoryCell>(cell);
    if (!row) {
        return;
    }
    const cg::Color tint = editorTint();
    if (auto title = row->titleLabel()) {
        title->setText(detailText("IsClearedCellTitle"));
        title->setTextColor(tint);
    }
    if (auto accessory = row->imageAccessoryView.lock()) {
        auto image = cg::Image::imageNamed(editingItem_->isCleared() ? "paid" : "uncleared");
        // Template rendering makes the image take the tint color below instead of its own colors.
        // If the image cannot be found the view is emptied, so a reused row does not keep the mark
        // of the opposite state.
        accessory->setImage(image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                                  : nullptr);
        accessory->setTintColor(tint);
    }
}

// MARK: detail rows

void TransactionViewController_v2::configureClassTypeCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<TextFieldCell>(cell);
    if (!row) {
        return;
    }
    row->setPlaceholder(detailText("ClassTypeName"));
    auto classType = editingItem_->classType();
    if (auto field = row->textField()) {
        // The name is not typed here: with the field closed to touches, a tap reaches the row
        // instead of opening the keyboard.
        field->setUserInteractionEnabled(false);
        field->setText(classType ? classType->name() : std::string());
    }
    row->setShowClearButton(classType != nullptr);
    // The row goes first and the menu is reloaded after it, since the class button reads hasRow.
    // The value is cleared outside that check, so it is dropped from the item even if the row has
    // already gone.
    row->setClearButtonHandler(connections().guarded([this] {
        if (hasRow(kClassTypeCell)) {
            removeRowWithIdentifier(kClassTypeCell, ui::TableViewRowAnimation::Fade);
            reloadMenuCell();
        }
        if (editingItem_) {
            editingItem_->setClassType(nullptr);
        }
    }));
}

void TransactionViewController_v2::configurePayeeCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<TextFieldCell>(cell);
    if (!row) {
        return;
    }
    row->setPlaceholder(detailText("PayeeTitle"));
    auto payee = editingItem_->payee();
    if (auto field = row->textField()) {
        field->setUserInteractionEnabled(false);
        field->setText(payee ? payee->name() : std::string());
    }
    row->setShowClearButton(payee != nullptr);
    // Follows the same order as the class row: remove the row, refresh the menu, then clear the
    // value whether or not the row was there.
    row->setClearButtonHandler(connections().guarded([this] {
        if (hasRow(kPayeeCell)) {
            removeRowWithIdentifier(kPayeeCell, ui::TableViewRowAnimation::Fade);
            reloadMenuCell();
        }
        if (editingItem_) {
            editingItem_->setPayee(nullptr);
        }
    }));
}

void TransactionViewController_v2::configureCheckNumberCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<TextFieldCell>(cell);
    if (!row) {
        return;
    }
    row->setPlaceholder(detailText("CheckNumberCellTitle"));
    if (auto field = row->textField()) {
        field->setUserInteractionEnabled(true);
        field->setText(editingItem_->checkNumber());
        field->setKeyboardType(2);  // numbers and punctuation
        field->setAccessibilityIdentifier(std::string("editor.") + kCheckNumberCell + ".field");
    }
    row->setShowClearButton(false);
    // The number is stored trimmed, so an entry of blanks only is stored as empty and the handler
    // below then removes the row.
    row->setReturnStringHandler(connections().guarded([this](const std::string& text) {
        if (editingItem_) {
            editingItem_->setCheckNumber(trimmed(text));
        }
    }));
    // An empty row is removed when editing ends, not while typing, so the user can clear the field
    // and enter another number. The hasRow test covers a row that was already taken away.
    row->setEndEditingHandler(connections().guarded([this] {
        if (editingItem_ && editingItem_->checkNumber().empty() && hasRow(kCheckNumberCell)) {
            removeRowWithIdentifier(kCheckNumberCell, ui::TableViewRowAnimation::Fade);
            reloadMenuCell();
        }
    }));
}

// Unlike the rows reached through configureDetailCell, this one checks editingItem_ itself and
// shows an empty note when there is none.
void TransactionViewController_v2::configureDescriptionCell(const std::shared_ptr<TextViewCell>& cell) {
    if (!cell) {
        return;
    }
    if (auto textView = cell->textView()) {
        textView->setPlaceholder(detailText("DescriptionCellTitle"));
        textView->setText(editingItem_ ? editingItem_->description() : std::string());
    }
}

void TransactionViewController_v2::noteTyped(const std::string& text) {
    if (!editingItem_ || !tableView_) {
        return;
    }
    // Kept exactly as typed, including spaces at the end; noteEnded trims it once the user has
    // finished.
    editingItem_->setDescription(text);
    // The row grows with the text.
    tableView_->beginUpdates();
    // An empty update batch makes the table measure its rows again without reloading the cell,
    // which would take the keyboard focus away in the middle of typing.
    tableView_->endUpdates();
    // The scroll comes after the new height is applied, so that the bottom of the grown row, where
    // text is usually being added, is the part brought into view.
    if (auto path = UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kDescriptionCell)) {
        tableView_->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::Bottom, true);
    }
}

void TransactionViewController_v2::noteEnded() {
    if (!editingItem_ || !descriptionCell_) {
        return;
    }
    auto textView = descriptionCell_->textView();
    // The text view is the source if it exists; otherwise the description already in the item is
    // trimmed.
    const std::string note = trimmed(textView ? textView->text() : editingItem_->description());
    editingItem_->setDescription(note);
    const int32_t kind = editingItem_->transactionTypeIdentifier();
    // An empty note normally takes its row with it, which frees the menu's button to add it again.
    // The opening balance and the balance adjustment keep the row even when it is empty.
    if (note.empty() && kind != Transaction::kOpeningBalance &&
        kind != Transaction::kBalanceAdjustment && hasRow(kDescriptionCell)) {
        removeRowWithIdentifier(kDescriptionCell, ui::TableViewRowAnimation::None);
        reloadMenuCell();
    }
}

void TransactionViewController_v2::configureImageAttachmentCell(
    const std::shared_ptr<ImageAttachmentCell>& cell) {
    if (!cell || !editingItem_) {
        return;
    }
    cell->setViewController(self<TransactionViewController_v2>());
    cell->setImageArray(editingItem_->imageList());
}

void TransactionViewController_v2::imageRemoved(const std::shared_ptr<ImageAttachment>& attachment) {
    if (!editingItem_) {
        return;
    }
    // The row's list is the copy's own: removing again by identity changes nothing.
    editingItem_->imageList()->removeObject(attachment);
    // The row goes with its last image: from two images down to one it stays, from one to none it
    // is removed and the menu offers it again.
    if (editingItem_->imageList()->count() == 0) {
        removeRowWithIdentifier(kImageAttachmentCell, ui::TableViewRowAnimation::Fade);
        reloadMenuCell();
    }
}

void TransactionViewController_v2::configureMenuCell(const std::shared_ptr<AttachmentMenuCell>& cell) {
    if (!cell) {
        return;
    }
    cell->setViewController(self<TransactionViewController_v2>());
    // Each button is paired with the row it adds, so both loops below work from one table. A new
    // kind of detail row needs an entry here as well as its own action.
    const std::vector<std::pair<std::shared_ptr<ui::Button>, const char*>> buttons{
        {cell->descriptionButton(), kDescriptionCell},
        {cell->imageButton(), kImageAttachmentCell},
        {cell->payeeButton(), kPayeeCell},
        {cell->checkNumberButton(), kCheckNumberCell},
        {cell->classButton(), kClassTypeCell},
    };
    cell->setShowImageButton(editingItem_->isRegistered());
    // The stored item_ is asked, not the edited copy. For a pending transaction every button is
    // disabled, and the return leaves out the wiring and the image handler as well.
    if (item_ && item_->isPending()) {
        for (const auto& [button, row] : buttons) {
            if (button) {
                button->setEnabled(false);
            }
        }
        return;
    }
    for (const auto& [button, row] : buttons) {
        if (!button) {
            continue;
        }
        // Enabling comes first to undo the pending state a reused cell may carry; after that the
        // cell is told whether the button's row is still missing.
        button->setEnabled(true);
        cell->setEnable(!hasRow(row), button);
    }
    wireOnce(cell->descriptionButton(), [this] { descriptionButtonClicked(); });
    wireOnce(cell->payeeButton(), [this] { payeeButtonClicked(); });
    wireOnce(cell->checkNumberButton(), [this] { checkNumberButtonClicked(); });
    wireOnce(cell->classButton(), [this] { classButtonClicked(); });
    // The image button is not wired like the others, because pictures arrive through the cell's
    // own handler. That handler is simply set again on each configuration, so it needs no
    // wireOnce.
    cell->setReturnAddImageHandler(connections().guarded([this](const cg::ImagePtr& image) {
        if (image) {
            addImage(image);
        }
    }));
}

void TransactionViewController_v2::descriptionButtonClicked() {
    addTextDetailRow(kDescriptionCell);
}

void TransactionViewController_v2::checkNumberButtonClicked() {
    addTextDetailRow(kCheckNumberCell);
}

// Adds the note or check-number row at the menu's position and then moves the focus into it. If
// the row is already there, a tap on the button only puts the keyboard away when that row has the
// focus.
void TransactionViewController_v2::addTextDetailRow(const std::string& identifier) {
    if (!tableView_) {
        return;
    }
    const bool note = identifier == kDescriptionCell;
    if (hasRow(identifier)) {
        if (note) {
            if (auto textView = descriptionCell_ ? descriptionCell_->textView() : nullptr;
                textView && textView->isFirstResponder()) {
                textView->resignFirstResponder();
            }
        } else if (auto row = std::dynamic_pointer_cast<TextFieldCell>(cellWithIdentifier(identifier))) {
            if (auto field = row->textField(); field && field->isFirstResponder()) {
                field->resignFirstResponder();
            }
        }
        return;
    }
    // Editing ends before the batch starts, because the end handlers can remove an empty note or
    // check-number row. That removal would shift the menu's index path, which is read below.
    view()->endEditing(true);
    tableView_->beginUpdates();
    UITableViewOVReusableCell::showCellWithIdentifier(
        *tableView_, identifier,
        UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kMenuCell));
    // The picker is looked up after the insertion, so its path already counts the new row.
    if (auto open = pickerIndexPath()) {
        if (auto picker = UITableViewOVReusableCell::cellIdentifierForIndexPath(*tableView_, *open)) {
            UITableViewOVReusableCell::hideInlinePicker(*tableView_, *picker);
        }
    }
    tableView_->endUpdates();
    // The block runs after a delay in which the screen may be closed. The weak pointer lets the
    // screen go, and the block then does nothing.
    auto weak = std::weak_ptr<TransactionViewController_v2>(self<TransactionViewController_v2>());
    fnd::DispatchQueue::main().asyncAfter(kFocusDelay, [weak, note] {
        if (auto screen = weak.lock()) {
            if (note) {
                screen->editDescription();
            } else {
                screen->editCheckNumber();
            }
        }
    });
    reloadMenuCell();
}

void TransactionViewController_v2::editDescription() {
    // The note cell is held in a member and can outlive its row, so the pointer alone does not
    // show that there is something to edit. The row may also have been removed during the delay.
    if (!descriptionCell_ || !hasRow(kDescriptionCell)) {
        return;
    }
    if (auto textView = descriptionCell_->textView()) {
        textView->becomeFirstResponder();
    }
}

void TransactionViewController_v2::editCheckNumber() {
    // The check-number cell is not held in a member, so it is fetched by identifier; if it is
    // missing or of another class the cast gives null and no focus is moved.
    auto row = std::dynamic_pointer_cast<TextFieldCell>(cellWithIdentifier(kCheckNumberCell));
    if (auto field = row ? row->textField() : nullptr) {
        field->becomeFirstResponder();
    }
}

void TransactionViewController_v2::payeeButtonClicked() {
    // No row is added here, unlike for the note and the check number: the tap only opens the list,
    // and the menu is drawn again from the rows the form has.
    reloadMenuCell();
    performSegueWithIdentifier("PayeeListViewController", self<TransactionViewController_v2>());
}

void TransactionViewController_v2::classButtonClicked() {
    performSegueWithIdentifier("ClassTypeListViewController",
                               self<TransactionViewController_v2>());
    reloadMenuCell();
}

void TransactionViewController_v2::addImage(const cg::ImagePtr& image) {
    if (!editingItem_ || !image) {
        return;
    }
    auto attachment = AttachmentLogic::addImage(image);
    if (!attachment) {
        return;
    }
    const auto& list = editingItem_->imageList();
    // The list must hold the attachment before the strip is told to insert an item, because the
    // collection view compares its item count with its data after an insertion. With three images
    // already there, the new one is the fourth and goes in at index 3.
    list->addObject(attachment);
    // If the image row exists, the new picture is inserted into its strip; if not, the row is
    // added at the menu's position. Without a table the attachment is still kept in the item's
    // list.
    if (hasRow(kImageAttachmentCell) && imageAttachmentCell_) {
        if (auto strip = imageAttachmentCell_->collectionView()) {
            strip->insertItemsAtIndexPaths({ui::IndexPath::forItem(int64_t(list->count()) - 1, 0)});
        }
        // The path can be used without a check, because hasRow has just confirmed both the table
        // and the row.
        auto path = UITableViewOVReusableCell::indexPathForIdentifier(*tableView_,
                                                                      kImageAttachmentCell);
        tableView_->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::None, true);
        tableView_->reloadRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::None);
    } else if (tableView_) {
        UITableViewOVReusableCell::showCellWithIdentifier(
            *tableView_, kImageAttachmentCell,
            UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kMenuCell));
    }
    reloadMenuCell();
}

// MARK: owner and actions

void TransactionViewController_v2::configureOwnerCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<TextFieldCell>(cell);
    if (!row) {
        return;
    }
    row->setPlaceholder(detailText("FSOwnerTitle"));
    // The half-transparent tint goes with a row that is for reading only: its field takes no
    // touches and it has no clear button.
    row->setCellTintColor(editorTint().colorWithAlphaComponent(0.5));
    if (auto field = row->textField()) {
        field->setUserInteractionEnabled(false);
        auto owner = editingItem_->user(true);
        field->setText(owner ? owner->displayName() : std::string());
    }
    row->setShowClearButton(false);
}

void TransactionViewController_v2::configurePaidCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<ButtonCell>(cell);
    if (!row) {
        return;
    }
    row->setStyle(1);
    row->setSeparatorInset(cg::EdgeInsets{0, 0, 0, 0});
    if (auto control = row->button()) {
        control->setTitle(detailText("MarkAsPaidButton"), ui::ControlStates::Normal);
        control->setAccessibilityIdentifier(std::string("editor.") + kPaidCell + ".button");
        // The button outlives a single configuration of its cell, so wireOnce keeps repeated
        // reloads from making one tap count several times.
        wireOnce(control, [this] { paidButtonClick(); });
    }
}

void TransactionViewController_v2::configureDeleteCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto row = std::dynamic_pointer_cast<ButtonCell>(cell);
    if (!row) {
        return;
    }
    row->setStyle(0);
    row->setSeparatorInset(cg::EdgeInsets{0, 0, 0, 0});
    if (auto control = row->button()) {
        control->setTitle(detailText("DeleteShortButtonTitle"), ui::ControlStates::Normal);
        control->setAccessibilityIdentifier(std::string("editor.") + kDeleteCell + ".button");
        // The action is stored for as long as the button is connected. Holding the button strongly
        // inside it could keep the button alive through its own action, so it is captured weakly
        // and locked at the tap.
        std::weak_ptr<ui::Button> weak = control;
        wireOnce(control, [this, weak] {
            if (auto tapped = weak.lock()) {
                deleteButtonClicked(tapped);
            }
        });
    }
}

}  // namespace orv
