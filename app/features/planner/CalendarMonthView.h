#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/View.h"

namespace ui {
class TapGestureRecognizer;
}

namespace orv {

class CalendarMonthView;

// What a month grid asks of its host: told of selection changes, asked which days carry overdue,
// planned or registered transactions.
class CalendarMonthViewDelegate {
public:
    virtual ~CalendarMonthViewDelegate() = default;
    virtual void calendarMonthViewSelectionDidChanged(CalendarMonthView& /*view*/) {}
    virtual std::optional<bool> calendarMonthViewIsDayContainOverdueTransactions(
        CalendarMonthView& /*view*/, fnd::Date /*date*/) {
        return std::nullopt;
    }
    virtual std::optional<bool> calendarMonthViewIsDayContainPlannedTransactions(
        CalendarMonthView& /*view*/, fnd::Date /*date*/) {
        return std::nullopt;
    }
    virtual std::optional<bool> calendarMonthViewIsDayContainRegisteredTransactions(
        CalendarMonthView& /*view*/, fnd::Date /*date*/) {
        return std::nullopt;
    }
};

// One day of the layer-drawn month grid: its number, a marker dot under it and, for today, an
// outline. The layer itself keeps full opacity (its selection background stays visible);
// setOpacity reaches its parts only.
class CalendarMonthViewItemLayer : public ui::Layer {
public:
    CalendarMonthViewItemLayer(fnd::Date date, const fnd::Rect& frame, bool compactMode);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isToday() const { return isToday_; }
    void setIsToday(bool today);
    bool isOther() const { return isOther_; }
    void setIsOther(bool other) { isOther_ = other; }
    bool compactMode() const { return compactMode_; }
    void setCompactMode(bool compact) { compactMode_ = compact; }
    fnd::Date date() const { return date_; }
    const fnd::DateComponents& dateComponents() const { return dateComponents_; }
    // The parts' opacity (the day's own stays 1).
    void setOpacity(double opacity);
    double partsOpacity() const { return partsOpacity_; }

    std::shared_ptr<ui::TextLayer> textLayer() const { return textLayer_.lock(); }
    std::shared_ptr<ui::ShapeLayer> indicatorLayer() const { return indicatorLayer_.lock(); }
    std::shared_ptr<ui::ShapeLayer> todayIndicatorLayer() const { return todayIndicatorLayer_.lock(); }

    // Places the number, the dot and the outline in the day's bounds.
    void layoutSublayers();

    // The dot's diameter and its gap under the number by device class.
    static double dotDiameter(bool compactMode, bool largePad, double tabBarWidth);
    static double dotGap(bool compactMode, bool largePad, double tabBarWidth);

protected:
    void didInit() override;

private:
    void build();

    fnd::Date date_;
    fnd::DateComponents dateComponents_;
    bool selected_ = false;
    bool isToday_ = false;
    bool isOther_ = false;
    bool compactMode_ = false;
    double partsOpacity_ = 1;
    std::weak_ptr<ui::TextLayer> textLayer_;
    std::weak_ptr<ui::ShapeLayer> indicatorLayer_;
    std::weak_ptr<ui::ShapeLayer> todayIndicatorLayer_;
};

// One calendar month drawn with layers: an optional title, the weekday row and one day layer per
// day of the whole weeks that hold the month (the adjacent months' days invisible and
// untappable). Today carries an outline, days with transactions a marker dot; a tap selects one
// day. "changeLanguage" rebuilds the weekday row and the days. Main thread only.
class CalendarMonthView : public ui::View, public ThemeApplying {
public:
    static constexpr const char* kClassName = "CalendarMonthView";
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
    static constexpr double kTitleHeight = 30;
    static constexpr double kSelectionRadius = 4;

    explicit CalendarMonthView(const fnd::Rect& frame = {}, bool compactMode = false);
    ~CalendarMonthView() override;

    // The sizes the grid starts with for the device class: the weekday row's height and a
    // day's size.
    struct Sizes {
        double headerHeight;
        fnd::Size itemSize;
    };
    static Sizes sizesFor(bool pad, bool compactMode, bool largePad, double tabBarWidth);
    // The spacing between days for `rows` rows in `reference` (the view's bounds, or the compact
    // grid's own reference square).
    static fnd::Point deltaFor(fnd::Size reference, const cg::EdgeInsets& inset, double headerHeight,
                               fnd::Size itemSize, int64_t rows);

