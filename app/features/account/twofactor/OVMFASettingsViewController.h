#pragma once

// The two-factor settings screen: its model's rows in a table (the switch, the recovery-key
// row, the hint) in the colours its colour model gives; the white model also sets the
// background and leaves the theme's appearance alone. A Close button only as the only screen of
// a presented stack. Built by its layout in "OVMFA" ("mfaSettings.<control>": "mfaSettings.switch",
// "mfaSettings.recoveryKey", "mfaSettings.close").

#include <memory>

#include "app/features/account/twofactor/OVMFASettingsColorViewModel.h"
#include "app/features/account/twofactor/OVMFASettingsViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace orv {

class OVMFASettingsViewController : public BaseScreen,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public OVMFASettingsViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OVMFASettingsViewController";
    static constexpr const char* kLayoutResource = "OVMFA";
    // How often an alert that waits for a presentation to end looks again.
    static constexpr double kAlertRetrySeconds = 0.05;

    std::string className() const override { return kClassName; }
    static std::shared_ptr<OVMFASettingsViewController> initViewControllerFromMFAStoryboard();

    const std::shared_ptr<OVMFASettingsViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVMFASettingsViewModel> viewModel) { viewModel_ = std::move(viewModel); }
    const std::shared_ptr<OVMFASettingsColorViewModelProtocol>& colorViewModel() const { return colorViewModel_; }
    void setColorViewModel(std::shared_ptr<OVMFASettingsColorViewModelProtocol> model) {
        colorViewModel_ = std::move(model);
    }
    // The Close button, when the screen has one.
    const std::shared_ptr<ui::BarButtonItem>& closeItem() const { return closeItem_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    std::weak_ptr<ui::TableView> tableView;

    static void registerLayout();

protected:
    void relabel() override;

private:
    // Close while the screen is the only one of a presented stack (known once it is shown).
    void updateCloseButton();
    bool isStackInTransition() const;

    std::shared_ptr<OVMFASettingsViewModel> viewModel_;
    std::shared_ptr<OVMFASettingsColorViewModelProtocol> colorViewModel_ =
        std::make_shared<OVMFASettingsCurrentThemeColorViewModel>();
    std::shared_ptr<ui::BarButtonItem> closeItem_;
};

}  // namespace orv
