#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/shell/app/launch/OVAppDelegateProtocol.h"
#include "platform/foundation/Object.h"

namespace orv {

// One call-back of the application delegate as a value: which call-back, and the call itself
// with its arguments kept, ready to be made on any delegate now or later.
class OVAppDelegateMessage : public fnd::Object {
public:
    using Delivery = std::function<void(ui::ApplicationDelegate& delegate)>;

    OVAppDelegateMessage(ui::ApplicationDelegateCallback callback, Delivery delivery)
        : callback_(callback), delivery_(std::move(delivery)) {}

    ui::ApplicationDelegateCallback callback() const { return callback_; }
    void deliverTo(ui::ApplicationDelegate& delegate) const { delivery_(delegate); }

    std::string className() const override { return "OVAppDelegateMessage"; }

private:
    const ui::ApplicationDelegateCallback callback_;
    const Delivery delivery_;
};

using OVAppDelegateMessagePtr = std::shared_ptr<const OVAppDelegateMessage>;

// Turns every call-back of the application delegate into an OVAppDelegateMessage handed to
// forwardMessage. A call-back that answers a value answers what the last delegate that received
// the message answered, or the empty answer when the message was held back or reached no one.
class OVAppDelegateForwarding : public fnd::Object, public OVAppDelegateProtocol {
public:
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                  const fnd::Value& launchOptions) override;
    void applicationWillResignActive(ui::Application& application) override;
    void applicationDidEnterBackground(ui::Application& application) override;
    void applicationWillEnterForeground(ui::Application& application) override;
    void applicationDidBecomeActive(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;
    void applicationProtectedDataWillBecomeUnavailable(ui::Application& application) override;
    void applicationProtectedDataDidBecomeAvailable(ui::Application& application) override;
    bool applicationOpenURLOptions(ui::Application& application, const std::string& url,
                                   const fnd::Value& options) override;
    void applicationPerformFetchWithCompletionHandler(
        ui::Application& application, ui::BackgroundFetchCompletion completion) override;
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        ui::Application& application, const fnd::Value& userInfo,
        ui::BackgroundFetchCompletion completion) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        ui::Application& application, const fnd::Data& deviceToken) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(
        ui::Application& application, const fnd::Error& error) override;
    std::shared_ptr<ui::Window> window() override;

protected:
    virtual void forwardMessage(const OVAppDelegateMessagePtr& message) = 0;

private:
    // Forwards a call-back made on the application object itself.
    void forwardApplicationCall(ui::ApplicationDelegateCallback callback,
                                ui::Application& application,
                                void (ui::ApplicationDelegate::*method)(ui::Application&));
};

}  // namespace orv