    const cg::EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const cg::EdgeInsets& inset) { contentInset_ = inset; }
    bool compactMode() const { return compactMode_; }
    std::shared_ptr<CalendarMonthViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CalendarMonthViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::optional<fnd::DateComponents>& monthDateComponents() const {
        return monthDateComponents_;
    }
    void setMonthDateComponents(const fnd::DateComponents& components);
    bool showTitle() const { return showTitle_; }
    void setShowTitle(bool show);
    double headerHeight() const { return headerHeight_; }
    void setHeaderHeight(double height) { headerHeight_ = height; }
    const fnd::Size& itemSize() const { return itemSize_; }
    void setItemSize(const fnd::Size& size);

    const std::vector<std::shared_ptr<CalendarMonthViewItemLayer>>& items() const { return items_; }
    const std::vector<std::shared_ptr<ui::TextLayer>>& weekdayLabels() const {
        return weekdayLabels_;
    }
    std::shared_ptr<ui::TextLayer> titleLayer() const { return titleLayer_.lock(); }
    std::shared_ptr<ui::Layer> titleSeparatorLayer() const { return titleSeparatorLayer_.lock(); }
    int64_t selectionStartIndex() const { return selectionStartIndex_; }
    int64_t selectionEndIndex() const { return selectionEndIndex_; }

    std::optional<fnd::Date> startDateOfMonth() const { return startDateOfMonth_; }
    std::optional<fnd::Date> endDateOfMonth() const { return endDateOfMonth_; }
    std::optional<fnd::Date> startDateOfView() const { return startDateOfView_; }
    std::optional<fnd::Date> endDateOfView() const { return endDateOfView_; }
    std::optional<fnd::Date> startDateOfSelection() const { return startDateOfSelection_; }
    std::optional<fnd::Date> endDateOfSelection() const { return endDateOfSelection_; }

    // Asks the delegate for every day's marker (overdue, then planned, then registered).
    void reloadData();
    // Marks today again among the month's days.
    void reloadToday();
    // Selects the day of `date` and tells the delegate; a date outside the grid changes nothing.
    void selectDate(fnd::Date date);
    // Deselects and tells the delegate; the stored indices are forgotten too, so that a later
    // tap on the day selected before selects it again.
    void clearSelection();
    // A tap at a point of the view (the tap recogniser's action).
    void handleTapAtPoint(const fnd::Point& point);

    void layoutSubviews() override;
    void applyTheme() override;
    // The dump shows the month ("yyyy-MM"), today's day and its marker, and the selected day.
    void describeForDump(ui::DumpAttributes& attributes) const override;

protected:
    void didInit() override;

private:
    void buildWeekdayRow();
    void rebuildDays(fnd::Date date);
    void layoutWeekdayRow();
    void layoutDays();
    void updateSelection();
    void updateTitle();
    int64_t rows() const;
    fnd::Point delta(int64_t rows) const;
    bool isLargePad() const;
    double tabBarWidth() const;

    cg::EdgeInsets contentInset_{0, -1, 0, -1};
    std::weak_ptr<ui::TextLayer> titleLayer_;
    std::weak_ptr<ui::Layer> titleSeparatorLayer_;
    std::vector<std::shared_ptr<ui::TextLayer>> weekdayLabels_;
    std::vector<std::shared_ptr<CalendarMonthViewItemLayer>> items_;
    int64_t selectionStartIndex_ = kNone;
    int64_t selectionEndIndex_ = kNone;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
    fnd::NotificationObserverToken languageChangeObserver_;
    bool compactMode_ = false;
    std::weak_ptr<CalendarMonthViewDelegate> delegate_;
    std::optional<fnd::DateComponents> monthDateComponents_;
    bool showTitle_ = false;
    double headerHeight_ = 30;
    fnd::Size itemSize_{46, 44};
    std::optional<fnd::Date> startDateOfMonth_;
    std::optional<fnd::Date> endDateOfMonth_;
    std::optional<fnd::Date> startDateOfView_;
    std::optional<fnd::Date> endDateOfView_;
    std::optional<fnd::Date> startDateOfSelection_;
    std::optional<fnd::Date> endDateOfSelection_;
};

}  // namespace orv
