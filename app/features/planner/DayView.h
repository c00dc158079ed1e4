#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/Control.h"

namespace ui {
class Label;
class View;
}  // namespace ui

namespace orv {

// The tile that shows a date in large type: the day number with the month and year and the
// weekday beside it (style 0), or the month and year alone (any other style). Mirrored in a
// right-to-left layout. A tap on it reaches the control's actions. Main thread only.
class DayView : public ui::Control, public ThemeApplying {
public:
    static constexpr const char* kClassName = "DayView";
    static constexpr double kDayFontSize = 68;
    static constexpr double kSideFontSize = 17;
    static constexpr double kMonthStyleFontSize = 34;
    // Gaps after the day number: the month and weekday lines, the separator.
    static constexpr double kTextGap = 12;
    static constexpr double kSeparatorGap = 4;
    // The separator stops this far inside the number's top and bottom.
    static constexpr double kSeparatorInset = 18;

    using ui::Control::Control;

    int32_t style() const { return style_; }
    void setStyle(int32_t style);
    fnd::Date date() const { return date_; }
    void setDate(fnd::Date date);
    const cg::EdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const cg::EdgeInsets& insets);

    std::shared_ptr<ui::Label> dayLabel() const { return dayLabel_.lock(); }
    std::shared_ptr<ui::Label> monthLabel() const { return monthLabel_.lock(); }
    std::shared_ptr<ui::Label> weekdayLabel() const { return weekdayLabel_.lock(); }
    std::shared_ptr<ui::View> separatorView() const { return separatorView_.lock(); }
    // Labels that only an interface file supplies.
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const std::shared_ptr<ui::Label>& label) { titleLabel_ = label; }
    std::shared_ptr<ui::Label> dateLabel() const { return dateLabel_.lock(); }
    void setDateLabel(const std::shared_ptr<ui::Label>& label) { dateLabel_ = label; }
    // The title label's text ("" without one).
    std::string title() const;

    // Renders the texts again from the style and the date in the current language.
    void updateText();
    void applyTheme() override;
    void layoutSubviews() override;

    // The height of the lowercase letters of the font (the measurer gives no x-height: it is
    // taken as three quarters of the capital height, as in the shipped font).
    static double xHeightOfFont(const fnd::Font& font);

protected:
    void didInit() override;

private:
    int32_t style_ = 0;
    fnd::Date date_;
    cg::EdgeInsets contentEdgeInsets_{0, 0, 0, 0};
    std::weak_ptr<ui::Label> dayLabel_;
    std::weak_ptr<ui::Label> monthLabel_;
    std::weak_ptr<ui::Label> weekdayLabel_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> dateLabel_;
    std::weak_ptr<ui::View> separatorView_;
};

}  // namespace orv
