/*
 * Builds the provider page from views made in code, then styles, wires and places them by hand.
 * The registered layout fills the controller's weak view pointers and its three constraints;
 * viewDidLoad then styles the views and connects the buttons. In a layout pass
 * viewWillLayoutSubviews first picks which constraints are active and viewDidLayoutSubviews turns
 * them into frames, so the constraints act as shared settings between the two. A tap on a provider
 * button goes through sendType to the delegate, while the "more" and "hide" buttons only fade
 * views whose frames are already in place.
 */
#include "app/features/account/older/AWSRegistrationViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Read by the frame layout: a spacing of `gap` below `above`.
ui::LayoutConstraintPtr spacing(const std::shared_ptr<ui::View>& below,
                                const std::shared_ptr<ui::View>& above,
                                ui::LayoutAttribute attribute, double gap) {
    // The equation is below.top = above.attribute * 1 + gap. Pass Bottom for views stacked on each
    // other (title 16 under the logo) and Top for an inset from the container (title 24 under the
    // root's top edge).
    return ui::LayoutConstraint::constraintWithItem(
        below, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal, above, attribute, 1, gap);
}

// The text colour travels inside the attributes, so a provider's title doesn't depend on the
// button's tint, which is set separately.
fnd::AttributedString providerTitle(const std::string& text, const cg::Color& color) {
    fnd::TextAttributes attributes;
    attributes.font = fnd::Font(fnd::Font::kSystemFamilyName, 18, fnd::Font::kWeightMedium);
    attributes.foregroundColor = color.rgba();
    return fnd::AttributedString(text, attributes);
}

}  // namespace

// The divisor is a double on purpose: with 255 as an integer, each channel would be cut down to 0
// and the colour would turn black.
cg::Color AWSRegistrationViewController::providerColor() {
    return cg::Color(38 / 255.0, 71 / 255.0, 83 / 255.0, 1);
}

// Must run before the page is asked for by name. The first entry tells how to build the view tree
// for the class, the second how to create the controller itself.
void AWSRegistrationViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<AWSRegistrationViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 600));
        // Adds the view to the root and hands it back. The root's ownership matters, because the
        // controller keeps weak pointers only. Views given a null id, the icons and the separator,
        // get no identifier.
        auto add = [&](auto view, const char* id) {
            if (id)
                view->setAccessibilityIdentifier(std::string("registration.") + id);
            root->addSubview(view);
            return view;
        };
        auto logo = add(context.make<ui::ImageView>(), "logo");
        auto title = add(context.make<ui::Label>(), "title");
        auto subtitle = add(context.make<ui::Label>(), "subtitle");
        auto apple = add(context.make<ui::Button>(), "apple");
        // Icons are siblings of their buttons and not children, so hiding, fading or moving a
        // button leaves its icon alone. Each such change has to be made to both.
        auto appleIcon = add(context.make<ui::ImageView>(), nullptr);
        auto showMore = add(context.make<ui::Button>(), "showMore");
        auto separator = add(context.make<ui::View>(), nullptr);
        auto google = add(context.make<ui::Button>(), "google");
        auto googleIcon = add(context.make<ui::ImageView>(), nullptr);
        auto email = add(context.make<ui::Button>(), "email");
        auto emailIcon = add(context.make<ui::ImageView>(), nullptr);
        auto hideMore = add(context.make<ui::Button>(), "hideMore");
        auto terms = add(context.make<OVLinkLabel>(), "terms");
        // The page starts folded. This list has to name the same six views as moreViews(), or one
        // of them would be visible from the start or never appear.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{
                 separator, google, googleIcon, email, emailIcon, hideMore}) {
            view->setHidden(true);
        }
        // Without an owner of this class the tree is still built and returned, just with nothing
        // connected to it.
        if (owner) {
            owner->imageView = logo;
            owner->ovTitle = title;
            owner->subtitle = subtitle;
            owner->registrationAppleButton = apple;
            owner->registrationAppleImageView = appleIcon;
            owner->showMoreButton = showMore;
            owner->separatorView = separator;
            owner->registrationGoogleButton = google;
            owner->registrationGoogleImageView = googleIcon;
            owner->registrationButton = email;
            owner->registrationImageView = emailIcon;
            owner->hideMoreButton = hideMore;
            owner->termsPolicyLabel = terms;
            owner->titleToImageConstraint = spacing(title, logo, ui::LayoutAttribute::Bottom, 16);
            // Created but left inactive: the title starts out hanging from the logo, and
            // viewWillLayoutSubviews swaps the two when there is no room for it.
            owner->titleTopConstraint = spacing(title, root, ui::LayoutAttribute::Top, 24);
            owner->buttonsTopConstraint = spacing(apple, subtitle, ui::LayoutAttribute::Bottom, 40);
            // Held by the root, read by the frame layout (the views keep their frames).
            owner->titleToImageConstraint->setActive(true);
            owner->buttonsTopConstraint->setActive(true);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<AWSRegistrationViewController>(); });
}

