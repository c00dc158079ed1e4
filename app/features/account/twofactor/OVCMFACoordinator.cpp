/*
 * Builds the two-factor screens with their models and moves between them when the models call
 * back. A start method puts the first screen up; after that, control returns here through the
 * delegate methods, which push the next screen, open a share sheet or end the flow. Builders take
 * their colours and the endings from virtual methods, so the welcome coordinator reuses the same
 * steps with another look and another way out. A switch-off spans several callbacks and keeps its
 * place in turningOff_, which is filled when the password is asked for and cleared when the
 * switch-off succeeds or is cancelled.
 */
#include "app/features/account/twofactor/OVCMFACoordinator.h"

#include <mutex>

#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/twofactor/OVCMFAConfirmedViewController.h"
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeColorViewModel.h"
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeViewModel.h"
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeViewModelStringDataSource.h"
#include "app/features/account/twofactor/OVCMFASetupViewController.h"
#include "app/features/account/twofactor/OVMFAEnterCodeColorViewModel.h"
#include "app/features/account/twofactor/OVMFAPasswordViewController.h"
#include "app/features/account/twofactor/OVMFAReauthenticationCodeViewModel.h"
#include "app/features/account/twofactor/OVMFARecoveryCodeViewController.h"
#include "app/features/account/twofactor/OVMFASettingsViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

// A function-local static is made on first use, so the maker can be set during start-up whatever
// the order in which other statics are built.
std::mutex& makerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read and written only with makerMutex() held.
OVCMFAWelcomeCoordinator::NavigationDelegateMaker& navigationDelegateMaker() {
    static OVCMFAWelcomeCoordinator::NavigationDelegateMaker maker;
    return maker;
}

}  // namespace

OVCMFACoordinator::OVCMFACoordinator(std::shared_ptr<ui::NavigationController> navigationController)
    : BaseCoordinatorImpl(std::move(navigationController)) {}

OVCMFACoordinator::~OVCMFACoordinator() = default;

