#pragma once

#include <memory>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

// The kit's section header: a themed title that shrinks to fit and an
// activity indicator after it. Its background stays clear: setting a
// background colour does nothing.
class SectionHeaderView : public ui::HeaderFooterView, public ThemeApplying {
public:
    static constexpr const char* kClassName = "SectionHeaderView";
    using ui::HeaderFooterView::HeaderFooterView;

    std::shared_ptr<ui::Label> titleLabel;
    ui::LayoutConstraintPtr titleLabelLeftSpaceConstraint;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator;
    ui::LayoutConstraintPtr titleRightConstraint;

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;
    void setBackgroundColor(std::optional<cg::Color> color) override;
};

// The same header used at the bottom of a section.
class BottomSectionHeaderView : public SectionHeaderView {
public:
    static constexpr const char* kClassName = "BottomSectionHeaderView";
    using SectionHeaderView::SectionHeaderView;
};

}  // namespace orv
