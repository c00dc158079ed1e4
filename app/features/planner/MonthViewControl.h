#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Date.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace orv {

class MonthViewControl;

// Told after one of the control's buttons changed the period.
class MonthViewControlDelegate {
public:
    virtual ~MonthViewControlDelegate() = default;
    virtual void monthViewControlDidChanged(MonthViewControl& /*control*/) {}
};

// A title bar for a period: the title between a previous and a next arrow (month unit), or
// the title with a clear button (day and range units).
class MonthViewControl : public ui::View {
public:
    static constexpr const char* kClassName = "MonthViewControl";
    static constexpr uint64_t kMonthUnit = 8;
    static constexpr uint64_t kDayUnit = 16;
    static constexpr double kButtonSide = 44;

    explicit MonthViewControl(const fnd::Rect& frame = {});

    std::shared_ptr<MonthViewControlDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MonthViewControlDelegate> delegate) { delegate_ = std::move(delegate); }
    uint64_t calendarUnit() const { return calendarUnit_; }
    fnd::Date startDate() const { return startDate_; }
    fnd::Date endDate() const { return endDate_; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Button> leftButton() const { return leftButton_.lock(); }
    std::shared_ptr<ui::Button> rigthButton() const { return rigthButton_.lock(); }
    std::shared_ptr<ui::Button> clearButton() const { return clearButton_.lock(); }

    // Stores the unit and period and refreshes the title; the delegate is not told.
    void showCalendarUnit(uint64_t unit, fnd::Date startDate, fnd::Date endDate);

    void leftButtonClick();
    void rigthButtonClick();
    void clearButtonClick();

protected:
    void didInit() override;

private:
    void initialize();
    void updateTitle();
    void updateTitleLayout();
    void stepMonth(int64_t months);
    fnd::Rect monthTitleFrame() const;

    std::weak_ptr<MonthViewControlDelegate> delegate_;
    uint64_t calendarUnit_ = kMonthUnit;
    fnd::Date startDate_;
    fnd::Date endDate_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Button> leftButton_;
    std::weak_ptr<ui::Button> rigthButton_;
    std::weak_ptr<ui::Button> clearButton_;
};

}  // namespace orv
