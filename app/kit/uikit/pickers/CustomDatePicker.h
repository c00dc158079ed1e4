#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/pickers/DateWheels.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/PickerView.h"

namespace orv {

// The application's own date picker: a control owning one wheel picker that
// it fills itself, in the theme's colours, the formatting locale and the
// wheel order of that locale's patterns.
//
// Format 1 shows year, month and day wheels; any other format (callers use
// 0) one date wheel (weekday, month and day in one row, "Today" for the
// current day) followed by hour and minute wheels and, in 12-hour locales,
// an AM/PM wheel. The month, day, date, hour and minute wheels turn
// endlessly (32,767 rows over which their values repeat).
//
// After each change by the user the control sends the value-changed event,
// then calls the date-changed handler with `date()`. Main thread only.
class CustomDatePicker : public ui::Control,
                         public ui::PickerViewDataSource,
                         public ui::PickerViewDelegate {
public:
    static constexpr const char* kClassName = "CustomDatePicker";
    static constexpr int64_t kDateAndTimeFormat = 0;
    static constexpr int64_t kDateFormat = 1;
    static constexpr double kRowHeight = 36;
    static constexpr double kWidth = 375;
    static constexpr double kHeight = 216;

    using DateChanged = std::function<void(fnd::Date)>;

    explicit CustomDatePicker(const fnd::Rect& frame = {});

    // MARK: value
    // None until a date or a format is set.
    std::optional<fnd::Date> date() const;
    void setDate(fnd::Date date, bool animated = false);
    int64_t format() const { return format_; }
    // A different format keeps the date (now when there is none), takes its
    // fields anew and rebuilds the wheels.
    void setFormat(int64_t format);
    // Stores the format and applies `date` even when neither changed.
    void setFormat(int64_t format, fnd::Date date);
    const std::optional<fnd::Date>& minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<fnd::Date> date);
    const std::optional<fnd::Date>& maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<fnd::Date> date);
    void setDateChanged(DateChanged handler) { dateChanged_ = std::move(handler); }

    // MARK: look
    // The colour of enabled rows; the theme's tint colour until set.
    cg::Color textColor() const;
    void setTextColor(std::optional<cg::Color> color);
    const fnd::Font& font() const { return font_; }

    // MARK: locale and wheels
    // Gives the calendar and the row titles the locale; the wheels follow
    // at the next updateComponents().
    void setLocale(const fnd::Locale& locale);
    // Rebuilds the list of wheels from the locale's patterns, reloads the
    // wheels and places each without animation.
    void updateComponents();
    // The wheel kinds (DateWheels::Kind), in wheel order.
    const std::vector<int64_t>& components() const { return components_; }
    // Whether hours run 0-23; decided once, from the short time text.
    bool is24HourFormat();
    // Turns every day or date wheel `count` rows on, as the user would.
    void scrollDateFor(int64_t count);

    std::shared_ptr<fnd::Calendar> calendar() const { return calendar_; }
    std::shared_ptr<ui::PickerView> picker() const { return picker_; }
    const fnd::DateComponents& currentDateComponents() const { return current_; }

    // The values of a wheel kind and its rows.
    DateWheels::Range rangeOfKind(int64_t kind);
    // The text of a row (without its colour), and whether choosing it gives
    // a date within the bounds.
    std::string titleForRow(int64_t row, int64_t component);
    bool isRowEnabled(int64_t row, int64_t component);

    // MARK: wheel picker
    int64_t numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int64_t pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int64_t component) override;
    double pickerViewWidthForComponent(ui::PickerView& picker, int64_t component) override;
    double pickerViewRowHeightForComponent(ui::PickerView& picker, int64_t component) override;
    std::shared_ptr<ui::View> pickerViewViewForRow(ui::PickerView& picker, int64_t row,
                                                   int64_t component,
                                                   std::shared_ptr<ui::View> reusing) override;
    void pickerViewDidSelectRow(ui::PickerView& picker, int64_t row, int64_t component) override;

    fnd::Size intrinsicContentSize() const override;
    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    int64_t kindAt(int64_t component) const;
    int64_t componentOfKind(int64_t kind) const;
    bool hasAmPm() const { return componentOfKind(DateWheels::KindAmPm) >= 0; }
    // Takes the fields of `date` for the current format.
    void takeComponents(fnd::Date date);
    void applyDate(fnd::Date date);
    void placeComponent(int64_t component, bool animated);
    void placeAll(bool animated);
    // The fields after choosing `value` on a wheel of `kind`, before the
    // end-of-month adjustment.
    fnd::DateComponents applyingValue(fnd::DateComponents fields, int64_t kind, int64_t value,
                                      int64_t row);
    std::optional<fnd::Date> dateFrom(const fnd::DateComponents& fields) const;
    std::string number(int64_t value) const;
    std::string twoDigits(int64_t value) const;
    void refreshToday();
    void colourSelectionLines();

    int64_t format_ = kDateFormat;
    std::optional<fnd::Date> minimumDate_;
    std::optional<fnd::Date> maximumDate_;
    std::optional<cg::Color> textColor_;
    DateChanged dateChanged_;
    std::shared_ptr<fnd::Calendar> calendar_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<fnd::DateFormatter> dateFormatter_;
    std::shared_ptr<fnd::DateFormatter> titleDateFormatter_;
    // Year titles ("yyyy").
    std::shared_ptr<fnd::DateFormatter> yearFormatter_;
    // Numbers of the wheels, without grouping (its own formatter, so no
    // shared formatter loses its grouping).
    fnd::NumberFormatter numberFormatter_;
    fnd::DateComponents current_;
    bool hasComponents_ = false;
    fnd::Font font_;
    std::vector<int64_t> components_;
    std::optional<bool> is24h_;
    std::optional<fnd::Size> reloadedSize_;
    fnd::Date today_;
    std::string amSymbol_;
    std::string pmSymbol_;
};

}  // namespace orv
