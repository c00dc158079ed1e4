/*
 * Shows the choice of sign-in provider, with Apple in view and Google and email in a group that
 * the user can unfold. registerLayout builds the view tree and fills the controller's outlets,
 * viewDidLoad then gives them texts, images and actions, and viewDidLayoutSubviews places them by
 * hand. The outlets are weak, so every use locks them first and skips a view that is gone. Taps go
 * to the view model, whose delegate calls come back through onMain to drive the wait view and the
 * error alert.
 */
#include "app/features/account/signin/OVAProviderOptionsViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

namespace provider_options_detail {

fnd::Font mediumFont(double size) { return fnd::Font(fnd::Font::systemFont().familyName(), size, fnd::Font::kWeightMedium); }

fnd::AttributedString titleIn(const std::string& text, const cg::Color& color) {
    fnd::TextAttributes attributes;
    attributes.font = mediumFont(18);
    attributes.foregroundColor = color.rgba();
    return fnd::AttributedString(text, attributes);
}

// The Google and email buttons share this look, with border and title in the same accent colour;
// the Apple button is styled on its own in viewDidLoad.
void styleOutlined(OVSignInButton& button, const std::string& title) {
    button.setBackgroundColor(cg::Color::white());
    button.layer()->setCornerRadius(5);
    button.layer()->setBorderWidth(1);
    button.layer()->setBorderColor(OVAProviderOptionsViewController::accentColor());
    button.setAdjustsImageWhenHighlighted(false);
    button.setAttributedTitle(titleIn(title, OVAProviderOptionsViewController::accentColor()), ui::ControlStates::Normal);
}

}  // namespace provider_options_detail

namespace pod = provider_options_detail;

void OVAProviderOptionsViewController::registerLayout() {
    // The builder runs each time the layout is loaded, so every controller gets its own views. The
    // frame given to the root is only a starting size, since viewDidLayoutSubviews works from the
    // actual bounds.
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVAProviderOptionsViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Takes each view by its concrete type and returns it, so the results can be assigned to
        // the typed outlets below. A null id leaves the view without an accessibility identifier.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("providerOptions.") + id);
            root->addSubview(view);
            return view;
        };
        auto logo = add(context.make<ui::ImageView>(), "logo");
        auto title = add(context.make<ui::Label>(), nullptr);
        auto subtitle = add(context.make<ui::Label>(), nullptr);
        // Each button is added before its image, because the image is a sibling that is laid over
        // the button's left edge and must be drawn on top of it.
        auto apple = add(context.make<OVSignInButton>(), "apple");
        auto appleImage = add(context.make<ui::ImageView>(), nullptr);
        auto separator = add(context.make<ui::View>(), nullptr);
        auto google = add(context.make<OVSignInButton>(), "google");
        auto googleImage = add(context.make<ui::ImageView>(), nullptr);
        auto email = add(context.make<OVSignInButton>(), "email");
        auto emailImage = add(context.make<ui::ImageView>(), nullptr);
        auto showMore = add(context.make<ui::Button>(), "showMore");
        auto hideMore = add(context.make<ui::Button>(), "hideMore");
        auto terms = add(context.make<OVLinkLabel>(), "terms");
        // The group starts hidden.
        for (const std::shared_ptr<ui::View>& hidden :
             std::vector<std::shared_ptr<ui::View>>{separator, google, googleImage, email, emailImage, hideMore}) {
            hidden->setHidden(true);
        }
        // Without an owner of this class the views are still built, just not connected to outlets.
        if (owner) {
            owner->imageView = logo;
            owner->ovTitle = title;
            owner->subtitle = subtitle;
            owner->registrationAppleButton = apple;
            owner->registrationAppleImageView = appleImage;
            owner->separatorView = separator;
            owner->registrationGoogleButton = google;
            owner->registrationGoogleImageView = googleImage;
            owner->registrationButton = email;
            owner->registrationImageView = emailImage;
            owner->showMoreButton = showMore;
            owner->hideMoreButton = hideMore;
            owner->termsPolicyLabel = terms;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // The key joins the layout resource and the class name, and the factory makes a new controller
    // on each request.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVAProviderOptionsViewController>(); });
}

