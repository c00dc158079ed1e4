/*
 * Builds the what's-new text from localized strings, marks the web links in it and decides what a
 * tap on each one does. loadContent creates the text view; updateText then refills it whole on
 * load, relabelling, layout and theme change, and returns early while there is no text view. The
 * view model gets its text back from this controller as its delegate, answers whether that text
 * changed, and is told to update its hash once the screen has appeared. A close handler, when set,
 * replaces the dismiss and pop routes used otherwise.
 */
#include "app/features/more/screens/WhatsNewViewController.h"

#include "app/core/foundation/text/OVStringFormat.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

std::string whatsNewText(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// UTF-16 units of the UTF-8 text's first `bytes` bytes (the text view counts in those).
uint64_t utf16Length(const std::string& text, size_t bytes) {
    // Continuation bytes (10xxxxxx) add nothing, so each character counts once, at its lead byte.
    // A lead byte from 0xF0 up starts a four-byte character, which UTF-16 stores as a surrogate
    // pair: the bytes F0 9F 98 80 give 2 units, while the two bytes C3 A9 give 1.
    uint64_t units = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

cg::Color textColor() {
    return UIColorOrvane::tintColor().value_or(UIColorOrvane::standartButtonTintColor());
}

constexpr double kFontSize = 15;
constexpr double kPushedWidth = 375;
constexpr double kPushedHeight = 562;

}  // namespace

WhatsNewViewController::WhatsNewViewController() = default;

WhatsNewViewController::~WhatsNewViewController() = default;

void WhatsNewViewController::bindNewViewModel() {
    auto model = std::make_shared<WhatsNewViewModel>();
    // shared_from_this needs the controller to be owned by a shared_ptr already, so this cannot
    // run from the constructor.
    model->setViewDelegate(std::dynamic_pointer_cast<WhatsNewViewController>(shared_from_this()));
    viewModel_ = model;
}

bool WhatsNewViewController::isWhatsNewChanged() const {
    // With no view model bound the text counts as changed.
    return viewModel_ ? viewModel_->isWhatsNewChanged() : true;
}

std::string WhatsNewViewController::whatsNewViewModelGetCurrentWhatsNewText(WhatsNewViewModel&) {
    // This is the text for the view model, not the one on screen: changing the strings used by
    // displayedText leaves it as it was.
    return whatsNewText("WhatsNewPrivacyPolicy") + "\n\n" + whatsNewText("WhatsNewSummary") +
           "\n• " + whatsNewText("WhatsNewPersonalData") + "\n• " +
           whatsNewText("WhatsNewServiceProviders");
}

std::string WhatsNewViewController::displayedText() {
    return OVStringFormat::stringWithFormat(
        "%@\n\n%@\n", {whatsNewText("WhatsNewHaptic"), whatsNewText("WhatsNewRateText")});
}

bool WhatsNewViewController::isPushedOnStack() const {
    // The root of a navigation stack does not count as pushed; at least one controller must lie
    // beside it.
    auto navigation = navigationController();
    return navigation && navigation->viewControllers().size() > 1;
}

fnd::Size WhatsNewViewController::preferredContentSize() const {
    if (isPushedOnStack()) {
        return {kPushedWidth, kPushedHeight};
    }
    return BaseScreen::preferredContentSize();
}

void WhatsNewViewController::loadContent() {
    auto text = ui::create<ui::TextView>(view()->bounds());
    text->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    text->setEditable(false);
    text->setSelectable(true);
    text->setBackgroundColor(cg::Color::clear());
    text->setAccessibilityIdentifier("whatsNew.text");
    text->setDelegate(std::dynamic_pointer_cast<WhatsNewViewController>(shared_from_this()));
    // textView_ is only a weak reference, so the view hierarchy is what keeps the text view alive
    // after this method returns.
    view()->addSubview(text);
    textView_ = text;
}

void WhatsNewViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    view()->setBackgroundColor(cg::Color::white());
    const bool inPopover = modalPresentationStyle() == ui::ModalPresentationStyle::Popover;
    // A pushed screen or a popover gets no close button of its own.
    if (!isPushedOnStack() && !inPopover) {
        makeCloseButton("whatsNew.close");
    }
    updateText();
}

void WhatsNewViewController::relabel() {
    navigationItem()->setTitle(whatsNewText("WhatsNewTitle"));
    updateText();
}

void WhatsNewViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // The hash is updated on appearance rather than on load, so a screen that was loaded but not
    // shown does not count as seen.
    if (viewModel_) {
        viewModel_->updateWhatsNewHash();
    }
}

void WhatsNewViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    updateText();
}

void WhatsNewViewController::applyTheme() {
    BaseScreen::applyTheme();
    updateText();
}

// The paragraphs in the tint colour, their links underlined; right-aligned for Arabic or a
// right-to-left layout.
void WhatsNewViewController::updateText() {
    auto text = textView();
    if (!text) {
        return;
    }
    const std::string shown = displayedText();
    fnd::TextAttributes base;
    base.font = fnd::Font::systemFontOfSize(kFontSize);
    base.foregroundColor = textColor().rgba();
    fnd::AttributedString attributed(shown, base);
    // After a link the search resumes one past its end. That skips only the delimiter or trimmed
    // punctuation there, and at the end of the text the find simply returns npos.
    for (size_t start = shown.find("http"); start != std::string::npos;
         start = shown.find("http", start + 1)) {
        // The bare letters "http" inside a word are passed over; only a full scheme starts a link.
        if (shown.compare(start, 8, "https://") != 0 && shown.compare(start, 7, "http://") != 0) {
            continue;
        }
        size_t end = shown.find_first_of(" \n\t)", start);
        if (end == std::string::npos) {
            end = shown.size();
        }
        while (end > start && (shown[end - 1] == '.' || shown[end - 1] == ',')) {
            --end;
        }
        fnd::TextAttributes link;
        link.link = shown.substr(start, end - start);
        link.underlineStyle = 1;
        // Byte offsets become UTF-16 units: a link after "é " starts at byte 3 but at unit 2. The
        // length is the difference of two converted offsets, so it stays right for non-ASCII text
        // too.
        const uint64_t location = utf16Length(shown, start);
        attributed.addAttributes(link, {location, utf16Length(shown, end) - location});
        start = end;
    }
    text->setAttributedText(attributed);
    // Font and colour repeat the base attributes, so links differ from the paragraphs only by
    // their underline.
    fnd::TextAttributes linkLook;
    linkLook.font = fnd::Font::systemFontOfSize(kFontSize);
    linkLook.foregroundColor = textColor().rgba();
    linkLook.underlineStyle = 1;
    text->setLinkTextAttributes(linkLook);
    const bool rightToLeft = InterfaceLanguage::currentLanguage() == "ar" ||
                             ui::Environment::current().isRightToLeft();
    text->setTextAlignment(rightToLeft ? fnd::TextAlignment::Right : fnd::TextAlignment::Left);
}

void WhatsNewViewController::closeButtonClick() {
    // The handler takes over closing completely; nothing is dismissed here once it has run.
    if (closeHandler_) {
        closeHandler_();
        return;
    }
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    } else {
        dismissViewControllerAnimated(true, nullptr);
    }
}

void WhatsNewViewController::openMFASettings() {
    if (auto application = CommonAppDelegate::shared()) {
        application->openMFASettings();
    }
}

bool WhatsNewViewController::textViewShouldInteractWithURL(ui::TextView&, const std::string& url,
                                                           const fnd::Range&,
                                                           ui::TextItemInteraction) {
    if (url == kMFASettingsLink) {
        // The handler closes the screen first, then the settings open at once, without waiting for
        // a completion.
        if (closeHandler_) {
            closeHandler_();
            openMFASettings();
            return false;
        }
        auto navigation = navigationController();
        // Captures nothing, so it can still run after this controller has been released by the
        // dismissal or the pop.
        auto done = [] {
            if (auto application = CommonAppDelegate::shared()) {
                application->openMFASettings();
            }
        };
        // As the root, or without a navigation controller, the whole presentation is dismissed and
        // the settings open from its completion. Deeper in a stack, only a pop to the root is
        // needed.
        if (!navigation || navigation->viewControllers().front().get() == this) {
            auto dismissing =
                navigation ? std::static_pointer_cast<ui::ViewController>(navigation)
                           : std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
            dismissing->dismissViewControllerAnimated(true, done);
        } else {
            navigation->popToRootViewControllerAnimated(true);
            // After the pop has finished.
            fnd::DispatchQueue::main().async(done);
        }
        return false;
    }
    const std::string privacy = MoreSupportConfiguration::privacyPageURL();
    // Addresses must match exactly, and an empty privacy address matches nothing.
    if (url == whatsNewText("MFAHelpLink") || url == whatsNewText("HelpMacLink") ||
        (!privacy.empty() && url == privacy)) {
        ui::Application::sharedApplication()->openURL(url, fnd::Value(), nullptr);
    }
    // Each path returns false, so the text view does not follow the link itself, even for
    // addresses that are ignored here.
    return false;
}

}  // namespace orv
