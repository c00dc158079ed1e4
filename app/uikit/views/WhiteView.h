#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace orv {

// A plain view filled with the theme's separator colour; screens use it for
// thin lines. One made by a layout follows theme changes; one made in code
// takes the colour once.
class WhiteView : public ui::View {
public:
    using ui::View::View;
    ~WhiteView() override;

    // Follows theme changes from here on.
    void awakeFromNib() override;
    // Takes the current theme's separator colour again.
    virtual void applyTheme();

protected:
    void didInit() override;

private:
    void commonInit();

    fnd::NotificationObserverToken themeObserver_;
};

}  // namespace orv
