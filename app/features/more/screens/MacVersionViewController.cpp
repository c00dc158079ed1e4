/*
 * Runs the notice that offers the desktop edition: it sets the texts, places the frames and opens
 * the share sheet. Texts depend on the sale flag and the interface language, so both
 * setShowForSale and the localize handler end in retitle. viewDidLoad wires the buttons and
 * tightens the constraint constants on small phones, and each layout pass then computes the frames
 * from those constants. A tap on the link stores the text and subject in the controller, which
 * then serves as the share sheet's item source.
 */
#include "app/features/more/screens/MacVersionViewController.h"

#include "app/core/foundation/text/OVStoreLinks.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/features/more/support/VersionChecker.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

std::string macVersionText(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

constexpr double kSideMargin = 24;
constexpr double kImageSide = 120;
constexpr double kSkipHeight = 44;
// Compared with the longer side of the screen; a side exactly this long has a branch of its own in
// adaptToSmallPhones.
constexpr double kSmallPhoneLongerSide = 568;

}  // namespace

MacVersionViewController::MacVersionViewController() : ui::ViewController(kClassName) {}

MacVersionViewController::~MacVersionViewController() = default;

void MacVersionViewController::setOutlets(std::shared_ptr<ui::ImageView> image,
                                          std::shared_ptr<ui::Label> title,
                                          std::shared_ptr<ui::Label> detail,
                                          std::shared_ptr<ui::Button> skip,
                                          std::shared_ptr<ui::Button> getLink) {
    // The outlets are kept as weak pointers, so something else, such as the view tree, has to own
    // them. That is why the other methods test each one before use.
    macImageView_ = image;
    titleLabel_ = title;
    detailLabel_ = detail;
    skipButton_ = skip;
    getLinkButton_ = getLink;
}

void MacVersionViewController::setConstraints(
    std::shared_ptr<ui::LayoutConstraint> titleCenterY,
    std::shared_ptr<ui::LayoutConstraint> detailsTop,
    std::shared_ptr<ui::LayoutConstraint> detailsBottom,
    std::shared_ptr<ui::LayoutConstraint> getLinkHeight) {
    // Unlike the outlets, the constraints are held strongly. adaptToSmallPhones and
    // viewDidLayoutSubviews read them directly, so all four must be set before either needs them.
    titleLabelCenterYConstraint_ = std::move(titleCenterY);
    detailsLabelTopConstraint_ = std::move(detailsTop);
    detailsLabelBottomConstraint_ = std::move(detailsBottom);
    getLinkHeightConstraint_ = std::move(getLinkHeight);
}

// The flag is stored even when there are no labels yet; a later retitle or localize then picks it
// up.
void MacVersionViewController::setShowForSale(bool showForSale) {
    showForSale_ = showForSale;
    retitle();
}

void MacVersionViewController::retitle() {
    if (auto title = titleLabel()) {
        title->setText(macVersionText(showForSale_ ? "SaleTitle" : "GetMacVersionTitle"));
    }
    if (auto detail = detailLabel()) {
        detail->setText(macVersionText(showForSale_ ? "MacVersionSaleText" : "GetOrvaneForDesktopText"));
    }
    // The frames are computed from the measured height of the texts, so a new text needs a new
    // layout pass.
    if (isViewLoaded()) {
        view()->setNeedsLayout();
    }
}

// Goes through retitle so that a language change keeps the sale or plain wording already chosen.
void MacVersionViewController::localize() {
    retitle();
    if (auto skip = skipButton()) {
        skip->setTitle(fnd::UnicodeString::uppercase(macVersionText("GetMacVersionSkipButton")),
                       ui::ControlStates::Normal);
    }
    if (auto getLink = getLinkButton()) {
        getLink->setTitle(fnd::UnicodeString::uppercase(macVersionText("GetMacVersionGetLinkButton")),
                          ui::ControlStates::Normal);
    }
}

void MacVersionViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(cg::Color(252 / 255.0, 252 / 255.0, 252 / 255.0, 1));
    if (auto title = titleLabel()) {
        title->setNumberOfLines(1);
        title->setAdjustsFontSizeToFitWidth(true);
    }
    if (auto detail = detailLabel()) {
        detail->setAdjustsFontSizeToFitWidth(true);
    }
    if (auto getLink = getLinkButton()) {
        getLink->layer()->setCornerRadius(4);
        getLink->addAction(ui::ControlEvent::TouchUpInside, [this] { getLinkButtonClick(); });
    }
    if (auto skip = skipButton()) {
        skip->addAction(ui::ControlEvent::TouchUpInside, [this] { skipButtonClick(); });
    }
    // The handler sets the texts again when the interface language changes, so no text should be
    // set here alone.
    UIViewControllerOrvane::setLocalizeHandler(*this, [this] { localize(); });
    adaptToSmallPhones();
}

// Changes constants only; the frames follow when viewDidLayoutSubviews reads them. A pad is left
// alone whatever its screen size. A 320 by 480 phone takes the first branch, a 320 by 568 phone
// the second, and a longer one keeps the layout's own constants.
void MacVersionViewController::adaptToSmallPhones() {
    if (fnd::Device::isPad()) {
        return;
    }
    auto screen = UIScreenExtension::customMainScreen();
    if (!screen) {
        return;
    }
    const fnd::Rect bounds = screen->bounds();
    // Taking the longer side gives the same answer in both orientations: 320 by 568 and 568 by 320
    // both yield 568.
    const double longer = std::max(bounds.size.width, bounds.size.height);
    if (longer < kSmallPhoneLongerSide) {
        titleLabelCenterYConstraint_->setConstant(0);
        detailsLabelTopConstraint_->setConstant(0);
        detailsLabelBottomConstraint_->setConstant(15);
        getLinkHeightConstraint_->setConstant(44);
        if (auto detail = detailLabel()) {
            detail->setFont(detail->font().fontWithSize(16));
        }
    } else if (longer == kSmallPhoneLongerSide) {
        // At exactly 568 the title's offset and the detail's font size stay as the layout set
        // them.
        detailsLabelTopConstraint_->setConstant(0);
        detailsLabelBottomConstraint_->setConstant(15);
        getLinkHeightConstraint_->setConstant(50);
    }
}

// The layout's constraints are kept as the values they name; the frames are placed here from
// them: the title centred (plus its offset), the detail under it, the get-link button under the
// detail, the skip button under that, the picture centred above the title.
void MacVersionViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const double width = bounds.size.width - 2 * kSideMargin;
    auto title = titleLabel();
    auto detail = detailLabel();
    auto getLink = getLinkButton();
    auto skip = skipButton();
    auto image = macImageView();
    // Each frame below depends on the ones before it, so nothing is placed unless all five views
    // are present.
    if (!title || !detail || !getLink || !skip || !image) {
        return;
    }
    // The label is measured at the width it will get; 1000 is only the height offered for
    // measuring. Worked through for a 320 by 568 phone with an offset of -20 and a title 30 high:
    // the width is 320 - 48 = 272, the centre 284 - 20 = 264 and the title's top 264 - 15 = 249.
    const double titleHeight = title->sizeThatFits({width, 1000}).height;
    const double titleCenter = bounds.size.height / 2 + titleLabelCenterYConstraint_->constant();
    title->setFrame({kSideMargin, titleCenter - titleHeight / 2, width, titleHeight});
    // The picture sits 24 above the title but no higher than 20 from the top edge. With the title
    // at 249 it starts at 249 - 120 - 24 = 105; with the title at 130 the result would be -14, so
    // 20 is used.
    image->setFrame({(bounds.size.width - kImageSide) / 2,
                     std::max(20.0, title->frame().origin.y - kImageSide - 24), kImageSide,
                     kImageSide});
    const double detailTop =
        title->frame().origin.y + titleHeight + detailsLabelTopConstraint_->constant();
    const double detailHeight = detail->sizeThatFits({width, 1000}).height;
    detail->setFrame({kSideMargin, detailTop, width, detailHeight});
    // Continuing the example with a top constant of 0, the detail starts at 279. If it is 100 high
    // and the bottom constant is 15, the link button starts at 394; with a height of 50 and the
    // gap of 8, skip starts at 452.
    const double linkTop = detailTop + detailHeight + detailsLabelBottomConstraint_->constant();
    getLink->setFrame({kSideMargin, linkTop, width, getLinkHeightConstraint_->constant()});
    skip->setFrame({kSideMargin, linkTop + getLinkHeightConstraint_->constant() + 8, width,
                    kSkipHeight});
}

