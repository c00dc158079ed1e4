/*
 * Runs the frame of the older sign-in and registration sheets: a fixed header above a pager whose
 * pages the subclass supplies by index. Loading the view makes the pager through its registered
 * segue, stores it in prepareForSegue and then hands over to pagesDidLoad. Page changes go through
 * selectControllerWithIndex, which leaves the header to the subclass once the switch ends. After a
 * sign-in the sheet shows the welcome page, or presents the device list, whose end either
 * completes the sign-in or signs out and returns to page 0. The session, client and device manager
 * fall back to shared ones when none were set.
 */
#include "app/features/account/older/AWSMasterContainerViewController.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/features/account/devices/OVAuthorizationDeviceListViewController.h"
#include "app/features/account/signin/OVWelcomeLoggedInStringsDataSource.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/CustomPageViewController.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Room for a 44-point control placed 8 points down, which ends at 52, plus 4 points before the
// pages. The sheet layout below uses the same 56 for its starting frames: 667 - 56 = 611.
constexpr double kHeaderHeight = 56;

}  // namespace

namespace {

// The layout of both sheets: the header and the room of the pager, with the sheet's ids.
ui::Layouts::TopLevelObjects buildSheet(ui::LayoutContext& context, const std::string& prefix) {
    // An owner of another type gives null here; the views are then still built, only no outlets
    // are filled in.
    auto owner = context.ownerAs<AWSMasterContainerViewController>();
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto title = context.make<ui::Label>();
    title->setAccessibilityIdentifier(prefix + ".title");
    auto close = context.make<ui::Button>();
    close->setAccessibilityIdentifier(prefix + ".close");
    auto back = context.make<ui::Button>();
    back->setAccessibilityIdentifier(prefix + ".back");
    auto pages = context.make<ui::View>(fnd::Rect(0, 56, 375, 611));
    // The pager's room goes in first so that the title and the two buttons lie above it.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{pages, title, close, back})
        root->addSubview(view);
    // The outlets are weak: the root view's subviews keep these controls alive, so they are only
    // usable as long as the view tree exists.
    if (owner) {
        owner->titleLabel = title;
        owner->closeButton = close;
        owner->backButton = back;
        owner->pagesContainerView = pages;
    }
    return ui::Layouts::TopLevelObjects{root};
}

}  // namespace

// The layout, the controller and the segue are all keyed by `className`. It has to equal what the
// sheet's own className() returns, since viewDidLoad builds the segue's name from that; with a
// different string no segue would be found and the sheet would stay without pages.
void AWSMasterContainerViewController::registerSheetLayout(
    const std::string& className, const std::string& idPrefix,
    std::function<std::shared_ptr<ui::ViewController>()> make) {
    // The prefix is captured by value because the builder runs later, after this call's arguments
    // are gone.
    ui::Layouts::add(className, [idPrefix](ui::LayoutContext& context) {
        return buildSheet(context, idPrefix);
    });
    ControllerRegistry::add(
        std::string(AWSMasterContainerViewController::kLayoutResource) + "/" + className,
        std::move(make));
    // Each call makes a new pager, so two sheets of the same class never share one.
    ui::Segues::add(
        className + ".pages", [className](const std::shared_ptr<ui::ViewController>& source) {
            return std::make_shared<ui::StoryboardSegue>(className + ".pages", source,
                                                         ui::create<CustomPageViewController>(),
                                                         ui::StoryboardSegue::Kind::Custom);
        });
}

std::optional<int64_t> AWSMasterContainerViewController::deviceLimitOfError(
    const std::optional<fnd::Error>& error) {
    // The domain is tested as well as the code, since -2 may mean something else in another
    // domain. Nullopt therefore means "not the limit error" and sends the caller down its ordinary
    // error path.
    if (!error || error->domain != kOrvaneMessageErrorDomain ||
        error->code != kDeviceLimitErrorCode)
        return std::nullopt;
    const auto found = error->userInfo.find(kDevicesLimitKey);
    // A missing or non-numeric limit still counts as the device-limit error, with 0 as its number.
    // So a stored 5 gives 5, no entry gives 0, and a different error gives nullopt; test for a
    // value, not for a non-zero number.
    if (found == error->userInfo.end() || !found->second.isNumber())
        return int64_t{0};
    return found->second.integerValue();
}

