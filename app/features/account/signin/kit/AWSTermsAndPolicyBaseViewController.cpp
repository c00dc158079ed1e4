/*
 * Styles the terms line under a form from a single text colour, places the form's rows above it
 * and opens the two pages. Loading fills the link label, then runs the styling pass in
 * setupFontsForTraitCollection, which rebuilds the attribute sets, the text view and the link
 * buttons from color_ and the traits. A trait change queues that pass again. Taps on the label end
 * in the same two methods as the buttons. Outlets are locked and checked at each use, so a layout
 * may connect any subset of them.
 */
#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVAttributedText.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace orv {

namespace {

fnd::TextAttributes attributesOf(const fnd::Font& font, const cg::Color& color) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color.rgba();
    return attributes;
}

// The size is fixed at 15 points, so the link buttons do not follow fontSize_; between passes only
// their colour can change.
fnd::AttributedString underlinedTitle(const std::string& title, const cg::Color& color) {
    fnd::TextAttributes attributes =
        attributesOf(fnd::Font(fnd::Font::kSystemFamilyName, 15, fnd::Font::kWeightSemibold), color);
    attributes.underlineStyle = fnd::TextAttributes::kUnderlineStyleSingle;
    return fnd::AttributedString(title, attributes);
}

}  // namespace

// The colour has to be in place before the styling pass reads it. A colour set before loading is
// replaced by black here, so a subclass with its own colour sets it after this call and runs
// setupFontsForTraitCollection again.
void AWSTermsAndPolicyBaseViewController::viewDidLoad() {
    setIgnoreAppearance(true);
    BaseScreen::viewDidLoad();
    view()->setBackgroundColor(cg::Color::white());
    color_ = cg::Color::black();
    confugureTermsPrivacyLabel();
    setupFontsForTraitCollection(traitCollection());
}

void AWSTermsAndPolicyBaseViewController::traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) {
    BaseScreen::traitCollectionDidChange(previous);
    // The closure captures a bare this and runs later, so it is wrapped by connections() before it
    // is queued.
    fnd::DispatchQueue::main().async(
        connections().guarded([this] { setupFontsForTraitCollection(traitCollection()); }));
}

void AWSTermsAndPolicyBaseViewController::setupFontsForTraitCollection(const ui::TraitCollection& traits) {
    const bool pad = ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad;
    // The idiom comes from the current environment and the width class from the argument: a phone
    // stays at 13 even when the traits say regular width.
    fontSize_ = pad && traits.horizontalSizeClass != ui::UserInterfaceSizeClass::Compact ? 15 : 13;
    titleTextAttributes_ = attributesOf(fnd::Font::systemFontOfSize(fontSize_), color_);
    titleActionAttributes_ = attributesOf(fnd::Font::boldSystemFontOfSize(fontSize_), color_);
    // Same bold font as the action set, so a title keeps its width when it is disabled; only the
    // opacity drops to half.
    disabledTitleTextAttributes_ =
        attributesOf(fnd::Font::boldSystemFontOfSize(fontSize_), color_.colorWithAlphaComponent(0.5));

    const cg::Color link = color_.colorWithAlphaComponent(0.7);
    const std::string terms = localizedText("TermsTitle");
    const std::string privacy = localizedText("PrivacyTitle");
    if (auto textView = termsAndPolicyTextView.lock()) {
        fnd::TextAttributes linkAttributes;
        linkAttributes.foregroundColor = link.rgba();
        textView->setLinkTextAttributes(linkAttributes);
        // Both titles are filled into the sentence and then handed to setAsLink, which looks for
        // the same text, so the two steps must share these strings.
        fnd::AttributedString text(
            formatLocalized(localizedText("TermsAndPrivacyText"), {terms, privacy}),
            attributesOf(fnd::Font(fnd::Font::kSystemFamilyName, 15, fnd::Font::kWeightMedium), link));
        OVAttributedText::setAsLink(text, terms, OVATermsAndPrivacyPages::termsPageURL(), true);
        OVAttributedText::setAsLink(text, privacy, OVATermsAndPrivacyPages::privacyPageURL(), true);
        // Only the paragraph style is set here, so adding it over the whole length leaves the
        // links, fonts and colours in place.
        fnd::TextAttributes centred;
        centred.paragraphStyle = OVAttributedText::paragraphStyleWithAlignment(fnd::TextAlignment::Center);
        text.addAttributes(centred, fnd::Range{0, text.length()});
        textView->setAttributedText(text);
        textView->setTextColor(link);
    }
    const auto styleButton = [&](const std::weak_ptr<ui::Button>& weak, const std::string& title) {
        auto button = weak.lock();
        if (!button) return;
        button->setAttributedTitle(underlinedTitle(title, link), ui::ControlStates::Normal);
        button->setTintColor(link);
    };
    styleButton(termsButton, terms);
    styleButton(policyButton, privacy);
}

