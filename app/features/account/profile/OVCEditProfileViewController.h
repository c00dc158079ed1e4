/*
 * Puts an OVCEditProfileViewModel on screen and carries the user's actions back to it. The
 * controller serves as the table's data source and delegate and also as the model's UI delegate,
 * so rows, activity display, alerts and verification changes meet here. The cells are kept in
 * their own members besides the row list, so one cell can be reached without searching the table.
 */
#pragma once

// The account editing screen: one table of its own rows (avatar, name, e-mail, change of
// password, two-factor, delete; without the password and two-factor rows for an Apple or Google
// user), Save on the bar. Registered as "AWS/OVCEditProfileViewController" ("editProfile.avatar",
// "…name", "…email", "…verifyEmail", "…changePassword", "…mfa", "…delete", "…save", "…back").

#include <memory>
#include <vector>

#include "app/features/account/profile/OVCEditProfileViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class Button;
}  // namespace ui

namespace orv {

class ButtonCell;
class PhotoManager;
class TextFieldCell;
class TitleTextCell;
class UserImageTableViewCell;

// Ownership runs one way: the screen holds the model strongly, while the model keeps its UI
// delegate as a weak pointer. The two form no cycle, and the model skips its UI calls once the
// screen is gone.
class OVCEditProfileViewController : public BaseScreen,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public OVCEditProfileViewModelUIDelegate {
public:
    static constexpr const char* kClassName = "OVCEditProfileViewController";
    static constexpr const char* kLayoutResource = "AWS";
    static constexpr double kAvatarRowHeight = 100;
    static constexpr double kVerifyButtonSide = 22;
    static constexpr double kSectionHeaderHeight = 1;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVCEditProfileViewModel>& viewModel() const { return viewModel_; }
    // Only stores the pointer: it neither refreshes rows already built nor registers this screen
    // as the model's UI delegate.
    void setViewModel(std::shared_ptr<OVCEditProfileViewModel> model) { viewModel_ = std::move(model); }
    // Does not keep the table alive, so lock it and check the result before use.
    std::weak_ptr<ui::TableView> tableView;

    // These accessors return references to the members, which hold null until the cells are
    // created.
    const std::shared_ptr<UserImageTableViewCell>& imageCell() const { return imageCell_; }
    const std::shared_ptr<TextFieldCell>& nameCell() const { return nameCell_; }
    const std::shared_ptr<TextFieldCell>& emailCell() const { return emailCell_; }
    const std::shared_ptr<TitleTextCell>& mfaCell() const { return mfaCell_; }
    const std::shared_ptr<ui::Button>& verifyEmailButton() const { return verifyEmailButton_; }
    const std::shared_ptr<ui::BarButtonItem>& saveItem() const { return saveItem_; }
    // The rows as the table shows them.
    const std::vector<ui::TableViewCellPtr>& rows() const { return rows_; }
    const std::shared_ptr<PhotoManager>& photoManager() const { return photoManager_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void backButtonClick() override;

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table, int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    // The model calls this when a verification ends. Afterwards the e-mail field is editable only
    // while the address is unverified.
    void editProfileViewModelUpdateVerificationStatus() override;
    // The model calls this before a save or a deletion request goes out; the matching stop call
    // comes from the main queue once the answer is there.
    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    // Carries failures: an error's localized description, or a general title when a deletion fails
    // without an error.
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    void buildRows(ui::TableView& table);
    void updateVerificationStatus();
    void configureAvatar();
    void restyleRows();
    void showImagePicker();

    std::shared_ptr<OVCEditProfileViewModel> viewModel_;
    std::shared_ptr<UserImageTableViewCell> imageCell_;
    std::shared_ptr<TextFieldCell> nameCell_;
    std::shared_ptr<TextFieldCell> emailCell_;
    std::shared_ptr<TitleTextCell> changePasswordCell_;
    std::shared_ptr<TitleTextCell> mfaCell_;
    std::shared_ptr<ButtonCell> deleteUserButtonCell_;
    std::shared_ptr<ui::Button> verifyEmailButton_;
    // In display order. Positions are not fixed identities: the delete row is at index 5 of six
    // rows for an e-mail user and at index 3 of four for an Apple or Google user.
    std::vector<ui::TableViewCellPtr> rows_;
    std::shared_ptr<ui::BarButtonItem> saveItem_;
    std::shared_ptr<PhotoManager> photoManager_;
};

}  // namespace orv
