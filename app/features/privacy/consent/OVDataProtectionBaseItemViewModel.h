#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

struct GDPRRequestActionMailModel;

// What the data-protection flow is told by a purpose's item model; every answer is optional.
class OVDataProtectionItemViewModelDelegate {
public:
    virtual ~OVDataProtectionItemViewModelDelegate() = default;
    virtual void dataProtectionItemViewModelFinish() {}
    virtual void dataProtectionItemViewModelShowDetails() {}
    virtual void dataProtectionItemViewModelAccept() {}
    virtual void dataProtectionItemViewModelCancel() {}
    virtual void dataProtectionItemViewModelShareFileAtURL(const std::filesystem::path& /*file*/) {}
    virtual void dataProtectionItemViewModelRequestActionByMail(
        const std::shared_ptr<GDPRRequestActionMailModel>& /*mail*/) {}
};

// One processing purpose as the data-protection screens show it, with the rights the user can
// exercise on it. The base answers empty texts and does nothing for the rights; accepting
// records the purpose's consent (without waiting for the consent log) and tells the delegate
// at once.
class OVDataProtectionBaseItemViewModel {
public:
    enum PresentationStyle : int64_t { kPushed = 0, kPresented = 1 };

    virtual ~OVDataProtectionBaseItemViewModel() = default;

    // The purpose type (0 app analytics, 1 cloud sync, 2 online banking; -1 the base).
    virtual int64_t consentType() const { return -1; }
    virtual std::string navigationBarTitle() const { return {}; }
    virtual std::string infoText() const { return {}; }
    virtual std::string smallInfoText() const { return {}; }
    virtual std::string htmlText() const { return {}; }
    virtual std::vector<std::string> supportedURLs() const { return {}; }

    virtual void getCopy() {}
    virtual void deleteData() {}
    virtual void restrictProcessing() {}
    virtual void unrestrictProcessing() {}
    // Calls `handler` at once with whether the data is restricted and the request sheet's
    // title.
    virtual void requestRestrictionDataAccessWithCompletionHandler(
        std::function<void(bool restricted, const std::string& title)> /*handler*/) {}

    void close();
    void showDetails();
    virtual void accept();
    void cancel();

    std::shared_ptr<OVDataProtectionItemViewModelDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<OVDataProtectionItemViewModelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<BaseViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<BaseViewModelUIDelegate> uiDelegate) {
        uiDelegate_ = std::move(uiDelegate);
    }
    int64_t presentationStyle() const { return presentationStyle_; }
    void setPresentationStyle(int64_t style) { presentationStyle_ = style; }

    // The maker's privacy page and the platform's ("PrivacyPageURL", "PlatformPrivacyPageURL"
    // of the configuration).
    static std::vector<std::string> privacyPages();

protected:
    void acceptConsentWithType(int64_t type);
    // "Success" or "ErrorDialogTitle" alerts with a message, through the UI delegate.
    void showAlert(const std::string& titleKey, const std::string& message);

private:
    std::weak_ptr<OVDataProtectionItemViewModelDelegate> delegate_;
    std::weak_ptr<BaseViewModelUIDelegate> uiDelegate_;
    int64_t presentationStyle_ = kPushed;
};

}  // namespace orv
