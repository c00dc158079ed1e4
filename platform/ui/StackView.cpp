/*
 * Computes the frames of a row or column of views by plain arithmetic. The setters and the changes
 * to the arrangement just mark the intrinsic size or the layout as out of date; the work happens
 * in intrinsicContentSize() and layoutSubviews(). Both start from visibleArranged() and
 * naturalSizeOf(), so the size the stack asks for and the room it hands out rest on the same
 * natural sizes. arranged_ holds no null and no duplicate, because insertArrangedSubview() is the
 * one way in.
 */
#include "platform/ui/StackView.h"

#include <algorithm>
#include <numeric>

#include "platform/graphics/Geometry.h"

namespace ui {

namespace {

// One axis of a size: along the stack or across it.
double along(const fnd::Size& size, bool horizontal) {
    return horizontal ? size.width : size.height;
}
double across(const fnd::Size& size, bool horizontal) {
    return horizontal ? size.height : size.width;
}

}  // namespace

void StackView::addArrangedSubview(const std::shared_ptr<View>& view) {
    insertArrangedSubview(view, arranged_.size());
}

void StackView::insertArrangedSubview(const std::shared_ptr<View>& view, size_t index) {
    if (!view) {
        return;
    }
    // Removing the view first turns a repeated insert into a move. The index is clamped afterwards
    // because it may then be too high: re-adding one of three views passes 3 while two are left,
    // so it lands at 2, the end.
    std::erase(arranged_, view);
    index = std::min(index, arranged_.size());
    arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (view->superview().get() != this) {
        addSubview(view);
    }
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void StackView::removeArrangedSubview(const std::shared_ptr<View>& view) {
    std::erase(arranged_, view);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void StackView::willRemoveSubview(View& subview) {
    View::willRemoveSubview(subview);
    // Keeps the arrangement from holding a view that has left the stack, for instance through
    // removeFromSuperview(). It compares addresses, as the hook receives a reference.
    std::erase_if(arranged_, [&](const auto& view) { return view.get() == &subview; });
    invalidateIntrinsicContentSize();
}

void StackView::setAxis(LayoutConstraintAxis axis) {
    axis_ = axis;
    invalidateIntrinsicContentSize();
}

void StackView::setDistribution(StackViewDistribution distribution) {
    distribution_ = distribution;
    // The distribution does not enter intrinsicContentSize(), so asking for a new layout is
    // enough.
    setNeedsLayout();
}

void StackView::setAlignment(StackViewAlignment alignment) {
    alignment_ = alignment;
    setNeedsLayout();
}

void StackView::setSpacing(double spacing) {
    spacing_ = spacing;
    invalidateIntrinsicContentSize();
}

void StackView::setLayoutMarginsRelativeArrangement(bool relative) {
    marginsRelative_ = relative;
    invalidateIntrinsicContentSize();
}

std::vector<std::shared_ptr<View>> StackView::visibleArranged() const {
    std::vector<std::shared_ptr<View>> shown;
    for (const auto& view : arranged_) {
        if (!view->isHidden()) {
            shown.push_back(view);
        }
    }
    return shown;
}

// The two sides fall back separately: a view with height 20 but no intrinsic width keeps the 20
// and takes its fitted width, or its current frame's width if the fitted one is 0. That frame may
// stem from an earlier layout.
fnd::Size StackView::naturalSizeOf(View& view) const {
    const fnd::Size intrinsic = view.intrinsicContentSize();
    fnd::Size natural = intrinsic;
    if (intrinsic.width == kNoIntrinsicMetric || intrinsic.height == kNoIntrinsicMetric) {
        const fnd::Size fitted = view.systemLayoutSizeFittingSize({});
        const fnd::Size current = view.frame().size;
        if (natural.width == kNoIntrinsicMetric) {
            natural.width = fitted.width > 0 ? fitted.width : current.width;
        }
        if (natural.height == kNoIntrinsicMetric) {
            natural.height = fitted.height > 0 ? fitted.height : current.height;
        }
    }
    return natural;
}

fnd::Size StackView::intrinsicContentSize() const {
    const bool horizontal = axis_ == LayoutConstraintAxis::Horizontal;
    const auto shown = visibleArranged();
    double length = 0;
    double thickness = 0;
    // Lengths add up along the axis while the thickest view decides across it: 40 x 20, 60 x 30
    // and 100 x 40 in a row with spacing 10 give 220 x 40.
    for (const auto& view : shown) {
        const fnd::Size natural = naturalSizeOf(*view);
        length += along(natural, horizontal);
        thickness = std::max(thickness, across(natural, horizontal));
    }
    if (shown.size() > 1) {
        length += spacing_ * static_cast<double>(shown.size() - 1);
    }
    if (marginsRelative_) {
        const cg::EdgeInsets& m = layoutMargins();
        length += horizontal ? m.horizontal() : m.vertical();
        thickness += horizontal ? m.vertical() : m.horizontal();
    }
    return horizontal ? fnd::Size{length, thickness} : fnd::Size{thickness, length};
}

fnd::Size StackView::sizeThatFits(const fnd::Size& /*size*/) const {
    return intrinsicContentSize();
}

void StackView::layoutSubviews() {
    View::layoutSubviews();
    const bool horizontal = axis_ == LayoutConstraintAxis::Horizontal;
    const auto shown = visibleArranged();
    // Returning here also keeps the unsigned count - 1 below from wrapping around.
    if (shown.empty()) {
        return;
    }
    const fnd::Rect area = marginsRelative_ ? layoutMargins().inset(bounds()) : bounds();
    const double available = along(area.size, horizontal);
    const double thickness = across(area.size, horizontal);
    const size_t count = shown.size();

    std::vector<fnd::Size> natural;
    for (const auto& view : shown) {
        natural.push_back(naturalSizeOf(*view));
    }
    std::vector<double> lengths(count);
    for (size_t i = 0; i < count; ++i) {
        lengths[i] = along(natural[i], horizontal);
    }
    const double gaps = spacing_ * static_cast<double>(count - 1);
    const double total = std::accumulate(lengths.begin(), lengths.end(), 0.0);
    // spacings[i] is the gap after view i; the last entry moves nothing.
    std::vector<double> spacings(count, spacing_);

    const LayoutConstraintAxis axis = axis_;
    auto firstLowest = [&](auto priorityOf) {
        size_t chosen = 0;
        for (size_t i = 1; i < count; ++i) {
            // The strict comparison keeps the earliest view on a tie.
            if (priorityOf(*shown[i]) < priorityOf(*shown[chosen])) {
                chosen = i;
            }
        }
        return chosen;
    };
    switch (distribution_) {
        case StackViewDistribution::Fill: {
            // One view takes the whole difference: 300 available, 20 of gaps and 200 of views
            // leave 80, so a 40 wide view grows to 120. A shortage shrinks one view to 0 at the
            // least; what is still missing is not passed on, and the views run past the end.
            const double spare = available - gaps - total;
            if (spare > 0) {
                lengths[firstLowest(
                    [&](View& v) { return v.contentHuggingPriorityForAxis(axis); })] += spare;
            } else if (spare < 0) {
                const size_t i = firstLowest(
                    [&](View& v) { return v.contentCompressionResistancePriorityForAxis(axis); });
                lengths[i] = std::max(0.0, lengths[i] + spare);
            }
            break;
        }
        case StackViewDistribution::FillEqually:
            std::fill(lengths.begin(), lengths.end(),
                      std::max(0.0, (available - gaps) / static_cast<double>(count)));
            break;
        case StackViewDistribution::FillProportionally: {
            const double room = std::max(0.0, available - gaps);
            for (double& length : lengths) {
                // A room of 280 gives a view of 40 out of 200 a length of 56. With no natural
                // length to share by, the room is split evenly, which avoids dividing by zero.
                length = total > 0 ? room * length / total : room / static_cast<double>(count);
            }
            break;
        }
        case StackViewDistribution::EqualSpacing:
            // A single view has no gap to widen, and count - 1 would be a zero divisor. With more,
            // 300 available and 200 of views leave 50 for each of two gaps; spacing_ is the lower
            // bound, even if the views then run past the end.
            if (count > 1) {
                std::fill(spacings.begin(), spacings.end(),
                          std::max(spacing_, (available - total) / static_cast<double>(count - 1)));
            }
            break;
        case StackViewDistribution::EqualCentering:
            if (count > 1) {
                // Centres evenly apart from the first view's to the last one's.
                const double firstCentre = lengths.front() / 2;
                const double lastCentre = available - lengths.back() / 2;
                // Lengths 40, 60 and 100 in 300 put the centres between 20 and 250, 115 apart; the
                // first gap is 115 - 20 - 30 = 65 and the second 35.
                const double step = (lastCentre - firstCentre) / static_cast<double>(count - 1);
                for (size_t i = 0; i + 1 < count; ++i) {
                    spacings[i] = std::max(spacing_, step - lengths[i] / 2 - lengths[i + 1] / 2);
                }
            }
            break;
    }

    // Arranged from the leading edge: from the right in right-to-left rows.
    const bool fromRight = horizontal && effectiveUserInterfaceLayoutDirection() ==
                                             UserInterfaceLayoutDirection::RightToLeft;
    double position = 0;
    for (size_t i = 0; i < count; ++i) {
        // The cap at thickness keeps the offsets below from going negative when a view is larger
        // than the area.
        double thick = std::min(across(natural[i], horizontal), thickness);
        double offset = 0;
        switch (alignment_) {
            case StackViewAlignment::Fill:
                thick = thickness;
                break;
            case StackViewAlignment::Center:
                offset = (thickness - thick) / 2;
                break;
            // Bottom has the same value as Trailing, so this case serves rows and columns; Top and
            // Leading fall into the default with offset 0.
            case StackViewAlignment::Trailing:
            case StackViewAlignment::LastBaseline:
                offset = thickness - thick;
                break;
            default:
                break;
        }
        // From the right, a first view 40 long in 300 starts at 300 - 0 - 40 = 260.
        const double start = fromRight ? available - position - lengths[i] : position;
        fnd::Rect frame =
            horizontal
                ? fnd::Rect(cg::minX(area) + start, cg::minY(area) + offset, lengths[i], thick)
                : fnd::Rect(cg::minX(area) + offset, cg::minY(area) + start, thick, lengths[i]);
        if (shown[i]->frame() != frame) {
            shown[i]->setFrame(frame);
        }
        position += lengths[i] + spacings[i];
    }
}

}  // namespace ui
