#pragma once

// Who takes part in a shared profile: the owner's screen offers the share row (the invitation
// code) and revokes a member on a tap; a member's screen has the leave row instead, which
// deletes this device's copy. Rows rebuilt on the main queue from the data model whenever it
// changes. Built by its layout in "OVCSyncSharing" ("members.share", "members.row.<n>",
// "members.leave").

#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
class Label;
}

namespace orv {

class ButtonCell;
class ImageTitleDetailCell;
class OVCSharedProfileDataModel;
class OVCUser;
class UserAccount;

class OVCSharedProfileViewController : public BaseScreen,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "OVCSharedProfileViewController";

    std::string className() const override { return kClassName; }
    static std::shared_ptr<OVCSharedProfileViewController> instantiate();
    static void registerLayout();
    // The screen for a profile with a new cloud data model, as the profile screen's share row
    // and the sync settings open it.
    static std::shared_ptr<OVCSharedProfileViewController> makeForProfile(const std::shared_ptr<UserAccount>& profile);

    std::shared_ptr<UserAccount> profile;
    const std::shared_ptr<OVCSharedProfileDataModel>& dataModel() const { return dataModel_; }
    void setDataModel(std::shared_ptr<OVCSharedProfileDataModel> model) { dataModel_ = std::move(model); }
    // The rows by section, as last built.
    const std::vector<std::vector<ui::TableViewCellPtr>>& cellArray() const { return cellArray_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void updateTableViewDataSource();
    void openSharing();
    void revokeUser(const std::shared_ptr<OVCUser>& user);
    void leaveSharing();

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table, int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    std::weak_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::View> tableFooterView;
    std::weak_ptr<ui::Label> tableFooterViewTitle;

protected:
    void relabel() override;

private:
    void rebuildSections();

    std::shared_ptr<OVCSharedProfileDataModel> dataModel_;
    std::shared_ptr<ImageTitleDetailCell> shareCell_;
    std::shared_ptr<ButtonCell> leaveButtonCell_;
    std::vector<std::vector<ui::TableViewCellPtr>> cellArray_;
};

}  // namespace orv
