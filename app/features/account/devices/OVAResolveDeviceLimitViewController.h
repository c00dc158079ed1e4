/*
 * Declares one object that is the table's data source and delegate and also the model's view
 * delegate. Table requests pass through it to the view model, and the model's reports return as
 * reloads, alerts and activity. It shares ownership of the model but holds its views weakly,
 * because the view tree owns them.
 */
#pragma once

// The newer flow's device-limit step: the explanation, the devices with their remove buttons,
// the hint with the limit under them, back and next. Built by its layout in "OVAAuthentication";
// every observer and action in the screen's connections.

#include <memory>

#include "app/features/account/devices/OVAResolveDeviceLimitStringsDataSource.h"
#include "app/features/account/devices/OVAResolveDeviceLimitViewModel.h"
#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace orv {

// The view-delegate base covers the device-list callbacks as well as the sign-in ones, so the
// model can hand this same object to its inner list model.
class OVAResolveDeviceLimitViewController : public OVAAuthenticationScreen,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate,
                                            public OVAResolveDeviceLimitViewModelViewDelegate {
public:
    // Serves as layout name, as part of the registry key and as className(), so a change here also
    // changes the name callers instantiate by.
    static constexpr const char* kClassName = "OVAResolveDeviceLimitViewController";

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVAResolveDeviceLimitViewModel>& viewModel() const { return viewModel_; }
    // Can be called before or after the view is loaded. The caller must also set this screen as
    // the model's view delegate, or the list will not follow the model.
    void setViewModel(std::shared_ptr<OVAResolveDeviceLimitViewModel> viewModel);
    // Null until viewDidLoad() has run.
    const std::shared_ptr<OVAResolveDeviceLimitStringsDataSource>& stringsDataSource() const { return strings_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    // Room for a device's name and the current device's subtitle under it.
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table, int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table, int64_t section) override;

    // The overrides from here on may be called away from the main thread, so each one does its UI
    // work through onMain.
    void deviceListViewModelShowRemoveDeviceAlertWithModel(OVADeviceListViewModel& viewModel,
                                                           const std::shared_ptr<OVAlertModel>& alert) override;
    void deviceListViewModelWillRemoveDevice(OVADeviceListViewModel& viewModel) override;
    void deviceListViewModelDidRemoveDevice(OVADeviceListViewModel& viewModel) override;
    void deviceListViewModelDidFailRemoveDeviceWithError(OVADeviceListViewModel& viewModel,
                                                         const std::optional<fnd::Error>& error) override;
    void deviceListViewModelWillUpdateList(OVADeviceListViewModel& viewModel) override;
    void deviceListViewModelDidUpdateList(OVADeviceListViewModel& viewModel) override;
    void deviceListViewModelDidFailUpdateListWithError(OVADeviceListViewModel& viewModel,
                                                       const std::optional<fnd::Error>& error) override;
    void resolveDeviceLimitViewModelWillSignIn(OVAResolveDeviceLimitViewModel& viewModel) override;
    void resolveDeviceLimitViewModelDidSignIn(OVAResolveDeviceLimitViewModel& viewModel) override;
    void resolveDeviceLimitViewModelDidFailSignInWithError(OVAResolveDeviceLimitViewModel& viewModel,
                                                           const std::optional<fnd::Error>& error) override;

    // Filled by the layout when this screen is its owner; lock each one and allow for null.
    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Label> infoLabel;
    std::weak_ptr<ui::TableView> tableView;
    std::weak_ptr<ui::Button> backButton;
    std::weak_ptr<ui::Button> nextButton;

    // Has to run before the screen is instantiated by name.
    static void registerLayout();

protected:
    void relabel() override;

private:
    void configureView();
    void updateNextButtonEnabledState();
    // Reloads the table and then sets Next, which keeps the two in step.
    void reloadList();

    std::shared_ptr<OVAResolveDeviceLimitViewModel> viewModel_;
    std::shared_ptr<OVAResolveDeviceLimitStringsDataSource> strings_;
};

}  // namespace orv
