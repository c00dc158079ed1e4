#pragma once

#include <cstdint>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/Label.h"

namespace orv {

// A count label on a rounded background in the theme's badge colour, as table cells and section
// headers made from interface files show it. Its text keeps 2 points above and below and 6 to
// either side; a text narrower than its height shows as a circle.
class OVBadgeLabel : public ui::Label, public ThemeApplying {
public:
    using ui::Label::Label;

    static cg::EdgeInsets contentInsets() { return cg::EdgeInsets{2, 6, 2, 6}; }

    void awakeFromNib() override;
    // Badge colour behind white text.
    void applyTheme() override;
    void layoutSubviews() override;
    fnd::Size intrinsicContentSize() const override;
    // The bounds less the content insets; the text is laid out and drawn in it.
    fnd::Rect textRectForBounds(const fnd::Rect& bounds, int64_t numberOfLines) const;
    void drawTextInRect(cg::Context& context, const fnd::Rect& rect);
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void updateCornerRadius();
};

}  // namespace orv
