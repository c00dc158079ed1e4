/*
 * Drives the cloud-data screens on one navigation controller. Each step makes a view model, sets
 * this object as its delegate, gives the model to a storyboard screen and pushes that screen; the
 * models then report taps through the delegate interfaces, which open the next screen, pop one or
 * raise the share sheet. start() records the screen that was on top, and finishing the flow
 * returns there. The object must be owned by a shared_ptr, because the steps hand out
 * shared_from_this() and the sign-in and password callbacks hold it weakly.
 */
#include "app/features/privacy/dsr/OVSyncGDPRCoordinator.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/features/privacy/dsr/OVSDataSubjectRightsActivityItemProvider.h"
#include "app/features/privacy/dsr/OVSyncGDPRScreens.h"
#include "app/features/privacy/dsr/OVSyncGDPRServices.h"
#include "app/kit/services/ProfilePasswordCheck.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"

namespace orv {

OVSyncGDPRCoordinator::OVSyncGDPRCoordinator(std::shared_ptr<ui::NavigationController> navigationController)
    : BaseCoordinatorImpl(std::move(navigationController)) {
    // Comes before the methods below, which look screens up by identifier.
    OVSyncGDPRStoryboard::registerScreens();
}

void OVSyncGDPRCoordinator::start() {
    const auto& navigation = navigationController();
    if (!navigation) return;
    // Read before the push, while the opener is still on top. It is held weakly, so if the opener
    // has gone by the end of the flow, syncGDPRProfilesDataViewModelFinish does nothing.
    topViewController_ = navigation->topViewController();
    dataModel_ = std::make_shared<OVSyncGDPRDataViewModel>();
    dataModel_->setDelegate(std::static_pointer_cast<OVSyncGDPRDataViewModelDelegate>(shared_from_this()));
    auto screen = std::dynamic_pointer_cast<OVSyncGDPRDataViewController>(
        OVSyncGDPRStoryboard::instantiateViewControllerWithIdentifier(OVSyncGDPRDataViewController::kIdentifier));
    screen->setViewModel(dataModel_);
    // One screen takes both UI roles of the model. They are set before the push, so whatever the
    // model reports once the screen is up has a receiver.
    dataModel_->setViewModelUIDelegate(std::static_pointer_cast<OVSyncGDPRDataViewModelUIDelegate>(screen));
    dataModel_->setUiDelegate(std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    navigation->pushViewController(screen, true);
}

void OVSyncGDPRCoordinator::syncGDPRDataViewModelOpenOrvaneSyncGDPR() {
    const auto& navigation = navigationController();
    if (!navigation) return;
    profilesModel_ = OVSyncGDPRDataViewModelFactory::viewModelByType(1);
    profilesModel_->setDelegate(std::static_pointer_cast<OVSyncGDPRProfilesDataViewModelDelegate>(shared_from_this()));
    auto screen = std::dynamic_pointer_cast<OVSyncGDPRProfilesDataViewController>(
        OVSyncGDPRStoryboard::instantiateViewControllerWithIdentifier(
            OVSyncGDPRProfilesDataViewController::kIdentifier));
    screen->setViewModel(profilesModel_);
    profilesModel_->setViewModelUIDelegate(
        std::static_pointer_cast<OVSyncGDPRProfilesDataViewModelUIDelegate>(screen));
    profilesModel_->setUiDelegate(std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    navigation->pushViewController(screen, true);
}

void OVSyncGDPRCoordinator::syncGDPRDataViewModelOpenAWSAuth() {
    const auto signIn = OVSyncGDPRSignIn::shared();
    // With no sign-in flow registered the request ends here, and the user stays on the current
    // screen.
    if (!signIn) {
        OV_LOG_INFO("OVSyncGDPRCoordinator: no sign-in flow is registered");
        return;
    }
    // Signing in can outlast this coordinator, so the callback holds it weakly and does nothing
    // once it is gone. Otherwise it goes on to the cloud screen through the same method the
    // delegate call uses.
    std::weak_ptr<OVSyncGDPRCoordinator> weak = weak_from_this();
    signIn->presentAWSAuthorization(navigationController(), [weak] {
        if (auto self = weak.lock()) self->syncGDPRDataViewModelOpenOrvaneSyncGDPR();
    });
}

void OVSyncGDPRCoordinator::presentDetatilsForGroup(const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group) {
    const auto& navigation = navigationController();
    if (!navigation || !group) return;
    auto model = std::make_shared<OVGDPRFilesListViewModel>(group);
    model->setCoordinatorDelegate(
        std::static_pointer_cast<OVGDPRFilesListViewModelCoordinatorDelegate>(shared_from_this()));
    auto screen = std::dynamic_pointer_cast<OVGDPRFilesListViewController>(
        OVSyncGDPRStoryboard::instantiateViewControllerWithIdentifier(OVGDPRFilesListViewController::kIdentifier));
    screen->setViewModel(model);
    // The list model needs the screen to show its activity and alerts. The preview model below has
    // no such delegate, so its screen is given the model and nothing more.
    model->setUiDelegate(std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    navigation->pushViewController(screen, true);
}

void OVSyncGDPRCoordinator::presentPreviewWithFileModel(const std::shared_ptr<OVSDataSubjectRightsItem>& file) {
    const auto& navigation = navigationController();
    if (!navigation || !file) return;
    auto model = std::make_shared<OVGDPRFilePreviewViewModel>(file);
    model->setCoordinatorDelegate(
        std::static_pointer_cast<OVGDPRFilePreviewViewModelCoordinatorDelegate>(shared_from_this()));
    auto screen = std::dynamic_pointer_cast<OVGDPRFilePreviewViewController>(
        OVSyncGDPRStoryboard::instantiateViewControllerWithIdentifier(OVGDPRFilePreviewViewController::kIdentifier));
    screen->setViewModel(model);
    navigation->pushViewController(screen, true);
}

// Raises the sheet without archiving anything: the provider supplies a name now and builds the zip
// when an activity asks for it. Returns the sheet presented, or null when there is no navigation
// controller or no item.
std::shared_ptr<ui::ActivityViewController> OVSyncGDPRCoordinator::shareWithItem(
    const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item) {
    const auto& navigation = navigationController();
    if (!navigation || !item) return nullptr;
    auto sheet = ui::create<ui::ActivityViewController>(std::vector<std::shared_ptr<ui::ActivityItemSource>>{
        std::make_shared<OVSDataSubjectRightsActivityItemProvider>(item)});
    // On a pad the sheet is shown as a popover, which needs an anchor. The navigation bar's bounds
    // are set first, then the top screen's right bar button when it has one.
    if (ui::Environment::current().isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Down);
            const auto& bar = navigation->navigationBar();
            popover->setSourceView(bar);
            if (bar) popover->setSourceRect(bar->bounds());
            const auto top = navigation->topViewController();
            if (top && top->navigationItem()->rightBarButtonItem()) {
                popover->setBarButtonItem(top->navigationItem()->rightBarButtonItem());
            }
        }
    }
    // The tint is changed on the whole window while the sheet is up, and the completion handler
    // puts it back whatever its two arguments say. The handler holds the window weakly so that the
    // sheet does not keep it alive. A navigation view in no window leaves nothing to tint.
    std::weak_ptr<ui::Window> window = navigation->view() ? navigation->view()->window() : nullptr;
    if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::standartButtonTintColor());
    sheet->setCompletionHandler([window](const std::string&, bool) {
        if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::tintColor());
    });
    navigation->presentViewController(sheet, true, {});
    return sheet;
}

