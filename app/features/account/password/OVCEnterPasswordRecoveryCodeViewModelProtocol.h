#pragma once

// What the grouped-code entry screen asks of its page model, its texts and its owner. The page
// model decides what the link under the field, Next and Back do, whether the countdown and a
// Next on the navigation bar show, and which code the field takes (its formatter).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

class BaseViewModelUIDelegate;
class OVCDeliveryCodeManager;
class OVCodeFormatter;
class OVCEnterPasswordRecoveryCodeViewModelProtocol;

class OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol {
public:
    virtual ~OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol() = default;
    virtual std::string infoTitle() const = 0;
    virtual std::string additionalActionTitle() const = 0;
    virtual std::string additionalActionUrlTitle() const = 0;
    virtual std::string navigationTitle() const = 0;
    virtual std::string nextButtonTitle() const = 0;
    // None: the source does not give one and the field keeps its own.
    virtual std::optional<std::string> placeholderString() const { return std::nullopt; }
};

class OVCEnterPasswordRecoveryCodeViewModelDelegate {
public:
    virtual ~OVCEnterPasswordRecoveryCodeViewModelDelegate() = default;
    virtual void enterPasswordRecoveryCodeViewModelDoneWithCode(OVCEnterPasswordRecoveryCodeViewModelProtocol& viewModel,
                                                                const std::string& code) = 0;
    virtual void enterPasswordRecoveryCodeViewModelResend() = 0;
    virtual void enterPasswordRecoveryCodeViewModelCanceled() = 0;
    // Optional: true when the owner has dealt with the failure, so the page model shows nothing.
    virtual bool enterPasswordRecoveryCodeViewModelDidFailWithError(OVCEnterPasswordRecoveryCodeViewModelProtocol& /*viewModel*/,
                                                                    const std::optional<fnd::Error>& /*error*/) {
        return false;
    }
};

class OVCEnterPasswordRecoveryCodeViewModelProtocol {
public:
    virtual ~OVCEnterPasswordRecoveryCodeViewModelProtocol() = default;
    // The link under the field was pressed.
    virtual void actionPerform() = 0;
    // The code without separators.
    virtual void nextWithCode(const std::string& code) = 0;
    virtual void backClick() = 0;
    virtual std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<OVCEnterPasswordRecoveryCodeViewModelDelegate> delegate) = 0;
    virtual std::shared_ptr<BaseViewModelUIDelegate> uiDelegate() const = 0;
    virtual void setUiDelegate(std::weak_ptr<BaseViewModelUIDelegate> delegate) = 0;
    virtual std::shared_ptr<OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol> stringsDataSource() const = 0;
    virtual void setStringsDataSource(std::shared_ptr<OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol> source) = 0;
    virtual std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager() const = 0;
    virtual void setDeliveryCodeManager(std::shared_ptr<OVCDeliveryCodeManager> manager) = 0;
    virtual bool isResendTimerEnabled() const = 0;
    virtual bool isShowNextOnNavigationBar() const = 0;
    virtual std::shared_ptr<OVCodeFormatter> codeFormatter() = 0;
    virtual int64_t keyboardType() const = 0;
    virtual void setKeyboardType(int64_t type) = 0;
};

// The stored part every page model shares: weak owner and screen, strong texts and request
// timing, the keyboard as set, and the formatter made on first use and kept.
class OVCEnterPasswordRecoveryCodePageModel : public OVCEnterPasswordRecoveryCodeViewModelProtocol {
public:
    std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCEnterPasswordRecoveryCodeViewModelDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<BaseViewModelUIDelegate> uiDelegate() const override { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<BaseViewModelUIDelegate> delegate) override { uiDelegate_ = std::move(delegate); }
    std::shared_ptr<OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol> stringsDataSource() const override {
        return stringsDataSource_;
    }
    void setStringsDataSource(std::shared_ptr<OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol> source) override {
        stringsDataSource_ = std::move(source);
    }
    std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager() const override { return deliveryCodeManager_; }
    void setDeliveryCodeManager(std::shared_ptr<OVCDeliveryCodeManager> manager) override {
        deliveryCodeManager_ = std::move(manager);
    }
    std::shared_ptr<OVCodeFormatter> codeFormatter() override;
    int64_t keyboardType() const override { return keyboardType_; }
    void setKeyboardType(int64_t type) override { keyboardType_ = type; }

protected:
    // The formatter of the page's code, asked for once.
    virtual std::shared_ptr<OVCodeFormatter> makeCodeFormatter() const = 0;

private:
    std::weak_ptr<OVCEnterPasswordRecoveryCodeViewModelDelegate> delegate_;
    std::weak_ptr<BaseViewModelUIDelegate> uiDelegate_;
    std::shared_ptr<OVCEnterPasswordRecoveryCodeStringsDataSourceProtocol> stringsDataSource_;
    std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager_;
    std::shared_ptr<OVCodeFormatter> codeFormatter_;
    int64_t keyboardType_ = 0;
};

}  // namespace orv
