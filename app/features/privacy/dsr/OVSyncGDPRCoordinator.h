#pragma once

#include <functional>
#include <memory>

#include "app/features/privacy/dsr/OVGDPRFilesViewModels.h"
#include "app/features/privacy/dsr/OVSyncGDPRDataViewModel.h"
#include "app/features/privacy/dsr/OVSyncGDPRProfilesDataViewModel.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class ActivityViewController;
class ViewController;
}  // namespace ui

namespace orv {

class OVSDataSubjectRightsItemProtocol;

// The cloud-data rights flow on the sync settings' navigation controller: the data kinds, the
// cloud service's copy and deletion, a profile's files and a file's preview, pushed in turn;
// a file or a profile shared as a zip archive. A profile this device protects opens after its
// local password (the profile lock's password screen); signing in goes through the older
// sign-in flow's hook. Main thread only.
class OVSyncGDPRCoordinator : public BaseCoordinatorImpl,
                              public OVSyncGDPRDataViewModelDelegate,
                              public OVSyncGDPRProfilesDataViewModelDelegate,
                              public OVGDPRFilesListViewModelCoordinatorDelegate,
                              public OVGDPRFilePreviewViewModelCoordinatorDelegate,
                              public std::enable_shared_from_this<OVSyncGDPRCoordinator> {
public:
    explicit OVSyncGDPRCoordinator(std::shared_ptr<ui::NavigationController> navigationController);

    void start() override;
    std::shared_ptr<ui::ViewController> topViewController() const { return topViewController_.lock(); }

    void presentDetatilsForGroup(const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group);
    void presentPreviewWithFileModel(const std::shared_ptr<OVSDataSubjectRightsItem>& file);
    // The share sheet of a file or a profile, built into an archive on demand.
    std::shared_ptr<ui::ActivityViewController> shareWithItem(
        const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item);

    void syncGDPRDataViewModelOpenOrvaneSyncGDPR() override;
    void syncGDPRDataViewModelOpenAWSAuth() override;
    void syncGDPRProfilesDataViewModelFinish() override;
    void syncGDPRProfilesDataViewModelOpenDelailForGroup(const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group,
                                                         std::function<void()> completion) override;
    void syncGDPRProfilesDataViewModelOpenAuthControllerForGroup(
        const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group) override;
    void gdprFilesListViewModelPreviewDidPressWithFileModel(const std::shared_ptr<OVSDataSubjectRightsItem>& file) override;
    void gdprFilesListViewModelDidPressExportWithItemGroup(
        const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group) override;
    void gdprFilesListViewModelDidPressBack() override;
    void gdprFilesPreviewViewModelBackDidPress() override;
    void gdprFilesPreviewViewModelDidPressExportWithFileModel(const std::shared_ptr<OVSDataSubjectRightsItem>& file) override;

private:
    void pop();

    std::weak_ptr<ui::ViewController> topViewController_;
    // The models of the screens shown (the screens hold them too).
    std::shared_ptr<OVSyncGDPRDataViewModel> dataModel_;
    std::shared_ptr<OVSyncGDPRProfilesDataViewModel> profilesModel_;
};

}  // namespace orv