// The fallback is looked up at each call and not stored, so a session set later with setOvcAuth()
// takes over for the screens built after it.
std::shared_ptr<OVCAuth> OVCMFACoordinator::ovcAuth() const {
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

// A client set by hand wins, then the session's own. Null comes back when there is neither, and
// the models are then built with a null client.
std::shared_ptr<OVAPIClientProtocol> OVCMFACoordinator::apiClient() const {
    if (apiClient_) return apiClient_;
    const auto session = ovcAuth();
    return session ? session->apiClient() : nullptr;
}

// MARK: Entry

void OVCMFACoordinator::startMFASetup() {
    const auto& navigation = navigationController();
    if (!navigation) return;
    // Noted before the push, while the caller's screen is still on top. With the account screen on
    // top, the stack grows to account, set-up, code, confirmed, and finishing pops all three back
    // to account.
    rootViewController_ = navigation->topViewController();
    navigation->pushViewController(mfaSetupViewController(), true);
}

void OVCMFACoordinator::startMFASettings() {
    const auto& navigation = navigationController();
    if (!navigation) return;
    rootViewController_ = navigation->topViewController();
    navigation->pushViewController(mfaSettingsViewController(), true);
}

// MARK: Screens

std::shared_ptr<OVCMFASetupColorViewModel> OVCMFACoordinator::mfaSetupControllerColorViewModel() const {
    return std::make_shared<OVCMFASetupColorViewModel>();
}

std::shared_ptr<OVCEnterPasswordRecoveryCodeColorViewModel> OVCMFACoordinator::mfaEnterRecoveryCodeColorViewModel() const {
    return std::make_shared<OVCMFAEnterRecoveryCodeColorViewModel>();
}

std::shared_ptr<OVCMFAConfirmedColorViewModel> OVCMFACoordinator::mfaConfirmedColorViewModel() const {
    return std::make_shared<OVCMFAConfirmedColorViewModel>();
}

// Colours the password step as well as the settings screen.
std::shared_ptr<OVMFASettingsColorViewModelProtocol> OVCMFACoordinator::mfsSettingsColorViewModel() const {
    return std::make_shared<OVMFASettingsCurrentThemeColorViewModel>();
}

std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol> OVCMFACoordinator::mfaRecoveryCodeColorViewModel() const {
    return std::make_shared<OVMFARecoveryCodeCurrentThemeColorViewModel>();
}

// The pattern of the builders: make the screen, give up with null if that fails, then join screen,
// model and coordinator. A null result reaches the callers, most of which check it before pushing.
std::shared_ptr<OVCMFASetupViewController> OVCMFACoordinator::mfaSetupViewController() {
    auto screen = OVCMFASetupViewController::instantiate();
    if (!screen) return nullptr;
    auto model = std::make_shared<OVCMFASetupViewModel>(ovcAuth());
    // shared_from_this() needs this coordinator to be owned by a shared_ptr already; otherwise it
    // throws std::bad_weak_ptr. So no screen can be built from the constructor or for a
    // coordinator on the stack.
    model->setDelegate(std::static_pointer_cast<OVCMFASetupViewModelDelegate>(shared_from_this()));
    screen->setColorViewModel(mfaSetupControllerColorViewModel());
    if (ignoresAppearance()) screen->setIgnoreAppearance(true);
    screen->setViewModel(model);
    return screen;
}

std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> OVCMFACoordinator::mfaEnterRecoveryCodeViewController() {
    // The screen is looked up under "AWS/" followed by its class name. The dynamic cast turns an
    // entry of another type into null, which the next line handles like a missing one.
    auto screen = std::dynamic_pointer_cast<OVCEnterPasswordRecoveryCodeViewController>(ControllerRegistry::instantiate(
        std::string(kAWSStoryboard) + "/" + OVCEnterPasswordRecoveryCodeViewController::kClassName));
    if (!screen) return nullptr;
    auto model = std::make_shared<OVCMFAEnterRecoveryCodeViewModel>(ovcAuth());
    // The set-up wording comes from this data source. The switch-off's code step shows the same
    // screen class with a different model and sets no data source.
    model->setStringsDataSource(std::make_shared<OVCMFAEnterRecoveryCodeViewModelStringDataSource>());
    model->setDelegate(std::static_pointer_cast<OVCEnterPasswordRecoveryCodeViewModelDelegate>(shared_from_this()));
    screen->setColorViewModel(mfaEnterRecoveryCodeColorViewModel());
    if (ignoresAppearance()) screen->setIgnoreAppearance(true);
    screen->setViewModel(model);
    model->setUiDelegate(std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    return screen;
}

std::shared_ptr<OVCMFAConfirmedViewController> OVCMFACoordinator::mfaConfirmedViewController() {
    auto screen = OVCMFAConfirmedViewController::instantiate();
    if (!screen) return nullptr;
    // The confirmed screen's model gets the interface client rather than the session, because it
    // loads the recovery key itself.
    auto model = std::make_shared<OVCMFAConfirmedViewModel>(apiClient());
    model->setDelegate(std::static_pointer_cast<OVCMFAConfirmedViewModelDelegate>(shared_from_this()));
    screen->setViewModel(model);
    screen->setColorViewModel(mfaConfirmedColorViewModel());
    if (ignoresAppearance()) screen->setIgnoreAppearance(true);
    model->setUIDelegate(std::static_pointer_cast<OVCMFAConfirmedViewModelUIDelegate>(screen));
    return screen;
}

std::shared_ptr<OVMFASettingsViewController> OVCMFACoordinator::mfaSettingsViewController() {
    const auto session = ovcAuth();
    // Without a session the model is made with a null user and a null session, and the screen is
    // still built.
    auto model = OVMFASettingsViewModel::initWithUser(session ? session->user() : nullptr, session);
    auto screen = OVMFASettingsViewController::initViewControllerFromMFAStoryboard();
    if (!screen) return nullptr;
    screen->setViewModel(model);
    screen->setColorViewModel(mfsSettingsColorViewModel());
    // The model reports to two sides: the screen for what is shown, the coordinator for where to
    // go next.
    model->setViewDelegate(std::static_pointer_cast<OVMFASettingsViewModelViewDelegate>(screen));
    model->setCoordinatorDelegate(std::static_pointer_cast<OVMFASettingsViewModelCoordinatorDelegate>(shared_from_this()));
    return screen;
}

std::shared_ptr<OVMFARecoveryCodeViewController> OVCMFACoordinator::mfaRecoveryCodeViewController() {
    auto model = std::make_shared<OVMFARecoveryCodeViewModel>(apiClient());
    auto screen = OVMFARecoveryCodeViewController::initViewControllerFromMFAStoryboard();
    if (!screen) return nullptr;
    screen->setViewModel(model);
    screen->setColorViewModel(mfaRecoveryCodeColorViewModel());
    model->setViewDelegate(std::static_pointer_cast<OVMFARecoveryCodeViewModelViewDelegate>(screen));
    model->setCoordinatorDelegate(std::static_pointer_cast<OVMFARecoveryCodeViewModelCoordinatorDelegate>(shared_from_this()));
    return screen;
}

std::shared_ptr<OVMFAPasswordViewController> OVCMFACoordinator::mfaPasswordViewController() {
    auto model = std::make_shared<OVMFAPasswordViewModel>(ovcAuth());
    auto screen = OVMFAPasswordViewController::initViewControllerFromMFAStoryboard();
    if (!screen) return nullptr;
    screen->setViewModel(model);
    screen->setColorViewModel(mfsSettingsColorViewModel());
    model->setUIDelegate(std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    model->setDelegate(std::static_pointer_cast<OVMFAPasswordViewModelDelegate>(shared_from_this()));
    return screen;
}

// Building this screen has a side effect: it fills turningOff_.codeModel, which is how a later
// cancel is recognised as coming from the switch-off. Call it only while a switch-off is under
// way.
std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController> OVCMFACoordinator::mfaReauthenticationCodeViewController() {
    auto screen = std::dynamic_pointer_cast<OVCEnterPasswordRecoveryCodeViewController>(ControllerRegistry::instantiate(
        std::string(kAWSStoryboard) + "/" + OVCEnterPasswordRecoveryCodeViewController::kClassName));
    if (!screen) return nullptr;
    auto model = std::make_shared<OVMFAReauthenticationCodeViewModel>(ovcAuth());
    model->setDelegate(std::static_pointer_cast<OVCEnterPasswordRecoveryCodeViewModelDelegate>(shared_from_this()));
    screen->setColorViewModel(mfaEnterRecoveryCodeColorViewModel());
    if (ignoresAppearance()) screen->setIgnoreAppearance(true);
    screen->setViewModel(model);
    model->setUiDelegate(std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    turningOff_.codeModel = model;
    return screen;
}

// MARK: Ending

void OVCMFACoordinator::finishSetupMFA() {
    // Kept alive while the delegate hears the end (it may drop this coordinator).
    auto self = shared_from_this();
    // The delegate hears the end before the screens move, so the flow's screens are still on the
    // stack during its call.
    if (auto owner = delegate()) owner->mfaCoordinatorDidFinishSetup(*this);
    const auto& navigation = navigationController();
    // Without a recorded root, when no flow was started here, nothing is popped.
    if (navigation && rootViewController_) navigation->popToViewController(rootViewController_, true);
}

// Takes off one screen, which is enough because cancelling comes from the set-up screen, the first
// one pushed.
void OVCMFACoordinator::cancelSetupMFA() {
    auto self = shared_from_this();
    if (auto owner = delegate()) owner->mfaCoordinatorDidCancelSetup(*this);
    pop();
}

void OVCMFACoordinator::pop() {
    if (const auto& navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// MARK: Sharing

std::shared_ptr<ui::ActivityViewController> OVCMFACoordinator::activityViewControllerForSharingRecoveryKey(
    const std::string& text) {
    return ui::create<ui::ActivityViewController>(std::vector<std::shared_ptr<ui::ActivityItemSource>>{
        std::make_shared<ui::FixedActivityItem>(ui::ActivityItem::text(text))});
}

std::shared_ptr<ui::ActivityViewController> OVCMFACoordinator::shareRecoveryKey(
    const std::string& text, const std::shared_ptr<OVPopoverPresentationSourceData>& anchor) {
    const auto& navigation = navigationController();
    // The share sheet needs a text.
    if (!navigation || text.empty()) return nullptr;
    auto sheet = activityViewControllerForSharingRecoveryKey(text);
    // The popover settings are made before presenting. View and rectangle are applied separately,
    // since an anchor may carry one without the other.
    if (ui::Environment::current().isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            if (anchor && anchor->view()) popover->setSourceView(anchor->view());
            if (anchor && anchor->rect()) popover->setSourceRect(*anchor->rect());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Down);
        }
    }
    // Held weakly so that the completion handler, which lives in the sheet, does not keep the
    // window alive. If the navigation view is in no window, lock() gives null in both places and
    // the tint is left alone.
    std::weak_ptr<ui::Window> window = navigation->view() ? navigation->view()->window() : nullptr;
    // Both arguments are ignored: the tint goes back whether the user shared something or closed
    // the sheet.
    sheet->setCompletionHandler([window](const std::string&, bool) {
        if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::tintColor());
    });
    navigation->presentViewController(sheet, true, {});
    if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::standartButtonTintColor());
    return sheet;
}

// MARK: Set-up

void OVCMFACoordinator::mfaSetupViewModelCancel(OVCMFASetupViewModel&) { cancelSetupMFA(); }

void OVCMFACoordinator::mfaSetupViewModelNext(OVCMFASetupViewModel&) {
    if (auto screen = mfaEnterRecoveryCodeViewController()) {
        if (const auto& navigation = navigationController()) navigation->pushViewController(screen, true);
    }
}

void OVCMFACoordinator::mfaSetupViewModelCopyTextToClipboard(OVCMFASetupViewModel&, const std::string& text) {
    ui::Pasteboard::generalPasteboard().setString(text);
}

void OVCMFACoordinator::mfaSetupViewModelShareCode(OVCMFASetupViewModel&, const std::string& text,
                                                   const std::shared_ptr<OVPopoverPresentationSourceData>& popoverData) {
    shareRecoveryKey(text, popoverData);
}

// The code is not passed on, because the confirmed screen loads its key through the client and
// needs nothing from this step.
void OVCMFACoordinator::enterPasswordRecoveryCodeViewModelDoneWithCode(OVCEnterPasswordRecoveryCodeViewModelProtocol&,
                                                                       const std::string&) {
    if (auto screen = mfaConfirmedViewController()) {
        if (const auto& navigation = navigationController()) navigation->pushViewController(screen, true);
    }
}

// Both code screens report their cancel here without saying which one they are, so a filled
// codeModel decides.
void OVCMFACoordinator::enterPasswordRecoveryCodeViewModelCanceled() {
    // Back on the code step of a switch-off leaves the switch-off; on the set-up's, it rescans.
    if (turningOff_.codeModel) {
        const auto session = ovcAuth();
        if (session) session->cancelReauthentication();
        // Taken as a strong pointer before endTurningOff() empties the record; afterwards there
        // would be nobody left to notify.
        auto settings = turningOff_.settings.lock();
        const auto settingsScreen = turningOff_.settingsScreen.lock();
        endTurningOff();
        const auto& navigation = navigationController();
        // Skips the password step too: settings, password, code becomes settings. The return below
        // matters, as a further pop() would take the settings screen off as well.
        if (navigation && settingsScreen) navigation->popToViewController(settingsScreen, true);
        if (settings) settings->reauthenticationCancelled();
        return;
    }
    pop();
}

void OVCMFACoordinator::mfaConfirmedViewModelDone(OVCMFAConfirmedViewModel&) { finishSetupMFA(); }

// The confirmed screen was pushed on top of the code step, so one pop returns there.
void OVCMFACoordinator::mfaConfirmedViewModelCancel(OVCMFAConfirmedViewModel&) { pop(); }

void OVCMFACoordinator::mfaConfirmedViewModelShareRecoveryKey(
    OVCMFAConfirmedViewModel&, const std::string& key, const std::shared_ptr<OVPopoverPresentationSourceData>& anchor) {
    shareRecoveryKey(key, anchor);
}

// MARK: Settings

void OVCMFACoordinator::mfaSettingsViewModelDelegateRecoveryCodeDidPress(OVMFASettingsViewModel&) {
    if (auto screen = mfaRecoveryCodeViewController()) {
        if (const auto& navigation = navigationController()) navigation->pushViewController(screen, true);
    }
}

// Shares the ending of a set-up, so the delegate hears mfaCoordinatorDidFinishSetup() after a
// switch-off too.
void OVCMFACoordinator::mfaSettingsViewModelDidTurnOffMFA(OVMFASettingsViewModel&) { finishSetupMFA(); }

// Starts the password step of a switch-off. If there is no navigation controller or no screen, the
// waiting settings model is told at once that the step was cancelled, so it is not left waiting.
void OVCMFACoordinator::mfaSettingsViewModelNeedsPassword(OVMFASettingsViewModel& viewModel) {
    const auto& navigation = navigationController();
    auto screen = navigation ? mfaPasswordViewController() : nullptr;
    if (!screen) {
        viewModel.reauthenticationCancelled();
        return;
    }
    // Clears what an earlier attempt may have left, above all its codeModel, before the new one is
    // recorded.
    endTurningOff();
    turningOff_.settings = viewModel.weak_from_this();
    // Must be read before the push below; after it, the top screen would be the password step, and
    // returning to the settings would stop there.
    turningOff_.settingsScreen = navigation->topViewController();
    turningOff_.passwordScreen = screen;
    navigation->pushViewController(screen, true);
}

void OVCMFACoordinator::mfaRecoveryCodeViewModelDidExportRecoveryCode(
    OVMFARecoveryCodeViewModel&, const std::string& recoveryCode,
    const std::shared_ptr<OVPopoverPresentationSourceData>& anchor) {
    shareRecoveryKey(recoveryCode, anchor);
}

// MARK: Password step

void OVCMFACoordinator::mfaPasswordViewModelNeedsCode(OVMFAPasswordViewModel&) {
    const auto& navigation = navigationController();
    // A second request while the code screen still exists is ignored, so two code steps are never
    // stacked. The reference is weak, so it lapses by itself once the screen is released.
    if (!navigation || turningOff_.codeScreen.lock()) return;
    auto screen = mfaReauthenticationCodeViewController();
    if (!screen) return;
    turningOff_.codeScreen = screen;
    navigation->pushViewController(screen, true);
}

// The order counts: take the pointers, clear the record, return to the settings screen, and only
// then let the settings model switch off. That model may end the flow in turn through
// mfaSettingsViewModelDidTurnOffMFA(), which then finds no switch-off on record.
void OVCMFACoordinator::mfaPasswordViewModelDidReauthenticate(OVMFAPasswordViewModel&) {
    auto settings = turningOff_.settings.lock();
    const auto settingsScreen = turningOff_.settingsScreen.lock();
    endTurningOff();
    const auto& navigation = navigationController();
    if (navigation && settingsScreen) navigation->popToViewController(settingsScreen, true);
    if (settings) settings->turnOffAfterReauthentication();
}

void OVCMFACoordinator::mfaPasswordViewModelDidFail(OVMFAPasswordViewModel&) {
    // Back to the password, to be typed again.
    const auto password = turningOff_.passwordScreen.lock();
    // Pops only when the code step is up. If the password itself was refused, its screen is
    // already on top and stays.
    if (turningOff_.codeScreen.lock() && password) {
        if (const auto& navigation = navigationController()) navigation->popToViewController(password, true);
    }
    // Forgetting the code step lets the next attempt open a new one, since
    // mfaPasswordViewModelNeedsCode() refuses while a code screen is on record. The settings and
    // password entries stay for that retry.
    turningOff_.codeScreen.reset();
    turningOff_.codeModel.reset();
}

void OVCMFACoordinator::mfaPasswordViewModelCancel(OVMFAPasswordViewModel&) {
    auto settings = turningOff_.settings.lock();
    const auto settingsScreen = turningOff_.settingsScreen.lock();
    endTurningOff();
    const auto& navigation = navigationController();
    // If the settings screen is gone, a single pop still removes the password step.
    if (navigation && settingsScreen) {
        navigation->popToViewController(settingsScreen, true);
    } else {
        pop();
    }
    if (settings) settings->reauthenticationCancelled();
}

// Assigning a fresh record releases the code model, the one strong reference in it, and empties
// the weak ones. Callers therefore copy what they still need first.
void OVCMFACoordinator::endTurningOff() { turningOff_ = TurningOff{}; }

// MARK: Welcome coordinator

void OVCMFAWelcomeCoordinator::setNavigationDelegateMaker(NavigationDelegateMaker maker) {
    std::lock_guard lock(makerMutex());
    navigationDelegateMaker() = std::move(maker);
}

// The base starts without a navigation controller. present() supplies it, and until then the steps
// that push or pop do nothing.
OVCMFAWelcomeCoordinator::OVCMFAWelcomeCoordinator(std::shared_ptr<ui::ViewController> modalPresenterViewController)
    : OVCMFACoordinator(nullptr), presenter_(std::move(modalPresenterViewController)) {}

std::shared_ptr<OVCMFASetupColorViewModel> OVCMFAWelcomeCoordinator::mfaSetupControllerColorViewModel() const {
    return std::make_shared<OVCMFASetupWhiteThemeColorViewModel>();
}

std::shared_ptr<OVCEnterPasswordRecoveryCodeColorViewModel> OVCMFAWelcomeCoordinator::mfaEnterRecoveryCodeColorViewModel()
    const {
    return std::make_shared<OVMFAEnterCodeColorViewModel>();
}

std::shared_ptr<OVCMFAConfirmedColorViewModel> OVCMFAWelcomeCoordinator::mfaConfirmedColorViewModel() const {
    return std::make_shared<OVCMFAConfirmedWhiteThemeColorViewModel>();
}

std::shared_ptr<OVMFASettingsColorViewModelProtocol> OVCMFAWelcomeCoordinator::mfsSettingsColorViewModel() const {
    return std::make_shared<OVMFASettingsWhiteColorViewModel>();
}

std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol> OVCMFAWelcomeCoordinator::mfaRecoveryCodeColorViewModel() const {
    return std::make_shared<OVMFARecoveryCodeWhiteColorViewModel>();
}

// Wraps the first screen in a new navigation controller and shows it modally. A null presenter or
// a root that could not be built leaves everything as it was.
void OVCMFAWelcomeCoordinator::present(const std::shared_ptr<ui::ViewController>& root) {
    if (!presenter_ || !root) return;
    auto navigation = ui::create<ui::NavigationController>(root);
    navigation->navigationBar()->setTranslucent(false);
    navigation->navigationBar()->setBarTintColor(cg::Color::white());
    navigation->view()->setBackgroundColor(cg::Color::white());
    NavigationDelegateMaker maker;
    {
        // The maker is copied under the lock and called outside it. std::mutex is not recursive,
        // so a maker that called setNavigationDelegateMaker() with the lock held would deadlock.
        std::lock_guard lock(makerMutex());
        maker = navigationDelegateMaker();
    }
    navigationControllerDelegate_ = maker ? maker(navigation) : nullptr;
    if (navigationControllerDelegate_) navigation->setDelegate(navigationControllerDelegate_);
    if (ui::Environment::current().isPad()) navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    // Set before presenting, so that the screens' callbacks push onto this stack from the start.
    setNavigationController(navigation);
    presenter_->presentViewController(navigation, true, {});
}

void OVCMFAWelcomeCoordinator::startMFASetup() {
    // The screen is made before the stack it roots: its navigation controller is set then.
    present(mfaSetupViewController());
}

void OVCMFAWelcomeCoordinator::startMFASettings() { present(mfaSettingsViewController()); }

void OVCMFAWelcomeCoordinator::dismiss() {
    if (presenter_) presenter_->dismissViewControllerAnimated(true, {});
}

// No root screen is needed here, as dismissing removes the whole stack at once. The local
// reference keeps this coordinator, and with it presenter_, alive until dismiss() has run, even if
// the delegate lets go of it.
void OVCMFAWelcomeCoordinator::finishSetupMFA() {
    auto self = shared_from_this();
    if (auto owner = delegate()) owner->mfaCoordinatorDidFinishSetup(*this);
    dismiss();
}

// Differs from finishing only in the delegate call; cancelling closes the whole stack instead of
// popping one screen.
void OVCMFAWelcomeCoordinator::cancelSetupMFA() {
    auto self = shared_from_this();
    if (auto owner = delegate()) owner->mfaCoordinatorDidCancelSetup(*this);
    dismiss();
}

}  // namespace orv
