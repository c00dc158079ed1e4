#pragma once

#include "platform/ui/TableViewCell.h"

namespace orv::today {

// The Today list's rows draw their own separator, inset 13 points on both sides, since the
// list draws none.
class TodayBaseTableViewCell : public ui::TableViewCell {
public:
    static constexpr double kSeparatorInset = 13;
    static constexpr const char* kEmptyBackground = "empty.png";

    using ui::TableViewCell::TableViewCell;

    // The rows lie on the widget's own background: clear, an empty picture behind them, no
    // selection look.
    void awakeFromNib() override;

    bool drawSeparator() const { return drawSeparator_; }
    void setDrawSeparator(bool draw) { drawSeparator_ = draw; }

    // After the base drawing, the separator from (13, H) to (W − 13, H) in the theme's
    // separator colour, when `drawSeparator`.
    void draw(cg::Context& context, const fnd::Rect& rect) override;

private:
    bool drawSeparator_ = true;
};

}  // namespace orv::today
