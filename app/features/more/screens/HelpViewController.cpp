/*
 * Builds and drives a horizontally paged help guide. Loading creates the views and then fills
 * pages_, the ordered list that the scroll view, the page dots and the button title depend on. The
 * page control holds the current page: the button, the dots, a finished swipe and the permission
 * timer work through it, then refresh the button and run the permission check. Each layout pass
 * recomputes the sizes and puts the scroll view back on that page. needUpdatescrollView_ mutes
 * page-control events while code moves things itself, and process-wide flags keep the permission
 * steps from repeating.
 */
#include "app/features/more/screens/HelpViewController.h"

#include <algorithm>
#include <cmath>

#include "app/features/more/screens/HelpPageView.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"

namespace orv {
namespace {

// Once per process: the permission request, and the timed move off the permission page.
bool gPermissionRequested = false;
bool gPermissionMoveScheduled = false;

std::string text(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

const cg::Color kBackground(252.0 / 255, 252.0 / 255, 252.0 / 255, 1);
const cg::Color kIndicator(162.0 / 255, 162.0 / 255, 162.0 / 255, 1);
const cg::Color kStartButton(0.0, 0.48, 1.0, 1);
constexpr double kPageControlHeight = 20;
constexpr double kAccountLineHeight = 30;

// Makes the size tables independent of orientation: 375 x 667 and 667 x 375 both give 667.
double longerSide(const fnd::Size& size) {
    return std::max(size.width, size.height);
}

fnd::Font lightFont(double size) {
    return fnd::Font("HelveticaNeue-Light", size);
}

}  // namespace

HelpViewController::HelpViewController(std::shared_ptr<HelpViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

HelpViewController::~HelpViewController() = default;

// The flags outlive each controller, so without this a second guide in the same process would
// neither ask again nor schedule another timed move.
void HelpViewController::resetProcessState() {
    gPermissionRequested = false;
    gPermissionMoveScheduled = false;
}

// The braced lists follow the field order of Sizes: title, text, button font, top offset, button
// width, button height. An empty optional is not zero; the layout code replaces it with 20 for the
// top, 264 for the width and 44 for the height.
HelpViewController::Sizes HelpViewController::sizesFor(bool pad, const fnd::Size& screen,
                                                       double viewWidth) {
    Sizes sizes;
    if (pad) {
        const double screenWidth = screen.width;
        if (viewWidth == 320 || viewWidth == 375) {
            sizes = {27, 18, 18, std::nullopt, 264, viewWidth == 320 ? 40 : 54};
        } else if (viewWidth >= 500 && viewWidth <= 700 && viewWidth < screenWidth) {
            // Reached only when the view is narrower than the screen. A width of 600 still counts
            // as narrow and gives title 30 and button height 60; 601 gives 34 and 70.
            const bool wide = viewWidth > 600;
            sizes = {wide ? 34.0 : 30.0, 22, 22, std::nullopt, wide ? 342.0 : 342.0,
                     wide ? 70.0 : 60.0};
        } else {
            // Takes the remaining tablet widths, including a view as wide as the screen.
            sizes = {39, 25, 25, std::nullopt, 376, 58};
        }
        return sizes;
    }
    const double side = longerSide(screen);
    if (side < 568) {
        return {27, 18, 16, 12, 264, 40};
    }
    if (side == 568) {
        return {27, 18, 19, 12, 265, 44};
    }
    if (side == 667) {
        return {31, 20, 19, 22, 342, 44};
    }
    if (side == 736) {
        return {34, 22, 19, 23, 342, 60};
    }
    if (side >= 812) {
        return {34, 22, 24, 30, 342, 60};
    }
    // Phones whose longer side falls between the listed values, such as 700, end here and rely on
    // the layout defaults for the offset and the button size.
    return {34, 22, 22, std::nullopt, std::nullopt, std::nullopt};
}

HelpViewController::BottomSpacing HelpViewController::bottomSpacingFor(bool pad, bool largePad,
                                                                       const fnd::Size& screen) {
    if (pad) {
        return {95, largePad ? 45.0 : 32.0};
    }
    const double side = longerSide(screen);
    if (side == 667) {
        return {72, 22};
    }
    if (side == 736) {
        return {70, 20};
    }
    if (side >= 812) {
        return {70, 30};
    }
    // The defaults of the struct, 72 and 22, serve the other phones, for example one with a longer
    // side of 568.
    return {};
}

void HelpViewController::loadContent() {
    const auto& environment = ui::Environment::current();
    // The sync entry has index 5 in the content list. When the permission entry at index 2 is
    // skipped, the later pages move down by one, so the sync page is found at 4. This must agree
    // with the same check in loadPages.
    iCloudPageNumber_ = NotificationPermissionHandler::needShowPermissionAlert() ? 5 : 4;
    auto root = view();
    root->setBackgroundColor(kBackground);

    scrollView_ = ui::create<ui::ScrollView>();
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    scrollView_->setAccessibilityIdentifier("guide.pages");
    scrollView_->setDelegate(self<HelpViewController>());
    root->addSubview(scrollView_);

    pageControl_ = ui::create<ui::PageControl>();
    pageControl_->setCurrentPageIndicatorTintColor(kIndicator);
    pageControl_->setPageIndicatorTintColor(kIndicator.colorWithAlphaComponent(0.2));
    pageControl_->setAccessibilityIdentifier("guide.pageControl");
    connections().onAction(*pageControl_, ui::ControlEvent::ValueChanged,
                           [this] { pageControlAction(); });
    root->addSubview(pageControl_);

    startButton_ = ui::create<ui::Button>();
    startButton_->setBackgroundColor(kStartButton);
    startButton_->layer()->setCornerRadius(3);
    startButton_->setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
    startButton_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    startButton_->titleLabel()->setMinimumScaleFactor(0.6);
    startButton_->setAccessibilityIdentifier("guide.start");
    connections().onAction(*startButton_, ui::ControlEvent::TouchUpInside,
                           [this] { startButtonAction(); });
    root->addSubview(startButton_);

    accountTextView_ = ui::create<ui::TextView>();
    accountTextView_->setEditable(false);
    accountTextView_->setScrollEnabled(false);
    accountTextView_->setBackgroundColor(cg::Color::clear());
    accountTextView_->setAccessibilityIdentifier("guide.account");
    accountTextView_->setDelegate(self<HelpViewController>());
    root->addSubview(accountTextView_);

    bottomSpacing_ = bottomSpacingFor(environment.isPad(), UIViewControllerOrvane::isiPadPro(),
                                      environment.screenSize);
    sizes_ = sizesFor(environment.isPad(), environment.screenSize, root->bounds().size.width);
    // Must come after the four views exist: loadPages ends in updateNextButton, which writes to
    // the start button and the account line, and it also sizes the scroll view and the page
    // control.
    loadPages();
    pageControl_->setCurrentPage(0);
    // Even page 0 needs an explicit offset, because in a right-to-left layout it sits at the far
    // right end of the content.
    updateCurrentScrollViewPage(false);
    updateNextButton();
}

void HelpViewController::relabel() {
    updateAccountText();
    startButton_->setTitle(text("NextButtonTitle"), ui::ControlStates::Normal);
    updateNextButton();
}

// Returns null both for an index outside pages_ and for a page of another type, such as the
// consents page, so callers have to check the result.
std::shared_ptr<HelpPageView> HelpViewController::helpPageAt(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(pages_.size())) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<HelpPageView>(pages_[index]);
}

// Tries the running language, then "en", then the full file name as a named image, and last the
// name without its extension. For "a.png" the stem is "a" and the extension passed to the bundle
// is "png", without the dot.
cg::ImagePtr HelpViewController::localizedImage(const std::string& fileName) {
    const std::filesystem::path file(fileName);
    const std::string stem = file.stem().string();
    std::string extension = file.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    const auto& bundle = fnd::Bundle::mainBundle();
    for (const std::string& language : {InterfaceLanguage::currentLanguage(), std::string("en")}) {
        if (auto path = bundle.pathForResource(stem, extension, {}, language)) {
            // A file that is found but cannot be read as an image does not end the search; the
            // next language is tried.
            if (auto image = cg::Image::imageWithContentsOfFile(*path)) {
                return image;
            }
        }
    }
    if (auto image = cg::Image::imageNamed(fileName)) {
        return image;
    }
    return cg::Image::imageNamed(stem);
}

void HelpViewController::loadPages() {
    // Mutes pageControlAction while the page count and the current page change; the last line of
    // this method turns it on again.
    needUpdatescrollView_ = false;
    const bool pad = ui::Environment::current().isPad();
    if (viewModel_->wants(HelpPageTypeGuide) && !(activePageTypes_ & HelpPageTypeGuide)) {
        // The bit is set before the content is read, so the guide pages are built once per
        // controller. Later calls only add or remove the consents page.
        activePageTypes_ |= HelpPageTypeGuide;
        fnd::Value::Array entries;
        // A missing list, or one that is not an array, leaves entries empty and adds no guide
        // pages.
        if (auto path = fnd::Bundle::mainBundle().pathForResource(kHelpContentResource, "plist")) {
            if (auto read = fnd::PropertyList::readFile(*path); read && read->isArray()) {
                entries = *read->array();
            }
        }
        const bool permissionPending = NotificationPermissionHandler::needShowPermissionAlert();
        for (int64_t index = 0; index < static_cast<int64_t>(entries.size()); ++index) {
            // Skipping an entry makes index and the position in pages_ differ from here on: entry
            // 3 becomes page 2. Code below compares index with the content list but takes page
            // numbers from pages_.size().
            if (index == kPermissionEntry && !permissionPending) {
                continue;
            }
            const fnd::Value& entry = entries[index];
            auto page = HelpPageView::loadFromNib();
            page->setAccessibilityIdentifier("guide.page." + std::to_string(pages_.size()));
            const std::string imageKey = pad ? "image_iPad" : "image_iPhone";
            if (auto image = localizedImage(entry[imageKey].stringOr({})); image) {
                page->setImage(image);
            }
            page->setTitle(InterfaceLanguage::localizedString(entry["title"].stringOr({})));
            // The sync page gets its text later from updateICloudPage; here it only gets the
            // delegate that receives taps on its link.
            if (index == kSyncEntry) {
                page->textLabel()->setDelegate(self<HelpViewController>());
            } else {
                page->setText(InterfaceLanguage::localizedString(entry["text"].stringOr({})));
            }
            if (index == kPermissionEntry) {
                // The size before push_back is the position this page is about to take. The value
                // stays -1 when the entry is skipped, which turns checkNeedShowPermission off.
                permissionPage_ = static_cast<int64_t>(pages_.size());
                page->setShowPermissionContent(true);
                page->detailTextLabel()->setText(text("HelpPageText2"));
                page->setButtonClickHandler(connections().guarded([this] {
                    if (NotificationPermissionHandler::needShowPermissionAlert()) {
                        scrollToNextPageAfterPermission();
                    }
                }));
            }
            scrollView_->addSubview(page);
            pages_.push_back(page);
            helpPages_.push_back(page);
        }
        updateICloudPage();
    }
    if (viewModel_->wants(HelpPageTypeAgreement) && !(activePageTypes_ & HelpPageTypeAgreement)) {
        if (const auto& make = MoreHooks::shared().makeConsentsListPage) {
            consentsPage_ = make(navigationController());
        }
        // The hook may be unset or return a page without a view. In both cases the agreement bit
        // stays clear, so the next loadPages call tries again.
        if (consentsPage_ && consentsPage_->view()) {
            activePageTypes_ |= HelpPageTypeAgreement;
            scrollView_->addSubview(consentsPage_->view());
            pages_.push_back(consentsPage_->view());
        } else {
            consentsPage_.reset();
        }
    } else if (!viewModel_->wants(HelpPageTypeAgreement) &&
               (activePageTypes_ & HelpPageTypeAgreement)) {
        activePageTypes_ &= ~int64_t(HelpPageTypeAgreement);
        // The consents page is taken off the back of pages_, which relies on it having been
        // appended after the guide pages. The view hierarchy and pages_ have to change together,
        // since layout positions every view in pages_.
        if (!pages_.empty()) {
            pages_.back()->removeFromSuperview();
            pages_.pop_back();
        }
        consentsPage_.reset();
    }
    const fnd::Rect bounds = scrollView_->bounds();
    scrollView_->setContentSize(
        fnd::Size(bounds.size.width * static_cast<double>(pages_.size()), bounds.size.height));
    pageControl_->setNumberOfPages(static_cast<int64_t>(pages_.size()));
    pageControl_->setHidden(pages_.size() == 1);
    // Removing the consents page can leave the current page past the end: page 6 of 7 becomes page
    // 5 once 6 pages remain. With no pages at all the result is 0.
    if (pageControl_->currentPage() >= static_cast<int64_t>(pages_.size())) {
        pageControl_->setCurrentPage(std::max<int64_t>(0, static_cast<int64_t>(pages_.size()) - 1));
    }
    view()->setNeedsLayout();
    updateNextButton();
    needUpdatescrollView_ = true;
}

// Writes the localized explanation, a blank line and the underlined registration link as one
// centred text. Does nothing when no help page stands at iCloudPageNumber_, for example after an
// empty content list.
void HelpViewController::updateICloudPage() {
    auto page = helpPageAt(iCloudPageNumber_);
    if (!page) {
        return;
    }
    page->setTitle(text("HelpPageTitleSync"));
    fnd::TextAttributes base;
    base.font = page->textLabel()->font();
    base.foregroundColor = cg::Color::black().rgba();
    fnd::ParagraphStyle centred;
    centred.alignment = fnd::TextAlignment::Center;
    base.paragraphStyle = centred;
    fnd::AttributedString shown(text(kSyncPageTextKey) + "\n\n", base);
    fnd::TextAttributes link = base;
    link.link = kSignUpLink;
    link.underlineStyle = 1;
    shown.appendAttributedString(fnd::AttributedString(text("AWSAuthorizationRegButtonTitle2"), link));
    page->textLabel()->setAttributedText(shown);
}

void HelpViewController::updateAccountText() {
    const auto& environment = ui::Environment::current();
    // Phones with a longer side of 568 or more keep the size the text view already has; tablets
    // and shorter phones override it.
    double size = accountTextView_->font().pointSize();
    if (environment.isPad()) {
        size = 24;
    } else if (longerSide(environment.screenSize) < 568) {
        size = 15;
    }
    fnd::ParagraphStyle centred;
    centred.alignment = fnd::TextAlignment::Center;
    fnd::TextAttributes light;
    light.font = fnd::Font(fnd::Font::kSystemFamilyName, size, 300);
    light.foregroundColor = cg::Color::black().rgba();
    light.paragraphStyle = centred;
    fnd::AttributedString line(text("AWSRegistrationAuthButtonTitle1") + " ", light);
    fnd::TextAttributes medium = light;
    medium.font = fnd::Font(fnd::Font::kSystemFamilyName, size, fnd::Font::kWeightMedium);
    medium.link = kSignUpLink;
    line.appendAttributedString(fnd::AttributedString(text("SignInButtonTitle"), medium));
    accountTextView_->setAttributedText(line);
    fnd::TextAttributes linkAttributes = medium;
    // These attributes style the link range in place of the text view's own link look. They repeat
    // the medium black text but must not carry a link target themselves.
    linkAttributes.link.reset();
    accountTextView_->setLinkTextAttributes(linkAttributes);
}

int64_t HelpViewController::currentPage() const {
    return pageControl_ ? pageControl_->currentPage() : 0;
}

// Compares views rather than trusting the bit alone, so it is true only when the consents page
// really is the final page.
bool HelpViewController::isAgreementPageLast() const {
    return (activePageTypes_ & HelpPageTypeAgreement) && consentsPage_ && !pages_.empty() &&
           pages_.back() == consentsPage_->view();
}

void HelpViewController::updateNextButton() {
    const int64_t count = static_cast<int64_t>(pages_.size());
    std::string title = text("NextButtonTitle");
    // With no pages count - 1 is -1, so this also holds and the button offers to close the guide.
    if (currentPage() >= count - 1) {
        title = viewModel_->wants(HelpPageTypeAgreement) && isAgreementPageLast()
                    ? text("AgreeButtonTitle")
                    : text("CloseHelpButtonTitle");
    }
    startButton_->setTitle(title, ui::ControlStates::Normal);
    accountTextView_->setHidden(!(currentPage() == 0 && viewModel_->needShowSignInAWSAccountButton()));
    // The button's width and font are fitted to its title during layout, so a new title needs a
    // new pass.
    view()->setNeedsLayout();
}

// Mirrors the position for right-to-left layouts: with 5 pages, page 0 lies at 4 widths and page 4
// at 0. The lower bound of 0 covers an empty list, where the mirrored position would be -1.
double HelpViewController::pageX(int64_t page) const {
    const double width = scrollView_->bounds().size.width;
    const int64_t count = static_cast<int64_t>(pages_.size());
    const int64_t position = ui::Environment::current().isRightToLeft() ? count - 1 - page : page;
    return width * static_cast<double>(std::max<int64_t>(0, position));
}

void HelpViewController::updateCurrentScrollViewPage(bool animated) {
    // Brings the purposes on the consents page up to date before it is scrolled into view.
    if (isAgreementPageLast() && currentPage() == static_cast<int64_t>(pages_.size()) - 1) {
        consentsPage_->updateActivePurposes();
    }
    scrollView_->setContentOffset(fnd::Point(pageX(currentPage()), 0), animated);
}

void HelpViewController::startButtonAction() {
    const int64_t count = static_cast<int64_t>(pages_.size());
    if (currentPage() < count - 1) {
        pageControl_->setCurrentPage(currentPage() + 1);
        updateCurrentScrollViewPage(true);
        updateNextButton();
        checkNeedShowPermission();
        return;
    }
    if (isAgreementPageLast()) {
        // Does not close the guide here. The view model reports success through
        // helpViewModelUIDelegateAcceptAgreementSuccess, and that calls finish.
        viewModel_->acceptAgreementWithPurposeTypes(consentsPage_->activePurposeTypes());
        return;
    }
    finish();
}

void HelpViewController::pageControlAction() {
    if (!needUpdatescrollView_) {
        return;
    }
    updateCurrentScrollViewPage(true);
    updateNextButton();
    checkNeedShowPermission();
}

void HelpViewController::finish() {
    viewModel_->didFinish();
}

// Turns the resting offset of a swipe into a page number and hands it to the page control. The
// width check avoids a division by zero before the first layout.
void HelpViewController::scrollingStopped() {
    const double width = scrollView_->bounds().size.width;
    if (width <= 0 || pages_.empty()) {
        return;
    }
    const int64_t count = static_cast<int64_t>(pages_.size());
    // At width 375 an offset of 760 is 2.03 pages and rounds to 2. The clamp absorbs an
    // overscrolled offset, and with 6 pages in a right-to-left layout position 2 then becomes page
    // 3.
    int64_t page = static_cast<int64_t>(std::lround(scrollView_->contentOffset().x / width));
    page = std::clamp<int64_t>(page, 0, count - 1);
    if (ui::Environment::current().isRightToLeft()) {
        page = count - 1 - page;
    }
    // The scroll view already rests on this page, so a change event from the page control must not
    // start another scroll.
    needUpdatescrollView_ = false;
    pageControl_->setCurrentPage(page);
    needUpdatescrollView_ = true;
    updateNextButton();
    checkNeedShowPermission();
}

void HelpViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    // When the view will decelerate, the page is not settled yet and scrollViewDidEndDecelerating
    // does the work. The identity check matters because this object is also the delegate of text
    // views.
    if (&scrollView == scrollView_.get() && !willDecelerate) {
        scrollingStopped();
    }
}

void HelpViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView == scrollView_.get()) {
        scrollingStopped();
    }
}

