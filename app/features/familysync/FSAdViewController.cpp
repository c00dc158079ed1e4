/*
 * Drives an introduction of two pages that scroll sideways, with a page control and the activate
 * and skip buttons below. loadContent wires the outlets and builds the pages, and needs the
 * outlets to be set before it runs. Each layout pass picks a row of sizes, writes it into the
 * constraints and works out the frames from them. The scroll view and the page control update each
 * other, and two flags keep that from running in circles: pageControlScrolls_ is off while code
 * moves things itself, and scrollingToPage_ is on during a scroll that the control started.
 */
#include "app/features/familysync/FSAdViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/familysync/FSAdSchedule.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/familysync/FSAdPageView.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {
namespace {

// The introduction's own colours: it looks the same in every theme.
const cg::Color kFSAdBackground(252.0 / 255, 252.0 / 255, 252.0 / 255, 1);
const cg::Color kFSAdIndicator(162.0 / 255, 162.0 / 255, 162.0 / 255, 1);
const cg::Color kFSAdSkipTitle(111.0 / 255, 111.0 / 255, 111.0 / 255, 1);
// Deep enough for the white title to read (4.7:1).
const cg::Color kFSAdActivate(0.0, 0.44, 0.9, 1);

// Used for the texts of the pages as well as for their titles.
constexpr const char* kFSAdTitleFontName = "HelveticaNeue-Light";
constexpr const char* kFSAdActivateFontName = "HelveticaNeue-Medium";
constexpr const char* kFSAdSkipFontName = "HelveticaNeue";
// The buttons keep this much of the view's width free at their sides.
constexpr double kFSAdButtonsMargin = 15;

std::string fsAdText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Without a measurer the width counts as 0, so only the padding is weighed against the button.
double fsAdTitleWidth(const std::string& title, const fnd::Font& font) {
    const auto measurer = fnd::TextMeasurer::shared();
    return measurer ? measurer->widthOfString(title, font) : 0;
}

}  // namespace

FSAdViewController::FSAdViewController() = default;

FSAdViewController::~FSAdViewController() = default;

bool FSAdViewController::needShowBeforeSync() {
    return FSAdSchedule::needShowBeforeSync();
}

// Picks one row of sizes. A phone is judged by its screen and a tablet by the view, so a tablet's
// split view gets smaller sizes than its full screen. The rows are positional: a value added to
// one must be added to the others, in the order of the fields in Sizes.
FSAdViewController::Sizes FSAdViewController::sizesFor(bool pad, bool largePad,
                                                       const fnd::Size& screen,
                                                       const fnd::Size& view) {
    // clang-format off
    //       title text button image imageTop textTop scrollTop pcTop actTop actH skipTop
    //       skipH width bottom
    if (!pad) {
        // The longer side is the same in both orientations, so turning a phone keeps its row. A
        // 375 by 667 phone is not below 667 and takes the 26-point row.
        const double side = std::max(screen.width, screen.height);
        if (side < 667) {
            return {22, 15, 17, 150, 10, 8, 10, 4, 8, 44, 4, 36, 260, 8};
        }
        if (side < 736) {
            return {26, 17, 18, 190, 20, 10, 16, 6, 12, 48, 4, 40, 300, 12};
        }
        if (side < 812) {
            return {28, 18, 19, 220, 30, 12, 20, 8, 14, 50, 6, 40, 320, 14};
        }
        return {30, 18, 19, 220, 40, 12, 24, 10, 16, 52, 6, 40, 320, 16};
    }
    const double width = view.width;
    const bool landscape = view.width > view.height;
    // largePad wins whatever the width, so a large tablet keeps this row even in a narrow split
    // view. Another tablet with a view of 1024 by 768 gets here by width, with the landscape
    // picture of 280.
    if (largePad || width > 1000) {
        return {40, 24, 24, landscape ? 280.0 : 360.0, landscape ? 40.0 : 100.0,
                16, 30, 16, 24, 60, 8, 48, 420, 40};
    }
    if (width >= 700) {
        return {36, 22, 22, landscape ? 240.0 : 300.0, landscape ? 30.0 : 80.0,
                14, 30, 14, 20, 56, 8, 44, 400, 32};
    }
    if (width >= 600) {
        return {32, 20, 20, 240, 60, 12, 24, 12, 18, 52, 6, 44, 360, 24};
    }
    if (width >= 500) {
        return {30, 19, 20, 220, 50, 12, 24, 10, 16, 52, 6, 44, 340, 24};
    }
    // A view exactly 320 wide falls through to the smallest row.
    if (width > 320) {
        return {24, 16, 18, 170, 24, 10, 20, 8, 14, 48, 6, 40, 300, 16};
    }
    return {22, 15, 17, 150, 16, 8, 16, 6, 12, 44, 4, 36, 260, 12};
    // clang-format on
}

