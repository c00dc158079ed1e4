#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/pickers/CustomDatePicker.h"
#include "app/kit/uikit/pickers/CustomPickerView.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace orv {

// The bar with which report-like screens choose their period: two joined
// segments, the begin and the end of the range, each with its caption and
// date, and with showMore a square "..." button at the trailing end.
// Tapping a segment focuses it and opens a date picker below the bar;
// turning the picker changes that end at once. The dots open the list of
// ready-made periods below the bar on the phone (and with
// needShowCustomPicker on the tablet too).
//
// Every change is reported through rangeChanged; a completed change (the
// date picker closes after a turn, the period list closes after a period
// was applied, a period applied on the tablet) also sends the value-changed
// event. The control keeps its height constraint in step with what is
// open: the bar's height closed, plus the picker's height and 1 open.
class DatePeriodViewController;

class DateRangeView : public ui::Control,
                      public ThemeApplying,
                      public ui::PopoverPresentationControllerDelegate {
public:
    static constexpr const char* kClassName = "DateRangeView";
    // The bar's height in the control's layout.
    static constexpr double kBarHeight = 44;
    static constexpr double kPickerWidth = 320;
    static constexpr double kPickerHeight = 216;
    static constexpr double kMoreWidth = 40;
    static constexpr double kAnimationDuration = 0.25;

    // Which date the user turned last (0 none, 1 begin, 2 end).
    enum UserAction : int32_t { NoAction = 0, BeginTurned = 1, EndTurned = 2 };

    using RangeChanged = std::function<void(std::optional<fnd::Date> start,
                                            std::optional<fnd::Date> end, int64_t periodType)>;
    using Handler = std::function<void()>;

    explicit DateRangeView(const fnd::Rect& frame = {});
    ~DateRangeView() override;

    // MARK: range
    const std::optional<fnd::Date>& startDate() const { return startDate_; }
    void setStartDate(std::optional<fnd::Date> date);
    const std::optional<fnd::Date>& endDate() const { return endDate_; }
    void setEndDate(std::optional<fnd::Date> date);
    int64_t periodType() const { return periodType_; }
    void setPeriodType(int64_t type) { periodType_ = type; }
    const std::optional<fnd::Date>& minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<fnd::Date> date);
    // Applies a ready-made period (0: the current dates as whole days).
    void selectPeriodWithType(int64_t type);
    // Renders both dates again and redraws.
    void reloadData();

    // MARK: focus and parts
    bool isStartDateFocused() const { return startDateFocused_; }
    bool isEndDateFocused() const { return endDateFocused_; }
    bool isMoreFocused() const { return moreFocused_; }
    bool showMore() const { return showMore_; }
    void setShowMore(bool show);
    const std::vector<int64_t>& showMorePeriodTypes() const { return showMorePeriodTypes_; }
    void setShowMorePeriodTypes(std::vector<int64_t> types);
    bool needShowCustomPicker() const { return needShowCustomPicker_; }
    void setNeedShowCustomPicker(bool need);
    bool needShowPopover() const { return needShowPopover_; }
    std::shared_ptr<ui::ViewController> parentViewController() const {
        return parentViewController_.lock();
    }
    void setParentViewController(const std::shared_ptr<ui::ViewController>& controller) {
        parentViewController_ = controller;
    }
    void setRangeChanged(RangeChanged handler) { rangeChanged_ = std::move(handler); }
    void setCloseHandler(Handler handler) { closeHandler_ = std::move(handler); }

    void showDatePickerWithDate(std::optional<fnd::Date> date);
    void hideDatePicker();
    void showMorePicker();
    void hideMorePicker();
    void showMorePopover();

    // The parts, for screens and tests.
    const std::shared_ptr<CustomDatePicker>& datePicker() const { return datePicker_; }
    const std::shared_ptr<CustomPickerView>& morePickerView() const { return morePickerView_; }
    bool isMorePickerShown() const { return morePickerIsShown_; }
    const std::string& startDateTitle() const { return startDateTitle_; }
    const std::string& endDateTitle() const { return endDateTitle_; }
    const cg::Path& startDateBackgroundPath() const { return startDateBackgroundPath_; }
    const cg::Path& endDateBackgroundPath() const { return endDateBackgroundPath_; }
    const cg::Path& moreBackgroundPath() const { return moreBackgroundPath_; }
    int32_t lastUserAction() const { return lastUserAction_; }
    // The font both dates were last drawn in.
    const fnd::Font& dateFont() const { return dateFont_; }
    ui::LayoutConstraintPtr heightConstraint();
    // The tap that closes what is open when the user taps elsewhere.
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const {
        return tapGestureRecognizer_;
    }

    // The period list shown in a popover on the tablet, while shown.
    std::shared_ptr<DatePeriodViewController> periodViewController() const {
        return viewController_.lock();
    }
    // Where the period popover points: the dots, moved 2 points to the left
    // except in right-to-left layout.
    fnd::Rect morePopoverSourceRect() const;

    // Outlets.
    std::shared_ptr<ui::ImageView> backgroundImageView() const {
        return backgroundImageView_.lock();
    }
    void setBackgroundImageView(const std::shared_ptr<ui::ImageView>& view);

    // Redraws the bar into the background image view.
    void updatePaths();
    // A single touch ending at `point` (the control's coordinates) at
    // `timestamp`; a repeated timestamp is ignored.
    void handleTouch(const fnd::Point& point, double timestamp);

    void touchesBegan(const ui::TouchSet& touches) override;
    void touchesEnded(const ui::TouchSet& touches) override;
    void layoutSubviews() override;
    void setBackgroundColor(std::optional<cg::Color> color) override;
    void didMoveToWindow() override;
    void applyTheme() override;

    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;