// Goes to page 3 whatever page is showing. The permission page sits at 2 when present, so 3 is the
// page on which checkNeedShowPermission makes the request.
void HelpViewController::scrollToNextPageAfterPermission() {
    const int64_t next = kPermissionEntry + 1;
    if (next >= static_cast<int64_t>(pages_.size())) {
        return;
    }
    pageControl_->setCurrentPage(next);
    updateCurrentScrollViewPage(true);
    updateNextButton();
    checkNeedShowPermission();
}

// Works in two steps tied to the page position: the permission page shows the arrow and starts the
// timer, and the page right after it stops the arrow and asks. Other pages change nothing, and
// neither step runs once the permission no longer needs asking.
void HelpViewController::checkNeedShowPermission() {
    if (!NotificationPermissionHandler::needShowPermissionAlert() || permissionPage_ < 0) {
        return;
    }
    const int64_t page = currentPage();
    if (page == permissionPage_) {
        if (auto permission = helpPageAt(permissionPage_)) {
            permission->showPermissionArrow();
        }
        if (!gPermissionMoveScheduled) {
            gPermissionMoveScheduled = true;
            // The queued block holds only a weak pointer, so a guide closed within the 5 seconds
            // is not kept alive. Both conditions are tested again when it runs, because the user
            // may have moved on and been asked meanwhile.
            std::weak_ptr<HelpViewController> weakSelf = self<HelpViewController>();
            fnd::DispatchQueue::main().asyncAfter(kPermissionMoveDelay, [weakSelf] {
                auto strong = weakSelf.lock();
                if (strong && NotificationPermissionHandler::needShowPermissionAlert() &&
                    !gPermissionRequested) {
                    strong->scrollToNextPageAfterPermission();
                }
            });
        }
    } else if (page == permissionPage_ + 1) {
        if (auto permission = helpPageAt(permissionPage_)) {
            permission->stopArrowAnimation();
        }
        if (!gPermissionRequested) {
            // Set before the call, so a later visit to this page does not ask a second time.
            gPermissionRequested = true;
            NotificationPermissionHandler::checkPermissions();
        }
    }
}

