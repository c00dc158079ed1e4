/*
 * Themes and fills a section header whose title can stand alone, with a badge or with a button.
 * Loading sets the fonts and then the colours through applyTheme; each configureWithTitle sets the
 * text of its own part and ends in showParts, which decides the visibility of both optional parts.
 * The subviews are held weakly, so each use checks that they are still there.
 */
#include "app/kit/uikit/tablekit/BannerSectionView.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"

namespace orv {

void BannerSectionView::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    // The clear background configuration of the platform.
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
    if (auto title = titleLabel()) {
        title->setFont(UIFontOrvane::sectionHeaderFont());
    }
    if (auto badge = badgeLabel()) {
        badge->setFont(UIFontOrvane::budgetCurrencyFont());
    }
    if (auto button = actionButton()) {
        button->titleLabel()->setFont(UIFontOrvane::sectionHeaderFont());
    }
    applyTheme();
}

void BannerSectionView::applyTheme() {
    const auto tint = UIColorOrvane::tintColor();
    // With no tint the title keeps the colour it has, while the button is handed the missing tint
    // as it is.
    if (auto title = titleLabel(); title && tint) {
        title->setTextColor(*tint);
    }
    if (auto button = actionButton()) {
        button->setTintColor(tint);
    }
    // The badge is held as a plain label, so the cast finds out whether it can theme itself; a
    // missing badge also gives null here.
    if (auto* badge = dynamic_cast<ThemeApplying*>(badgeLabel().get())) {
        badge->applyTheme();
    }
}

void BannerSectionView::showParts(const std::string& title, bool badge, bool button) {
    if (auto label = titleLabel()) {
        label->setText(title);
    }
    if (auto label = badgeLabel()) {
        label->setHidden(!badge);
    }
    if (auto action = actionButton()) {
        action->setHidden(!button);
    }
}

void BannerSectionView::configureWithTitle(const std::string& title) {
    showParts(title, false, false);
}

// Two strings mean a badge; a third argument, the handler, selects the button overload. A handler
// stored earlier is left alone here.
void BannerSectionView::configureWithTitle(const std::string& title, const std::string& badgeText) {
    if (auto badge = badgeLabel()) {
        badge->setText(badgeText);
    }
    showParts(title, true, false);
}

void BannerSectionView::configureWithTitle(const std::string& title, const std::string& actionTitle,
                                           std::function<void()> actionHandler) {
    if (auto button = actionButton()) {
        button->setTitle(actionTitle, ui::ControlStates::Normal);
    }
    // Replaces any earlier handler. An empty one is accepted, and a tap then does nothing.
    actionHandler_ = std::move(actionHandler);
    showParts(title, false, true);
}

void BannerSectionView::handleActionButtonTouchUpInside(ui::Control& /*sender*/) {
    if (actionHandler_) {
        actionHandler_();
    }
}

void BannerSectionView::prepareForReuse() {
    ui::HeaderFooterView::prepareForReuse();
    // Also releases whatever the handler captured, and keeps a reused header from running the
    // previous section's action.
    actionHandler_ = nullptr;
}

}  // namespace orv
