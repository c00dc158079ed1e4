/*
 * Keeps a page count and two page numbers: the current page, and the displayed one that draw()
 * paints as the current dot. Setting the count or the page clamps and brings both into step; a tap
 * moves just the current page when display is deferred, until updateCurrentPageDisplay() catches
 * up. The reported sizes and the drawn row both rest on sizeForNumberOfPages(), so a change to its
 * formula also moves the dots.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

namespace ui {

void PageControl::setNumberOfPages(int64_t pages) {
    numberOfPages_ = std::max<int64_t>(0, pages);
    // Clamps the old page to the new count; as this also sets displayedPage_, it ends a pending
    // deferred display.
    setCurrentPage(currentPage_);
    invalidateIntrinsicContentSize();
}

void PageControl::setCurrentPage(int64_t page) {
    // The inner max keeps the upper bound at 0 when there are no pages, as std::clamp needs its
    // bounds in order.
    currentPage_ = std::clamp<int64_t>(page, 0, std::max<int64_t>(0, numberOfPages_ - 1));
    displayedPage_ = currentPage_;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(std::optional<cg::Color> color) {
    pageTint_ = std::move(color);
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(std::optional<cg::Color> color) {
    currentTint_ = std::move(color);
    setNeedsDisplay();
}

void PageControl::updateCurrentPageDisplay() {
    displayedPage_ = currentPage_;
    setNeedsDisplay();
}

fnd::Size PageControl::sizeForNumberOfPages(int64_t pages) const {
    if (pages <= 0) {
        return {0, kHeight};
    }
    const auto count = static_cast<double>(pages);
    // For 3 pages: 3 * 7 + 2 * 9 + 2 * 9 = 57, the last term being one spacing of margin at each
    // end.
    return {count * kDotSize + (count - 1) * kDotSpacing + 2 * kDotSpacing, kHeight};
}

fnd::Size PageControl::intrinsicContentSize() const {
    return sizeForNumberOfPages(numberOfPages_);
}

fnd::Size PageControl::sizeThatFits(const fnd::Size& /*size*/) const {
    return intrinsicContentSize();
}

void PageControl::endTrackingWithTouch(const Touch& touch) {
    Control::endTrackingWithTouch(touch);
    // With no pages the upper bound of the clamp below would be -1, under its lower bound.
    if (!isTouchInside() || numberOfPages_ == 0) {
        return;
    }
    // Right to left the pages run from the right: the left half goes forward.
    const bool rightHalf = touch.locationInView(this).x >= cg::midX(bounds());
    const bool forward = rightHalf != isRightToLeft();
    const int64_t page =
        std::clamp<int64_t>(currentPage_ + (forward ? 1 : -1), 0, numberOfPages_ - 1);
    if (page == currentPage_) {
        return;
    }
    // Stored before the event goes out, so a handler reads the new page.
    currentPage_ = page;
    if (!defers_) {
        displayedPage_ = page;
    }
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    if (numberOfPages_ == 0 || (hidesForSinglePage_ && numberOfPages_ == 1)) {
        return;
    }
    const fnd::Rect b = bounds();
    // Takes off the end margins to centre the dots alone: for 3 pages 57 - 18 = 39, so in a 375
    // wide control the first dot starts at 187.5 - 19.5 = 168.
    const double width = sizeForNumberOfPages(numberOfPages_).width - 2 * kDotSpacing;
    double x = cg::midX(b) - width / 2;
    const double y = cg::midY(b) - kDotSize / 2;
    for (int64_t dot = 0; dot < numberOfPages_; ++dot) {
        // Right to left the first page's dot is the rightmost.
        const int64_t page = isRightToLeft() ? numberOfPages_ - 1 - dot : dot;
        const bool current = page == displayedPage_;
        context.setFillColor(current ? currentTint_.value_or(cg::Color::white())
                                     : pageTint_.value_or(cg::Color::white(1, 0.35)));
        context.fillEllipseInRect(fnd::Rect(x, y, kDotSize, kDotSize));
        x += kDotSize + kDotSpacing;
    }
}

bool PageControl::isRightToLeft() const {
    return effectiveUserInterfaceLayoutDirection() == UserInterfaceLayoutDirection::RightToLeft;
}

void PageControl::describeForDump(DumpAttributes& attributes) const {
    Control::describeForDump(attributes);
    attributes.emplace_back("page",
                            std::to_string(currentPage_) + "/" + std::to_string(numberOfPages_));
}

}  // namespace ui