void OVSyncGDPRCoordinator::syncGDPRProfilesDataViewModelFinish() {
    const auto& navigation = navigationController();
    const auto top = topViewController_.lock();
    // Removes everything above the opener in one step, so the cloud screen and the data screen
    // below it go together.
    if (navigation && top) navigation->popToViewController(top, true);
}

void OVSyncGDPRCoordinator::syncGDPRProfilesDataViewModelOpenDelailForGroup(
    const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group, std::function<void()> completion) {
    presentDetatilsForGroup(group);
    // Runs whether or not a screen was pushed, so a caller waiting for it is answered even for a
    // null group.
    if (completion) completion();
}

void OVSyncGDPRCoordinator::syncGDPRProfilesDataViewModelOpenAuthControllerForGroup(
    const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group) {
    const auto check = ProfilePasswordCheck::shared();
    const auto& navigation = navigationController();
    // Without a checker, a navigation controller or a local profile to check against, the files
    // stay closed; they are not shown unasked.
    if (!check || !navigation || !group || !group->localProfile()) {
        OV_LOG_INFO("OVSyncGDPRCoordinator: no password check for a protected profile");
        return;
    }
    std::weak_ptr<OVSyncGDPRCoordinator> weak = weak_from_this();
    // The group is weak as well: if the copy it belongs to is dropped while the password is being
    // typed, a correct password opens nothing.
    std::weak_ptr<OVSDataSubjectRightsItemGroup> opened = group;
    check->checkPassword(group->localProfile(), navigation->topViewController(), [weak, opened] {
        const auto self = weak.lock();
        const auto shown = opened.lock();
        if (self && shown) self->presentDetatilsForGroup(shown);
    });
}

void OVSyncGDPRCoordinator::gdprFilesListViewModelPreviewDidPressWithFileModel(
    const std::shared_ptr<OVSDataSubjectRightsItem>& file) {
    presentPreviewWithFileModel(file);
}

void OVSyncGDPRCoordinator::gdprFilesListViewModelDidPressExportWithItemGroup(
    const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group) {
    // Profiles and single files share one path, since shareWithItem takes the protocol both are
    // passed as.
    shareWithItem(group);
}

void OVSyncGDPRCoordinator::pop() {
    if (const auto& navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void OVSyncGDPRCoordinator::gdprFilesListViewModelDidPressBack() { pop(); }

void OVSyncGDPRCoordinator::gdprFilesPreviewViewModelBackDidPress() { pop(); }

void OVSyncGDPRCoordinator::gdprFilesPreviewViewModelDidPressExportWithFileModel(
    const std::shared_ptr<OVSDataSubjectRightsItem>& file) {
    shareWithItem(file);
}

}  // namespace orv
