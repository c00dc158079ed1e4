#pragma once

#include <memory>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"

namespace orv {

class OVSectionHeaderCellViewModel;
class OVBalanceSectionHeaderCellViewModel;

// The header of an account section: its title and the formatted sum of its accounts, on the
// themed placeholder colour between two separators.
class BalanceSectionHeader : public ui::HeaderFooterView, public ThemeApplying {
public:
    static constexpr const char* kClassName = "BalanceSectionHeader";
    using ui::HeaderFooterView::HeaderFooterView;
    ~BalanceSectionHeader() override;

    // Registers the class and its layout under kClassName (again: no change).
    static void registerClassAndLayout();

    std::shared_ptr<ui::View> contentContainerView() const { return contentContainerView_.lock(); }
    void setContentContainerView(const std::shared_ptr<ui::View>& v) { contentContainerView_ = v; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const std::shared_ptr<ui::Label>& label) { titleLabel_ = label; }
    std::shared_ptr<ui::Label> sumLabel() const { return sumLabel_.lock(); }
    void setSumLabel(const std::shared_ptr<ui::Label>& label) { sumLabel_ = label; }
    std::shared_ptr<ui::View> topSeparatorView() const { return topSeparatorView_.lock(); }
    void setTopSeparatorView(const std::shared_ptr<ui::View>& v) { topSeparatorView_ = v; }
    std::shared_ptr<ui::View> bottomSeparatorView() const { return bottomSeparatorView_.lock(); }
    void setBottomSeparatorView(const std::shared_ptr<ui::View>& v) { bottomSeparatorView_ = v; }

    // The title; the sum emptied.
    void configureForCellViewModel(const OVSectionHeaderCellViewModel& viewModel);
    // The title and the sum.
    void configureForBalanceCellViewModel(const OVBalanceSectionHeaderCellViewModel& viewModel);

    void awakeFromNib() override;
    void applyTheme() override;

private:
    std::weak_ptr<ui::View> contentContainerView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> sumLabel_;
    std::weak_ptr<ui::View> topSeparatorView_;
    std::weak_ptr<ui::View> bottomSeparatorView_;
};

}  // namespace orv
