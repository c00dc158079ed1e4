/*
 * Drives form rows that unfold a picker beneath a text field, one kind for a date and one for an
 * item of a list. A highlight flips the open flag and runs one animation; the flag and the
 * picker's frame together decide the row height that the host reads back. The base row holds the
 * picker as a plain view, and the subclasses cast it to the type they need and do without it when
 * the cast fails. Picks come back through a control action or the picker's delegate and end in the
 * value-changed handler.
 */
#include "app/kit/uikit/pickers/SelectCell.h"

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/kit/uikit/pickers/PickerViewExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Label.h"

namespace orv {

// MARK: SelectCell

void SelectCell::awakeFromNib() {
    TextFieldCell::awakeFromNib();
    setUseCustomSelection(false);
    // The clear button is made and placed once, then waits hidden.
    setShowClearButton(true);
    setShowClearButton(false);
    setBackgroundColor(cg::Color::clear());
    // The value is picked, not typed: a tap on the field is a tap on the row.
    if (auto field = textField()) {
        field->setUserInteractionEnabled(false);
    }
}

void SelectCell::layoutSubviews() {
    TextFieldCell::layoutSubviews();
    auto field = textField();
    if (!field) {
        return;
    }
    if (cellTintColor()) {
        field->setTextColor(*cellTintColor());
    }
    if (const auto& clear = clearButtonIfMade()) {
        fnd::Rect frame = clear->frame();
        // Centres the button on the field and keeps its x and size: a field with its middle at 25
        // and a button 20 high give y = 25 - 10 = 15.
        frame.origin.y = cg::midY(field->frame()) - frame.height() / 2;
        clear->setFrame(frame);
    }
}

// Acts when the highlight goes on, since the release that follows a tap must not undo the toggle.
// The base is told to animate whatever the caller asked.
void SelectCell::setHighlighted(bool highlighted, bool /*animated*/) {
    setAlpha(kToggleAlpha);
    TextFieldCell::setHighlighted(highlighted, true);
    if (highlighted) {
        if (isOpened_) {
            hidePicker();
        } else {
            showPicker();
        }
    }
}

float SelectCell::cellHeight() const {
    if (!isOpened_ || !pickerView_) {
        return float(kClosedHeight);
    }
    return float(cg::maxY(pickerView_->frame()));
}

void SelectCell::animateToggle(std::function<void(SelectCell&)> during,
                               std::function<void(SelectCell&)> finished) {
    // The animation can outlast the row, so its blocks hold a weak reference and do nothing once
    // the row is gone.
    std::weak_ptr<SelectCell> weak = self<SelectCell>();
    ui::View::animateWithDuration(
        kAnimationDuration, 0, ui::AnimationOption::CurveEaseOut,
        [weak, during = std::move(during)] {
            if (auto cell = weak.lock()) {
                during(*cell);
            }
        },
        [weak, finished = std::move(finished)](bool) {
            if (auto cell = weak.lock()) {
                finished(*cell);
                cell->setAlpha(1);
            }
        });
}

void SelectCell::showPicker() {
    // The flag flips before the handlers run, so a table update begun in willBeginAnimationHandler
    // already gets the open height from cellHeight.
    isOpened_ = true;
    if (pickerView_) {
        // A hidden view would not show the fade, so the picker is unhidden at alpha 0 before the
        // animation takes it to 1.
        pickerView_->setHidden(false);
        pickerView_->setAlpha(0);
    }
    if (willBeginAnimationHandler_) {
        willBeginAnimationHandler_();
    }
    animateToggle(
        [](SelectCell& cell) {
            if (cell.pickerView_) {
                cell.pickerView_->setAlpha(1);
            }
            if (cell.startSelectHandler_) {
                cell.startSelectHandler_();
            }
            if (auto field = cell.textField()) {
                field->setHighlighted(true);
            }
        },
        [](SelectCell& cell) {
            if (cell.pickerView_) {
                cell.pickerView_->setNeedsDisplay();
            }
            if (cell.finishBeginAnimationHandler_) {
                cell.finishBeginAnimationHandler_();
            }
        });
}

void SelectCell::hidePicker() {
    // Lowered first, so endSelectHandler already reads 50 from cellHeight while the picker is
    // still fading.
    isOpened_ = false;
    animateToggle(
        [](SelectCell& cell) {
            if (cell.pickerView_) {
                cell.pickerView_->setAlpha(0);
            }
            if (auto field = cell.textField()) {
                field->setTextColor(cell.cellTintColor().value_or(cg::Color::white()));
                field->setHighlighted(false);
            }
            if (cell.endSelectHandler_) {
                cell.endSelectHandler_();
            }
        },
        [](SelectCell& cell) {
            if (cell.pickerView_) {
                cell.pickerView_->setHidden(true);
            }
            if (cell.finishEndAnimationHandler_) {
                cell.finishEndAnimationHandler_();
            }
        });
}

// MARK: SelectDateCell

std::shared_ptr<CustomDatePicker> SelectDateCell::datePicker() const {
    return std::dynamic_pointer_cast<CustomDatePicker>(pickerView());
}

void SelectDateCell::awakeFromNib() {
    SelectCell::awakeFromNib();
    if (auto picker = datePicker()) {
        // The row owns the picker and the picker holds this action, so a strong capture would keep
        // both alive. The picker has to be in place by now, since setPickerView does not hook one
        // up.
        std::weak_ptr<SelectDateCell> weak = self<SelectDateCell>();
        picker->addAction(ui::ControlEvent::ValueChanged, [weak] {
            if (auto cell = weak.lock()) {
                cell->pickerValueChanged();
            }
        });
    }
}

void SelectDateCell::setDate(std::optional<fnd::Date> date) {
    date_ = date;
    auto field = textField();
    if (date) {
        if (auto picker = datePicker()) {
            picker->setDate(*date);
        }
        if (field) {
            field->setText(OVDateFormatters::dateFormatterMediumDate()->stringFromDate(*date));
        }
        // The flag is read when a date is set, so setNeedShowClearButton has to come before
        // setDate to affect the button.
        if (needShowClearButton()) {
            setShowClearButton(true);
        }
    } else {
        if (field) {
            field->setText("");
        }
        setShowClearButton(false);
    }
}

void SelectDateCell::showPicker() {
    if (!date_) {
        if (auto picker = datePicker()) {
            picker->setDate(fnd::Date::now());
            picker->layoutIfNeeded();
            // Takes the date back from the picker rather than the time passed in, so the field
            // agrees with the picker. This path does not call valueChangedHandler.
            setDate(picker->date());
        }
    }
    SelectCell::showPicker();
}

void SelectDateCell::pickerValueChanged() {
    auto picker = datePicker();
    if (!picker || !picker->date()) {
        return;
    }
    const fnd::Date picked = *picker->date();
    // The host hears of the new date while the row still holds the old one. The setDate that
    // follows overrides a date the handler may have set itself.
    if (valueChangedHandler()) {
        valueChangedHandler()(fnd::Value(picked));
    }
    setDate(picked);
}

void SelectDateCell::applyTheme() {
    SelectCell::applyTheme();
    if (auto picker = datePicker()) {
        const auto tint = UIColorOrvane::tintColor();
        picker->setTintColor(tint);
        picker->setTextColor(tint);
        picker->updateComponents();
    }
}

// MARK: SelectPickerCell

std::shared_ptr<ui::PickerView> SelectPickerCell::listPicker() const {
    return std::dynamic_pointer_cast<ui::PickerView>(pickerView());
}

void SelectPickerCell::awakeFromNib() {
    SelectCell::awakeFromNib();
    // Items and font set before this point are replaced, so configure the row after it has been
    // loaded.
    itemsArray_.clear();
    font_ = UIFontOrvane::titleCellFont();
    if (auto picker = listPicker()) {
        auto self = this->self<SelectPickerCell>();
        picker->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
        picker->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
    }
}

void SelectPickerCell::setItemsArray(std::vector<PickerItem> items) {
    itemsArray_ = std::move(items);
    if (auto picker = listPicker()) {
        picker->reloadAllComponents();
    }
    // The object may have been set before the list, or sit at another row in the new one. With 20
    // set while the list is empty nothing matches; once 10, 20, 30 arrive, this selects row 1.
    if (objectValue_) {
        setObject(objectValue_);
    }
}

void SelectPickerCell::setObject(std::optional<fnd::Value> object) {
    objectValue_ = object;
    NewSwipeTableViewCell::setObject(object ? std::make_shared<fnd::Value>(*object) : nullptr);
    // Cleared before the early return, so that no mark from an earlier object outlives it. Setting
    // none leaves the wheel on its row.
    objectMissing_ = false;
    auto picker = listPicker();
    if (!picker || !object) {
        return;
    }
    for (size_t row = 0; row < itemsArray_.size(); ++row) {
        if (itemsArray_[row].object == *object) {
            picker->selectRow(int64_t(row), 0, false);
            return;
        }
    }
    // The wheel is not moved for an unmatched object, say 99 among 10, 20 and 30; the flag keeps
    // selectedObject from returning the row it rests on.
    objectMissing_ = true;
}

std::optional<fnd::Value> SelectPickerCell::selectedObject() {
    auto picker = listPicker();
    if (!picker || objectMissing_) {
        return std::nullopt;
    }
    const int64_t row = picker->selectedRowInComponent(0);
    if (row < 0 || row >= int64_t(itemsArray_.size())) {
        return std::nullopt;
    }
    return itemsArray_[size_t(row)].object;
}

void SelectPickerCell::colourSelectionLines() {
    auto picker = listPicker();
    if (picker) {
        if (auto color = UIColorOrvane::pickerSelectionIndicatorColor()) {
            PickerViewExtensions::customizeSelectionIndicatorWithColor(*picker, *color);
        }
    }
}

int64_t SelectPickerCell::numberOfComponentsInPickerView(ui::PickerView& /*picker*/) {
    return 1;
}

int64_t SelectPickerCell::pickerViewNumberOfRowsInComponent(ui::PickerView& /*picker*/,
                                                            int64_t /*component*/) {
    return int64_t(itemsArray_.size());
}

double SelectPickerCell::pickerViewRowHeightForComponent(ui::PickerView& /*picker*/,
                                                         int64_t /*component*/) {
    return kRowHeight;
}

std::shared_ptr<ui::View> SelectPickerCell::pickerViewViewForRow(
    ui::PickerView& /*picker*/, int64_t row, int64_t /*component*/,
    std::shared_ptr<ui::View> reusing) {
    colourSelectionLines();
    // A null view or one that is no label makes the cast null and leads to a new label. A recycled
    // label may still carry another row's title, so the text is checked again below.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) {
        label = ui::create<ui::Label>();
        label->setFont(font_);
    }
    const std::string title =
        row >= 0 && row < int64_t(itemsArray_.size()) ? itemsArray_[size_t(row)].title : "";
    if (label->text() != title) {
        label->setText(title);
    }
    if (label->textAlignment() != fnd::TextAlignment::Center) {
        label->setTextAlignment(fnd::TextAlignment::Center);
    }
    const cg::Color colour =
        cellTintColor().value_or(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    if (label->textColor() != colour) {
        label->setTextColor(colour);
    }
    if (!rowIdentifierPrefix_.empty()) {
        label->setAccessibilityIdentifier(rowIdentifierPrefix_ + "." + std::to_string(row));
    }
    return label;
}

void SelectPickerCell::pickerViewDidSelectRow(ui::PickerView& /*picker*/, int64_t row,
                                              int64_t /*component*/) {
    colourSelectionLines();
    if (row < 0 || row >= int64_t(itemsArray_.size())) {
        return;
    }
    // A copy, because the handler may replace the list that the item lives in.
    const fnd::Value object = itemsArray_[size_t(row)].object;
    objectValue_ = object;
    objectMissing_ = false;
    // The base setter is called directly, as this class's setObject would search the list and
    // select a row again. With duplicate objects that would move the wheel to the first of them.
    NewSwipeTableViewCell::setObject(std::make_shared<fnd::Value>(object));
    if (valueChangedHandler()) {
        valueChangedHandler()(object);
    }
}

void SelectPickerCell::applyTheme() {
    SelectCell::applyTheme();
    if (auto picker = listPicker()) {
        // Row colours are set as the labels are handed out, so a reload is what brings a new tint
        // to the rows on show.
        picker->reloadAllComponents();
    }
    colourSelectionLines();
}

}  // namespace orv
