#pragma once

// The welcome screen after sign-in: avatar, name and e-mail, the rows of its model, the hint
// and Continue, whose size follows the device and whose title is fitted to it. Built by its
// layout in "OVLogin" ("welcome.<control>"; the rows "welcome.sync" and "welcome.mfa").

#include <memory>

#include "app/features/account/signin/OVWelcomeLoggedInUserViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"

namespace ui {
class ActivityIndicatorView;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class OVBorderedButton;

class OVWelcomeLoggedInUserViewController : public BaseScreen,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate,
                                            public OVWelcomeLoggedInUserViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OVWelcomeLoggedInUserViewController";
    static constexpr const char* kLayoutResource = "OVLogin";
    // The resource's initial controller: a navigation controller for the screen, presented over
    // the full screen (sliding up, the platform's default).
    static constexpr const char* kNavigationControllerIdentifier = "OVLogin/initial";

    std::string className() const override { return kClassName; }
    // The screen from "OVLogin" by its class name.
    static std::shared_ptr<OVWelcomeLoggedInUserViewController> initViewControllerFromLoginStoryboard();

    const std::shared_ptr<OVWelcomeLoggedInUserViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVWelcomeLoggedInUserViewModel> viewModel);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void configureForViewModel(OVWelcomeLoggedInUserViewModel& viewModel);
    void updateTableHeight();
    // The Continue button's size and title font for the device (see the size table).
    void updateConstraints();
    void configureActivityIndicatorView(bool animating);
    void selectContinue();
    // The two-factor flow came back: the row follows the session's refreshed user.
    void updateUIAfterSetupMFA(const OVCUser& user);

    void viewModelPresentAlert(OVViewModelProtocol& viewModel, const std::shared_ptr<OVAlertModel>& alert) override;
    void welcomeLoggedInUserViewModelDidChange(OVWelcomeLoggedInUserViewModel& viewModel) override;

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    std::weak_ptr<ui::ImageView> userAvatarImageView;
    std::weak_ptr<ui::Label> userNameLabel;
    std::weak_ptr<ui::Label> userEmailLabel;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicatorView;
    std::weak_ptr<ui::TableView> tableView;
    std::weak_ptr<ui::Label> hintLabel;
    std::weak_ptr<OVBorderedButton> continueButton;
    ui::LayoutConstraintPtr continueButtonWidthConstraint;
    ui::LayoutConstraintPtr continueButtonHeightConstraint;
    ui::LayoutConstraintPtr tableHeightConstraint;

    static void registerLayout();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }

private:
    void setTableView(const std::shared_ptr<ui::TableView>& table);
    void detachViewModel();

    std::shared_ptr<OVWelcomeLoggedInUserViewModel> viewModel_;
    bool continueActionInstalled_ = false;
};

}  // namespace orv
