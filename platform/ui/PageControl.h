#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/Control.h"

namespace ui {

// A row of dots, one a page, the current one solid. A tap on the left half
// of the control goes back a page, on the right half forward, and sends
// ValueChanged when the page changed (with defersCurrentPageDisplay the
// dots keep showing the old page until updateCurrentPageDisplay). In a
// right-to-left layout the row is mirrored: the first page's dot is the
// rightmost and the left half goes forward.
class PageControl : public Control {
public:
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;
    static constexpr double kHeight = 26;

    using Control::Control;

    int64_t numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(int64_t pages);
    int64_t currentPage() const { return currentPage_; }
    // Clamped to the pages there are.
    void setCurrentPage(int64_t page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    const std::optional<cg::Color>& pageIndicatorTintColor() const { return pageTint_; }
    void setPageIndicatorTintColor(std::optional<cg::Color> color);
    const std::optional<cg::Color>& currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<cg::Color> color);
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool defers) { defers_ = defers; }
    void updateCurrentPageDisplay();
    // The page the dots show as current.
    int64_t displayedPage() const { return displayedPage_; }

    fnd::Size sizeForNumberOfPages(int64_t pages) const;
    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void endTrackingWithTouch(const Touch& touch) override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    bool isRightToLeft() const;

    int64_t numberOfPages_ = 0;
    int64_t currentPage_ = 0;
    int64_t displayedPage_ = 0;
    bool hidesForSinglePage_ = false;
    bool defers_ = false;
    std::optional<cg::Color> pageTint_;
    std::optional<cg::Color> currentTint_;
};

}  // namespace ui
