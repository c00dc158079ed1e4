/*
 * Registers the menu's screens at start-up and builds, in code, the layout of the desktop-edition
 * notice. registerServices files classes, factories and the layout builder under the names by
 * which they are looked up; a factory makes its screen when it is run. When the notice's layout is
 * built, buildMacVersionLayout makes the views and hands them, with four constraints, to the
 * owning controller, which later places them from the constraints' constants.
 */
#include "app/features/more/screens/MoreScreens.h"

#include "app/features/more/screens/AboutViewController.h"
#include "app/features/more/screens/FeedbackSettingsViewController.h"
#include "app/features/more/screens/HelpGuideCoordinator.h"
#include "app/features/more/screens/HelpViewController.h"
#include "app/features/more/screens/MoreFooterView.h"
#include "app/features/more/screens/MoreViewController.h"
#include "app/features/more/screens/MacVersionViewController.h"
#include "app/features/more/screens/WhatsNewViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

#include <vector>

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// Skips a class whose name is already registered, so running registerServices again does not
// register that class a second time. The name comes from T::kClassName, so of two classes sharing
// a name the second would be left out.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

constexpr double kWidth = 375;
constexpr double kHeight = 667;

// The desktop edition's picture: a screen on a stand, drawn in the notice's blue.
class DesktopPictureView : public ui::ImageView {
public:
    void draw(cg::Context& context, const fnd::Rect& rect) override {
        ui::ImageView::draw(context, rect);
        const fnd::Rect bounds = this->bounds();
        const double width = bounds.size.width;
        // The picture scales with the width, and its height follows from it: at width 200 the
        // screen is 124 high, the neck 24 wide and 28 high from x 88, and the 88-wide foot ends at
        // y 158. The view therefore needs a height of 0.76 times its width plus 6.
        const double screenHeight = width * 0.62;
        const cg::Color blue(0.0, 0.48, 1.0, 1);
        context.setFillColor(blue);
        context.fill(cg::Path::roundedRect(fnd::Rect(0, 0, width, screenHeight), 8));
        // The light face goes over the blue one, 6 points in on each side, and what stays
        // uncovered is the frame. Drawn the other way round, the blue would hide the face.
        context.setFillColor(cg::Color(0.9, 0.95, 1.0, 1));
        context.fill(cg::Path::roundedRect(
            fnd::Rect(6, 6, width - 12, screenHeight - 12), 4));
        context.setFillColor(blue);
        context.fillRect(fnd::Rect(width * 0.44, screenHeight, width * 0.12, width * 0.14));
        context.fill(cg::Path::roundedRect(
            fnd::Rect(width * 0.28, screenHeight + width * 0.14, width * 0.44, 6), 3));
    }
};

// The notice: picture, title, detail and the two buttons, placed by the screen from the four
// constraints' constants (see MacVersionViewController::viewDidLayoutSubviews).
ui::Layouts::TopLevelObjects buildMacVersionLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, kWidth, kHeight));
    auto image = context.make<DesktopPictureView>();
    auto title = context.make<ui::Label>();
    title->setFont(fnd::Font::boldSystemFontOfSize(24));
    title->setTextAlignment(fnd::TextAlignment::Center);
    title->setMinimumScaleFactor(0.5);
    title->setTextColor(cg::Color(0.13, 0.13, 0.15, 1));
    title->setAccessibilityIdentifier("macVersion.title");
    auto detail = context.make<ui::Label>();
    detail->setFont(fnd::Font::systemFontOfSize(18));
    detail->setNumberOfLines(0);
    detail->setMinimumScaleFactor(0.5);
    detail->setTextAlignment(fnd::TextAlignment::Center);
    detail->setTextColor(cg::Color(0.33, 0.33, 0.36, 1));
    detail->setAccessibilityIdentifier("macVersion.detail");
    auto getLink = context.make<ui::Button>();
    getLink->setBackgroundColor(cg::Color(0.0, 0.48, 1.0, 1));
    getLink->setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
    getLink->titleLabel()->setFont(fnd::Font::boldSystemFontOfSize(16));
    getLink->setAccessibilityIdentifier("macVersion.getLink");
    auto skip = context.make<ui::Button>();
    skip->setTitleColor(cg::Color(0.0, 0.48, 1.0, 1), ui::ControlStates::Normal);
    skip->titleLabel()->setFont(fnd::Font::systemFontOfSize(15));
    skip->setAccessibilityIdentifier("macVersion.skip");
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{image, title, detail, getLink, skip}) {
        root->addSubview(view);
    }
    using A = ui::LayoutAttribute;
    using R = ui::LayoutRelation;
    // With multiplier 1 the constant is simply the distance between the two attributes, or the
    // value itself when there is no second view.
    auto make = [](const std::shared_ptr<ui::View>& first, A firstAttribute,
                   const std::shared_ptr<ui::View>& second, A secondAttribute, double constant) {
        return ui::LayoutConstraint::constraintWithItem(first, firstAttribute, R::Equal, second,
                                                        secondAttribute, 1, constant);
    };
    // Another kind of owner still gets the views, but no outlets and no constraints. setOutlets
    // takes skip before getLink, the reverse of the view list above; both are buttons, so a
    // swapped pair would compile and exchange their roles.
    if (auto owner = context.ownerAs<MacVersionViewController>()) {
        owner->setOutlets(image, title, detail, skip, getLink);
        owner->setConstraints(
            make(title, A::CenterY, root, A::CenterY, MacVersionViewController::kTitleCenterY),
            make(detail, A::Top, title, A::Bottom, MacVersionViewController::kDetailsTop),
            make(getLink, A::Top, detail, A::Bottom, MacVersionViewController::kDetailsBottom),
            make(getLink, A::Height, nullptr, A::NotAnAttribute,
                 MacVersionViewController::kGetLinkHeight));
    }
    // The root starts at 375 by 667 and then stretches with its container.
    root->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    return {root};
}

}  // namespace

// Must run before a screen or the notice's layout is looked up by name. The lambdas hold no state:
// each run makes a fresh controller.
void MoreScreens::registerServices() {
    registerClassOnce<MacVersionViewController, ui::ViewController>();
    ui::Layouts::add(MacVersionViewController::kClassName, buildMacVersionLayout);
    registerClassOnce<WhatsNewViewController, ui::ViewController>();
    registerClassOnce<FeedbackSettingsViewController, ui::ViewController>();
    ControllerRegistry::add(FeedbackSettingsViewController::kClassName,
                            [] { return ui::create<FeedbackSettingsViewController>(); });
    ControllerRegistry::add(WhatsNewScreen::kControllerID,
                            [] { return ui::create<WhatsNewViewController>(); });
    ControllerRegistry::add(MacVersionScreen::kControllerID,
                            [] { return ui::create<MacVersionViewController>(); });
    // The classes from here on get no ControllerRegistry entry in this function itself; the nested
    // registerServices calls file whatever those classes add.
    registerClassOnce<HelpViewController, ui::ViewController>();
    HelpGuideCoordinator::registerServices();
    registerClassOnce<AboutViewController, ui::ViewController>();
    AboutViewController::registerServices();
    registerClassOnce<MoreViewController, ui::ViewController>();
    registerClassOnce<MoreFooterView, ui::HeaderFooterView>();
    MoreViewController::registerServices();
}

}  // namespace orv
