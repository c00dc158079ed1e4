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