// The inverse of pageX: turns a scroll offset into a page index, counted in reading order.
int64_t FSAdViewController::pageAtOffset(double offset, double width, int64_t count,
                                         bool rightToLeft) {
    // A scroll view that has not been laid out has no width to divide by.
    if (width <= 0 || count <= 0) {
        return 0;
    }
    const double position = offset / width;
    const double whole = std::floor(position);
    // Exactly half way still counts as the lower page: at a width of 320, offset 160 gives 0 and
    // 161 gives 1. The clamp then covers a bounce past either end, so with two pages offset 700
    // gives 1, not 2.
    int64_t nearest = static_cast<int64_t>(whole) + (position - whole > 0.5 ? 1 : 0);
    nearest = std::clamp<int64_t>(nearest, 0, count - 1);
    // Right to left the first page lies at the far right, so offset 0 of two pages is page 1.
    return rightToLeft ? count - 1 - nearest : nearest;
}

// Before the view is loaded only the flag is kept. Afterwards relabel applies it to the button
// titles, the page titles and the skip button.
void FSAdViewController::setOpenInSync(bool openInSync) {
    openInSync_ = openInSync;
    if (isViewLoaded()) {
        relabel();
    }
}

// An empty optional changes nothing. A button that is not there yet is passed over, but the font
// is still remembered.
void FSAdViewController::setButtonFont(const std::optional<fnd::Font>& font) {
    if (!font) {
        return;
    }
    buttonFont_ = font;
    for (const auto& button : {activateButton(), skipButton()}) {
        if (button) {
            button->titleLabel()->setFont(*font);
        }
    }
}

void FSAdViewController::setPageTitleFont(const std::optional<fnd::Font>& font) {
    if (font) {
        pageTitleFont_ = font;
        setPagesFont(*font, &FSAdPageView::titleLabel);
    }
}

void FSAdViewController::setPageTextFont(const std::optional<fnd::Font>& font) {
    if (font) {
        pageTextFont_ = font;
        setPagesFont(*font, &FSAdPageView::textLabel);
    }
}

// The getter passed in chooses the title or the text, so both share this loop. A new font changes
// the measured heights, so each page is laid out again.
void FSAdViewController::setPagesFont(const fnd::Font& font,
                                      std::shared_ptr<ui::Label> (FSAdPageView::*label)() const) {
    for (const auto& page : pages_) {
        if (auto shown = (*page.*label)()) {
            shown->setFont(font);
        }
        page->setNeedsLayout();
    }
}

void FSAdViewController::setOutlets(std::shared_ptr<ui::ImageView> background,
                                    std::shared_ptr<ui::ScrollView> scroll,
                                    std::shared_ptr<ui::PageControl> pageControl,
                                    std::shared_ptr<ui::Button> activate,
                                    std::shared_ptr<ui::Button> skip) {
    backgroundImageView_ = background;
    scrollView_ = scroll;
    pageControl_ = pageControl;
    activateButton_ = activate;
    skipButton_ = skip;
}

