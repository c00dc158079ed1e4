/*
 * Gives the list's rows their shared clear look and strokes a separator along the bottom edge.
 * Rows start with the separator on, and a subclass or owner can switch it off.
 */
#include "extensions/today/views/TodayBaseTableViewCell.h"

#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/TodayRightToLeft.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

namespace orv::today {

void TodayBaseTableViewCell::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundView(ui::create<ui::ImageView>(cg::Image::imageNamed(kEmptyBackground)));
    fixRightToLeftConstraints(*contentView());
}

void TodayBaseTableViewCell::draw(cg::Context& context, const fnd::Rect& rect) {
    ui::TableViewCell::draw(context, rect);
    if (!drawSeparator_) {
        return;
    }
    const fnd::Size size = frame().size;
    context.setStrokeColor(todayColor(TodayColorRole::separator, attachedTheme(*this)));
    context.moveToPoint(kSeparatorInset, size.height);
    // The line is centred on the bottom edge: in a 320 × 49 row it runs from (13, 49) to (307,
    // 49).
    context.addLineToPoint(size.width - kSeparatorInset, size.height);
    context.strokePath();
}

}  // namespace orv::today
