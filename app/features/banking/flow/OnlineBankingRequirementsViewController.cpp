/*
 * Runs the screen that shows the requirements of a connect step, with the indicator on top, the
 * explanations below and a continue button at the bottom. A registered layout builds the views and
 * hands them to the screen, which refers to them weakly and positions them by frames on each
 * layout pass. The setters store their value and call update, which pushes the whole state into
 * the views once these are loaded. Values may therefore be set before the screen is shown, since
 * viewDidLoad reaches update through relabel.
 */
#include "app/features/banking/flow/OnlineBankingRequirementsViewController.h"

#include <algorithm>

#include "app/core/services/LocalizationServiceFacade.h"
#include "app/features/banking/flow/OnlineBankingFlowStyles.h"
#include "app/features/banking/flow/OnlineBankingRequirementsIndicatorView.h"
#include "app/features/banking/flow/OnlineBankingRequirementsInfoView.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace orv {
namespace {

// The indicator's height outside compact mode: the pictures, the gap and two lines of title.
constexpr double kIndicatorHeight = 112;
constexpr double kSideInset = 16;
// Caps the indicator and the text on wide screens; viewDidLayoutSubviews centres what is left.
constexpr double kContentMaxWidth = 420;
constexpr double kButtonHeight = 50;
constexpr double kButtonWidth = 240;

}  // namespace

// Registers the factory under the class name, so it has to run before a screen of this class loads
// its view.
void OnlineBankingRequirementsViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OnlineBankingRequirementsViewController>();
        // A starting size only; the subviews get their real frames from viewDidLayoutSubviews.
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        root->setBackgroundColor(cg::Color::white());
        auto indicator = context.make<OnlineBankingRequirementsIndicatorView>();
        auto info = context.make<OnlineBankingRequirementsInfoView>();
        auto button = context.make<ui::Button>(fnd::Rect(), ui::ButtonType::Custom);
        button->setAccessibilityIdentifier(kContinueIdentifier);
        // Placed by the screen as the view's size and safe area change (viewDidLayoutSubviews).
        root->addSubview(indicator);
        root->addSubview(info);
        root->addSubview(button);
        // The layout can also be built without an owner, in which case the tree is just returned.
        // The outlets are weak, and the root view's subview list is what keeps the three views
        // alive.
        if (owner) {
            owner->indicatorView = indicator;
            owner->infoView = info;
            owner->continueButton = button;
            owner->setView(root);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
}

void OnlineBankingRequirementsViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    if (auto button = continueButton.lock()) {
        OnlineBankingFlowStyles::applyNextButtonStyleTo(*button);
        // The closure holds the button weakly, so it does not keep the button alive, and a tap is
        // passed on only while the button still exists.
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this, weak = continueButton] {
                                   if (auto sender = weak.lock())
                                       countinueButtonTouchUpInside(*sender);
                               });
    }
    relabel();
    // The bar's look of this screen: the title large and black over no shadow.
    NavigationBarAppearance appearance = AppearanceView::navigationBarAppearance();
    appearance.titleTextAttributes.font = fnd::Font::systemFontOfSize(24);
    appearance.titleTextAttributes.foregroundColor = cg::Color::black().rgba();
    appearance.shadowColor = cg::Color::clear();
    appearance.shadowImage = nullptr;
    // Kept rather than applied, because the bar belongs to the navigation controller;
    // viewWillAppear applies it each time the screen is about to show.
    navigationItemAppearance_ = appearance;
}

// Places the views from the current bounds and safe area. At 375 by 667 without insets the content
// is 343 wide at x 16, the indicator runs from 24 to 136, the button starts at 593 and the text
// gets 425 points from 152. At a width of 768 the cap of 420 applies and x becomes 174.
void OnlineBankingRequirementsViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const cg::EdgeInsets safe = view()->safeAreaInsets();
    const double width = std::min(bounds.width() - 2 * kSideInset, kContentMaxWidth);
    const double x = (bounds.width() - width) / 2;
    const double top = safe.top + 24;
    const double buttonY = bounds.height() - safe.bottom - 24 - kButtonHeight;
    if (auto indicator = indicatorView.lock()) {
        indicator->setFrame(fnd::Rect(x, top, width, kIndicatorHeight));
    }
    if (auto info = infoView.lock()) {
        const double infoTop = top + kIndicatorHeight + 16;
        // The text takes what is left between indicator and button. On a very short view that
        // would be negative, so the height stops at zero.
        info->setFrame(fnd::Rect(x, infoTop, width, std::max(0.0, buttonY - 16 - infoTop)));
    }
    if (auto button = continueButton.lock()) {
        const double buttonWidth = std::min(width, kButtonWidth);
        button->setFrame(
            fnd::Rect((bounds.width() - buttonWidth) / 2, buttonY, buttonWidth, kButtonHeight));
    }
}

void OnlineBankingRequirementsViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    if (!navigationItemAppearance_)
        return;
    if (const auto navigation = navigationController()) {
        if (const auto bar = navigation->navigationBar()) {
            AppearanceView::applyNavigationBarLook(*bar, *navigationItemAppearance_, false);
        }
    }
}

// Sets the localised titles, then refreshes the views. The button's title must be set before
// update, which reads it back to name the button in the provider's text.
void OnlineBankingRequirementsViewController::relabel() {
    setTitle(fnd::UnicodeString::uppercase(
        LocalizationServiceFacade::localizedStringForKey("OnlineBankingTitle")));
    if (auto button = continueButton.lock()) {
        button->setTitle(LocalizationServiceFacade::localizedStringForKey("ContinueButtonTitle"),
                         ui::ControlStates::Normal);
    }
    update();
}

void OnlineBankingRequirementsViewController::setActiveRequirements(
    OnlineBankingRequirements requirements) {
    activeRequirements_ = requirements;
    update();
}

void OnlineBankingRequirementsViewController::setInfoRequirements(
    OnlineBankingRequirements requirements) {
    infoRequirements_ = requirements;
    update();
}

void OnlineBankingRequirementsViewController::setBankName(std::string name) {
    bankName_ = std::move(name);
    update();
}

void OnlineBankingRequirementsViewController::setAccountName(std::string name) {
    accountName_ = std::move(name);
    update();
}

void OnlineBankingRequirementsViewController::update() {
    // Before loading there are no views to fill, and the values stay in the fields until
    // viewDidLoad brings them here.
    if (!isViewLoaded())
        return;
    if (auto indicator = indicatorView.lock()) {
        // The full state is pushed each time, whichever setter was called, so the order of the
        // setters does not matter.
        indicator->setActiveRequirements(activeRequirements_);
        indicator->setBankName(bankName_);
    }
    if (auto info = infoView.lock()) {
        info->setInfoRequirements(infoRequirements_);
        std::string title;
        if (auto button = continueButton.lock()) {
            // Taken from the button itself so that the explanation names it exactly as it is
            // shown; without a button or title the text gets an empty string.
            title = button->titleForState(ui::ControlStates::Normal).value_or("");
        }
        info->configureServiceProviderDetailTextWithAccount(accountName_, title);
    }
}

void OnlineBankingRequirementsViewController::countinueButtonTouchUpInside(ui::Button&) {
    // The handler is optional; a tap does nothing while none is set.
    if (continueHandler_)
        continueHandler_();
}

}  // namespace orv
