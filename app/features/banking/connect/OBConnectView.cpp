/*
 * Builds the connect panel in code, styles it, picks its provider and lays it out by hand. The
 * layout closure makes the views and hands them to the panel's weak fields, so later methods lock
 * a field before using it and skip a view that is gone. Waking sets the fixed looks, then the
 * theme, the texts and last the provider, which is what reveals the provider button. Measuring and
 * laying out repeat the same sums and have to change together. Taps go straight to the delegate.
 * The settings and country sources are shared by all panels behind one mutex.
 */
#include "app/features/banking/connect/OBConnectView.h"

#include <algorithm>
#include <mutex>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/banking/core/LocationChecker.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

// The layout distances, in points. sizeThatFits and layoutSubviews both add them up, so a new gap
// or height has to go into both, or the background ends above or below its contents.
constexpr double kOuterInset = 16;
constexpr double kInnerInset = 20;
constexpr double kBadgeSize = 32;
constexpr double kBadgeSpacing = 10;
constexpr double kIconSize = 18;
constexpr double kButtonHeight = 44;
constexpr double kButtonMaxWidth = 320;
constexpr double kProviderHeight = 32;
constexpr double kArrowWidth = 12;
constexpr double kArrowHeight = 8;

// Guards the slot below. Function-local statics are built on first use, so another static
// initialiser can call setEnvironment without depending on the order of construction.
std::mutex& panelEnvironmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OBConnectView::Environment& panelEnvironmentSlot() {
    static OBConnectView::Environment environment;
    return environment;
}

// Returns a copy, so the lock is released before the caller runs either function. A source that
// itself calls setEnvironment therefore does not deadlock on this non-recursive mutex.
OBConnectView::Environment panelEnvironment() {
    std::lock_guard lock(panelEnvironmentMutex());
    return panelEnvironmentSlot();
}

// A replaced country source wins outright, even when it answers with an empty string. Otherwise
// the code comes from LocationChecker; if its callback is not called, region stays empty and
// loadProvider falls to Salt Edge.
std::string panelCountry() {
    if (const auto source = panelEnvironment().country) {
        return source();
    }
    std::string region;
    LocationChecker::getLocation([&region](const std::string& code) { region = code; });
    return region;
}

// Without a theme tint the panel draws in black, so the callers can derive their alpha variants
// from a real colour.
cg::Color panelTint() { return AppearanceView::tintColor().value_or(cg::Color::black()); }

std::string panelText(const char* key) { return localizedText(key); }

// The pictogram badges, their colours (0-255) and alphas.
struct Badge {
    // Image name for cg::Image::imageNamed. The entry's position ties it to view1 to view3 and
    // imageView1 to imageView3, so reordering the table moves picture and colour together.
    const char* image;
    // The colours are divided by 255 in applyTheme, so 235 becomes about 0.92; alpha is already 0
    // to 1 and is passed as it is.
    double red, green, blue, alpha;
};
constexpr Badge kBadges[] = {{"obConnectIcon1", 235, 85, 70, 0.9},
                             {"obConnectIcon2", 241, 201, 70, 1},
                             {"obConnectIcon3", 91, 188, 209, 1}};

}  // namespace

void OBConnectView::setEnvironment(Environment environment) {
    std::lock_guard lock(panelEnvironmentMutex());
    panelEnvironmentSlot() = std::move(environment);
}

// A replaced source is final: if it returns null there is no fall-back to the open profile. By
// default the result is null without a shared environment, without an open handler, or when the
// handler is not a SettingsHandler, so callers test it.
std::shared_ptr<SettingsHandler> OBConnectView::settings() {
    if (const auto source = panelEnvironment().settings) {
        return source();
    }
    const auto shared = SettingsEnvironment::shared();
    return shared ? std::dynamic_pointer_cast<SettingsHandler>(shared->openProfileSettingsHandler())
                  : nullptr;
}