void HelpViewController::helpViewModelUIDelegateAcceptAgreementSuccess() {
    finish();
}

void HelpViewController::helpViewModelUIDelegateReloadPages() {
    // The guide pages are kept as they are; in effect this adds or removes the consents page to
    // match what the view model now wants.
    loadPages();
}

// Serves the account line and the sync page alike, so the action depends on the url only.
// Returning false keeps the text view from opening the marker as an address.
bool HelpViewController::textViewShouldInteractWithURL(ui::TextView&, const std::string& url,
                                                       const fnd::Range&, ui::TextItemInteraction) {
    if (url == kSignInLink) {
        viewModel_->signInClick();
    } else if (url == kSignUpLink) {
        viewModel_->signUpClick();
    }
    return false;
}

void HelpViewController::updateConstraints() {
    const auto& environment = ui::Environment::current();
    // Starting from the table values on every pass keeps a button width widened for an earlier,
    // longer title from carrying over.
    sizes_ = sizesFor(environment.isPad(), environment.screenSize, view()->bounds().size.width);
    const fnd::Font titleFont = lightFont(sizes_.title);
    const fnd::Font textFont = lightFont(sizes_.text);
    for (const auto& page : helpPages_) {
        if (auto help = std::dynamic_pointer_cast<HelpPageView>(page)) {
            help->titleLabel()->setFont(titleFont);
            help->textLabel()->setFont(textFont);
            if (environment.isPad()) {
                const fnd::Rect bounds = view()->bounds();
                help->setPadTitleTop(bounds.size.width > bounds.size.height ? 100 : 200);
            }
        }
    }
    // The start button fits its title: wider while it stays inside the view, else a smaller
    // font down to 3 points below its size.
    const double viewWidth = view()->bounds().size.width;
    double buttonWidth = sizes_.buttonWidth.value_or(264);
    double fontSize = sizes_.buttonFont;
    const auto measurer = fnd::TextMeasurer::shared();
    const std::string title = startButton_->titleForState(ui::ControlStates::Normal).value_or("");
    double titleWidth = measurer ? measurer->sizeOfString(title, fnd::Font("HelveticaNeue-Medium", fontSize)).width : 0;
    // The title needs 24 points of room. In a 375-wide view with a 264-wide button, a title of 260
    // widens the button to 284; one of 400 would need 424, past the limit of 345, so the width
    // stays and the font shrinks instead.
    if (titleWidth + 24 > buttonWidth && titleWidth + 24 < viewWidth - 30) {
        buttonWidth = titleWidth + 24;
    }
    // Goes down one point at a time: a button font of 19 stops at 16 at the lowest. A title that
    // is still too wide then gets two lines.
    while (measurer && titleWidth > buttonWidth && fontSize > sizes_.buttonFont - 3) {
        fontSize -= 1;
        titleWidth = measurer->sizeOfString(title, fnd::Font("HelveticaNeue-Medium", fontSize)).width;
    }
    startButton_->titleLabel()->setFont(fnd::Font("HelveticaNeue-Medium", fontSize));
    startButton_->titleLabel()->setNumberOfLines(titleWidth > buttonWidth ? 2 : 1);
    // Stored so that viewDidLayoutSubviews, which calls this method first, frames the button with
    // the fitted width.
    sizes_.buttonWidth = buttonWidth;
}

