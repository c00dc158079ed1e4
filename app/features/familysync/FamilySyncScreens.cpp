/*
 * Builds the family-sync introduction in code and makes it reachable by class name, registry id
 * and route. Start-up runs registerServices once; after that a presenter asks Navigator for the
 * route, the registry creates the controller, and the route's values are copied into it. The two
 * layout builders are looked up under the same class names, and they hand the views and
 * constraints they make to the page and to the controller, which can change the constants later.
 * Registration therefore has to come before the first route request or layout load.
 */
#include "app/features/familysync/FamilySyncScreens.h"

#include <memory>
#include <vector>

#include "app/features/familysync/FSAdPageView.h"
#include "app/features/familysync/FSAdViewController.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"

namespace orv {
namespace {

using FSAttribute = ui::LayoutAttribute;

// Each constraint made here reads first = second * 1 + constant. With title bottom at 300 and a
// constant of 12, the text's top lands at 312. A null second item with NotAnAttribute turns the
// constant into an absolute size, as in the picture's width of 220.
std::shared_ptr<ui::LayoutConstraint> fsConstraint(const std::shared_ptr<ui::Object>& first,
                                                   FSAttribute firstAttribute,
                                                   const std::shared_ptr<ui::Object>& second,
                                                   FSAttribute secondAttribute, double constant) {
    return ui::LayoutConstraint::constraintWithItem(
        first, firstAttribute, ui::LayoutRelation::Equal, second, secondAttribute, 1, constant);
}

// The page: picture, title and text, and the four constraints the page places them by.
ui::Layouts::TopLevelObjects buildFSAdPageLayout(ui::LayoutContext& context) {
    auto page = context.make<FSAdPageView>(fnd::Rect(0, 0, 375, 500));
    auto image = context.make<ui::ImageView>();
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    auto title = context.make<ui::Label>();
    title->setTextAlignment(fnd::TextAlignment::Center);
    title->setTextColor(cg::Color(0.13, 0.13, 0.15, 1));
    title->setFont(fnd::Font("HelveticaNeue-Light", 30));
    auto text = context.make<ui::Label>();
    // Zero lines means no limit, so a long translation wraps instead of being cut.
    text->setNumberOfLines(0);
    text->setTextAlignment(fnd::TextAlignment::Center);
    text->setTextColor(cg::Color(0.27, 0.27, 0.29, 1));
    text->setFont(fnd::Font("HelveticaNeue-Light", 18));
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{image, title, text}) {
        page->addSubview(view);
    }
    // Title and text are both labels, so swapping them here would still compile and put each
    // string in the other's place. This order also differs from the order in which the subviews
    // are added.
    page->setOutlets(title, text, image);
    // The four constraints are passed by position and share one type, so their order is the
    // contract with the page. The negative constant in the last makes the text narrower than the
    // page by kTextInset in total, not per side.
    page->setConstraints(
        fsConstraint(image, FSAttribute::Width, nullptr, FSAttribute::NotAnAttribute, 220),
        fsConstraint(text, FSAttribute::Top, title, FSAttribute::Bottom, 12),
        fsConstraint(image, FSAttribute::Top, page, FSAttribute::Top, 30),
        fsConstraint(text, FSAttribute::Width, page, FSAttribute::Width,
                     -FSAdViewController::kTextInset));
    return {page};
}

// The screen: the background picture, the paged scroll view, the page control and the two
// buttons, and the seven constraints the screen places them by.
ui::Layouts::TopLevelObjects buildFSAdScreenLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 812));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    auto background = context.make<ui::ImageView>();
    background->setContentMode(ui::ContentMode::ScaleAspectFill);
    auto scroll = context.make<ui::ScrollView>();
    scroll->setPagingEnabled(true);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    // The scroll view's top is already tied to the safe area below, so it must not add a safe-area
    // inset of its own to the pages.
    scroll->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    scroll->setAccessibilityIdentifier("familySync.pages");
    auto pageControl = context.make<ui::PageControl>();
    pageControl->setAccessibilityIdentifier("familySync.pageControl");
    auto activate = context.make<ui::Button>();
    activate->setAccessibilityIdentifier("familySync.activate");
    auto skip = context.make<ui::Button>();
    skip->setAccessibilityIdentifier("familySync.skip");
    // Later subviews lie above earlier ones, so the background has to come first or it would cover
    // the pages and buttons.
    for (const auto& view :
         std::vector<std::shared_ptr<ui::View>>{background, scroll, pageControl, activate, skip}) {
        root->addSubview(view);
    }
    // When something other than FSAdViewController owns the layout, the views are still built, but
    // without outlets or these constraints.
    if (auto owner = context.ownerAs<FSAdViewController>()) {
        owner->setOutlets(background, scroll, pageControl, activate, skip);
        // Default-constructed sizes supply the starting constants, so the layout and the
        // controller share one set of numbers. The scroll height of 500 is written out instead and
        // equals the page layout's own height.
        const FSAdViewController::Sizes sizes;
        // The vertical positions form a chain: scroll view, page control, activate button, skip
        // button, each hung from the bottom of the one before. Raising pageControlTop by 10
        // therefore moves both buttons down by 10 as well. Designated initializers must keep the
        // order in which the struct declares its fields.
        owner->setConstraints({
            .pageViewHeight = fsConstraint(scroll, FSAttribute::Height, nullptr,
                                           FSAttribute::NotAnAttribute, 500),
            .activateButtonHeight =
                fsConstraint(activate, FSAttribute::Height, nullptr, FSAttribute::NotAnAttribute,
                             sizes.activateButtonHeight),
            .buttonsWidth = fsConstraint(activate, FSAttribute::Width, nullptr,
                                         FSAttribute::NotAnAttribute, sizes.buttonsWidth),
            .pageControlTop = fsConstraint(pageControl, FSAttribute::Top, scroll,
                                           FSAttribute::Bottom, sizes.pageControlTop),
            .activateButtonTop = fsConstraint(activate, FSAttribute::Top, pageControl,
                                              FSAttribute::Bottom, sizes.activateButtonTop),
            .skipButtonTop = fsConstraint(skip, FSAttribute::Top, activate, FSAttribute::Bottom,
                                          sizes.skipButtonTop),
            .scrollTop = fsConstraint(scroll, FSAttribute::Top, root->safeAreaLayoutGuide(),
                                      FSAttribute::Top, sizes.scrollTop),
        });
    }
    return {root};
}