void OBConnectView::registerLayout() {
    // The closure builds a fresh panel each time it runs. 375 by 320 is just a starting frame; the
    // real size comes from sizeThatFits and the screen that hosts the panel.
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto panel = context.make<OBConnectView>(fnd::Rect(0, 0, 375, 320));
        auto background = context.make<ui::View>();
        panel->addSubview(background);
        panel->backgroundView = background;
        // Pointers to the weak fields let one loop fill them. The order has to match kBadges,
        // since awakeFromNib and applyTheme pair view and entry by index.
        std::weak_ptr<ui::View>* views[] = {&panel->view1, &panel->view2, &panel->view3};
        std::weak_ptr<ui::ImageView>* images[] = {&panel->imageView1, &panel->imageView2,
                                                  &panel->imageView3};
        for (size_t index = 0; index < 3; ++index) {
            auto badge = context.make<ui::View>();
            auto image = context.make<ui::ImageView>();
            image->setContentMode(ui::ContentMode::ScaleAspectFit);
            badge->addSubview(image);
            background->addSubview(badge);
            *views[index] = badge;
            *images[index] = image;
        }
        auto title = context.make<ui::Label>();
        title->setFont(fnd::Font::boldSystemFontOfSize(20));
        // Zero lines means no limit, so a long translation wraps and the panel grows instead of
        // cutting the text.
        title->setNumberOfLines(0);
        auto subtitle = context.make<ui::Label>();
        subtitle->setFont(fnd::Font::systemFontOfSize(15));
        subtitle->setNumberOfLines(0);
        auto connect = context.make<ui::Button>(fnd::Rect(), ui::ButtonType::Custom);
        connect->setAccessibilityIdentifier(kConnectIdentifier);
        connect->titleLabel()->setFont(fnd::Font::boldSystemFontOfSize(15));
        auto provider = context.make<ui::Button>(fnd::Rect(), ui::ButtonType::Custom);
        provider->setAccessibilityIdentifier(kProviderIdentifier);
        provider->titleLabel()->setFont(fnd::Font::systemFontOfSize(15));
        // The arrow lies on the provider button, so a tap on it is the button's.
        auto arrow = context.make<ui::ImageView>();
        arrow->setUserInteractionEnabled(false);
        provider->addSubview(arrow);
        auto spinner = context.make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Medium);
        // The views have different types, so each is converted to a View pointer to share one
        // list. They become children of the background, which is why layoutSubviews places them in
        // its coordinates and not the panel's.
        for (const std::shared_ptr<ui::View> view :
             {std::shared_ptr<ui::View>(title), std::shared_ptr<ui::View>(subtitle),
              std::shared_ptr<ui::View>(connect), std::shared_ptr<ui::View>(provider),
              std::shared_ptr<ui::View>(spinner)}) {
            background->addSubview(view);
        }
        panel->titleLabel = title;
        panel->subtitleLabel = subtitle;
        panel->connectButton = connect;
        panel->selectProviderButton = provider;
        panel->arrowImageView = arrow;
        panel->activityIndicatorView = spinner;
        // The panel is the one top-level object, and loadFromNib finds it by class. The other
        // views are reached through the superviews they were added to.
        return ui::Layouts::TopLevelObjects{panel};
    });
}

std::shared_ptr<OBConnectView> OBConnectView::loadFromNib() {
    return ui::Layouts::firstOfClass<OBConnectView>(kClassName);
}

