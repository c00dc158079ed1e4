#pragma once

// What the older flow's two sheets share: the header (title, close button, a back button that
// stays hidden), the pager their embed segue makes, the page switch with its cross-fade, the
// welcome page after a sign-in, the device list at the account's device limit and the
// two-factor set-up the welcome page may open. The sign-in and the registration sheet each
// name their pages and what their title shows.
//
// Main thread only: every completion the sheets hand to the session arrives on the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/account/devices/OVAuthorizationDeviceListViewModel.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewModel.h"
#include "app/features/account/twofactor/OVCMFACoordinator.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/foundation/Error.h"

namespace ui {
class Button;
class Label;
class NavigationController;
class View;
}  // namespace ui

namespace orv {

class CustomPageViewController;
class OVAPIClientProtocol;
class OVAuthorizationDeviceListViewController;
class OVCAuth;
class OVCDeviceManager;
class OVCUser;
class OVWelcomeLoggedInUserViewController;

class AWSMasterContainerViewController
    : public BaseScreen,
      public OVWelcomeLoggedInUserViewModelCoordinatorDelegate,
      public OVAuthorizationDeviceListViewModelCoordinatorDelegate,
      public OVCMFACoordinatorDelegate {
public:
    static constexpr const char* kLayoutResource = "AWS";
    // The device-limit error of the cloud interface and where it keeps the allowed number.
    static constexpr int64_t kDeviceLimitErrorCode = -2;
    static constexpr const char* kDevicesLimitKey = "DevicesLimit";

    using BaseScreen::BaseScreen;

    // The allowed number of devices when `error` is the device-limit error.
    static std::optional<int64_t> deviceLimitOfError(const std::optional<fnd::Error>& error);

    // The session, its interface client, the device manager and the database check the
    // sheet works with: the process's unless set (the client and manager are the session's).
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> ovcAuth) { ovcAuth_ = std::move(ovcAuth); }
    std::shared_ptr<OVAPIClientProtocol> apiClient() const;
    void setApiClient(std::shared_ptr<OVAPIClientProtocol> client) {
        apiClient_ = std::move(client);
    }
    std::shared_ptr<OVCDeviceManager> deviceManager() const;
    void setDeviceManager(std::shared_ptr<OVCDeviceManager> manager) {
        deviceManager_ = std::move(manager);
    }
    // Whether the profile holds nothing yet (the welcome page's switch starts on then).
    void setInitialDatabaseCheck(std::function<bool()> check) {
        initialDatabaseCheck_ = std::move(check);
    }
    // The service switch the welcome page's Continue asks; the shared one unless set.
    void setServiceSwitch(OVWelcomeLoggedInUserViewModel::ServiceSwitch serviceSwitch) {
        serviceSwitch_ = std::move(serviceSwitch);
    }

    const std::shared_ptr<OVCUser>& user() const { return user_; }
    int currentControllerIndex() const { return currentControllerIndex_; }
    std::shared_ptr<CustomPageViewController> pageViewController() const {
        return pageViewController_.lock();
    }

    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Button> closeButton;
    std::weak_ptr<ui::Button> backButton;
    // Where the pager's view goes.
    std::weak_ptr<ui::View> pagesContainerView;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    // Shows the page of `index` (Algorithms: the index first, then the fade or the same page
    // set again; the title follows when it ends).
    void selectControllerWithIndex(int index);
    // The page of `index`; any other index gives the sheet itself.
    virtual std::shared_ptr<ui::ViewController> controllerByIndex(int index) = 0;
    virtual void updateTitleLabel() = 0;
    virtual void closeButtonAction() = 0;
    // The header's back button stays hidden and does nothing.
    void backButtonClick() override {}

    const std::shared_ptr<OVWelcomeLoggedInUserViewController>& welcomeLoggedInUserViewController();
    const std::shared_ptr<OVAuthorizationDeviceListViewController>& deviceListViewController();
    // The navigation controller the device list is shown in, while it shows.
    std::shared_ptr<ui::NavigationController> deviceListNavigationController() const {
        return deviceListNavigation_.lock();
    }
    const std::shared_ptr<OVCMFAWelcomeCoordinator>& mfaCoordinator();

    void presentWelcomeLoggedInForUser(const std::shared_ptr<OVCUser>& user);
    void presentDevicesViewControllerWithLimit(int64_t limit);

    void welcomeLoggedInUserViewModelPresentMFASettings(
        OVWelcomeLoggedInUserViewModel& viewModel) override;
    void welcomeLoggedInUserViewModelConfigureMFA(
        OVWelcomeLoggedInUserViewModel& viewModel) override;
    void mfaCoordinatorDidFinishSetup(OVCMFACoordinator& coordinator) override;
    void mfaCoordinatorDidCancelSetup(OVCMFACoordinator& coordinator) override;
    void authorizationDeviceListViewModelDidCancel(
        OVAuthorizationDeviceListViewModel& viewModel) override;
    void authorizationDeviceListViewModelDidFinish(
        OVAuthorizationDeviceListViewModel& viewModel) override;

    // Registers a sheet's layout (the header and the pager's room, ids "<idPrefix>.<control>"),
    // its controller as "AWS/<className>" and its embed segue "<className>.pages".
    static void registerSheetLayout(const std::string& className, const std::string& idPrefix,
                                    std::function<std::shared_ptr<ui::ViewController>()> make);

    // The close button's picture: "ParseClose" at 16, 20 or 24 points by device.
    static double closeImageSide();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void applyTheme() override {}
    // The pager is there: the sheet shows its first page.
    virtual void pagesDidLoad() = 0;
    // Where the welcome page sits and what led to it.
    virtual int welcomePageIndex() const = 0;
    virtual int64_t welcomePreviousAction() const = 0;
    // The registration sheet's device list has a black bar tint.
    virtual void configureDeviceListNavigationController(ui::NavigationController&) {}
    // The pages' shared header texts and close button, by the sheet's table.
    void applyHeader(std::optional<std::string> title, bool titleHidden, bool closeHidden);
    void setUser(std::shared_ptr<OVCUser> user) { user_ = std::move(user); }
    // An alert with the message and one "OkButtonTitle"; no title when none is given.
    void presentAlert(const std::optional<std::string>& title, const std::string& message);
    static void showWaitView();
    static void hideWaitView();

private:
    void dismissDeviceList(std::function<void()> then);

    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::shared_ptr<OVCDeviceManager> deviceManager_;
    std::function<bool()> initialDatabaseCheck_;
    OVWelcomeLoggedInUserViewModel::ServiceSwitch serviceSwitch_;
    std::shared_ptr<OVCUser> user_;
    std::weak_ptr<CustomPageViewController> pageViewController_;
    int currentControllerIndex_ = 0;
    std::shared_ptr<OVWelcomeLoggedInUserViewController> welcomeLoggedInUserViewController_;
    std::shared_ptr<OVAuthorizationDeviceListViewController> deviceListViewController_;
    std::weak_ptr<ui::NavigationController> deviceListNavigation_;
    std::shared_ptr<OVCMFAWelcomeCoordinator> mfaCoordinator_;
};

}  // namespace orv
