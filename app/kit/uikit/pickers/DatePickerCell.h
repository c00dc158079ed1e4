#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/pickers/CustomDatePeriodView.h"
#include "app/kit/uikit/pickers/CustomDatePicker.h"

namespace orv {

// A row wrapping a date picker: every change of the picker goes to the
// return handler. The mode is the platform's date-picker mode (0 time,
// 1 date, 2 date and time, 3 countdown); date and time shows the picker's
// date-and-time format, every other mode its date format.
class DatePickerCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "DatePickerCell";
    static constexpr int64_t kModeTime = 0;
    static constexpr int64_t kModeDate = 1;
    static constexpr int64_t kModeDateAndTime = 2;
    static constexpr int64_t kModeCountDownTimer = 3;
    static constexpr double kHeight = 216;
    using ReturnHandler = std::function<void(const fnd::Date& date)>;

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<CustomDatePicker> datePicker() const { return datePicker_.lock(); }
    void setDatePicker(const std::shared_ptr<CustomDatePicker>& picker);
    std::shared_ptr<ui::View> pickerBackgroundView() const { return pickerBackgroundView_; }
    void setPickerBackgroundView(std::shared_ptr<ui::View> view) {
        pickerBackgroundView_ = std::move(view);
    }

    const std::optional<fnd::Date>& date() const { return date_; }
    void setDate(std::optional<fnd::Date> date);
    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }
    void setMinimumDate(std::optional<fnd::Date> date);
    void setMaximumDate(std::optional<fnd::Date> date);
    // 2 for the date-and-time format, 1 for any other.
    int64_t datePickerMode() const;
    void setDatePickerMode(int64_t mode);
    void setDatePickerMode(int64_t mode, fnd::Date date);
    // The row's label colour, and the picker's text colour when set.
    void setTextColor(std::optional<cg::Color> color);

    // The picker's value-changed action.
    void pickerValueChange();
    void awakeFromNib() override;
    void applyTheme() override;
    // Names the picker after the row ("<row>.picker").
    void layoutSubviews() override;

private:
    static int64_t formatForMode(int64_t mode);

    std::weak_ptr<CustomDatePicker> datePicker_;
    std::shared_ptr<ui::View> pickerBackgroundView_;
    std::optional<fnd::Date> date_;
    ReturnHandler returnHandler_;
};

// A row holding a period's two fields; it neither selects nor highlights.
class CustomDatePeriodCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "CustomDatePeriodCell";

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<CustomDatePeriodView> customDatePeriod() const {
        return customDatePeriod_.lock();
    }
    void setCustomDatePeriod(const std::shared_ptr<CustomDatePeriodView>& view) {
        customDatePeriod_ = view;
    }

    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;
    using BaseTableCell::setHighlighted;
    using BaseTableCell::setSelected;
    void awakeFromNib() override;
    void applyTheme() override;
    // Names the fields' tap targets and the clear button after the row ("<row>.start", ".end",
    // ".clearEnd").
    void layoutSubviews() override;

private:
    std::weak_ptr<CustomDatePeriodView> customDatePeriod_;
};

}  // namespace orv