std::shared_ptr<OVCAuth> AWSMasterContainerViewController::ovcAuth() const {
    // The shared session is looked up on every call and not stored, so a session set later takes
    // effect at once for whoever asks next.
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

std::shared_ptr<OVAPIClientProtocol> AWSMasterContainerViewController::apiClient() const {
    // A client set by hand wins over the session's, even if the session was replaced too. The
    // result is null when there is neither.
    if (apiClient_)
        return apiClient_;
    auto session = ovcAuth();
    return session ? session->apiClient() : nullptr;
}

std::shared_ptr<OVCDeviceManager> AWSMasterContainerViewController::deviceManager() const {
    if (deviceManager_)
        return deviceManager_;
    auto session = ovcAuth();
    // Every step of the chain from session to sync manager to device manager may be missing, and
    // the result is then null.
    auto engine = session ? session->syncManager() : nullptr;
    return engine ? engine->deviceManager() : nullptr;
}

double AWSMasterContainerViewController::closeImageSide() {
    if (ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad)
        return 24;
    const fnd::Rect bounds = UIScreenExtension::customMainScreen()->bounds();
    // The longer side is compared, so turning the device does not change the size: 320 by 568
    // gives 16 in both orientations, 375 by 667 gives 20.
    return std::max(bounds.width(), bounds.height()) <= 568 ? 16 : 20;
}

void AWSMasterContainerViewController::viewDidLoad() {
    setIgnoreAppearance(true);
    BaseScreen::viewDidLoad();
    view()->setBackgroundColor(cg::Color::white());
    const cg::Color tint = cg::Color::black().colorWithAlphaComponent(0.5);
    if (auto button = closeButton.lock()) {
        const double side = closeImageSide();
        // Scaling comes before the template mode, and either picture may be missing; the button is
        // then given a null image but keeps its action.
        auto image = UIImageExtensions::imageScaledToSizeWithAspectRatio(
            cg::Image::imageNamed("ParseClose"), fnd::Size(side, side));
        if (image)
            image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        button->setImage(image, ui::ControlStates::Normal);
        button->setTintColor(tint);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { closeButtonAction(); });
    }
    if (auto button = backButton.lock()) {
        auto image = cg::Image::imageNamed("arrow-back");
        if (image)
            image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        button->setImage(image, ui::ControlStates::Normal);
        button->setTintColor(tint);
        button->setHidden(true);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                               [this] { backButtonClick(); });
    }
    if (auto label = titleLabel.lock()) {
        label->setTextColor(cg::Color::black());
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setFont(fnd::Font(fnd::Font::kSystemFamilyName, 17, fnd::Font::kWeightSemibold));
    }
    // The layout's embed segue makes the pager.
    auto segue = ui::Segues::make(className() + ".pages", self<ui::ViewController>());
    if (!segue)
        return;
    // The segue is made in code, so it is also prepared by hand. This has to come before
    // pagesDidLoad: prepareForSegue stores the pager, and without it selectControllerWithIndex
    // would record the index and show nothing.
    prepareForSegue(*segue, nullptr);
    auto pages = segue->destinationViewController();
    auto container = pagesContainerView.lock();
    if (!pages || !container)
        return;
    // The pager becomes a child before its view is added and is told of the move afterwards, the
    // order the platform's containment expects. The sheet's own pointer to it is weak, so the
    // child relation is what keeps it alive.
    addChildViewController(pages);
    pages->view()->setFrame(container->bounds());
    // The container is resized later in viewDidLayoutSubviews; the flexible mask lets the pager's
    // view follow without being laid out there.
    pages->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                       ui::Autoresizing::FlexibleHeight);
    container->addSubview(pages->view());
    pages->didMoveToParentViewController(this);
    // Comes last so that the subclass can select its first page with the pager stored and its view
    // in place.
    pagesDidLoad();
}

void AWSMasterContainerViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // Everything is offset by the top safe area. With a view of 375 by 667 and an inset of 20, the
    // close button sits at x 323, y 28, the title at x 60 with a width of 255, and the pages start
    // at y 76 with a height of 591.
    const double top = view()->safeAreaInsets().top;
    if (auto button = closeButton.lock())
        button->setFrame(fnd::Rect(bounds.width() - 52, top + 8, 44, 44));
    if (auto button = backButton.lock())
        button->setFrame(fnd::Rect(8, top + 8, 44, 44));
    // The same 60 points are left on both sides, so the text is centred in the sheet and clears
    // the 52 points each button takes. The width is held at 0 for views narrower than 120.
    if (auto label = titleLabel.lock())
        label->setFrame(fnd::Rect(60, top + 8, std::max(0.0, bounds.width() - 120), 44));
    if (auto container = pagesContainerView.lock()) {
        const double y = top + kHeaderHeight;
        container->setFrame(fnd::Rect(0, y, bounds.width(), std::max(0.0, bounds.height() - y)));
    }
}

void AWSMasterContainerViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                       const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    // A segue to any other kind of controller leaves the stored pager as it was.
    if (auto pages = std::dynamic_pointer_cast<CustomPageViewController>(
            segue.destinationViewController())) {
        pageViewController_ = pages;
    }
}

void AWSMasterContainerViewController::selectControllerWithIndex(int index) {
    auto pages = pageViewController();
    auto page = controllerByIndex(index);
    // Compared before the index is overwritten; the other way round every switch would look like
    // the same page and the fade would never run.
    const bool same = index == currentControllerIndex_;
    // Recorded even when the pager or the page is missing, so currentControllerIndex() tells what
    // was asked for last, not what is on screen. In that case the title is not updated either.
    currentControllerIndex_ = index;
    if (!pages || !page)
        return;
    auto done = connections().guarded([this](bool) { updateTitleLabel(); });
    if (!same) {
        pages->setViewControllersWithFaidInAnimation({page}, done);
        return;
    }
    // The index starts at 0, so the very first selection of page 0 comes here and, with `index !=
    // 0` false, appears without animation. Setting any other page again is animated.
    pages->setViewControllers({page}, ui::PageViewControllerNavigationDirection::Forward,
                              index != 0, done);
}

void AWSMasterContainerViewController::applyHeader(std::optional<std::string> title,
                                                   bool titleHidden, bool closeHidden) {
    if (auto label = titleLabel.lock()) {
        // Nullopt leaves the label's present text alone, while an empty string clears it.
        if (title)
            label->setText(*title);
        label->setHidden(titleHidden);
    }
    if (auto button = closeButton.lock())
        button->setHidden(closeHidden);
    if (auto button = backButton.lock())
        button->setHidden(true);
}

const std::shared_ptr<OVWelcomeLoggedInUserViewController>&
AWSMasterContainerViewController::welcomeLoggedInUserViewController() {
    // Made on first use and kept, so later sign-ins on this sheet reuse the page and only replace
    // its view model.
    if (!welcomeLoggedInUserViewController_) {
        welcomeLoggedInUserViewController_ =
            OVWelcomeLoggedInUserViewController::initViewControllerFromLoginStoryboard();
    }
    return welcomeLoggedInUserViewController_;
}

const std::shared_ptr<OVAuthorizationDeviceListViewController>&
AWSMasterContainerViewController::deviceListViewController() {
    if (!deviceListViewController_) {
        deviceListViewController_ =
            std::dynamic_pointer_cast<OVAuthorizationDeviceListViewController>(
                ControllerRegistry::instantiate(
                    std::string(OVAuthorizationDeviceListViewController::kLayoutResource) + "/" +
                    OVAuthorizationDeviceListViewController::kClassName));
        // If the registry gives nothing or another type, the field stays null, the next call tries
        // again, and callers must check the result.
        if (deviceListViewController_)
            deviceListViewController_->setModalPresentationCapturesStatusBarAppearance(true);
    }
    return deviceListViewController_;
}

