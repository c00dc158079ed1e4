/*
 * Passes the questions and orders of the profile lock on to the AppDelegate, which may already be
 * gone when they arrive. Each method first locks the weak pointer, and the shared pointer it gets
 * keeps the delegate alive until the call returns. Without a delegate the yes-or-no questions
 * answer false, the controller getters give null and the void methods do nothing. The weak pointer
 * is the bridge's only state, so it asks for no order of calls.
 */
#include "app/shell/app/launch/AppDelegateAuthBridge.h"

#include "app/shell/app/launch/AppDelegate.h"
#include "platform/ui/AuthenticationContext.h"

namespace orv {

std::shared_ptr<ui::AuthenticationContext> AppDelegateAuthBridge::laContext() {
    auto delegate = delegate_.lock();
    // The base version is named in full, which bypasses virtual dispatch; a plain laContext()
    // would call this method again without end.
    return delegate ? delegate->laContext() : AuthApplicationDelegate::laContext();
}

bool AppDelegateAuthBridge::reloadAccount() {
    auto delegate = delegate_.lock();
    // False can mean either that the delegate is gone or that it answered false.
    return delegate && delegate->reloadAccount();
}

bool AppDelegateAuthBridge::needShowWaitViewDuringUpdate() {
    auto delegate = delegate_.lock();
    return delegate && delegate->needShowWaitViewDuringUpdate();
}

bool AppDelegateAuthBridge::didAuthentication() {
    auto delegate = delegate_.lock();
    return delegate && delegate->didAuthentication();
}

void AppDelegateAuthBridge::hideBackImage() {
    if (auto delegate = delegate_.lock()) {
        delegate->hideBackImage();
    }
}

void AppDelegateAuthBridge::showUseiCloudIfNeed() {
    if (auto delegate = delegate_.lock()) {
        delegate->showUseiCloudIfNeed();
    }
}

void AppDelegateAuthBridge::checkLocalNotification() {
    if (auto delegate = delegate_.lock()) {
        delegate->checkLocalNotification();
    }
}

void AppDelegateAuthBridge::afterDidAuthentication() {
    if (auto delegate = delegate_.lock()) {
        delegate->afterDidAuthentication();
    }
}

void AppDelegateAuthBridge::authNavigationControllerDidClose() {
    if (auto delegate = delegate_.lock()) {
        delegate->authNavigationControllerDidClose();
    }
}

void AppDelegateAuthBridge::presentAlertModel(const std::shared_ptr<OVAlertModel>& model) {
    if (auto delegate = delegate_.lock()) {
        delegate->presentAlertModel(model);
    }
}

std::shared_ptr<ui::ViewController> AppDelegateAuthBridge::backAuthViewController() {
    auto delegate = delegate_.lock();
    return delegate ? delegate->backAuthViewController() : nullptr;
}

std::shared_ptr<ui::ViewController> AppDelegateAuthBridge::backBackgroundViewController() {
    auto delegate = delegate_.lock();
    return delegate ? delegate->backBackgroundViewController() : nullptr;
}

}  // namespace orv
