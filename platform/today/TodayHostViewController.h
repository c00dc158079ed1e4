#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/today/ExtensionContext.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace nc {

// What the Today view shows around one widget: the platform's header (the widget's name and,
// while its largest mode is expanded, "Show More" / "Show Less") and, below it, the principal
// controller's view, W points wide and as high as the controller prefers within the active
// mode's maximum (the whole maximum when it prefers no height).
class TodayHostViewController : public ui::ViewController {
public:
    static constexpr double kMargin = 8;
    static constexpr double kHeaderHeight = 40;
    static constexpr const char* kToggleButtonId = "today.header.toggle";
    static constexpr const char* kTitleLabelId = "today.header.title";

    TodayHostViewController(std::shared_ptr<ui::ViewController> principal,
                            std::shared_ptr<ExtensionContext> context, std::string title);

    // The header's button asks for the other mode.
    void setToggleAction(std::function<void()> action) { toggleAction_ = std::move(action); }

    // The widget's frame for its preferred size and the active mode.
    fnd::Size widgetSize() const;
    // Lays the header and the widget out again (after a mode or size change).
    void updateLayout();

    const std::shared_ptr<ui::ViewController>& principal() const { return principal_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void preferredContentSizeDidChangeForChildContentContainer(
        ui::ContentContainer& container) override;

private:
    void toggleTapped();
    void layoutFrames();

    std::shared_ptr<ui::ViewController> principal_;
    std::shared_ptr<ExtensionContext> context_;
    std::string title_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> toggle_;
    std::function<void()> toggleAction_;
};

}  // namespace nc