const std::shared_ptr<OVCMFAWelcomeCoordinator>&
AWSMasterContainerViewController::mfaCoordinator() {
    if (!mfaCoordinator_) {
        // The coordinator takes the session and the client as they are now. Setting others on the
        // sheet later does not reach it until mfaCoordinatorDidFinishSetup has dropped it and a
        // new one is made.
        mfaCoordinator_ = std::make_shared<OVCMFAWelcomeCoordinator>(self<ui::ViewController>());
        mfaCoordinator_->setDelegate(
            std::dynamic_pointer_cast<OVCMFACoordinatorDelegate>(self<fnd::Object>()));
        mfaCoordinator_->setOvcAuth(ovcAuth());
        mfaCoordinator_->setApiClient(apiClient());
    }
    return mfaCoordinator_;
}

void AWSMasterContainerViewController::presentWelcomeLoggedInForUser(
    const std::shared_ptr<OVCUser>& user) {
    // A check set on the sheet is asked first, then the shared data provider; with neither, the
    // profile counts as already holding data.
    bool initial = false;
    if (initialDatabaseCheck_) {
        initial = initialDatabaseCheck_();
    } else if (auto provider = AccountDataProvider::sharedProvider()) {
        initial = provider->isInitialDatabase();
    }
    auto model = std::make_shared<OVWelcomeLoggedInUserViewModel>(user, initial);
    model->setStringsDataSource(std::make_shared<OVWelcomeLoggedInStringsDataSource>());
    model->setApiClient(apiClient());
    model->setCoordinatorDelegate(
        std::dynamic_pointer_cast<OVWelcomeLoggedInUserViewModelCoordinatorDelegate>(
            self<fnd::Object>()));
    model->setPreviousAction(welcomePreviousAction());
    // An unset switch is not passed on, so that the model keeps its own default instead of
    // receiving an empty function.
    if (serviceSwitch_)
        model->setServiceSwitch(serviceSwitch_);
    // The model goes in before the page is selected, so the page already has its user when it
    // comes into view.
    welcomeLoggedInUserViewController()->setViewModel(model);
    selectControllerWithIndex(welcomePageIndex());
}

void AWSMasterContainerViewController::presentDevicesViewControllerWithLimit(int64_t limit) {
    auto screen = deviceListViewController();
    // Without a screen nothing is presented and the caller is not told.
    if (!screen)
        return;
    // The screen is reused between presentations, but each one gets a new model with the limit of
    // the current error, and a new navigation stack.
    auto model = std::make_shared<OVAuthorizationDeviceListViewModel>(deviceManager(), limit);
    model->setCoordinatorDelegate(
        std::dynamic_pointer_cast<OVAuthorizationDeviceListViewModelCoordinatorDelegate>(
            self<fnd::Object>()));
    screen->setViewModel(model);
    model->setViewDelegate(screen);
    auto navigation = ui::create<ui::NavigationController>(screen);
    configureDeviceListNavigationController(*navigation);
    // The white opaque bar of the list, on this stack only (the platform layer has no bar
    // appearance objects; systems before 14 are not served).
    auto bar = navigation->navigationBar();
    bar->setTranslucent(false);
    bar->setBackgroundImage(UIImageExtensions::imageWithColor(cg::Color::white()),
                            ui::BarMetrics::Default);
    bar->setShadowImage(UIImageOrvane::barHideImage());
    navigation->setModalPresentationStyle(ui::Environment::current().idiom ==
                                                  ui::UserInterfaceIdiom::Pad
                                              ? ui::ModalPresentationStyle::FormSheet
                                              : ui::ModalPresentationStyle::FullScreen);
    // Held weakly: the presentation owns the stack, and once it is gone dismissDeviceList sees
    // that there is nothing left to close.
    deviceListNavigation_ = navigation;
    presentViewController(navigation, true, nullptr);
}