// Needs the view pointers filled by the layout. Each one is locked before use, so a missing view
// is skipped and the rest of the page still gets its set-up.
void AWSRegistrationViewController::viewDidLoad() {
    AWSTermsAndPolicyBaseViewController::viewDidLoad();
    const cg::Color c = providerColor();
    if (auto v = imageView.lock()) {
        v->setImage(cg::Image::imageNamed("image-orvane-logo"));
        v->setContentMode(ui::ContentMode::ScaleAspectFit);
    }
    if (auto v = ovTitle.lock()) {
        v->setText("Orvane");
        v->setTextAlignment(fnd::TextAlignment::Center);
        v->setTextColor(cg::Color::black());
        v->setFont(fnd::Font(fnd::Font::kSystemFamilyName, 28, fnd::Font::kWeightBold));
    }
    if (auto v = subtitle.lock()) {
        v->setText(localizedText("ManageMoney"));
        v->setTextAlignment(fnd::TextAlignment::Center);
        v->setTextColor(cg::Color::black().colorWithAlphaComponent(0.6));
        v->setNumberOfLines(0);
    }
    const std::string continueWith = localizedText("ContinueWith");
    // Shared look and touch feedback of the three provider buttons. The references it captures are
    // used only during viewDidLoad; the two handlers inside run later, so they take copies of
    // `weak`, which also keeps them from holding the button alive.
    auto styleProvider = [&](const std::weak_ptr<ui::Button>& weak, const cg::Color& background,
                             const cg::Color& text, bool bordered, const std::string& name) {
        auto button = weak.lock();
        if (!button)
            return;
        button->setBackgroundColor(background);
        button->layer()->setCornerRadius(5);
        if (bordered) {
            button->layer()->setBorderWidth(1);
            button->layer()->setBorderColor(c);
        }
        button->setTintColor(text);
        button->setAdjustsImageWhenHighlighted(false);
        button->setAttributedTitle(providerTitle(formatLocalized(continueWith, {name}), text),
                                   ui::ControlStates::Normal);
        connections().onAction(*button, ui::ControlEvent::TouchDown, [this, weak] {
            if (auto b = weak.lock())
                buttonTouchDownAction(*b);
        });
        // Covers only touches that end without a tap. After a tap inside, sendType restores the
        // colour; a button left out of both paths would stay at half strength.
        connections().onAction(*button,
                               ui::ControlEvent::TouchUpOutside | ui::ControlEvent::TouchCancel,
                               [this, weak] {
                                   if (auto b = weak.lock())
                                       buttonTouchUpAction(*b);
                               });
    };
    styleProvider(registrationAppleButton, cg::Color::black(), cg::Color::white(), false, "Apple");
    styleProvider(registrationGoogleButton, cg::Color::white(), c, true,
                  localizedText("AWSRegistrationWithGoogle"));
    styleProvider(registrationButton, cg::Color::white(), c, true,
                  localizedText("AWSRegistrationWithEmail"));
    // With a tint the picture becomes a template, which is drawn in the tint colour alone. Google
    // passes none and so keeps the picture's own colours. A missing picture is handed on as null
    // and clears the view.
    auto icon = [](const std::weak_ptr<ui::ImageView>& weak, const char* name,
                   std::optional<cg::Color> tint) {
        auto view = weak.lock();
        if (!view)
            return;
        auto image = cg::Image::imageNamed(name);
        if (image && tint)
            image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        view->setImage(image);
        if (tint)
            view->setTintColor(*tint);
    };
    icon(registrationAppleImageView, "Apple", cg::Color::white());
    icon(registrationGoogleImageView, "Google", std::nullopt);
    icon(registrationImageView, "Email", c);
    if (auto button = registrationAppleButton.lock()) {
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { registrationAppleButtonAction(); });
    }
    if (auto button = registrationGoogleButton.lock()) {
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { registrationGoogleButtonAction(); });
    }
    if (auto button = registrationButton.lock()) {
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { registrationButtonAction(); });
    }
    if (auto button = showMoreButton.lock()) {
        fnd::TextAttributes attributes;
        attributes.font = fnd::Font(fnd::Font::kSystemFamilyName, 15, fnd::Font::kWeightMedium);
        attributes.foregroundColor = cg::Color::black().rgba();
        // The trailing space keeps the arrow from touching the last word.
        button->setAttributedTitle(
            fnd::AttributedString(localizedText("MoreSignInOptions") + " ", attributes),
            ui::ControlStates::Normal);
        // The arrow follows the title as the button's picture (no text attachments here).
        button->setImage(cg::Image::imageNamed("arrow-down-black"), ui::ControlStates::Normal);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { showMoreButtonAction(); });
    }
    if (auto v = separatorView.lock())
        v->setBackgroundColor(c.colorWithAlphaComponent(0.3));
    if (auto button = hideMoreButton.lock()) {
        button->setImage(cg::Image::imageNamed("arrow-up-black"), ui::ControlStates::Normal);
        button->setBackgroundColor(cg::Color::white());
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { hideMoreButtonAction(); });
    }
}

