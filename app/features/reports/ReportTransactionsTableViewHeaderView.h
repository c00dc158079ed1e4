/*
 * Declares a table section header that stacks a title over a strip of column titles. The
 * befriended layout builder fills in both subviews, which are held weakly, so the accessors return
 * null before the builder has run and after a subview is gone.
 */
#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/HeaderFooterView.h"

namespace ui {
class Label;
}

namespace orv {

class ReportTransactionsHeaderView;

// The header of a transactions report section (layout "ReportTransactionsTableViewHeaderView",
// reused as "SectionHeader"): the kind's name over the section's column titles.
class ReportTransactionsTableViewHeaderView : public ui::HeaderFooterView, public ThemeApplying {
public:
    static constexpr const char* kClassName = "ReportTransactionsTableViewHeaderView";
    static constexpr const char* kReuseIdentifier = "SectionHeader";
    static constexpr double kHeight = 47;
    static constexpr double kPadProHeight = 67;

    using ui::HeaderFooterView::HeaderFooterView;

    // Locks the weak reference, so a caller has to test the result for null before using it.
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ReportTransactionsHeaderView> columnsHeaderView() const {
        return columnsHeaderView_.lock();
    }

    void awakeFromNib() override;
    void applyTheme() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }
    static void registerLayout();

private:
    friend struct ReportTransactionsSectionHeaderLayout;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ReportTransactionsHeaderView> columnsHeaderView_;
};

}  // namespace orv