void OVAProviderOptionsViewController::viewDidLoad() {
    OVAAuthenticationScreen::viewDidLoad();
    // Must be set before applyTextSize runs below; traitCollectionDidChange also takes a null
    // value as the sign that this setup has not happened yet.
    strings_ = std::make_shared<OVAProviderOptionsStringsDataSource>();
    auto title = ovTitle.lock();
    auto sub = subtitle.lock();
    if (title) {
        title->setText(strings_->title());
        title->setFont(fnd::Font(fnd::Font::systemFont().familyName(), 28, fnd::Font::kWeightBold));
        title->setTextAlignment(fnd::TextAlignment::Center);
    }
    if (sub) {
        sub->setText(strings_->subtitle());
        sub->setFont(fnd::Font::systemFontOfSize(16));
        sub->setTextAlignment(fnd::TextAlignment::Center);
        sub->setNumberOfLines(0);
    }
    if (auto logo = imageView.lock()) logo->setImage(cg::Image::imageNamed("image-orvane-logo"));
    if (auto apple = registrationAppleButton.lock()) {
        apple->setBackgroundColor(cg::Color::black());
        apple->layer()->setCornerRadius(5);
        apple->setTintColor(cg::Color::white());
        apple->setAdjustsImageWhenHighlighted(false);
        apple->setAttributedTitle(pod::titleIn(strings_->continueWithApple(), cg::Color::white()), ui::ControlStates::Normal);
        connections().onAction(*apple, ui::ControlEvent::TouchUpInside, [this] { registrationAppleButtonAction(); });
    }
    if (auto image = registrationAppleImageView.lock()) {
        image->setImage(cg::Image::imageNamed("Apple"));
        image->setTintColor(cg::Color::white());
    }
    if (auto google = registrationGoogleButton.lock()) {
        pod::styleOutlined(*google, strings_->continueWithGoogle());
        connections().onAction(*google, ui::ControlEvent::TouchUpInside, [this] { registrationGoogleButtonAction(); });
    }
    if (auto image = registrationGoogleImageView.lock()) image->setImage(cg::Image::imageNamed("Google"));
    if (auto email = registrationButton.lock()) {
        pod::styleOutlined(*email, strings_->continueWithEmail());
        connections().onAction(*email, ui::ControlEvent::TouchUpInside, [this] { registrationButtonAction(); });
    }
    if (auto image = registrationImageView.lock()) {
        image->setImage(cg::Image::imageNamed("Email"));
        image->setTintColor(accentColor());
    }
    if (auto separator = separatorView.lock()) separator->setBackgroundColor(accentColor().colorWithAlphaComponent(0.3));
    if (auto more = showMoreButton.lock()) {
        more->setImage(cg::Image::imageNamed("arrow-down-black"), ui::ControlStates::Normal);
        connections().onAction(*more, ui::ControlEvent::TouchUpInside, [this] { showMoreButtonAction(); });
    }
    if (auto hide = hideMoreButton.lock()) {
        hide->setImage(cg::Image::imageNamed("arrow-up-black"), ui::ControlStates::Normal);
        hide->setBackgroundColor(cg::Color::white());
        connections().onAction(*hide, ui::ControlEvent::TouchUpInside, [this] { hideMoreButtonAction(); });
    }
    // The first build holds the label's own texts; a trait change looks the links up again
    // with the shorter titles.
    applyTextSize(15, false);
}

// Rebuilds both texts that depend on the font size, so it can be called again whenever the size
// changes. The link titles passed on must occur in the terms text, as the links are found by
// searching for them.
void OVAProviderOptionsViewController::applyTextSize(double size, bool shortTitles) {
    if (auto more = showMoreButton.lock()) {
        more->setAttributedTitle(strings_->showMoreAttributedTextWithFont(fnd::Font::systemFontOfSize(size)),
                                 ui::ControlStates::Normal);
    }
    auto label = termsPolicyLabel.lock();
    if (!label) return;
    label->setNumberOfLines(0);
    configureTermsLabel(*label, strings_->termsPrivacyLabelAttributedTextWithFont(fnd::Font::systemFontOfSize(size)),
                        localizedText(shortTitles ? "TermsTitle" : "TermsTitleAlt"),
                        localizedText(shortTitles ? "PrivacyTitle" : "PrivacyTitleAlt"),
                        std::static_pointer_cast<OVAProviderOptionsViewController>(self<fnd::Object>()));
}

void OVAProviderOptionsViewController::traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) {
    OVAAuthenticationScreen::traitCollectionDidChange(previous);
    // Traits can change before the view is loaded, when there are neither strings nor outlets to
    // update.
    if (!isViewLoaded() || !strings_) return;
    const ui::TraitCollection traits = traitCollection();
    // An iPad whose width is compact, as in a narrow split, counts as a phone here and gets 13
    // points.
    const bool regularPad = traits.userInterfaceIdiom == ui::UserInterfaceIdiom::Pad && !traits.isHorizontallyCompact();
    applyTextSize(regularPad ? 15 : 13, true);
}

void OVAProviderOptionsViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const double margin = 24;
    const double width = std::min(bounds.width() - 2 * margin, 400.0);
    const double x = (bounds.width() - width) / 2;
    // Everything down to the unfolded group hangs from this running `y`. On a 375 by 667 view it
    // starts at 80.04, and the logo, title and subtitle take it to 292.04, where the Apple button
    // begins.
    double y = std::max(40.0, bounds.height() * 0.12);
    auto place = [&](const std::shared_ptr<ui::View>& v, double height, double gap) {
        // A missing view takes no room, so the views after it move up.
        if (!v) return;
        v->setFrame(fnd::Rect(x, y, width, height));
        y += height + gap;
    };
    if (auto logo = imageView.lock()) {
        logo->setFrame(fnd::Rect((bounds.width() - 80) / 2, y, 80, 80));
        y += 96;
    }
    place(ovTitle.lock(), 36, 4);
    place(subtitle.lock(), 44, 32);
    auto placeButton = [&](const std::shared_ptr<OVSignInButton>& button, const std::shared_ptr<ui::ImageView>& image) {
        if (!button) return;
        button->setFrame(fnd::Rect(x, y, width, 50));
        // The 24-point image is centred in the 50-point button: 13 points above and 13 below.
        if (image) image->setFrame(fnd::Rect(x + 14, y + 13, 24, 24));
        // The button's 50 points plus a gap of 12.
        y += 62;
    };
    placeButton(registrationAppleButton.lock(), registrationAppleImageView.lock());
    const double groupTop = y;
    place(showMoreButton.lock(), 36, 0);
    // Going back to the same top lays the unfolded group over the "show more" button, as only one
    // of the two is meant to be seen at a time. With the numbers above both start at 354.04, and
    // the group's last button ends at 519.04.
    y = groupTop;
    place(separatorView.lock(), 1, 12);
    placeButton(registrationGoogleButton.lock(), registrationGoogleImageView.lock());
    placeButton(registrationButton.lock(), registrationImageView.lock());
    place(hideMoreButton.lock(), 28, 0);
    if (auto label = termsPolicyLabel.lock()) {
        // Tied to the bottom edge and not to `y`, so unfolding the group never moves it: on a
        // height of 667 it spans 583 to 643.
        label->setFrame(fnd::Rect(x, bounds.height() - 24 - 60, width, 60));
    }
}

// Returns strong references, so the views stay alive in the animation blocks that capture the
// result. Both toggles use this list and therefore always act on the same set.
std::vector<std::shared_ptr<ui::View>> OVAProviderOptionsViewController::group() const {
    std::vector<std::shared_ptr<ui::View>> views;
    for (const std::shared_ptr<ui::View>& v :
         std::vector<std::shared_ptr<ui::View>>{separatorView.lock(), registrationGoogleButton.lock(),
                                                registrationGoogleImageView.lock(), registrationButton.lock(),
                                                registrationImageView.lock(), hideMoreButton.lock()}) {
        if (v) views.push_back(v);
    }
    return views;
}

void OVAProviderOptionsViewController::showMoreButtonAction() {
    const auto views = group();
    for (const auto& v : views) {
        // The views must be unhidden at alpha 0 before the animation starts: a hidden view would
        // not show the fade, and one left at alpha 1 would appear at once.
        v->setHidden(false);
        v->setAlpha(0);
    }
    auto more = showMoreButton.lock();
    ui::View::animateWithDuration(
        0.5,
        [views, more] {
            if (more) more->setAlpha(0);
            for (const auto& v : views) v->setAlpha(1);
        },
        connections().guarded([more](bool) {
            // Hidden only once the fade has ended, so that the fade can be seen. Its alpha stays 0
            // until hideMoreButtonAction brings it back.
            if (more) more->setHidden(true);
        }));
}

// Mirrors showMoreButtonAction: the "show more" button is made present but transparent, the two
// sides cross-fade, and the group is hidden at the end. The group is left at alpha 0, which the
// next unfolding sets again anyway.
void OVAProviderOptionsViewController::hideMoreButtonAction() {
    const auto views = group();
    auto more = showMoreButton.lock();
    if (more) {
        more->setHidden(false);
        more->setAlpha(0);
    }
    ui::View::animateWithDuration(
        0.5,
        [views, more] {
            if (more) more->setAlpha(1);
            for (const auto& v : views) v->setAlpha(0);
        },
        connections().guarded([views](bool) {
            for (const auto& v : views) v->setHidden(true);
        }));
}

void OVAProviderOptionsViewController::select(int64_t provider) {
    // Without a view model a tap does nothing.
    if (viewModel_) viewModel_->selectProvider(provider);
}

void OVAProviderOptionsViewController::didClickLinkWithLabel(OVLinkLabel&, const std::string& linkString) {
    if (!viewModel_) return;
    // The numbers are those of linkKind; a string that is neither link gives 0 and is ignored.
    switch (linkKind(linkString)) {
        case 1:
            viewModel_->showTermsOfService();
            break;
        case 2:
            viewModel_->showPrivacyPolicy();
            break;
        default:
            break;
    }
}

void OVAProviderOptionsViewController::providerOptionsViewModelWillSignIn(OVAProviderOptionsViewModel&) {
    // The view model may call from any thread, and the wait view belongs to the main one, so the
    // delegate methods pass their work through onMain.
    onMain([this] { startActivity(); });
}

void OVAProviderOptionsViewController::providerOptionsViewModelDidSignIn(OVAProviderOptionsViewModel&) {
    onMain([this] { stopActivity(); });
}

void OVAProviderOptionsViewController::providerOptionsViewModelDidFailSignInWithError(OVAProviderOptionsViewModel&,
                                                                                     const fnd::Error& error) {
    // The error is captured by value, because the reference may no longer be valid when the main
    // queue runs the work.
    onMain([this, error] { presentError(error); });
}

}  // namespace orv
