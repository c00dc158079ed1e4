/*
 * Builds the goals section's header in code and switches it between its three forms by hiding and
 * showing the badge and the button. The layout builder creates the subviews, stores them in the
 * outlets and wires the button to the header; awakeFromNib() then sets fonts and colours and signs
 * up for theme changes. Each configure call sets the visibility of both optional views, so a
 * header can go from one form to another directly. Outlets are checked before use, so a header
 * made without the layout does not crash.
 */
#include "app/domain/goals/GoalsSectionHeaderView.h"

#include "app/kit/services/OVBadgeLabel.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// 320 × 44: the title 15 in, where the lists' other section headers have theirs, the badge
// after the title's column, the button 16 from the trailing edge; all three stay centred on
// whatever height the list gives the header.
constexpr double kHeaderWidth = 320;
constexpr double kHeaderTitleLeading = CellLayouts::kTitleLeading;
constexpr double kHeaderMargin = 16;
constexpr double kHeaderButtonWidth = 90;
constexpr double kHeaderBadgeWidth = 44;

// The frames are for a width of 320, and the masks adapt them. At 375 the title grows by 55 to
// 235, while badge and button keep their widths and move right by 55.
ui::Layouts::TopLevelObjects buildHeader(ui::LayoutContext& context) {
    auto header = context.make<GoalsSectionHeaderView>(GoalsSectionHeaderView::kClassName);
    header->setFrame({0, 0, kHeaderWidth, GoalsSectionHeaderView::kHeight});
    auto& box = *header->contentView();
    box.setFrame(header->bounds());

    auto title = context.make<ui::Label>();
    title->setFrame({kHeaderTitleLeading, 12, 180, 20});
    title->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleTopMargin |
                               resize::FlexibleBottomMargin);
    box.addSubview(title);
    header->titleLabel = title;

    auto badge = context.make<OVBadgeLabel>();
    // Starts 6 after the title's 180-point column. At 320 wide it spans 201 to 245 and the button
    // starts at 214, so the two would overlap; no form shows both together.
    badge->setFrame({kHeaderTitleLeading + 186, 13, kHeaderBadgeWidth, 18});
    badge->setAutoresizingMask(resize::FlexibleLeftMargin | resize::FlexibleTopMargin |
                               resize::FlexibleBottomMargin);
    box.addSubview(badge);
    header->badgeLabel = badge;

    auto button = context.make<ui::Button>();
    // 320 - 16 - 90 puts the leading edge at 214; 7 above and below the 30-point height fill the
    // 44 points.
    button->setFrame(
        {kHeaderWidth - kHeaderMargin - kHeaderButtonWidth, 7, kHeaderButtonWidth, 30});
    button->setAutoresizingMask(resize::FlexibleLeftMargin | resize::FlexibleTopMargin |
                                resize::FlexibleBottomMargin);
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    button->setAccessibilityIdentifier("goals.header.action");
    box.addSubview(button);
    header->actionButton = button;
    // The header owns the button and the button owns this action, so a strong pointer here would
    // keep the header alive for good.
    std::weak_ptr<GoalsSectionHeaderView> weakHeader = header;
    button->addAction(ui::ControlEvent::TouchUpInside, [weakHeader] {
        if (auto owner = weakHeader.lock()) {
            owner->handleActionButtonTouchUpInside();
        }
    });
    return ui::Layouts::TopLevelObjects{header};
}

}  // namespace

void GoalsSectionHeaderView::registerLayout() {
    ui::Layouts::add(kClassName, buildHeader);
}

void GoalsSectionHeaderView::configureWithTitle(const std::string& title) {
    if (titleLabel) {
        titleLabel->setText(title);
    }
    if (badgeLabel) {
        badgeLabel->setHidden(true);
    }
    if (actionButton) {
        actionButton->setHidden(true);
    }
}

void GoalsSectionHeaderView::configureWithTitle(const std::string& title,
                                                const std::string& badgeText) {
    if (titleLabel) {
        titleLabel->setText(title);
    }
    if (badgeLabel) {
        badgeLabel->setText(badgeText);
        badgeLabel->setHidden(false);
    }
    if (actionButton) {
        actionButton->setHidden(true);
    }
}

void GoalsSectionHeaderView::configureWithTitle(const std::string& title,
                                                const std::string& actionTitle,
                                                std::function<void()> actionHandler) {
    if (titleLabel) {
        titleLabel->setText(title);
    }
    if (actionButton) {
        actionButton->setTitle(actionTitle, ui::ControlStates::Normal);
        actionButton->setHidden(false);
    }
    // An empty handler is accepted: the button still shows, and a tap on it does nothing.
    actionHandler_ = std::move(actionHandler);
    if (badgeLabel) {
        badgeLabel->setHidden(true);
    }
}

void GoalsSectionHeaderView::handleActionButtonTouchUpInside() {
    if (actionHandler_) {
        // Runs a copy because the action may reconfigure or reuse this header, which would replace
        // the stored function while it is still executing.
        auto handler = actionHandler_;
        handler();
    }
}

void GoalsSectionHeaderView::prepareForReuse() {
    ui::HeaderFooterView::prepareForReuse();
    // The forms without a button leave the handler as it is, so this is where an old section's
    // action is let go.
    actionHandler_ = nullptr;
}

void GoalsSectionHeaderView::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    // Calls the base class by name because this class's own override ignores every colour; a plain
    // call would leave the background unchanged.
    ui::View::setBackgroundColor(cg::Color::clear());
    if (titleLabel) {
        titleLabel->setFont(UIFontOrvane::sectionHeaderFont());
    }
    if (badgeLabel) {
        badgeLabel->setFont(UIFontOrvane::budgetCurrencyFont());
    }
    if (actionButton && actionButton->titleLabel()) {
        actionButton->titleLabel()->setFont(UIFontOrvane::sectionHeaderFont());
    }
    // Colours the header at once, as the registration on the next line is for later theme changes.
    applyTheme();
    UIViewThemeTarget::addThemeTarget(*this);
}

void GoalsSectionHeaderView::applyTheme() {
    // Without a tint in the theme, title and button keep the colours they have; the badge is
    // themed either way.
    if (auto tint = UIColorOrvane::tintColor()) {
        if (titleLabel) {
            titleLabel->setTextColor(*tint);
        }
        if (actionButton) {
            actionButton->setTintColor(*tint);
            actionButton->setTitleColor(*tint, ui::ControlStates::Normal);
        }
    }
    if (badgeLabel) {
        badgeLabel->applyTheme();
    }
}

// The header always stays clear over the table's background.
void GoalsSectionHeaderView::setBackgroundColor(std::optional<cg::Color> /*color*/) {}

}  // namespace orv
