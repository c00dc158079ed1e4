#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/features/banking/base/OBLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeBaseLoginViewModel.h"
#include "platform/web/NavigationDelegate.h"

namespace ui {
class ProgressView;
}
namespace web {
class WebView;
}

namespace orv {

// Shows the provider's Connect page in a web view as the UI delegate of one Connect page view
// model: it loads the addresses the view model gives, hands every navigation to it (and allows
// each), opens addresses outside the application when asked, shows a thin progress bar until
// the first page has loaded, and goes on to the account list or closes when the view model says
// so. The web view stays hidden until an address is loaded; the idle timer is off while the
// screen is shown. A connect not accepted when the screen leaves the display is cancelled at
// the provider. Made by "OnlineBanking/OBSaltedgeLoginViewController".
class OBSaltedgeLoginViewController : public OBLoginViewController,
                                      public OBSaltedgeLoginViewModelUIDelegate,
                                      public OBSaltedgeLoginViewModelDelegate,
                                      public web::NavigationDelegate,
                                      public web::UIDelegate {
public:
    static constexpr const char* kClassName = "OBSaltedgeLoginViewController";
    static constexpr const char* kStoryboardIdentifier =
        "OnlineBanking/OBSaltedgeLoginViewController";
    static constexpr const char* kAccountListSegue = "saltedgeAccountListControllerSegue";
    static constexpr double kLoadTimeout = 60;
    static constexpr double kProgressHeight = 1.5;
    static constexpr double kProgressFade = 0.33;

    // Registers the scene with the interface resources.
    static void registerScene();
    // The application delegate's `blockShowAuth` (the lock screen held back while a bank's own
    // application has the user); the shell sets it, nothing by default.
    static void setBlockShowAuthHandler(std::function<void(bool)> handler);

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OBSaltedgeBaseLoginViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OBSaltedgeBaseLoginViewModel> viewModel) {
        viewModel_ = std::move(viewModel);
    }
    const std::shared_ptr<web::WebView>& webView() const { return webView_; }
    // None once the first page has loaded.
    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }

    std::shared_ptr<banking::OBBank> loginBank() const override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void cancelButtonClick() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    // OBSaltedgeLoginViewModelUIDelegate
    void openUrlWithRedirectUrl(const std::string& url) override;
    void openUrlInExternalAppWithRedirectUrl(const std::string& url) override;
    bool canGoBack() override;
    void goBack() override;
    void stopLoading() override;
    void performAccountList() override;
    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    // OBSaltedgeLoginViewModelDelegate (the screen owns the view model it was given by the bank
    // list)
    void loginViewControllerDidCancel() override;

    // web::NavigationDelegate, web::UIDelegate
    void decidePolicyForNavigationAction(
        web::WebView& webView, const web::NavigationAction& action,
        web::NavigationActionDecisionHandler decisionHandler) override;
    void didStartProvisionalNavigation(web::WebView& webView,
                                       const web::Navigation& navigation) override;
    void didFinishNavigation(web::WebView& webView, const web::Navigation& navigation) override;
    std::shared_ptr<web::WebView> createWebViewWithConfiguration(
        web::WebView& webView, const web::WebViewConfiguration& configuration,
        const web::NavigationAction& action, const web::WindowFeatures& windowFeatures) override;

private:
    static void setBlockShowAuth(bool block);
    void dropProgress();

    std::shared_ptr<OBSaltedgeBaseLoginViewModel> viewModel_;
    std::shared_ptr<web::WebView> webView_;
    std::shared_ptr<ui::ProgressView> progressView_;
    uint64_t estimatedProgressObserver_ = 0;
};

}  // namespace orv