// Runs once the layout has filled the fields. Everything set here stays the same across themes and
// languages; what follows either of them belongs in applyTheme or localize, which can run again
// later.
void OBConnectView::awakeFromNib() {
    ui::View::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    for (const auto& weak : {backgroundView, view1, view2, view3}) {
        if (const auto view = weak.lock()) {
            // On a 32-point badge a radius of 16 is half the side and makes a circle, while on the
            // background it merely rounds the corners. Changing kBadgeSize alone would lose the
            // circle.
            view->layer()->setCornerRadius(16);
            view->layer()->setMasksToBounds(true);
        }
    }
    const std::weak_ptr<ui::ImageView> images[] = {imageView1, imageView2, imageView3};
    for (size_t index = 0; index < 3; ++index) {
        if (const auto image = images[index].lock()) {
            if (const auto picture = cg::Image::imageNamed(kBadges[index].image)) {
                // Template rendering uses just the picture's shape and paints it in the tint
                // colour, here white, so the file's own colours do not show.
                image->setImage(picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
            }
            image->setTintColor(cg::Color::white());
        }
    }
    if (const auto connect = connectButton.lock()) {
        connect->setBackgroundColor(cg::Color::white().colorWithAlphaComponent(0.9));
        connect->setTitleColor(cg::Color::black(), ui::ControlStates::Normal);
        connect->setTitleColor(cg::Color::black().colorWithAlphaComponent(0.5),
                               ui::ControlStates::Highlighted);
        // Half of kButtonHeight, 44 / 2 = 22, which gives the button fully round ends; the two
        // numbers have to change together.
        connect->layer()->setCornerRadius(22);
        connect->layer()->setMasksToBounds(true);
        connect->addTarget(self<OBConnectView>(), &OBConnectView::connectButtonAction,
                           ui::ControlEvent::TouchUpInside);
    }
    if (const auto provider = selectProviderButton.lock()) {
        // The button and its arrow stay hidden until loadProvider has a name to show, and the
        // spinner takes their place, so no untitled button appears.
        provider->setHidden(true);
        provider->addTarget(self<OBConnectView>(), &OBConnectView::selectProviderButtonAction,
                            ui::ControlEvent::TouchUpInside);
    }
    if (const auto arrow = arrowImageView.lock()) {
        if (const auto picture = cg::Image::imageNamed("arrow-down")) {
            arrow->setImage(picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        }
        arrow->setHidden(true);
    }
    if (const auto spinner = activityIndicatorView.lock()) {
        spinner->startAnimating();
    }
    applyTheme();
    localize();
    // Last on purpose: it replaces the spinner started above with the provider button, whose
    // colours and neighbours are set by then.
    loadProvider();
}

// Safe to repeat, since it sets colours and nothing else. The connect button is absent because its
// white and black are fixed in awakeFromNib.
void OBConnectView::applyTheme() {
    const cg::Color tintColor = panelTint();
    if (const auto background = backgroundView.lock()) {
        background->setBackgroundColor(tintColor.colorWithAlphaComponent(0.1));
    }
    const std::weak_ptr<ui::View> views[] = {view1, view2, view3};
    for (size_t index = 0; index < 3; ++index) {
        if (const auto view = views[index].lock()) {
            const auto& badge = kBadges[index];
            view->setBackgroundColor(
                cg::Color(badge.red / 255, badge.green / 255, badge.blue / 255, badge.alpha));
        }
    }
    if (const auto title = titleLabel.lock()) {
        title->setTextColor(tintColor);
    }
    if (const auto subtitle = subtitleLabel.lock()) {
        subtitle->setTextColor(tintColor.colorWithAlphaComponent(0.7));
    }
    if (const auto provider = selectProviderButton.lock()) {
        provider->setTitleColor(tintColor.colorWithAlphaComponent(0.7), ui::ControlStates::Normal);
    }
    if (const auto arrow = arrowImageView.lock()) {
        arrow->setTintColor(tintColor.colorWithAlphaComponent(0.7));
    }
    if (const auto spinner = activityIndicatorView.lock()) {
        spinner->setColor(tintColor);
    }
}

void OBConnectView::localize() {
    if (const auto title = titleLabel.lock()) {
        title->setText(panelText("ConnectDescriptionTitle"));
    }
    if (const auto subtitle = subtitleLabel.lock()) {
        subtitle->setText(panelText("ConnectDescription"));
    }
    if (const auto connect = connectButton.lock()) {
        connect->setTitle(fnd::UnicodeString::uppercase(panelText("ConnectTitle")),
                          ui::ControlStates::Normal);
    }
    // On the first call, from awakeFromNib, the provider is still empty, and updateProvider would
    // title any name but Plaid as Salt Edge. On later calls the title is rebuilt, because the
    // Plaid one contains a translated part.
    if (!currentProvider_.empty()) {
        updateProvider();
    }
    // New texts can wrap to another number of lines, so every frame below them may move. The host
    // has to measure the panel again as well, since this does not change the panel's own height.
    setNeedsLayout();
}

void OBConnectView::loadProvider() {
    const auto stored = settings();
    const auto chosen = stored ? stored->currentOBProvider() : std::nullopt;
    // An empty stored name counts as no choice. A non-empty one is taken unchecked, and anything
    // other than "Plaid" is then shown as Salt Edge.
    if (chosen && !chosen->empty()) {
        currentProvider_ = *chosen;
    } else {
        // The default follows the country and stays unstored until the user chooses.
        const std::string region = panelCountry();
        // "US" and "CA" have to match exactly; an empty or lower-case code such as "us" gives Salt
        // Edge.
        currentProvider_ = region == "US" || region == "CA" ? kProviderPlaid : kProviderSaltEdge;
    }
    updateProvider();
    if (const auto provider = selectProviderButton.lock()) {
        provider->setHidden(false);
    }
    if (const auto arrow = arrowImageView.lock()) {
        arrow->setHidden(false);
    }
    if (const auto spinner = activityIndicatorView.lock()) {
        spinner->stopAnimating();
        spinner->setHidden(true);
    }
}

void OBConnectView::updateProvider() {
    const auto provider = selectProviderButton.lock();
    if (!provider) {
        return;
    }
    const std::string title =
        currentProvider_ == kProviderPlaid
            ? formatLocalized("Plaid %@", {panelText("USandCanada")})
            : std::string("Salt Edge");
    provider->setTitle(title, ui::ControlStates::Normal);
    // The arrow sits beside the title, so a title of another width needs a new layout pass.
    setNeedsLayout();
}

void OBConnectView::connectButtonAction(ui::Control&) {
    if (const auto target = delegate()) {
        target->obConnectViewConnectAction();
    }
}

void OBConnectView::selectProviderButtonAction(ui::Control&) {
    if (const auto target = delegate()) {
        target->obConnectViewSelectProviderAction();
    }
}

fnd::Size OBConnectView::sizeThatFits(const fnd::Size& size) const {
    // The text width between both pairs of insets: for a panel 375 wide, 375 - 32 - 40 = 303. The
    // clamp keeps a very narrow panel from asking the labels for a negative width. The height
    // passed in is ignored.
    const double inner = std::max(0.0, size.width - 2 * kOuterInset - 2 * kInnerInset);
    double height = kOuterInset + kInnerInset + kBadgeSize + 16;
    if (const auto title = titleLabel.lock()) {
        // The huge height stands for no limit, so the label reports the full height of its wrapped
        // text.
        height += title->sizeThatFits({inner, 1e6}).height + 6;
    }
    if (const auto subtitle = subtitleLabel.lock()) {
        height += subtitle->sizeThatFits({inner, 1e6}).height + 20;
    }
    // The space under the provider button is 20 - 8 = 12. With a title 24 high and a subtitle 36
    // high the sum is 84 + 30 + 56 + 112 = 282.
    height += kButtonHeight + 8 + kProviderHeight + kInnerInset - 8 + kOuterInset;
    return {size.width, height};
}

void OBConnectView::layoutSubviews() {
    ui::View::layoutSubviews();
    const fnd::Size size = bounds().size;
    const auto background = backgroundView.lock();
    if (!background) {
        return;
    }
    // The background takes its height from the contents and not from the panel's bounds, so it
    // keeps its shape while the host has yet to apply a new height. A fitted 282 gives 282 - 32 =
    // 250.
    const double fitted = sizeThatFits(size).height;
    background->setFrame(fnd::Rect(kOuterInset, kOuterInset, std::max(0.0, size.width - 2 * kOuterInset),
                                   std::max(0.0, fitted - 2 * kOuterInset)));
    const double width = background->bounds().size.width;
    const double inner = std::max(0.0, width - 2 * kInnerInset);
    double y = kInnerInset;
    const std::weak_ptr<ui::View> views[] = {view1, view2, view3};
    const std::weak_ptr<ui::ImageView> images[] = {imageView1, imageView2, imageView3};
    for (size_t index = 0; index < 3; ++index) {
        const auto view = views[index].lock();
        if (!view) {
            continue;
        }
        // The badges run from the left edge at x = 20, 62 and 104: each step is 32 plus a gap of
        // 10. A missing badge leaves its place empty.
        view->setFrame(fnd::Rect(kInnerInset + index * (kBadgeSize + kBadgeSpacing), y, kBadgeSize,
                                 kBadgeSize));
        if (const auto image = images[index].lock()) {
            const double offset = (kBadgeSize - kIconSize) / 2;
            image->setFrame(fnd::Rect(offset, offset, kIconSize, kIconSize));
        }
    }
    y += kBadgeSize + 16;
    if (const auto title = titleLabel.lock()) {
        const double height = title->sizeThatFits({inner, 1e6}).height;
        title->setFrame(fnd::Rect(kInnerInset, y, inner, height));
        y += height + 6;
    }
    if (const auto subtitle = subtitleLabel.lock()) {
        const double height = subtitle->sizeThatFits({inner, 1e6}).height;
        subtitle->setFrame(fnd::Rect(kInnerInset, y, inner, height));
        y += height + 20;
    }
    // Both buttons are capped and centred. A background 343 wide gives 303 at x = 20; one 736 wide
    // gives 320 at x = 208.
    const double buttonWidth = std::min(inner, kButtonMaxWidth);
    const double buttonX = (width - buttonWidth) / 2;
    if (const auto connect = connectButton.lock()) {
        connect->setFrame(fnd::Rect(buttonX, y, buttonWidth, kButtonHeight));
    }
    y += kButtonHeight + 8;
    if (const auto provider = selectProviderButton.lock()) {
        provider->setFrame(fnd::Rect(buttonX, y, buttonWidth, kProviderHeight));
        if (const auto arrow = arrowImageView.lock()) {
            // Right of the centred title.
            const double titleWidth =
                provider->titleLabel() ? provider->titleLabel()->sizeThatFits({buttonWidth, 1e6}).width
                                       : 0;
            // For a button 303 wide and a title 80 wide, x = 191.5 + 6 = 197.5. The minimum holds
            // the arrow inside the right edge, here at 291, when the title is long.
            arrow->setFrame(fnd::Rect(std::min(buttonWidth - kArrowWidth,
                                               (buttonWidth + titleWidth) / 2 + 6),
                                      (kProviderHeight - kArrowHeight) / 2, kArrowWidth,
                                      kArrowHeight));
        }
    }
    if (const auto spinner = activityIndicatorView.lock()) {
        // Centred on the row of the provider button, which is hidden while the spinner shows.
        spinner->setFrame(fnd::Rect((width - 20) / 2, y + (kProviderHeight - 20) / 2, 20, 20));
    }
}

}  // namespace orv
