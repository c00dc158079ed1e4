#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/View.h"

namespace orv {

// A period shown as two read-only fields, begin and end, with a small
// button that clears the end (a period without end). It owns no picker: a
// tap on a field focuses it and asks the host, through a handler, to show a
// picker for that end; the host sets the dates back.
class CustomDatePeriodView : public ui::View, public ThemeApplying {
public:
    static constexpr const char* kClassName = "CustomDatePeriodView";
    using Handler = std::function<void()>;
    // true: the begin date; false: the end date.
    using ShowPicker = std::function<void(bool start)>;

    using ui::View::View;

    const std::optional<fnd::Date>& startDate() const { return startDate_; }
    void setStartDate(std::optional<fnd::Date> date);
    // None: the period has no end.
    const std::optional<fnd::Date>& endDate() const { return endDate_; }
    void setEndDate(std::optional<fnd::Date> date);

    bool isStartDateFocused() const { return startDateFocused_; }
    bool isEndDateFocused() const { return endDateFocused_; }
    void setStartDateFocused(bool focused);
    void setEndDateFocused(bool focused);
    void setStartDateFocused(bool start, bool end);

    bool showClearEndButtonIfNeed() const { return showClearEndButtonIfNeed_; }
    void setShowClearEndButtonIfNeed(bool show);

    void setClearEndDate(Handler handler) { clearEndDate_ = std::move(handler); }
    void setShowDatePickerAction(ShowPicker handler) { showDatePickerAction_ = std::move(handler); }
    void setHideDatePickerAction(Handler handler) { hideDatePickerAction_ = std::move(handler); }

    // The actions of the layout's tap targets.
    void startFieldTap();
    void endFieldTap();
    void clearButtonTap();
    // Ask the host; the date is not used.
    void showDatePickerWithDate(std::optional<fnd::Date> date);
    void hideDatePicker();

    // Outlets.
    std::shared_ptr<ui::FloatingLabelTextField> startField() const { return startField_.lock(); }
    void setStartField(const std::shared_ptr<ui::FloatingLabelTextField>& f) { startField_ = f; }
    std::shared_ptr<ui::FloatingLabelTextField> endField() const { return endField_.lock(); }
    void setEndField(const std::shared_ptr<ui::FloatingLabelTextField>& f) { endField_ = f; }
    std::shared_ptr<ui::Button> clearButton() const { return clearButton_.lock(); }
    void setClearButton(const std::shared_ptr<ui::Button>& button) { clearButton_ = button; }
    // The clear tap targets over the (read-only) fields.
    std::shared_ptr<ui::Button> startTapTarget() const { return startTapTarget_.lock(); }
    std::shared_ptr<ui::Button> endTapTarget() const { return endTapTarget_.lock(); }
    void setTapTargets(const std::shared_ptr<ui::Button>& start,
                       const std::shared_ptr<ui::Button>& end) {
        startTapTarget_ = start;
        endTapTarget_ = end;
    }

    void awakeFromNib() override;
    void applyTheme() override;

private:
    void updateClearButtonStatus();
    void applyPlaceholders();

    std::optional<fnd::Date> startDate_;
    std::optional<fnd::Date> endDate_;
    bool startDateFocused_ = false;
    bool endDateFocused_ = false;
    bool showClearEndButtonIfNeed_ = false;
    Handler clearEndDate_;
    ShowPicker showDatePickerAction_;
    Handler hideDatePickerAction_;
    std::weak_ptr<ui::FloatingLabelTextField> startField_;
    std::weak_ptr<ui::FloatingLabelTextField> endField_;
    std::weak_ptr<ui::Button> clearButton_;
    std::weak_ptr<ui::Button> startTapTarget_;
    std::weak_ptr<ui::Button> endTapTarget_;
};

}  // namespace orv
