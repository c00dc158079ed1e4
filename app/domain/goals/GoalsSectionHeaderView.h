#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/HeaderFooterView.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace orv {

class OVBadgeLabel;

// The header of the planner's goals section, in one of three forms: the title alone, the title
// with a small badge, or the title with an action button on the trailing side. Made from its
// layout (kClassName); the background stays clear.
class GoalsSectionHeaderView : public ui::HeaderFooterView, public ThemeApplying {
public:
    static constexpr const char* kClassName = "GoalsSectionHeaderView";
    static constexpr double kHeight = 44;

    using ui::HeaderFooterView::HeaderFooterView;

    // Outlets.
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<OVBadgeLabel> badgeLabel;
    std::shared_ptr<ui::Button> actionButton;

    const std::function<void()>& actionHandler() const { return actionHandler_; }

    // Title only: badge and button hidden.
    void configureWithTitle(const std::string& title);
    // Title and badge; the button hidden.
    void configureWithTitle(const std::string& title, const std::string& badgeText);
    // Title and the action button titled `actionTitle`, which runs `actionHandler`; the badge
    // hidden.
    void configureWithTitle(const std::string& title, const std::string& actionTitle,
                            std::function<void()> actionHandler);
    // The button's touch-up-inside action: runs the handler when one is set.
    void handleActionButtonTouchUpInside();

    // A reused header never runs the action of the section it showed before.
    void prepareForReuse() override;
    void awakeFromNib() override;
    void applyTheme() override;
    void setBackgroundColor(std::optional<cg::Color> color) override;

    static void registerLayout();

private:
    std::function<void()> actionHandler_;
};

}  // namespace orv
