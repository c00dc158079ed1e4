/*
 * Builds the banner's view tree in code, colours it and places its parts by arithmetic on the
 * bounds. The registered factory makes the subviews and hands them to the tree, which keeps them
 * alive; the members are weak, so the other methods lock each one before use. The factory sets
 * fonts, texts and the picture but no colours: applyTheme() has to be called for those, and again
 * when the theme changes.
 */
#include "app/features/reports/ARBannerView.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace ar_banner {

// kInset is the margin between the banner and its backdrop; kSpacing separates the backdrop's edge
// from the icon, the icon from the texts, and the texts from the right edge.
constexpr double kInset = 15;
constexpr double kIconSide = 40;
constexpr double kSpacing = 12;
constexpr double kCornerRadius = 5;

}  // namespace ar_banner

using namespace ar_banner;

// Has to run before the layout is asked for by its name. The 375 by 110 frame is a starting size;
// layoutSubviews() works from the bounds the banner has later.
void ARBannerView::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto banner = context.make<ARBannerView>(fnd::Rect(0, 0, 375, 110));
        banner->setAccessibilityIdentifier("reports.arBanner");
        auto backdrop = context.make<ui::View>();
        backdrop->layer()->setCornerRadius(kCornerRadius);
        auto icon = context.make<ui::ImageView>();
        icon->setImage(cg::Image::imageNamed("arIcon"));
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        auto title = context.make<ui::Label>();
        title->setFont(fnd::Font::boldSystemFontOfSize(15));
        title->setText(localizedText("ARReportsTitle"));
        auto text = context.make<ui::Label>();
        text->setFont(fnd::Font::systemFontOfSize(13));
        text->setNumberOfLines(2);
        text->setText(localizedText("ARBannerText"));
        // The backdrop goes in first because later subviews are drawn above earlier ones; added
        // last it would cover the icon and the texts.
        banner->addSubview(backdrop);
        banner->addSubview(icon);
        banner->addSubview(title);
        banner->addSubview(text);
        banner->backdrop_ = backdrop;
        banner->iconView_ = icon;
        banner->titleLabel_ = title;
        banner->textLabel_ = text;
        return ui::Layouts::TopLevelObjects{banner};
    });
}

void ARBannerView::applyTheme() {
    // A theme without a tint gives black icon and texts.
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    setBackgroundColor(cg::Color::clear());
    if (auto backdrop = backdrop_.lock()) {
        backdrop->setBackgroundColor(UIColorOrvane::budgetFillColor());
    }
    setTintColor(tint);
    if (auto icon = iconView_.lock()) {
        icon->setTintColor(tint);
    }
    if (auto title = titleLabel_.lock()) {
        title->setTextColor(tint);
    }
    if (auto text = textLabel_.lock()) {
        text->setTextColor(tint);
    }
}

void ARBannerView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Clamped at zero, so a banner smaller than both margins gets an empty backdrop and not a
    // negative size.
    const fnd::Rect area(kInset, kInset, std::max(0.0, bounds().width() - 2 * kInset),
                         std::max(0.0, bounds().height() - 2 * kInset));
    if (auto backdrop = backdrop_.lock()) {
        backdrop->setFrame(area);
    }
    const double left = area.origin.x + kSpacing;
    if (auto icon = iconView_.lock()) {
        icon->setFrame(fnd::Rect(left, area.origin.y + (area.height() - kIconSide) / 2, kIconSide,
                                 kIconSide));
    }
    // At 375 by 110 the backdrop is 345 by 80 at (15, 15). The icon starts at x 27 and y 15 + (80
    // - 40) / 2 = 35, the texts at x 27 + 40 + 12 = 79 with a width of 15 + 345 - 12 - 79 = 269.
    const double textLeft = left + kIconSide + kSpacing;
    const double textWidth = std::max(0.0, area.origin.x + area.width() - kSpacing - textLeft);
    if (auto title = titleLabel_.lock()) {
        title->setFrame(fnd::Rect(textLeft, area.origin.y + 10, textWidth, 20));
    }
    if (auto text = textLabel_.lock()) {
        // Under the 20-point title with a gap of 2; taking 42 off the height leaves 10 points
        // below. With a backdrop 80 high the text is 38 high.
        text->setFrame(fnd::Rect(textLeft, area.origin.y + 32, textWidth, area.height() - 42));
    }
}

}  // namespace orv