void FSAdViewController::loadContent() {
    auto scroll = scrollView();
    auto control = pageControl();
    auto activate = activateButton();
    auto skip = skipButton();
    // Leaving here comes before the schedule is touched, so a screen without its controls does not
    // count as shown.
    if (!scroll || !control || !activate || !skip) {
        return;
    }
    // Every opening starts the 20 days until the introduction is due again.
    FSAdSchedule::didShow();

    view()->setBackgroundColor(kFSAdBackground);
    control->setPageIndicatorTintColor(kFSAdIndicator.colorWithAlphaComponent(0.2));
    control->setCurrentPageIndicatorTintColor(kFSAdIndicator);
    skip->setTitleColor(kFSAdSkipTitle, ui::ControlStates::Normal);
    activate->setBackgroundColor(kFSAdActivate);
    activate->setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
    activate->layer()->setCornerRadius(3);
    activate->titleLabel()->setTextAlignment(fnd::TextAlignment::Center);

    scroll->setDelegate(self<FSAdViewController>());
    connections().onAction(*activate, ui::ControlEvent::TouchUpInside,
                           [this] { activateButtonClick(); });
    connections().onAction(*skip, ui::ControlEvent::TouchUpInside, [this] { skipButtonClick(); });
    connections().onAction(*control, ui::ControlEvent::ValueChanged,
                           [this] { pageControlAction(); });

    // Each row holds a title key, a picture name and a text key. The rows must be in place before
    // loadPages, which makes one page from each, and the page count follows from the pages made.
    addContentArray_ = {
        {"FamilySyncTitle", "ParseAd1", "FSAdText1"},
        {"FSAdTitle2", "ParseAd2", "FSAdText2"},
    };
    updateConstraints();
    loadPages();
}

// Sets the texts again on the existing pages, without rebuilding them or moving the scroll
// position.
void FSAdViewController::relabel() {
    auto activate = activateButton();
    auto skip = skipButton();
    if (!activate || !skip) {
        return;
    }
    activate->setTitle(fsAdText(openInSync_ ? "TryButtonTitle" : "FSAdActivateButtonTitle"),
                       ui::ControlStates::Normal);
    skip->setTitle(fsAdText("FSAdCancelTitle"), ui::ControlStates::Normal);
    skip->setHidden(openInSync_);
    for (size_t index = 0; index < pages_.size() && index < addContentArray_.size(); ++index) {
        const PageContent& content = addContentArray_[index];
        const auto& page = pages_[index];
        // Opened from the sync settings the pages lose their titles, and with them their room.
        page->setTitle(openInSync_ ? std::string() : fsAdText(content.title));
        if (auto title = page->titleLabel()) {
            title->setHidden(openInSync_);
        }
        page->setText(fsAdText(content.text));
    }
    // Has to follow the new titles, because the button's font size is fitted to the title it now
    // carries.
    updateConstraints();
    view()->setNeedsLayout();
}

// Can run again: the earlier pages leave the scroll view first, and the control goes back to the
// first page.
void FSAdViewController::loadPages() {
    auto scroll = scrollView();
    auto control = pageControl();
    if (!scroll || !control) {
        return;
    }
    // Held off until the end, so scroll events during the rebuild do not set the control from
    // pages that are only half in place.
    pageControlScrolls_ = false;
    for (const auto& page : pages_) {
        page->removeFromSuperview();
    }
    pages_.clear();
    for (size_t index = 0; index < addContentArray_.size(); ++index) {
        const PageContent& content = addContentArray_[index];
        auto page = FSAdPageView::loadFromNib();
        if (!page) {
            continue;
        }
        page->setAccessibilityIdentifier("familySync.page." + std::to_string(index));
        page->setImage(cg::Image::imageNamed(content.image));
        page->setTitle(openInSync_ ? std::string() : fsAdText(content.title));
        page->setText(fsAdText(content.text));
        scroll->addSubview(page);
        pages_.push_back(page);
    }
    // Counts the pages really made, since one that failed to load was skipped above.
    control->setNumberOfPages(static_cast<int64_t>(pages_.size()));
    control->setCurrentPage(0);
    // The order matters: the sizes go to the new pages, then the frames and the content size are
    // set, and only then is there room to scroll. Right to left the first page is not at offset 0.
    updateConstraints();
    layoutPages();
    scrollToCurrentPage(false);
    // From here on the control and the scroll view may answer each other.
    pageControlScrolls_ = true;
}

