/*
 * Table rows for picking dates: one wraps a single picker, the other a view with a period's two
 * ends. Both hold that view weakly, so methods lock it first and skip their work on it once it is
 * gone. The picker's changes come in through the action added in setDatePicker and go out through
 * returnHandler_. The stored date_ holds what callers set and does not follow the user's turns.
 */
#include "app/kit/uikit/pickers/DatePickerCell.h"

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"

namespace orv {

// MARK: DatePickerCell

void DatePickerCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void DatePickerCell::setDatePicker(const std::shared_ptr<CustomDatePicker>& picker) {
    datePicker_ = picker;
    if (!picker) {
        return;
    }
    // The picker keeps this action, so a strong capture would tie the row's lifetime to the
    // picker's. With the weak one, a picker that outlives its row does nothing here.
    std::weak_ptr<DatePickerCell> weak = self<DatePickerCell>();
    picker->addAction(ui::ControlEvent::ValueChanged, [weak] {
        if (auto cell = weak.lock()) {
            cell->pickerValueChange();
        }
    });
}

// Several modes share one format, so the mode does not survive a round trip: setting 0 or 3 reads
// back from datePickerMode() as 1.
int64_t DatePickerCell::formatForMode(int64_t mode) {
    return mode == kModeDateAndTime ? CustomDatePicker::kDateAndTimeFormat
                                    : CustomDatePicker::kDateFormat;
}

int64_t DatePickerCell::datePickerMode() const {
    auto picker = datePicker();
    return picker && picker->format() == CustomDatePicker::kDateAndTimeFormat ? kModeDateAndTime
                                                                              : kModeDate;
}

void DatePickerCell::setDatePickerMode(int64_t mode) {
    if (auto picker = datePicker()) {
        picker->setFormat(formatForMode(mode));
    }
}

void DatePickerCell::setDatePickerMode(int64_t mode, fnd::Date date) {
    // Stored before the picker is looked up, so date() answers even for a row without a picker.
    date_ = date;
    if (auto picker = datePicker()) {
        picker->setFormat(formatForMode(mode), date);
    }
}

void DatePickerCell::setDate(std::optional<fnd::Date> date) {
    date_ = date;
    // A null date clears date_ but leaves the picker showing the date it had.
    if (auto picker = datePicker(); picker && date) {
        picker->setDate(*date);
    }
}

void DatePickerCell::setMinimumDate(std::optional<fnd::Date> date) {
    // Unlike setDate, a null goes on to the picker. The row keeps no copy of the limit, so attach
    // the picker first.
    if (auto picker = datePicker()) {
        picker->setMinimumDate(date);
    }
}

void DatePickerCell::setMaximumDate(std::optional<fnd::Date> date) {
    if (auto picker = datePicker()) {
        picker->setMaximumDate(date);
    }
}

void DatePickerCell::pickerValueChange() {
    auto picker = datePicker();
    // The picker's date is optional while the handler takes a plain date, so an empty one is not
    // reported.
    if (returnHandler_ && picker && picker->date()) {
        returnHandler_(*picker->date());
    }
}

void DatePickerCell::setTextColor(std::optional<cg::Color> color) {
    if (!color) {
        return;
    }
    UITableViewCellExtensions::setTextColor(*this, *color);
    if (auto picker = datePicker()) {
        picker->setTextColor(color);
    }
}

void DatePickerCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto picker = datePicker()) {
        const auto tint = UIColorOrvane::tintColor();
        picker->setTintColor(tint);
        // Replaces a text colour that setTextColor gave the picker earlier.
        picker->setTextColor(tint);
        picker->updateComponents();
    }
}

void DatePickerCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    namePartsAfter(*this, {{datePicker().get(), ".picker"}});
}

// MARK: CustomDatePeriodCell

void CustomDatePeriodCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

// The base is deliberately not called, so a selection from the table stops here; setHighlighted
// does the same.
void CustomDatePeriodCell::setSelected(bool /*selected*/, bool /*animated*/) {}

void CustomDatePeriodCell::setHighlighted(bool /*highlighted*/, bool /*animated*/) {}

void CustomDatePeriodCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    if (auto period = customDatePeriod()) {
        namePartsAfter(*this, {{period->startTapTarget().get(), ".start"},
                               {period->endTapTarget().get(), ".end"},
                               {period->clearButton().get(), ".clearEnd"}});
    }
}

void CustomDatePeriodCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto period = customDatePeriod()) {
        period->applyTheme();
    }
}

}  // namespace orv
