#pragma once

#include <functional>
#include <memory>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/HeaderFooterView.h"

namespace ui {
class Label;
class TapGestureRecognizer;
}  // namespace ui

namespace orv {

// A section header with a title and a total that runs its tap handler when tapped. Both labels
// shrink to fit their width, down to four points below their font size.
class BillsSectionHeaderView : public ui::HeaderFooterView, public ThemeApplying {
public:
    static constexpr const char* kClassName = "BillsSectionHeaderView";
    using TapHandler = std::function<void(BillsSectionHeaderView& view)>;

    using ui::HeaderFooterView::HeaderFooterView;
    ~BillsSectionHeaderView() override;

    const TapHandler& tapHandlerBlock() const { return tapHandlerBlock_; }
    void setTapHandlerBlock(TapHandler handler) { tapHandlerBlock_ = std::move(handler); }
    void tapGestureAction();
    // The colour never changes from outside.
    void setBackgroundColor(std::optional<cg::Color>) override {}

    // Outlets.
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Label> totalLabel;

    void awakeFromNib() override;
    void applyTheme() override;

private:
    TapHandler tapHandlerBlock_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
};

}  // namespace orv
