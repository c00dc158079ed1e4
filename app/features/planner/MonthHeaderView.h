#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/CollectionView.h"

namespace ui {
class Label;
}

namespace orv {

// The weekday row over the month grid: seven short weekday names from the calendar's first
// weekday, Saturday and Sunday in the inactive day colour, each as wide as a day column.
class MonthHeaderView : public ui::CollectionReusableView {
public:
    static constexpr const char* kClassName = "MonthHeaderView";

    using ui::CollectionReusableView::CollectionReusableView;

    const std::vector<std::shared_ptr<ui::Label>>& weekdayLabels() const { return weekdayLabels_; }
    double minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    double itemWidth() const { return itemWidth_; }
    void setItemWidth(double width);
    // Only the left and right insets count; top and bottom are kept at 0.
    const cg::EdgeInsets& sectionInset() const { return sectionInset_; }
    void setSectionInset(const cg::EdgeInsets& insets);

    // Texts and colours for the calendar's first weekday and the formatter locale.
    void updateLabels();
    void prepareForReuse() override;
    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    std::vector<std::shared_ptr<ui::Label>> weekdayLabels_;
    double minimumInteritemSpacing_ = 0;
    double itemWidth_ = 0;
    cg::EdgeInsets sectionInset_;
};

}  // namespace orv
