#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

enum class StackViewDistribution : int64_t {
    Fill = 0,
    FillEqually = 1,
    FillProportionally = 2,
    EqualSpacing = 3,
    EqualCentering = 4,
};

enum class StackViewAlignment : int64_t {
    Fill = 0,
    Leading = 1,
    Top = 1,
    FirstBaseline = 2,
    Center = 3,
    Trailing = 4,
    Bottom = 4,
    LastBaseline = 5,
};

// Lays its arranged subviews out in a row or a column, directly (without
// constraints). Hidden arranged views take no room. Each arranged view's
// natural size is its intrinsic size, else the size its own constraints
// give it, else its current size. Distribution Fill gives the spare room to
// (or takes the missing room from) the first view with the lowest hugging
// (compression resistance) priority.
class StackView : public View {
public:
    explicit StackView(const fnd::Rect& frame = {}) : View(frame) {}

    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
    // Adds the view as arranged and as a subview.
    void addArrangedSubview(const std::shared_ptr<View>& view);
    void insertArrangedSubview(const std::shared_ptr<View>& view, size_t index);
    // Stops arranging the view; it stays a subview (as on the platform).
    void removeArrangedSubview(const std::shared_ptr<View>& view);

    LayoutConstraintAxis axis() const { return axis_; }
    void setAxis(LayoutConstraintAxis axis);
    StackViewDistribution distribution() const { return distribution_; }
    void setDistribution(StackViewDistribution distribution);
    StackViewAlignment alignment() const { return alignment_; }
    void setAlignment(StackViewAlignment alignment);
    double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    bool isLayoutMarginsRelativeArrangement() const { return marginsRelative_; }
    void setLayoutMarginsRelativeArrangement(bool relative);

    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void layoutSubviews() override;
    void willRemoveSubview(View& subview) override;

private:
    std::vector<std::shared_ptr<View>> visibleArranged() const;
    fnd::Size naturalSizeOf(View& view) const;

    std::vector<std::shared_ptr<View>> arranged_;
    LayoutConstraintAxis axis_ = LayoutConstraintAxis::Horizontal;
    StackViewDistribution distribution_ = StackViewDistribution::Fill;
    StackViewAlignment alignment_ = StackViewAlignment::Fill;
    double spacing_ = 0;
    bool marginsRelative_ = false;
};

}  // namespace ui