void AWSMasterContainerViewController::dismissDeviceList(std::function<void()> then) {
    auto navigation = deviceListNavigation_.lock();
    // With no list on screen `then` runs at once, inside this call; otherwise it waits for the
    // dismissal to end. Callers must therefore cope with both timings and can rely on it as the
    // place for their next step.
    if (!navigation || !navigation->presentingViewController()) {
        if (then)
            then();
        return;
    }
    navigation->dismissViewControllerAnimated(true, connections().guarded([then] {
        if (then)
            then();
    }));
}

void AWSMasterContainerViewController::welcomeLoggedInUserViewModelPresentMFASettings(
    OVWelcomeLoggedInUserViewModel&) {
    mfaCoordinator()->startMFASettings();
}

void AWSMasterContainerViewController::welcomeLoggedInUserViewModelConfigureMFA(
    OVWelcomeLoggedInUserViewModel&) {
    mfaCoordinator()->startMFASetup();
}

void AWSMasterContainerViewController::mfaCoordinatorDidFinishSetup(OVCMFACoordinator&) {
    // The session's user is read again because the set-up may have changed it. Without a user the
    // welcome page keeps what it shows.
    user_ = ovcAuth()->user();
    if (user_)
        welcomeLoggedInUserViewController()->updateUIAfterSetupMFA(*user_);
    // The coordinator holds this sheet as its presenter: let it go once its flow is over (after
    // the call it is making returns), and make a new one for the next set-up.
    fnd::DispatchQueue::main().async(connections().guarded([this] { mfaCoordinator_.reset(); }));
}

void AWSMasterContainerViewController::mfaCoordinatorDidCancelSetup(
    OVCMFACoordinator& coordinator) {
    // A cancelled set-up needs the same two steps: the page is refreshed from the session's user
    // and the coordinator is released.
    mfaCoordinatorDidFinishSetup(coordinator);
}

void AWSMasterContainerViewController::authorizationDeviceListViewModelDidCancel(
    OVAuthorizationDeviceListViewModel&) {
    // The sign-out is started before the list closes and its result is ignored; the return to page
    // 0 waits only for the dismissal, and the failed sign-in is counted without waiting for
    // either.
    ovcAuth()->localSignOut(OVCAuth::Completion([](bool, const std::optional<fnd::Error>&) {}));
    dismissDeviceList([this] { selectControllerWithIndex(0); });
    AnalyticsManager::sharedManager()->signInFail();
}

void AWSMasterContainerViewController::authorizationDeviceListViewModelDidFinish(
    OVAuthorizationDeviceListViewModel&) {
    // Shown before the list starts closing, so that the wait covers both the dismissal and the
    // request after it. The completion hides it first, whether the request succeeded or not.
    showWaitView();
    dismissDeviceList([this] {
        auto session = ovcAuth();
        // The sign-in is finished only after the list is gone, so the welcome page or the alert is
        // not presented while the list is still being dismissed.
        session->completeSigninWithUser(
            session->user(),
            connections().guarded([this](bool success, const std::optional<fnd::Error>& error) {
                hideWaitView();
                if (success) {
                    // The user is taken from the session again, as completing the sign-in may have
                    // replaced the one passed in, and user_ is set before the welcome page is
                    // built from it.
                    user_ = ovcAuth()->user();
                    presentWelcomeLoggedInForUser(user_);
                    AnalyticsManager::sharedManager()->signIn();
                    return;
                }
                // On failure the sheet stays on its current page and user_ is left unchanged. An
                // error without details gives an alert with an empty message.
                presentAlert(std::nullopt, error ? error->localizedDescription() : std::string());
                AnalyticsManager::sharedManager()->signInFail();
            }));
    });
}

void AWSMasterContainerViewController::presentAlert(const std::optional<std::string>& title,
                                                    const std::string& message) {
    UIViewControllerOVAlertModel::presentAlert(*this,
                                               OVAlertModel::infoAlertWithTitle(title, message));
}

void AWSMasterContainerViewController::showWaitView() {
    // The wait view belongs to the shared manager and not to this sheet, so each path that shows
    // it also has to hide it.
    ActivityManager::sharedInstance().showWaitView();
}

void AWSMasterContainerViewController::hideWaitView() {
    ActivityManager::sharedInstance().hideWaitView();
}

}  // namespace orv
