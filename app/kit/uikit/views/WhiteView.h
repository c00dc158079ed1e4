#pragma once

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/View.h"

namespace orv {

// A plain view filled with the theme's separator colour; screens use it for
// thin lines. One made by a layout follows theme changes; one made in code
// takes the colour once.
class WhiteView : public ui::View, public ThemeApplying {
public:
    using ui::View::View;

    // Follows theme changes from here on.
    void awakeFromNib() override;
    // Takes the current theme's separator colour again.
    void applyTheme() override;

protected:
    void didInit() override;
};

}  // namespace orv
