#pragma once

// The Plaid Link page: one web view filling the screen, hidden until the first load. Every
// navigation of the page goes to the view model's decision; a page asking for a new window is
// loaded in this view instead. The coordinator that presents the screen sets its view model and
// closes it; the page never closes itself.

#include <memory>

#include "app/features/banking/plaid-link/OBPlaidLoginViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/web/NavigationDelegate.h"

namespace orv::banking {

class OBPlaidLoginViewController : public BaseScreen,
                                   public web::NavigationDelegate,
                                   public web::UIDelegate,
                                   public OBPlaidLoginViewModelUIDelegate {
public:
    static constexpr const char* kUserAgent = "iOS";
    static constexpr const char* kWebViewIdentifier = "plaid.link.web";

    const std::shared_ptr<OBPlaidLoginViewModel>& viewModel() const { return viewModel_; }
    // Also makes this screen the view model's screen.
    void setViewModel(std::shared_ptr<OBPlaidLoginViewModel> viewModel);

    // OBPlaidLoginViewModelUIDelegate: made on first use.
    std::shared_ptr<web::WebView> webView() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // web::NavigationDelegate
    void decidePolicyForNavigationAction(web::WebView& webView, const web::NavigationAction& action,
                                         web::NavigationActionDecisionHandler decisionHandler) override;
    // web::UIDelegate: never makes a new view.
    std::shared_ptr<web::WebView> createWebViewWithConfiguration(web::WebView& webView,
                                                                 const web::WebViewConfiguration& configuration,
                                                                 const web::NavigationAction& action,
                                                                 const web::WindowFeatures& windowFeatures) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }

private:
    std::shared_ptr<OBPlaidLoginViewModel> viewModel_;
    std::shared_ptr<web::WebView> webView_;
};

}  // namespace orv::banking