// Chooses between the title under the logo and the title at the top, before viewDidLayoutSubviews
// reads the choice in isActive().
void AWSRegistrationViewController::viewWillLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewWillLayoutSubviews();
    auto logo = imageView.lock();
    // A tablet decides by orientation alone and returns before the height rules. The two title
    // constraints get opposite values, so one is active at a time: landscape uses the top inset
    // and fades the logo out, anything else brings the logo back.
    if (ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad) {
        const auto orientation = ui::Application::sharedApplication()->statusBarOrientation();
        const bool landscape = orientation == cg::InterfaceOrientation::LandscapeLeft ||
                               orientation == cg::InterfaceOrientation::LandscapeRight;
        if (titleTopConstraint)
            titleTopConstraint->setActive(landscape);
        if (titleToImageConstraint)
            titleToImageConstraint->setActive(!landscape);
        // Layout can run many times; a pass that finds the alpha already at its target starts no
        // new fade.
        if (logo && logo->alpha() != (landscape ? 0 : 1)) {
            std::weak_ptr<ui::ImageView> weak = logo;
            ui::View::animateWithDuration(kLogoDuration, [weak, landscape] {
                if (auto v = weak.lock())
                    v->setAlpha(landscape ? 0 : 1);
            });
        }
        return;
    }
    // Heights from 600 up keep the registered spacing. At 568 the gap above the Apple button
    // shrinks from 40 to 8, which moves it from y 248 to 216; at 480 the logo goes and the title
    // moves up to y 24.
    const double height = view()->bounds().height();
    if (height < 500) {
        if (titleToImageConstraint)
            titleToImageConstraint->setActive(false);
        if (titleTopConstraint)
            titleTopConstraint->setActive(true);
        if (logo)
            logo->setAlpha(0);
    } else if (height < 600) {
        if (buttonsTopConstraint)
            buttonsTopConstraint->setConstant(8);
    }
}

// Places everything from top to bottom with a running y. Hidden views get frames too, so showing
// more options needs no new layout pass.
void AWSRegistrationViewController::viewDidLayoutSubviews() {
    AWSTermsAndPolicyBaseViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // Side margins of 20, with the column capped at 360 and centred. A width of 375 gives 335 at x
    // 20; a width of 768 gives 360 at x 204.
    const double width = std::min(bounds.width() - 40, 360.0);
    const double x = (bounds.width() - width) / 2;
    double y = 16;
    const bool logoShown = titleToImageConstraint && titleToImageConstraint->isActive();
    if (auto logo = imageView.lock())
        logo->setFrame(fnd::Rect((bounds.width() - 96) / 2, y, 96, 96));
    // With the logo: 16 + 96 + 16 puts the title at 128. Without it the top inset replaces the
    // running value, giving 24; the logo keeps its frame there but is transparent.
    if (logoShown) {
        y += 96 + titleToImageConstraint->constant();
    } else if (titleTopConstraint) {
        y = titleTopConstraint->constant();
    }
    if (auto v = ovTitle.lock())
        v->setFrame(fnd::Rect(x, y, width, 36));
    y += 40;
    if (auto v = subtitle.lock())
        v->setFrame(fnd::Rect(x, y, width, 40));
    // The fallback of 40 equals the registered constant. In the usual case the title at 128 leads
    // to the subtitle at 168 and the Apple button at 168 + 40 + 40 = 248.
    y += 40 + (buttonsTopConstraint ? buttonsTopConstraint->constant() : 40);
    // One provider row: a button 48 high plus a gap of 12 makes the step of 60. The icon is 20
    // high, so an offset of 14 centres it (14 + 20 + 14 = 48). y moves on even when a view is
    // missing.
    const auto place = [&](const std::weak_ptr<ui::Button>& button,
                           const std::weak_ptr<ui::ImageView>& icon) {
        if (auto b = button.lock())
            b->setFrame(fnd::Rect(x, y, width, 48));
        if (auto i = icon.lock())
            i->setFrame(fnd::Rect(x + 16, y + 14, 20, 20));
        y += 60;
    };
    place(registrationAppleButton, registrationAppleImageView);
    // The "more" button and the separator share this place, since one replaces the other. y grows
    // by 16 and not by the button's 32, so the Google row also starts under it.
    if (auto v = showMoreButton.lock())
        v->setFrame(fnd::Rect(x, y, width, 32));
    if (auto v = separatorView.lock())
        v->setFrame(fnd::Rect(x, y + 4, width, 1));
    y += 16;
    place(registrationGoogleButton, registrationGoogleImageView);
    place(registrationButton, registrationImageView);
    // Pulled up by 8 to sit 4 below the e-mail button: with that button at 384 to 432, this one
    // starts at 436. The terms text follows at 476 in both the folded and the unfolded state.
    if (auto v = hideMoreButton.lock())
        v->setFrame(fnd::Rect((bounds.width() - 44) / 2, y - 8, 44, 32));
    y += 32;
    if (auto v = termsPolicyLabel.lock())
        v->setFrame(fnd::Rect(x, y, width, 44));
}