// Stacks the views from the bottom up and gives the scroll view what is left. In a 375 x 667 phone
// view the button starts at 601, the dots at 575 and a 30-high account line at 545; with a top
// offset of 22 the pages are 523 high.
void HelpViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    updateConstraints();
    const fnd::Rect bounds = view()->bounds();
    const double width = bounds.size.width;
    const double height = bounds.size.height;
    const double buttonWidth = sizes_.buttonWidth.value_or(264);
    const double buttonHeight = sizes_.buttonHeight.value_or(44);
    const double top = sizes_.topOffset.value_or(20);
    startButton_->setFrame(fnd::Rect(std::round((width - buttonWidth) / 2),
                                     height - bottomSpacing_.startButton - buttonHeight,
                                     buttonWidth, buttonHeight));
    const double pageControlTop = height - bottomSpacing_.pageControl - kPageControlHeight;
    pageControl_->setFrame(fnd::Rect(0, pageControlTop, width, kPageControlHeight));
    // The sign-in line is as tall as its text needs (the tablet draws it larger), so its foot is
    // not cut off above the page dots.
    const double accountHeight = std::max(
        kAccountLineHeight,
        std::ceil(accountTextView_->sizeThatFits({width - 30, height}).height));
    const double accountTop = pageControlTop - accountHeight;
    // The line keeps its space even while hidden, so the pages have the same height with and
    // without it.
    accountTextView_->setFrame(fnd::Rect(15, accountTop, width - 30, accountHeight));
    const double scrollBottom = accountTop;
    // A very short view would make this negative, so it is held at zero.
    const double scrollHeight = std::max(0.0, scrollBottom - top);
    const bool wasUpdating = needUpdatescrollView_;
    needUpdatescrollView_ = false;
    // Has to precede the loop, since pageX reads the width from the scroll view's bounds.
    scrollView_->setFrame(fnd::Rect(0, top, width, scrollHeight));
    for (int64_t index = 0; index < static_cast<int64_t>(pages_.size()); ++index) {
        pages_[index]->setFrame(fnd::Rect(pageX(index), 0, width, scrollHeight));
    }
    scrollView_->setContentSize(fnd::Size(width * static_cast<double>(pages_.size()), scrollHeight));
    // A width change, such as a rotation, makes the old offset point between pages; this returns
    // to the current page without animation.
    scrollView_->setContentOffset(fnd::Point(pageX(currentPage()), 0));
    // Restores the earlier value instead of setting true, so a layout pass that runs while events
    // are muted leaves them muted.
    needUpdatescrollView_ = wasUpdating;
}

}  // namespace orv