// Copies the sizes for the present bounds into the constraints and the pages. It runs on every
// layout pass, so a constant set elsewhere on these constraints lasts only until the next one.
void FSAdViewController::updateConstraints() {
    auto activate = activateButton();
    auto skip = skipButton();
    if (!activate || !skip || !constraints_.buttonsWidth) {
        return;
    }
    const auto& environment = ui::Environment::current();
    const fnd::Rect bounds = view()->bounds();
    sizes_ = sizesFor(environment.isPad(), UIViewControllerOrvane::isiPadPro(),
                      environment.screenSize, bounds.size);
    constraints_.scrollTop->setConstant(sizes_.scrollTop);
    constraints_.pageControlTop->setConstant(sizes_.pageControlTop);
    constraints_.activateButtonTop->setConstant(sizes_.activateButtonTop);
    constraints_.activateButtonHeight->setConstant(sizes_.activateButtonHeight);
    constraints_.skipButtonTop->setConstant(sizes_.skipButtonTop);
    // The row's width gives way in a narrow view: 260 stays 260 in a view 320 wide but becomes 250
    // in one 280 wide.
    constraints_.buttonsWidth->setConstant(
        std::max(0.0, std::min(sizes_.buttonsWidth, bounds.size.width - 2 * kFSAdButtonsMargin)));

    setPageTitleFont(fnd::Font(kFSAdTitleFontName, sizes_.pageTitleFont));
    setPageTextFont(fnd::Font(kFSAdTitleFontName, sizes_.pageTextFont));
    for (const auto& page : pages_) {
        // The pages must come from a layout that has set their constraints, because the three
        // below are used without a check.
        page->setImageSize(sizes_.imageSize);
        page->imageTopConstraint()->setConstant(sizes_.imageTop);
        page->textTopConstraint()->setConstant(sizes_.textTop);
        // Makes the texts narrower than the page by kTextInset in total, half of it on each side.
        page->textWidthConstraint()->setConstant(-kTextInset);
        if (auto title = page->titleLabel()) {
            title->setHidden(openInSync_);
        }
    }
    // Comes after the button width and sizes_ are set, since it reads both.
    fitActivateButtonTitle();
    skip->setHidden(openInSync_);
}

// Finds the largest font size that keeps the activate title on one line, going down a point at a
// time, and allows two lines if none does. updateConstraints has already checked the two buttons.
void FSAdViewController::fitActivateButtonTitle() {
    auto activate = activateButton();
    auto skip = skipButton();
    const std::string title = activate->titleForState(ui::ControlStates::Normal).value_or("");
    const double available = constraints_.buttonsWidth->constant();
    double size = sizes_.buttonFont;
    double width = fsAdTitleWidth(title, fnd::Font(kFSAdActivateFontName, size));
    // A title too wide at 19 and 18 points but not at 17 stays on one line at 17, provided
    // kButtonFontShrink allows two steps. The size starts again from sizes_.buttonFont on every
    // call, so a wider view gets the larger font back.
    while (width + kButtonTitlePadding > available &&
           size > sizes_.buttonFont - kButtonFontShrink) {
        size -= 1;
        width = fsAdTitleWidth(title, fnd::Font(kFSAdActivateFontName, size));
    }
    activate->titleLabel()->setFont(fnd::Font(kFSAdActivateFontName, size));
    // True only when even the smallest size was too wide. viewDidLayoutSubviews reads the line
    // count to make the button taller.
    const bool twoLines = width + kButtonTitlePadding > available;
    activate->titleLabel()->setNumberOfLines(twoLines ? 2 : 1);
    activate->titleLabel()->setLineBreakMode(twoLines ? fnd::LineBreakMode::WordWrapping
                                                      : fnd::LineBreakMode::TruncatingTail);
    // The skip title takes the size found for the activate title and is not measured itself.
    skip->titleLabel()->setFont(fnd::Font(kFSAdSkipFontName, size));
}

// The left edge of a page inside the scroll view. With two pages 375 wide, page 0 is at 0 left to
// right and at 375 right to left.
double FSAdViewController::pageX(int64_t index) const {
    auto scroll = scrollView();
    const double width = scroll ? scroll->bounds().size.width : 0;
    const int64_t count = static_cast<int64_t>(pages_.size());
    const int64_t position = ui::Environment::current().isRightToLeft() ? count - 1 - index : index;
    return width * static_cast<double>(std::max<int64_t>(0, position));
}

