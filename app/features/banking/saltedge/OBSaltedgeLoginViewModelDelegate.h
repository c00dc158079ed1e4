#pragma once

#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/Error.h"

namespace orv {

class OBSaltedgeBaseLoginViewModel;

// The owner of a Connect page view model (a coordinator, or the Connect page screen when it was
// reached from the bank list). The two optional messages are sent only when the owner answers
// its responds… question.
class OBSaltedgeLoginViewModelDelegate {
public:
    virtual ~OBSaltedgeLoginViewModelDelegate() = default;
    // Close the page.
    virtual void loginViewControllerDidCancel() = 0;
    // The connection is ready: continue to account selection.
    virtual bool respondsToDidFinishCreateConnection() const { return false; }
    virtual void obLoginViewModelDidFinishCreateConnection(
        OBSaltedgeBaseLoginViewModel& /*model*/) {}
    virtual bool respondsToDidFailCreateConnection() const { return false; }
    virtual void obLoginViewModelDidFailCreateConnection(OBSaltedgeBaseLoginViewModel& /*model*/,
                                                         const fnd::Error& /*error*/) {}
};

// The screen that shows the Connect page. The activity and alert requests are those of
// BaseViewModelUIDelegate.
class OBSaltedgeLoginViewModelUIDelegate : public BaseViewModelUIDelegate {
public:
    // Load the address in the page.
    virtual void openUrlWithRedirectUrl(const std::string& url) = 0;
    // Hand the address to the system (banks that authorise in their own application).
    virtual void openUrlInExternalAppWithRedirectUrl(const std::string& url) = 0;
    virtual bool canGoBack() = 0;
    virtual void goBack() = 0;
    // Take the page out of sight.
    virtual void stopLoading() = 0;
    // Go on to account selection.
    virtual void performAccountList() = 0;
};

}  // namespace orv
