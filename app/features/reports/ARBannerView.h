#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace orv {

// The banner under the report list that invites to the augmented-reality reports (layout
// "ARBannerView"): the AR picture "arIcon", a title ("ARReportsTitle") and a line of text
// ("ARBannerText"), in the theme's tint on a backdrop of the budget fill colour with corners
// of radius 5.
class ARBannerView : public ui::View {
public:
    static constexpr const char* kClassName = "ARBannerView";

    using ui::View::View;

    std::shared_ptr<ui::ImageView> iconView() const { return iconView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> textLabel() const { return textLabel_.lock(); }

    void applyTheme();
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    std::weak_ptr<ui::ImageView> iconView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> textLabel_;
    std::weak_ptr<ui::View> backdrop_;
};

}  // namespace orv