protected:
    void didInit() override;

private:
    void datePickerValueChanged();
    void callRangeChanged();
    void buildMorePicker();
    bool usesInlineList() const;
    bool datePickerVisible() const;
    double barHeight() const;
    void tapGestureHandler();
    void presentPeriodPopover();
    void clearMoreFocus();
    // Fades a part below the bar (the date picker or the period list) and
    // the bottom line in or out, with the height constraint set to match.
    void fadeInBelowBar(const std::shared_ptr<ui::View>& part);
    void fadeOutBelowBar(const std::shared_ptr<ui::View>& part,
                         std::function<void(DateRangeView&)> finished);
    void fadeBelowBar(const std::shared_ptr<ui::View>& part, bool in,
                      std::function<void(DateRangeView&)> finished);

    std::optional<fnd::Date> startDate_;
    std::optional<fnd::Date> endDate_;
    int64_t periodType_ = 0;
    std::optional<fnd::Date> minimumDate_;
    bool startDateFocused_ = false;
    bool endDateFocused_ = false;
    bool moreFocused_ = false;
    bool showMore_ = false;
    std::vector<int64_t> showMorePeriodTypes_;
    bool needShowPopover_ = false;
    bool needShowCustomPicker_ = false;
    std::weak_ptr<ui::ViewController> parentViewController_;
    RangeChanged rangeChanged_;
    Handler closeHandler_;

    std::weak_ptr<ui::ImageView> backgroundImageView_;
    std::string startDateTitle_;
    std::string endDateTitle_;
    cg::Path startDateBackgroundPath_;
    cg::Path endDateBackgroundPath_;
    cg::Path moreBackgroundPath_;
    fnd::Font dateFont_ = fnd::Font::boldSystemFontOfSize(15);
    std::shared_ptr<CustomDatePicker> datePicker_;
    std::shared_ptr<CustomPickerView> morePickerView_;
    std::shared_ptr<ui::View> bottomLine_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
    std::shared_ptr<ui::GestureRecognizerDelegate> tapGate_;
    std::weak_ptr<ui::View> tapHost_;
    int32_t lastUserAction_ = NoAction;
    std::shared_ptr<void> changeLanguageObserver_;
    std::weak_ptr<DatePeriodViewController> viewController_;
    bool morePickerIsShown_ = false;
    bool needUpdatePeriod_ = false;
    bool laidOut_ = false;
    std::optional<fnd::Size> drawnSize_;
    ui::LayoutConstraintPtr heightConstraint_;
    std::optional<double> lastTouchTimestamp_;
};

}  // namespace orv
