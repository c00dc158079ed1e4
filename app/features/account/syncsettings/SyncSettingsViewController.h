#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/features/account/syncsettings/SyncSettingsViewModel.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/TableView.h"

namespace ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class SyncSettingsViewController;

// The row of a sync service: its title in the tint colour, the status under it (in the badge
// colour while it warns), the warning badge and the check mark of the active service. Status
// changes arrive on any thread and are drawn on the main queue.
class OVSyncServiceTypeCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "OVSyncServiceTypeCell";
    using OVReusableCell::OVReusableCell;

    void configureForViewModel(const std::shared_ptr<OVServiceTypeCellViewModel>& viewModel);
    void configureSubtitleLabelWithValue(const std::string& value);
    void configureWarningBadge(bool show);
    void prepareForReuse() override;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<ui::Label>& badgeLabel() const { return badgeLabel_; }
    const std::shared_ptr<OVServiceTypeCellViewModel>& viewModel() const { return viewModel_; }

protected:
    void buildParts() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subtitleLabel_;
    std::shared_ptr<ui::Label> badgeLabel_;
    std::shared_ptr<OVServiceTypeCellViewModel> viewModel_;
};

class OVSyncSettingsProfileTableViewCellDelegate {
public:
    virtual ~OVSyncSettingsProfileTableViewCellDelegate() = default;
    virtual void syncSettingsProfileTableViewCellPresentError(const fnd::Error& error) = 0;
};

// The row of a profile: its name, the sharing or progress text, the "share" hint while the
// profile waits for its upload, the "new" and stopped-sync badges, the failure's warning button.
class OVSyncSettingsProfileTableViewCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "OVSyncSettingsProfileTableViewCell";
    using OVReusableCell::OVReusableCell;

    void configureForViewModel(const OVSyncSettingsProfileCellViewModel& viewModel);
    void handleTouchUpInsideWarningButton();
    void setDelegate(std::weak_ptr<OVSyncSettingsProfileTableViewCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<ui::Label>& badgeLabel() const { return badgeLabel_; }
    const std::shared_ptr<ui::Label>& stopedSyncIndicatorBadgeLabel() const { return stopedBadgeLabel_; }
    const std::shared_ptr<ui::Button>& warningButton() const { return warningButton_; }
    const std::shared_ptr<ui::ImageView>& syncStateImageView() const { return syncStateImageView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }

protected:
    void buildParts() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subtitleLabel_;
    std::shared_ptr<ui::Label> detailLabel_;
    std::shared_ptr<ui::Label> badgeLabel_;
    std::shared_ptr<ui::Label> stopedBadgeLabel_;
    std::shared_ptr<ui::Button> warningButton_;
    std::shared_ptr<ui::ImageView> syncStateImageView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::ImageView> disclosureIndicatorAccessoryView_;
    std::shared_ptr<void> progressObserver_;
    std::optional<fnd::Error> error_;
    std::weak_ptr<OVSyncSettingsProfileTableViewCellDelegate> delegate_;
};

// The header of the profiles section: its title in the theme's report header font.
class SyncSettingsTableViewSectionHeaderView : public ui::HeaderFooterView {
public:
    static constexpr const char* kClassName = "SyncSettingsTableViewSectionHeaderView";
    using ui::HeaderFooterView::HeaderFooterView;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    void layoutSubviews() override;

protected:
    void buildParts() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> separatorView_;
};

// The sync settings screen ("OVCSyncSharing/SyncSettingsViewController"): the rows of its model,
// ids "syncSettings.service.<type>", "syncSettings.profile.<n>", "syncSettings.accept" and
// "syncSettings.cloudData"; the device-to-device button "syncSettings.peers" while no cloud
// service is active and the program offers it. A profile opens its members screen, after its
// password when it is protected and not the open one.
class SyncSettingsViewController : public BaseScreen,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public BaseViewModelUIDelegate,
                                   public SyncSettingsViewModelUIDelegate,
                                   public OVSyncSettingsProfileTableViewCellDelegate {
public:
    static constexpr const char* kClassName = "SyncSettingsViewController";
    static constexpr const char* kSharedProfileSegue = "ShowOVCSharedProfileViewController";
    std::string className() const override { return kClassName; }

    static void registerScreen();
    static std::shared_ptr<SyncSettingsViewController> instantiate();

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<SyncSettingsViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<SyncSettingsViewModel> model);
    // The services the screen's model is made with (the shared ones unless set before loading).
    void setServices(SyncSettingsServices services) { services_ = std::move(services); }
    // The members screen of a profile; none: the profile opens nothing.
    void setMakeSharedProfileScreen(
        std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<UserAccount>&)> make) {
        makeSharedProfileScreen_ = std::move(make);
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void backButtonClick() override;
    void didSelectProfile(const std::shared_ptr<UserAccount>& profile);
    void shareProfile(const std::shared_ptr<UserAccount>& profile);

    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void syncSettingsViewModelBluetoothSyncEnable(bool enable) override;
    void syncSettingsProfileTableViewCellPresentError(const fnd::Error& error) override;

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table, int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table, int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    void relabel() override;

private:
    std::string identifierOfRow(const SyncSettingsRow& row, int64_t index) const;

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<SyncSettingsViewModel> viewModel_;
    std::optional<SyncSettingsServices> services_;
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<UserAccount>&)> makeSharedProfileScreen_;
    std::shared_ptr<ui::BarButtonItem> peersButton_;
};

}  // namespace orv
