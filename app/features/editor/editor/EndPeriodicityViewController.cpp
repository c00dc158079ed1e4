/*
 * Lets the user choose between no end and an end date for a repetition, with a date picker as
 * third row while an end date is set. Choices are written straight into the periodicity and then
 * announced through answer(), with no confirming step. The row count follows from the end date, so
 * code that sets or clears it must insert or delete the picker row to match. datePickerShowed_
 * tells endDatePicked whether picks count.
 */
#include "app/features/editor/editor/EndPeriodicityViewController.h"

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/model/Periodicity.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/Calendar.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

// Falls back to a fixed blue when no tint colour is available.
cg::Color endTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color(0, 0.48, 1, 1));
}

}  // namespace

void EndPeriodicityViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    auto table = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setAccessibilityIdentifier("endPeriodicity.table");
    table->registerCellLayout(BaseTableCell::kClassName, kCellIdentifier);
    table->registerCellLayout(DatePickerCell::kClassName, kPickerIdentifier);
    view()->addSubview(table);
    tableView_ = table;
    // A periodicity that arrives with an end date shows the picker at once, so the flag must start
    // true or the first picks would be ignored.
    datePickerShowed_ = periodicity_ && periodicity_->endDate().has_value();
    auto me = self<EndPeriodicityViewController>();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    table->reloadData();
}

void EndPeriodicityViewController::relabel() {
    setTitle(InterfaceLanguage::localizedString("EndRepeatCellTitle"));
    // The row titles are looked up while cells are filled, so a change of language needs a reload.
    if (auto table = tableView()) {
        table->reloadData();
    }
}

int64_t EndPeriodicityViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    // Two choices, plus the picker when there is an end date. The animated updates below rely on
    // this count going from 2 to 3 or back by exactly one row.
    return periodicity_ && periodicity_->endDate() ? 3 : 2;
}

ui::TableViewCellPtr EndPeriodicityViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const bool hasEnd = periodicity_ && periodicity_->endDate();
    if (path.row == 2) {
        auto cell = table.dequeueReusableCellWithIdentifier(kPickerIdentifier);
        auto picker = std::dynamic_pointer_cast<DatePickerCell>(cell);
        if (!picker) {
            return cell;
        }
        picker->setAccessibilityIdentifier("endPeriodicity.picker");
        picker->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        picker->setUseCustomSelection(false);
        // There is no upper limit; the lower one is minimumDate_. Both are set on every fill
        // because a reused cell may carry earlier values.
        picker->setMaximumDate(std::nullopt);
        picker->setMinimumDate(minimumDate_);
        // The end date is read only when there is one; otherwise the picker starts at the current
        // time.
        picker->setDatePickerMode(DatePickerCell::kModeDate,
                                  hasEnd ? *periodicity_->endDate() : fnd::Date::now());
        UITableViewCellExtensions::addCenterBottomSeparator(*picker);
        picker->setReturnHandler(
            connections().guarded([this](const fnd::Date& date) { endDatePicked(date); }));
        return picker;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    auto row = std::dynamic_pointer_cast<BaseTableCell>(cell);
    if (!row) {
        return cell;
    }
    const bool none = path.row == 0;
    row->setAccessibilityIdentifier(none ? "endPeriodicity.none" : "endPeriodicity.date");
    if (auto label = row->titleLabel()) {
        label->setText(InterfaceLanguage::localizedString(none ? "PeriodicityItem_1"
                                                               : "OnDatePeriodicityTitle"));
        label->setFont(UIFontOrvane::titleCellFont());
        label->setTextColor(endTint());
    }
    row->setUseCustomSelection(true);
    // Exactly one of the two choices is checked: the first without an end date, the second with
    // one.
    const bool checked = none ? !hasEnd : hasEnd;
    if (checked) {
        auto mark = cg::Image::imageNamed("checkMark-left");
        auto view = ui::create<ui::ImageView>(
            mark ? mark->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr);
        view->setTintColor(endTint());
        view->setAccessibilityIdentifier(none ? "endPeriodicity.none.check"
                                              : "endPeriodicity.date.check");
        row->setAccessoryView(view);
    } else {
        // A reused cell may still hold the check mark from an earlier fill, so it is removed
        // explicitly.
        row->setAccessoryView(nullptr);
    }
    // Without an end date both choices get the separator. With one, the second choice loses it,
    // because the picker row follows directly below.
    if (none || !hasEnd) {
        UITableViewCellExtensions::addCenterBottomSeparator(*row);
    } else {
        UITableViewCellExtensions::removeCenterBottomSeparator(*row);
    }
    return row;
}

