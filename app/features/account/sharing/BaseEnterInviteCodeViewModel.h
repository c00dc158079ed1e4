#pragma once

// What a typed or scanned invitation code leads to: a code of the cloud service is accepted at
// once under that service; under iCloud or no service the user is asked to switch first, then
// signed in and the address verified when needed (the coordinator runs those flows and resumes
// here), then the service switched to the cloud and the code sent. The code waits in
// `inviteCode` meanwhile. Main queue only.

#include <memory>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVCAcceptInviteCodeLogic;
class OVCodeFormatter;

class BaseEnterInviteCodeViewModelDelegate {
public:
    virtual ~BaseEnterInviteCodeViewModelDelegate() = default;
    virtual void baseEnterInviteCodeViewModelBackButtonDidPress() = 0;
    virtual void baseEnterInviteCodeViewModelInvitationWasHandled(bool success) = 0;
    virtual void baseEnterInviteCodeViewModelNeedAWSAuth() = 0;
    virtual void baseEnterInviteCodeViewModelNeedsEmailVerification() = 0;
};

class BaseEnterInviteCodeViewModelUIDelegate : public BaseViewModelUIDelegate {
public:
    virtual void baseEnterInviteCodeViewModelUIDelegateClearInviteCodeTextField() {}
    virtual void baseEnterInviteCodeViewModelUIDelegateStartQRReading() {}
};

class BaseEnterInviteCodeViewModel : public OVViewModel,
                                     public std::enable_shared_from_this<BaseEnterInviteCodeViewModel> {
public:
    explicit BaseEnterInviteCodeViewModel(std::shared_ptr<OVCodeFormatter> codeFormatter);
    ~BaseEnterInviteCodeViewModel() override;

    std::shared_ptr<BaseEnterInviteCodeViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BaseEnterInviteCodeViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<BaseEnterInviteCodeViewModelUIDelegate> enterCodeUIDelegate() const;
    const std::shared_ptr<OVCodeFormatter>& codeFormatter() const { return codeFormatter_; }
    const std::string& inviteCode() const { return inviteCode_; }
    // Whether the screen stays for another try after a failure.
    virtual bool allowReEnterInviteCode() const { return true; }

    void didEnterInviteCode(const std::string& code);
    void backButtonDidPress();
    // The steps the coordinator resumes after sign-in and after the address's verification.
    void verifyEmailIfNeedAndHandleOVCInviteCode();
    void enableOVCSyncTypeAndHandleInviteCode();

private:
    void didEnterOrvaneCloudInviteCode(const std::string& code);
    void showEnableOVCSync(const std::string& title);
    void awsLoginIfNeedAndHandleOVCInviteCode();
    void handleOVCInviteCode();
    OVCAcceptInviteCodeLogic& acceptLogic();

    std::weak_ptr<BaseEnterInviteCodeViewModelDelegate> delegate_;
    std::shared_ptr<OVCodeFormatter> codeFormatter_;
    std::string inviteCode_;
    std::unique_ptr<OVCAcceptInviteCodeLogic> acceptLogic_;
};

// A typed code: a failure leaves the screen for another try.
class EnterInviteCodeViewModel : public BaseEnterInviteCodeViewModel {
public:
    using BaseEnterInviteCodeViewModel::BaseEnterInviteCodeViewModel;
};

class ScanQRCodeViewModelDelegate {
public:
    virtual ~ScanQRCodeViewModelDelegate() = default;
    virtual void scanQRCodeViewModelDidSelectEnterInviteCode() = 0;
};

// A scanned code: a failure ends the flow.
class ScanQRCodeViewModel : public BaseEnterInviteCodeViewModel {
public:
    using BaseEnterInviteCodeViewModel::BaseEnterInviteCodeViewModel;

    bool allowReEnterInviteCode() const override { return false; }
    void setScanQRCodeViewModelDelegate(std::weak_ptr<ScanQRCodeViewModelDelegate> delegate) {
        scanDelegate_ = std::move(delegate);
    }
    void didSelectEnterInviteCode();

private:
    std::weak_ptr<ScanQRCodeViewModelDelegate> scanDelegate_;
};

}  // namespace orv