void AWSTermsAndPolicyBaseViewController::confugureTermsPrivacyLabel() {
    auto label = termsPolicyLabel.lock();
    if (!label) return;
    // This text is not part of the styling pass: it stays at 15 points, and a trait or colour
    // change does not redo it. The delegate interface is a second base beside the screen's own,
    // hence the cross-cast from Object.
    OVATermsAndPrivacyPages::configureLinkLabel(
        *label, OVAttributedText::termsPrivacyLabelAttributedTextWithFont(fnd::Font::systemFontOfSize(15)),
        localizedText("TermsTitleAlt"), localizedText("PrivacyTitleAlt"),
        std::dynamic_pointer_cast<OVLinkLabelDelegate>(self<fnd::Object>()));
}

std::string AWSTermsAndPolicyBaseViewController::actionButtonTitle() const {
    return formatLocalized(localizedText("ContinueWith"), {"..."});
}

double AWSTermsAndPolicyBaseViewController::layoutForm(const std::vector<FormRow>& rows) {
    const fnd::Rect bounds = view()->bounds();
    // A view 375 wide gives a column of 335 starting at x = 20; one 768 wide reaches the limit of
    // 360 and starts at 204.
    const double width = std::min(bounds.width() - 40, 360.0);
    const double x = (bounds.width() - width) / 2;
    double y = 64;
    for (const FormRow& row : rows) {
        if (!row.view || row.view->isHidden()) continue;
        row.view->setFrame(fnd::Rect(x, y, width, row.height));
        y += row.height + row.gap;
    }
    y += 8;
    if (auto text = termsAndPolicyTextView.lock()) {
        text->setFrame(fnd::Rect(x, y, width, 64));
        // The text view's 64 points and 8 below it.
        y += 72;
    }
    auto terms = termsButton.lock();
    auto policy = policyButton.lock();
    if (terms) terms->setFrame(fnd::Rect(x, y, width / 2, 28));
    if (policy) policy->setFrame(fnd::Rect(x + width / 2, y, width / 2, 28));
    // The buttons share one row, so 28 points and a gap of 8 are added once, whether one or both
    // are there. A lone button keeps its own half of the column.
    if (terms || policy) y += 36;
    if (auto label = termsPolicyLabel.lock()) label->setFrame(fnd::Rect(x, y, width, 44));
    return y;
}

bool AWSTermsAndPolicyBaseViewController::isSmallPhone() {
    if (ui::Environment::current().idiom != ui::UserInterfaceIdiom::Phone) return false;
    const fnd::Rect bounds = UIScreenExtension::customMainScreen()->bounds();
    // Taking the longer side makes the answer the same in portrait and landscape. The limit itself
    // is excluded: 320 by 480 is small, 320 by 568 is not.
    return std::max(bounds.width(), bounds.height()) < 568;
}

void AWSTermsAndPolicyBaseViewController::termsButtonDidPress() {
    ui::Application::sharedApplication()->openURL(OVATermsAndPrivacyPages::termsPageURL(), fnd::Value(), nullptr);
}

void AWSTermsAndPolicyBaseViewController::policyButtonDidPress() {
    ui::Application::sharedApplication()->openURL(OVATermsAndPrivacyPages::privacyPageURL(), fnd::Value(), nullptr);
}

void AWSTermsAndPolicyBaseViewController::didClickLinkWithLabel(OVLinkLabel&, const std::string& linkString) {
    // The link's text only picks the page; the address opened is asked for again in the button
    // methods.
    switch (OVATermsAndPrivacyPages::linkKind(linkString)) {
        case 1: termsButtonDidPress(); break;
        case 2: policyButtonDidPress(); break;
        default: break;
    }
}

}  // namespace orv