std::optional<double> EndPeriodicityViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    return path.row == 2 ? kPickerRowHeight : UITableViewOVReusableCell::defaultRowHeight();
}

void EndPeriodicityViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, nullptr);
    // The row is deselected above even when there is no periodicity to change.
    if (!periodicity_) {
        return;
    }
    const bool hasEnd = periodicity_->endDate().has_value();
    const std::vector<ui::IndexPath> choices{ui::IndexPath::forRow(0, 0),
                                             ui::IndexPath::forRow(1, 0)};
    // Tapping the choice that is already checked falls through both branches. Otherwise the table
    // would be told to delete a row it doesn't have, or to insert a second picker.
    if (path.row == 0 && hasEnd) {
        // The end date changes before the table update begins, because the table compares its new
        // row count with the inserted and deleted rows: here 3 rows, one deleted, 2 left.
        periodicity_->setEndDate(std::nullopt);
        answer();
        table.beginUpdates();
        table.deleteRowsAtIndexPaths({ui::IndexPath::forRow(2, 0)}, ui::TableViewRowAnimation::Fade);
        // Both choices are reloaded so the check mark moves to the other row and the separators
        // are set again.
        table.reloadRowsAtIndexPaths(choices, ui::TableViewRowAnimation::Fade);
        table.endUpdates();
        datePickerShowed_ = false;
    } else if (path.row == 1 && !hasEnd) {
        datePickerShowed_ = true;
        // The first proposal lies one calendar unit after the minimum date, or after now if there
        // is none. With a unit of one month, a start on 10 March proposes 10 April. A unit of 0,
        // or a calendar that gives no result, leaves the start date itself.
        const fnd::Date start = minimumDate_.value_or(fnd::Date::now());
        const uint64_t unit = Periodicity::convertPeriodicityType(periodicity_->periodicityType());
        fnd::Date proposed = start;
        if (unit != 0) {
            proposed = fnd::Calendar::currentCalendar()->dateByAddingUnit(fnd::CalendarUnit(unit), 1, start).value_or(start);
        }
        // Stored as the end of the proposed day, just as endDatePicked does, so proposed and
        // picked dates have the same form.
        periodicity_->setEndDate(OVDateBounds::endOfDay(proposed));
        answer();
        table.beginUpdates();
        // The end date is already set, so the row count is now 3 and this one insertion accounts
        // for the difference.
        table.insertRowsAtIndexPaths({ui::IndexPath::forRow(2, 0)}, ui::TableViewRowAnimation::Fade);
        table.reloadRowsAtIndexPaths(choices, ui::TableViewRowAnimation::Fade);
        table.endUpdates();
    }
}

void EndPeriodicityViewController::endDatePicked(fnd::Date date) {
    // A pick that arrives after "no end" was chosen is dropped. Accepting it would set an end date
    // again while the table still shows two rows.
    if (!datePickerShowed_ || !periodicity_) {
        return;
    }
    periodicity_->setEndDate(OVDateBounds::endOfDay(date));
    // No table update is needed: the row count stays at 3 and the picker already shows the date.
    answer();
}

// The handler gets no arguments, so callers change the periodicity before calling this. The local
// copy keeps the function alive if the handler replaces the stored one.
void EndPeriodicityViewController::answer() {
    if (returnHandler_) {
        auto handler = returnHandler_;
        handler();
    }
}

}  // namespace orv
