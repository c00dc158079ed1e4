#pragma once

// The decisions of the Plaid Link page: its address for a link token, every navigation of the
// page (Link's "plaidlink" messages become calls to the delegate; a bank's own sign-in page
// opens outside the application) and the return from that sign-in through the redirect
// address. The screen that shows the page (OBPlaidLoginViewController) owns the view model and
// hands it each navigation. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBank.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/Error.h"
#include "platform/web/NavigationAction.h"

namespace web {
class WebView;
}

namespace orv::banking {

class OBPlaidLoginViewModel;

// The flow that opened the page (a coordinator): told what Link reported.
class OBPlaidLoginViewModelDelegate {
public:
    virtual ~OBPlaidLoginViewModelDelegate() = default;
    // The user left Link.
    virtual void didExit(OBPlaidLoginViewModel& viewModel) = 0;
    // Link connected an institution.
    virtual void didConnect(OBPlaidLoginViewModel& viewModel, const std::string& publicToken,
                            const std::string& institutionId, const std::string& institutionName,
                            const std::vector<std::string>& accountIds) = 0;
    // Link reported a connection without a public token or institution id (no error then).
    virtual void didFail(OBPlaidLoginViewModel& viewModel, const std::optional<fnd::Error>& error) = 0;
    // The user picked an institution or submitted credentials; no bank without an institution id.
    virtual void didSelectInstitution(OBPlaidLoginViewModel& viewModel,
                                      const std::shared_ptr<OBBank>& bank) = 0;
};

// The screen that owns the web view.
class OBPlaidLoginViewModelUIDelegate {
public:
    virtual ~OBPlaidLoginViewModelUIDelegate() = default;
    virtual std::shared_ptr<web::WebView> webView() = 0;
};

// Where Link lives: the host (with its port, if any) of the Link pages, and the redirect
// address a bank's own sign-in sends the user back to.
struct OBPlaidLinkAddresses {
    std::string linkHost;
    std::string redirectURI;

    static constexpr const char* kLinkHostKey = "PLAID_LINK_HOST";
    static constexpr const char* kRedirectURIKey = "PLAID_REDIRECT_URI";
    // "PLAID_LINK_HOST" and "PLAID_REDIRECT_URI" of the settings, then of the information list.
    static OBPlaidLinkAddresses configured();
    bool isConfigured() const { return !linkHost.empty(); }
};

class OBPlaidLoginViewModel : public OVViewModel {
public:
    static constexpr const char* kLinkPath = "/link/v2/stable/link.html";
    static constexpr const char* kMessageScheme = "plaidlink";
    static constexpr double kLoadTimeout = 60;

    explicit OBPlaidLoginViewModel(std::string linkToken,
                                   OBPlaidLinkAddresses addresses = OBPlaidLinkAddresses::configured());

    const std::string& linkToken() const { return linkToken_; }
    const OBPlaidLinkAddresses& addresses() const { return addresses_; }
    const std::shared_ptr<OBPlaidLoginViewModelDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<OBPlaidLoginViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isLoaded() const { return isLoaded_; }
    std::shared_ptr<OBPlaidLoginViewModelUIDelegate> loginViewModelUIDelegate() const {
        return loginViewModelUIDelegate_.lock();
    }
    void setLoginViewModelUIDelegate(std::weak_ptr<OBPlaidLoginViewModelUIDelegate> delegate) {
        loginViewModelUIDelegate_ = std::move(delegate);
    }
    bool needOpenURL() const { return needOpenURL_; }

    // "https://<link host>/link/v2/stable/link.html" with exactly "token", "isMobile" and
    // "isWebview".
    std::string linkPageUrl() const;
    // Loads the page into the screen's web view the first time only.
    void loadPageIfNeeded();
    // Decides one navigation of the page, acting on Link's messages.
    web::NavigationActionPolicy desidePolicy(const web::NavigationAction& action);
    // When `url` is the redirect address (host, path without one trailing "/", scheme), loads
    // Link again with it as "receivedRedirectUri" and answers true.
    bool handleOAuthRedirectUrl(const std::string& url);
    // The "_id" of every account object of Link's "accounts" value, in order.
    std::vector<std::string> getAccountsIds(const std::optional<std::string>& accounts) const;

private:
    void actOnMessage(const std::string& url);
    void openOutside(const std::string& url) const;
    void load(const std::string& url);

    std::string linkToken_;
    std::shared_ptr<OBPlaidLoginViewModelDelegate> delegate_;
    bool isLoaded_ = false;
    std::weak_ptr<OBPlaidLoginViewModelUIDelegate> loginViewModelUIDelegate_;
    bool needOpenURL_ = false;
    OBPlaidLinkAddresses addresses_;
};

}  // namespace orv::banking