// Here the control decides and the offset follows, which brings the shown page back after its
// width has changed.
void FSAdViewController::scrollToCurrentPage(bool animated) {
    auto scroll = scrollView();
    auto control = pageControl();
    if (!scroll || !control || pages_.empty()) {
        return;
    }
    scroll->setContentOffset(fnd::Point(pageX(control->currentPage()), 0), animated);
}

// Reads the scroll view's bounds, so its frame must be set first. Two pages 375 wide give a
// content width of 750, and the content is just as high as the scroll view, which leaves only
// sideways scrolling.
void FSAdViewController::layoutPages() {
    auto scroll = scrollView();
    if (!scroll) {
        return;
    }
    const fnd::Size size = scroll->bounds().size;
    for (size_t index = 0; index < pages_.size(); ++index) {
        pages_[index]->setFrame(
            fnd::Rect(pageX(static_cast<int64_t>(index)), 0, size.width, size.height));
    }
    scroll->setContentSize(fnd::Size(size.width * static_cast<double>(pages_.size()), size.height));
}

// Places everything by frame, from the constants that updateConstraints has just refreshed. The
// controls get their heights first, the pages get the rest, and then the column is set from the
// top down.
void FSAdViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    auto scroll = scrollView();
    auto control = pageControl();
    auto activate = activateButton();
    auto skip = skipButton();
    if (!scroll || !control || !activate || !skip || !constraints_.pageViewHeight) {
        return;
    }
    updateConstraints();
    const fnd::Rect bounds = view()->bounds();
    const cg::EdgeInsets safe = view()->safeAreaInsets();
    const double width = bounds.size.width;
    const double buttonsWidth = constraints_.buttonsWidth->constant();
    double activateHeight = constraints_.activateButtonHeight->constant();
    if (activate->titleLabel()->numberOfLines() == 2) {
        // Two lines of the title and a little room above and below them.
        const double twoLines =
            std::ceil(activate->titleLabel()->sizeThatFits({buttonsWidth, 1000}).height) + 8;
        activateHeight = std::max(activateHeight, twoLines);
    }
    // A hidden skip button gives up its height and the gap above it, so the pages grow by both.
    const double skipHeight = skip->isHidden() ? 0 : sizes_.skipButtonHeight;
    const double skipTop = skip->isHidden() ? 0 : constraints_.skipButtonTop->constant();
    const double controlHeight = ui::PageControl::kHeight;
    const double top = safe.top + constraints_.scrollTop->constant();
    const double bottom = bounds.size.height - safe.bottom - sizes_.bottomSpacing;
    // The pages take what the controls below them leave.
    const double pageViewHeight =
        std::max(0.0, bottom - skipHeight - skipTop - activateHeight -
                          constraints_.activateButtonTop->constant() - controlHeight -
                          constraints_.pageControlTop->constant() - top);
    // On a 375 by 667 phone with insets of 20 above and 0 below, top is 36 and bottom is 655. The
    // buttons and gaps take 40 + 4 + 48 + 12 + 6 = 110, which leaves 509 less the height of the
    // page control.
    constraints_.pageViewHeight->setConstant(pageViewHeight);

    if (auto background = backgroundImageView()) {
        background->setFrame(bounds);
    }
    // Read before the new frame is set, because the comparison below needs the old width.
    const double previousWidth = scroll->bounds().size.width;
    const bool wasScrolling = pageControlScrolls_;
    // The new frames can move the offset, and a page worked out from it half way would replace the
    // one the person was on.
    pageControlScrolls_ = false;
    scroll->setFrame(fnd::Rect(0, top, width, pageViewHeight));
    const double controlTop = top + pageViewHeight + constraints_.pageControlTop->constant();
    control->setFrame(fnd::Rect(0, controlTop, width, controlHeight));
    const double buttonsLeft = std::round((width - buttonsWidth) / 2);
    const double activateTop =
        controlTop + controlHeight + constraints_.activateButtonTop->constant();
    activate->setFrame(fnd::Rect(buttonsLeft, activateTop, buttonsWidth, activateHeight));
    skip->setFrame(
        fnd::Rect(buttonsLeft, activateTop + activateHeight + skipTop, buttonsWidth, skipHeight));
    // Needs the scroll view's new frame, and must come before the scroll below, which relies on
    // the new page positions.
    layoutPages();
    // Pages of another width would leave the scroll view between two of them; right to left,
    // the offset is set back after every pass.
    if (previousWidth != width || ui::Environment::current().isRightToLeft()) {
        scrollToCurrentPage(false);
    }
    // Puts back the earlier value instead of true, so a pass that runs while loadPages has the
    // flag off does not turn it on too soon.
    pageControlScrolls_ = wasScrolling;
}

