#pragma once

#include <memory>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/CollectionView.h"

namespace ui {
class Label;
}

namespace orv {

// The title of one section of the icon grid, on the placeholder colour in the theme's tint.
class IconManagerSectionHeader : public ui::CollectionReusableView, public ThemeApplying {
public:
    static constexpr const char* kClassName = "IconManagerSectionHeader";
    static constexpr double kHeight = 30;

    using ui::CollectionReusableView::CollectionReusableView;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<ui::Label> label) { titleLabel_ = std::move(label); }

    void awakeFromNib() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    // The header's interface file "IconManagerSectionHeader".
    static void registerLayout();

private:
    std::shared_ptr<ui::Label> titleLabel_;
};

}  // namespace orv
