#pragma once

#include <memory>
#include <optional>

#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/TabBarAppearance.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TabBarController.h"

namespace orv {

// A tab bar controller with the application's themed, transparent bar,
// redrawn when the theme changes.
class TabBarController : public ui::TabBarController, public ControllerAnswering {
public:
    void viewDidLoad() override;
    void applyTheme() override;

    void addThemeTarget();
    void removeThemeTarget();

    // Sets the state's title colour and icon colour to `color`; with
    // `enlargeFont`, a font among the title attributes grows by 0.1 point
    // (attributes without a font keep none).
    static void configureTabBarItemStateAppearance(TabBarAppearance::ItemStateAppearance& state,
                                                   const cg::Color& color, bool enlargeFont);
    // The themed appearance: a transparent background, the theme's bar
    // shadow, normal items in the bar shadow colour and selected ones in the
    // tint colour.
    static TabBarAppearance themedAppearance(bool enlargeFont);
    // Gives `bar` the appearance as its standard look (the one it shows;
    // the scroll-edge look is the same and kept by the controllers) and
    // `backgroundImage` as its picture.
    static void applyAppearance(ui::TabBar& bar, const TabBarAppearance& appearance,
                                cg::ImagePtr backgroundImage);

    // The appearances last set on the bar.
    const std::optional<TabBarAppearance>& standardAppearance() const {
        return standardAppearance_;
    }
    const std::optional<TabBarAppearance>& scrollEdgeAppearance() const {
        return scrollEdgeAppearance_;
    }

protected:
    std::optional<TabBarAppearance> standardAppearance_;
    std::optional<TabBarAppearance> scrollEdgeAppearance_;
};

}  // namespace orv
