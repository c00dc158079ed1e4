#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"

namespace orv {

// A section header that draws attention to its section: a title with
// either a count badge or an action button. The screen supplies what the
// action does; the header forgets it on reuse. Laid out by the layout
// "BannerSectionView", whose badge is the shell's badge label
// (UIKitEnvironment::makeBadgeLabel).
class BannerSectionView : public ui::HeaderFooterView, public ThemeApplying {
public:
    using ui::HeaderFooterView::HeaderFooterView;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(std::weak_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    std::shared_ptr<ui::Label> badgeLabel() const { return badgeLabel_.lock(); }
    void setBadgeLabel(std::weak_ptr<ui::Label> label) { badgeLabel_ = std::move(label); }
    std::shared_ptr<ui::Button> actionButton() const { return actionButton_.lock(); }
    void setActionButton(std::weak_ptr<ui::Button> button) { actionButton_ = std::move(button); }
    const std::function<void()>& actionHandler() const { return actionHandler_; }

    // Title only; the handler stays until reuse.
    void configureWithTitle(const std::string& title);
    void configureWithTitle(const std::string& title, const std::string& badgeText);
    void configureWithTitle(const std::string& title, const std::string& actionTitle,
                            std::function<void()> actionHandler);
    void handleActionButtonTouchUpInside(ui::Control& sender);

    void applyTheme() override;
    void prepareForReuse() override;
    void awakeFromNib() override;

private:
    void showParts(const std::string& title, bool badge, bool button);

    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> badgeLabel_;
    std::weak_ptr<ui::Button> actionButton_;
    std::function<void()> actionHandler_;
};

}  // namespace orv