// Keeps the current page through a rotation or a change of split view by scrolling back to the
// page the control holds.
void FSAdViewController::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    BaseScreen::viewWillTransitionToSize(size, coordinator);
    auto settle = connections().guarded([this] {
        scrollToCurrentPage(false);
        updateConstraints();
        view()->setNeedsLayout();
    });
    // The work waits for the end of the transition. Without a coordinator, or if it does not
    // accept the block, it is done at once.
    if (!coordinator || !coordinator->animateAlongsideTransition(
                            nullptr, [settle](const ui::TransitionCoordinator&) { settle(); })) {
        settle();
    }
}

void FSAdViewController::updatePageControl() {
    auto scroll = scrollView();
    auto control = pageControl();
    if (!scroll || !control || pages_.empty()) {
        return;
    }
    const int64_t page = pageAtOffset(scroll->contentOffset().x, scroll->bounds().size.width,
                                      static_cast<int64_t>(pages_.size()),
                                      ui::Environment::current().isRightToLeft());
    // With the flag off, a change event from the control ends at the first check in
    // pageControlAction and starts no scroll of its own.
    const bool wasScrolling = pageControlScrolls_;
    pageControlScrolls_ = false;
    control->setCurrentPage(page);
    pageControlScrolls_ = wasScrolling;
}

// Runs when a person changes the page control, which by then holds the new page, and scrolls there
// with animation.
void FSAdViewController::pageControlAction() {
    if (!pageControlScrolls_) {
        return;
    }
    auto scroll = scrollView();
    auto control = pageControl();
    if (!scroll || !control || pages_.empty()) {
        return;
    }
    const fnd::Point target(pageX(control->currentPage()), 0);
    // Must return before the flag is set. A scroll that goes nowhere might report no end, and the
    // control would then ignore scrolling until the next drag.
    if (scroll->contentOffset() == target) {
        return;
    }
    // Set before the scroll starts. Otherwise, on the way from 0 to 375, an offset of 100 would
    // still count as page 0 and set the control back.
    scrollingToPage_ = true;
    scroll->setContentOffset(target, true);
}

// Follows the finger during a drag, so the control changes once more than half of the next page is
// in view.
void FSAdViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The layout moves the offset itself while it places the pages.
    if (&scrollView == scrollView_.lock().get() && pageControlScrolls_ && !scrollingToPage_) {
        updatePageControl();
    }
}

// The control already holds the target page, so only the flag needs clearing.
void FSAdViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
    if (&scrollView == scrollView_.lock().get()) {
        scrollingToPage_ = false;
    }
}

// If the scroll view is still gliding, the page is settled in scrollViewDidEndDecelerating
// instead.
void FSAdViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    if (!willDecelerate && &scrollView == scrollView_.lock().get()) {
        updatePageControl();
    }
}

void FSAdViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    // A drag stops the scroll the page control started, and the page follows the finger again.
    if (&scrollView == scrollView_.lock().get()) {
        scrollingToPage_ = false;
    }
}

// Reads the page once more from the offset where the glide came to rest.
void FSAdViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView == scrollView_.lock().get()) {
        updatePageControl();
    }
}

// The screen does not close itself here; what follows is up to the handler, and without one a tap
// does nothing.
void FSAdViewController::activateButtonClick() {
    if (activateHandler_) {
        activateHandler_();
    }
}

// Works like activateButtonClick, with a handler of its own.
void FSAdViewController::skipButtonClick() {
    if (skipHandler_) {
        skipHandler_();
    }
}

}  // namespace orv