// Goes through the registry rather than creating the class directly, and gives null when the
// registry yields nothing or a controller of another class.
std::shared_ptr<FSAdViewController> makeFSAdScreen() {
    return std::dynamic_pointer_cast<FSAdViewController>(
        ControllerRegistry::instantiate(FSAdViewController::kClassName));
}

// Serves both a newly made screen and an existing one that Navigator hands over. A screen of
// another class is left untouched and reported with false; otherwise the flag and both handlers
// are overwritten together.
bool applyFamilySyncIntroduction(const routes::FamilySyncIntroduction& route,
                                 ui::ViewController& screen) {
    auto* introduction = dynamic_cast<FSAdViewController*>(&screen);
    if (!introduction) {
        return false;
    }
    introduction->setOpenInSync(route.openInSync);
    introduction->setActivateHandler(route.onActivate);
    introduction->setSkipHandler(route.onSkip);
    return true;
}

}  // namespace

void FamilySyncScreens::registerServices() {
    // Registering a class again under its name changes nothing.
    ui::registerClass<FSAdViewController, ui::ViewController>(FSAdViewController::kClassName);
    ui::registerClass<FSAdPageView, ui::View>(FSAdPageView::kClassName);
    ui::Layouts::add(FSAdPageView::kClassName, buildFSAdPageLayout);
    ui::Layouts::add(FSAdViewController::kClassName, buildFSAdScreenLayout);
    ControllerRegistry::add(FSAdViewController::kClassName,
                            [] { return ui::create<FSAdViewController>(); });
    Navigator::add<routes::FamilySyncIntroduction>(
        [](const routes::FamilySyncIntroduction& route) -> std::shared_ptr<ui::ViewController> {
            // The result of applying the route can be ignored here, because makeFSAdScreen has
            // already checked the class. A null screen is passed on, so callers have to test for
            // it.
            auto screen = makeFSAdScreen();
            if (screen) {
                applyFamilySyncIntroduction(route, *screen);
            }
            return screen;
        },
        applyFamilySyncIntroduction);
}

}  // namespace orv
