#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/pickers/CustomDatePicker.h"
#include "app/kit/uikit/pickers/CustomPickerView.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/ui/PickerView.h"

namespace orv {

// A form row showing a value the user picks: a tap on the row opens the
// picker laid out under the text field, the next tap closes it. The screen
// returns cellHeight as the row's height and begins and ends table updates
// in the handlers, so the row grows and shrinks with the picker.
//
// Opening calls willBeginAnimationHandler, then inside a 0.25-second
// animation startSelectHandler, then finishBeginAnimationHandler when it
// ends; closing calls endSelectHandler inside its animation and
// finishEndAnimationHandler at the end. Each handler only when set.
class SelectCell : public TextFieldCell {
public:
    static constexpr const char* kClassName = "SelectCell";
    static constexpr double kClosedHeight = 50;
    static constexpr double kAnimationDuration = 0.25;
    // The row's alpha while an opening or closing is under way.
    static constexpr double kToggleAlpha = 0.99;
    using ValueChangedHandler = std::function<void(const fnd::Value& value)>;

    using TextFieldCell::TextFieldCell;

    bool isOpened() const { return isOpened_; }
    bool needShowClearButton() const { return needShowClearButton_; }
    void setNeedShowClearButton(bool need) { needShowClearButton_ = need; }

    std::shared_ptr<ui::View> pickerView() const { return pickerView_; }
    void setPickerView(std::shared_ptr<ui::View> picker) { pickerView_ = std::move(picker); }

    void setValueChangedHandler(ValueChangedHandler handler) {
        valueChangedHandler_ = std::move(handler);
    }
    void setStartSelectHandler(Handler handler) { startSelectHandler_ = std::move(handler); }
    void setWillBeginAnimationHandler(Handler handler) {
        willBeginAnimationHandler_ = std::move(handler);
    }
    void setFinishBeginAnimationHandler(Handler handler) {
        finishBeginAnimationHandler_ = std::move(handler);
    }
    void setEndSelectHandler(Handler handler) { endSelectHandler_ = std::move(handler); }
    void setFinishEndAnimationHandler(Handler handler) {
        finishEndAnimationHandler_ = std::move(handler);
    }

    virtual void showPicker();
    virtual void hidePicker();
    // 50 closed; open, the bottom edge of the picker.
    float cellHeight() const;
    // The picker's value changed; subclasses report it.
    virtual void pickerValueChanged() {}

    // Each highlight toggles the picker.
    void setHighlighted(bool highlighted, bool animated) override;
    using TextFieldCell::setHighlighted;
    void awakeFromNib() override;
    void layoutSubviews() override;

protected:
    const ValueChangedHandler& valueChangedHandler() const { return valueChangedHandler_; }

private:
    // One opening or closing: `during` inside the animation, `finished` when
    // it ends, then the row's alpha back to 1.
    void animateToggle(std::function<void(SelectCell&)> during,
                       std::function<void(SelectCell&)> finished);

    bool isOpened_ = false;
    bool needShowClearButton_ = false;
    std::shared_ptr<ui::View> pickerView_;
    ValueChangedHandler valueChangedHandler_;
    Handler startSelectHandler_;
    Handler willBeginAnimationHandler_;
    Handler finishBeginAnimationHandler_;
    Handler endSelectHandler_;
    Handler finishEndAnimationHandler_;
};

// A selection row over a date: the picker is a CustomDatePicker, the
// field shows the date in the medium style.
class SelectDateCell : public SelectCell {
public:
    static constexpr const char* kClassName = "SelectDateCell";

    using SelectCell::SelectCell;

    const std::optional<fnd::Date>& date() const { return date_; }
    // A date is shown (with the clear button when needShowClearButton);
    // none empties the field and hides the clear button.
    void setDate(std::optional<fnd::Date> date);
    std::shared_ptr<CustomDatePicker> datePicker() const;

    // Without a date, the picker starts at now and the row shows it at once.
    void showPicker() override;
    // Reports the picker's date, then shows it.
    void pickerValueChanged() override;
    void awakeFromNib() override;
    void applyTheme() override;

private:
    std::optional<fnd::Date> date_;
};

// A selection row over a short list: its own one-wheel picker of items
// ("title" shown, "object" handed back). The chosen value is the row's
// object.
class SelectPickerCell : public SelectCell,
                         public ui::PickerViewDataSource,
                         public ui::PickerViewDelegate {
public:
    static constexpr const char* kClassName = "SelectPickerCell";
    static constexpr double kRowHeight = 35;

    using SelectCell::SelectCell;

    std::shared_ptr<ui::PickerView> listPicker() const;
    const std::vector<PickerItem>& itemsArray() const { return itemsArray_; }
    // Reloads the wheel; a set object is selected again.
    void setItemsArray(std::vector<PickerItem> items);
    const std::optional<fnd::Value>& objectValue() const { return objectValue_; }
    // Stores the value and selects the first row carrying it.
    void setObject(std::optional<fnd::Value> object);
    // The value of the selected row; none when no row is selected, as
    // while the row's object is one no item carries.
    std::optional<fnd::Value> selectedObject();
    const fnd::Font& font() const { return font_; }
    void setFont(const fnd::Font& font) { font_ = font; }
    // When set, each row of the wheel is "<prefix>.<row>" (what the host and assistive
    // technology name it by).
    const std::string& rowIdentifierPrefix() const { return rowIdentifierPrefix_; }
    void setRowIdentifierPrefix(std::string prefix) { rowIdentifierPrefix_ = std::move(prefix); }

    int64_t numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int64_t pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int64_t component) override;
    double pickerViewRowHeightForComponent(ui::PickerView& picker, int64_t component) override;
    std::shared_ptr<ui::View> pickerViewViewForRow(ui::PickerView& picker, int64_t row,
                                                   int64_t component,
                                                   std::shared_ptr<ui::View> reusing) override;
    void pickerViewDidSelectRow(ui::PickerView& picker, int64_t row, int64_t component) override;

    void awakeFromNib() override;
    void applyTheme() override;

private:
    void colourSelectionLines();

    std::vector<PickerItem> itemsArray_;
    std::optional<fnd::Value> objectValue_;
    // The object set is carried by no item: the wheel shows no choice.
    bool objectMissing_ = false;
    fnd::Font font_ = fnd::Font::systemFontOfSize(17);
    std::string rowIdentifierPrefix_;
};

}  // namespace orv