// The common end of the provider taps. The colour is restored before the delegate is told, since
// the delegate may move on to another page. With no delegate left, the button just lights up
// again.
void AWSRegistrationViewController::sendType(const std::weak_ptr<ui::Button>& weak, int64_t type) {
    if (auto button = weak.lock())
        buttonTouchUpAction(*button);
    if (auto owner = delegate())
        owner->awsRegistrationViewControllerRegisterWithType(*this, type);
}

void AWSRegistrationViewController::registrationAppleButtonAction() {
    sendType(registrationAppleButton, AWSRegistrationViewControllerDelegate::Apple);
}

void AWSRegistrationViewController::registrationGoogleButtonAction() {
    sendType(registrationGoogleButton, AWSRegistrationViewControllerDelegate::Google);
}

// registrationButton is the e-mail one, so the type sent is Email, 0.
void AWSRegistrationViewController::registrationButtonAction() {
    sendType(registrationButton, AWSRegistrationViewControllerDelegate::Email);
}

// Replaces the alpha instead of multiplying it, so repeated touch-downs don't fade the button
// further.
void AWSRegistrationViewController::buttonTouchDownAction(ui::Button& button) {
    if (auto color = button.backgroundColor())
        button.setBackgroundColor(color->colorWithAlphaComponent(0.5));
}

// Full alpha is the right value to return to only because the provider buttons have opaque
// backgrounds; a translucent one would come back solid.
void AWSRegistrationViewController::buttonTouchUpAction(ui::Button& button) {
    if (auto color = button.backgroundColor())
        button.setBackgroundColor(color->colorWithAlphaComponent(1));
}

// Returns strong pointers with the missing views left out, so callers can use the entries
// unchecked. The casts give the mixed view types one common type for the loop's list.
std::vector<std::shared_ptr<ui::View>> AWSRegistrationViewController::moreViews() const {
    std::vector<std::shared_ptr<ui::View>> views;
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(separatorView.lock()),
          std::shared_ptr<ui::View>(registrationGoogleButton.lock()),
          std::shared_ptr<ui::View>(registrationGoogleImageView.lock()),
          std::shared_ptr<ui::View>(registrationButton.lock()),
          std::shared_ptr<ui::View>(registrationImageView.lock()),
          std::shared_ptr<ui::View>(hideMoreButton.lock())}) {
        if (view)
            views.push_back(view);
    }
    return views;
}

// The views are unhidden at alpha 0 first, because a hidden view would show nothing of the fade.
// The "more" button is hidden only when the fade ends, so that it can still be seen fading out.
void AWSRegistrationViewController::showMoreButtonAction() {
    const auto views = moreViews();
    for (const auto& view : views) {
        view->setHidden(false);
        view->setAlpha(0);
    }
    std::weak_ptr<ui::Button> more = showMoreButton.lock();
    ui::View::animateWithDuration(
        kMoreDuration,
        [views, more] {
            if (auto b = more.lock())
                b->setAlpha(0);
            for (const auto& view : views)
                view->setAlpha(1);
        },
        connections().guarded([more](bool) {
            if (auto b = more.lock())
                b->setHidden(true);
        }));
}

// The reverse of showMoreButtonAction, in the same order: unhide at alpha 0, fade, then hide. Both
// methods set alpha and the hidden flag together, so either can start from where the other ended.
void AWSRegistrationViewController::hideMoreButtonAction() {
    const auto views = moreViews();
    std::weak_ptr<ui::Button> more = showMoreButton.lock();
    if (auto b = more.lock()) {
        b->setHidden(false);
        b->setAlpha(0);
    }
    ui::View::animateWithDuration(
        kMoreDuration,
        [views, more] {
            if (auto b = more.lock())
                b->setAlpha(1);
            for (const auto& view : views)
                view->setAlpha(0);
        },
        connections().guarded([views](bool) {
            for (const auto& view : views)
                view->setHidden(true);
        }));
}

// The same text as on the provider buttons, with three dots where the provider's name would go.
std::string AWSRegistrationViewController::actionButtonTitle() const {
    return formatLocalized(localizedText("ContinueWith"), {"..."});
}

}  // namespace orv
