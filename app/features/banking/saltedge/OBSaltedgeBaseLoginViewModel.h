#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModelDelegate.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class OBBankProviderProtocol;
class OBCommonProvidersLogic;
class OBConfigurationManager;
class OVAPIOnlineBankingConnection;
class UserAccount;
namespace banking {
class OBBank;
}

// Drives one showing of the provider's Connect page: examines every address the page visits,
// recognises the callback, asks the provider for the connection that resulted, decides whether
// it succeeded after the page was opened, and tells the owner to continue or to close.
//
// Everything runs on the main thread: the screen calls from there, and the provider's
// connection messages and fetch answers are taken onto the main queue before they are judged.
// A connection that names another bank than the view model's is refused with
// `connectionNotFound` before any of the success operations sees it, so nothing of it is kept.
// Made with `make` (the view model hands itself to the provider as its connection delegate).
class OBSaltedgeBaseLoginViewModel
    : public OVViewModel,
      public OBConnectionDelegate,
      public std::enable_shared_from_this<OBSaltedgeBaseLoginViewModel> {
public:
    using BankPtr = std::shared_ptr<banking::OBBank>;
    using ProviderPtr = std::shared_ptr<OBBankProviderProtocol>;
    using ConnectionPtr = std::shared_ptr<OVAPIOnlineBankingConnection>;
    using ProfilePtr = std::shared_ptr<UserAccount>;

    OBSaltedgeBaseLoginViewModel(BankPtr bank,
                                 std::shared_ptr<OBConfigurationManager> obConfigurationManager,
                                 ProviderPtr provider,
                                 const std::shared_ptr<OBSaltedgeLoginViewModelDelegate>& delegate);
    ~OBSaltedgeBaseLoginViewModel() override;

    // The owner is held weakly: when the Connect page screen is its own view model's owner, a
    // strong link back would keep both alive for good.
    std::shared_ptr<OBSaltedgeLoginViewModelDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<OBSaltedgeLoginViewModelUIDelegate> loginViewModelUIDelegate() const {
        return loginViewModelUIDelegate_.lock();
    }
    void setLoginViewModelUIDelegate(std::weak_ptr<OBSaltedgeLoginViewModelUIDelegate> delegate);
    const BankPtr& bank() const { return bank_; }
    const std::shared_ptr<OBConfigurationManager>& obConfigurationManager() const {
        return obConfigurationManager_;
    }
    const ProviderPtr& provider() const { return provider_; }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    bool wasStarted() const { return wasStarted_; }
    bool linkWasClicked() const { return linkWasClicked_; }
    const std::optional<fnd::Date>& startDate() const { return startDate_; }
    bool isSuccessFinished() const { return isSuccessFinished_; }

    // The open profile the success operations hand to the provider; by default the profile
    // list's last opened profile.
    void setOpenProfileSource(std::function<ProfilePtr()> source) {
        openProfile_ = std::move(source);
    }

    // 1. The page has been shown.
    virtual void startConnect();
    // 2. The page is about to navigate to `url`.
    virtual void didHandleRequestUrl(const std::string& url);
    // 3. Close the page without a connection.
    virtual void cancelConnect();
    // 4, 5. The cancel and success tests of a connection against the latest showing.
    virtual bool isCancelDidPress(const OVAPIOnlineBankingConnection& connection);
    virtual bool isSuccessFinishedConnection(const OVAPIOnlineBankingConnection& connection);
    // 6, 7.
    virtual void successCreateConnection(const ConnectionPtr& connection);
    virtual void failedCreateConnection(const fnd::Error& error);

    // OBConnectionDelegate
    void successCreateConnectionWithConnection(const ConnectionPtr& connection) override;
    void failedCreateConnectionWithError(const fnd::Error& error) override;

    // The address as the general log may show it: without query and fragment (they carry the
    // page token and the connection id), percent escapes removed.
    static std::string loggedUrl(const std::string& url);
    // The words of the provider's legal-document pages.
    static bool isLegalDocumentUrl(const std::string& url);

protected:
    template <typename T>
    std::shared_ptr<T> self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }
    std::shared_ptr<OBConnectionDelegate> asConnectionDelegate();
    std::shared_ptr<OBCommonProvidersLogic> router() const;
    ProfilePtr openProfile() const;
    void setWasStarted() { wasStarted_ = true; }
    void setSuccessFinished() { isSuccessFinished_ = true; }
    void moveStartDate();
    void clearConnectionDelegate();
    void sendDidCancel();
    void startActivity();
    void stopActivity();
    // The failure alert: no title, the error's description, one "Ok" that closes the page.
    void showFailureAlert(const fnd::Error& error);
    // A connection of another bank than this page's: by default handled as any failure.
    virtual void failedWithForeignConnection(const fnd::Error& error);

private:
    // Takes the provider's answer onto the main queue, checks whose connection it is, and
    // hands it to operation 6 or 7.
    void receiveConnection(const ConnectionPtr& connection);

    std::weak_ptr<OBSaltedgeLoginViewModelDelegate> delegate_;
    std::weak_ptr<OBSaltedgeLoginViewModelUIDelegate> loginViewModelUIDelegate_;
    BankPtr bank_;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    ProviderPtr provider_;
    std::shared_ptr<Balance> balance_;
    bool wasStarted_ = false;
    bool linkWasClicked_ = false;
    std::optional<fnd::Date> startDate_;
    bool isSuccessFinished_ = false;
    std::function<ProfilePtr()> openProfile_;
};

}  // namespace orv