void MacVersionViewController::skipButtonClick() {
    VersionChecker::sharedInstance().setState(VersionChecker::kStateShowed, key_);
    dissmis();
}

void MacVersionViewController::getLinkButtonClick() {
    // The state is stored on the tap itself, so it holds even if the user then cancels the share
    // sheet.
    VersionChecker::sharedInstance().setState(VersionChecker::kStateShowed, key_);
    const std::string subject = OVStringFormat::stringWithFormat(macVersionText("GetOrvaneMailTitle"), {"Mac"});
    const std::string desktop =
        OVStringFormat::stringWithFormat(macVersionText("GetOrvaneOpenInBody"), {"Mac"});
    const std::string windows =
        OVStringFormat::stringWithFormat(macVersionText("GetOrvaneOpenInBody"), {"Windows"});
    // The body is four paragraphs with an empty line between them: the Mac heading, its link, the
    // Windows heading, its link. The sale flag picks the form of both links.
    std::string text = OVStringFormat::stringWithFormat(
        "%@\n\n%@", {desktop, OVStoreLinks::getMacVersionAdString(showForSale_)});
    text += OVStringFormat::stringWithFormat(
        "\n\n%@\n\n%@", {windows, OVStoreLinks::windowsVersionAdLink(showForSale_)});
    sendOpenIn(text, subject);
}

void MacVersionViewController::dissmis() {
    dismissViewControllerAnimated(true, nullptr);
}

void MacVersionViewController::sendOpenIn(const std::string& text, const std::string& subject) {
    // The sheet gets this controller as its item source, not the strings, so both must be stored
    // before it asks for them.
    sendString_ = text;
    subjectString_ = subject;
    // shared_from_this needs the controller to be owned by a shared_ptr already.
    auto self = std::dynamic_pointer_cast<MacVersionViewController>(shared_from_this());
    auto sheet = ui::create<ui::ActivityViewController>(
        std::vector<std::shared_ptr<ui::ActivityItemSource>>{self});
    auto window = view()->window();
    if (window) {
        // The tint is changed for the whole window while the sheet is up. The completion handler
        // sets it to the application's usual tint rather than to a remembered earlier value.
        window->setTintColor(UIColorOrvane::standartButtonTintColor());
    }
    // Held weakly so that the sheet's handler does not keep the window alive.
    std::weak_ptr<ui::Window> weakWindow = window;
    sheet->setCompletionHandler([weakWindow](const std::string&, bool) {
        if (auto shown = weakWindow.lock()) {
            shown->setTintColor(UIColorOrvane::tintColor());
        }
    });
    if (fnd::Device::isPad()) {
        // On a pad the sheet is a popover that points at the link button. The style is set before
        // the popover controller is asked for, and the anchor before the sheet is presented.
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController(); popover && getLinkButton()) {
            popover->setSourceView(getLinkButton());
            popover->setSourceRect(getLinkButton()->bounds());
        }
    }
    sheet->view()->setAccessibilityIdentifier("macVersion.shareSheet");
    presentViewController(sheet, true, nullptr);
}

ui::ActivityItem MacVersionViewController::activityViewControllerPlaceholderItem(
    ui::ActivityViewController&) {
    return ui::ActivityItem::text("");
}

// The activity type is ignored here: every activity receives the same text.
ui::ActivityItem MacVersionViewController::activityViewControllerItemForActivityType(
    ui::ActivityViewController&, const std::string&) {
    return ui::ActivityItem::text(sendString_);
}

// Only mail gets a subject; the others get no value at all, which differs from an empty subject.
std::optional<std::string> MacVersionViewController::activityViewControllerSubjectForActivityType(
    ui::ActivityViewController&, const std::string& activityType) {
    if (activityType == ui::kActivityTypeMail) {
        return subjectString_;
    }
    return std::nullopt;
}

}  // namespace orv
