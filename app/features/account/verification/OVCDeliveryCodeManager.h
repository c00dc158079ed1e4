#pragma once

// When the last code of one flow was asked for: the time is kept in the app-wide settings
// under the flow's key, so that it holds across screens and restarts. A request older than
// 180 s is expired (the e-mail and phone screens then ask for a new code by themselves); for
// 60 s after a request no new code may be asked for, and the screen counts the rest down
// once a second through its UI delegate.
//
// Main thread only; the countdown runs on the main run loop and, while it runs, holds the
// manager (it ends by itself at most 60 s after the request).

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace fnd {
class Timer;
}

namespace orv {

class OVUserDefaultsProtocol;

class OVCDeliveryCodeManagerUIDelegate {
public:
    virtual ~OVCDeliveryCodeManagerUIDelegate() = default;
    // The time left as "MM:SS".
    virtual void deliveryCodeManagerUpdateResendCodeTimerLabel(const std::string& text) = 0;
    // The countdown label hidden or shown; a screen enables its resend control exactly while the
    // label is hidden.
    virtual void deliveryCodeManagerHideResendCodeTimerLabel(bool hide) = 0;
};

class OVCDeliveryCodeManager : public std::enable_shared_from_this<OVCDeliveryCodeManager> {
public:
    static constexpr double kExpirySeconds = 180;
    static constexpr double kResendWindowSeconds = 60;

    OVCDeliveryCodeManager();
    ~OVCDeliveryCodeManager();

    std::shared_ptr<OVCDeliveryCodeManagerUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<OVCDeliveryCodeManagerUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    // None: the manager keeps no time.
    const std::optional<std::string>& requestTimeKey() const { return requestTimeKey_; }
    void setRequestTimeKey(std::optional<std::string> key) { requestTimeKey_ = std::move(key); }
    const std::shared_ptr<fnd::Timer>& resendCodeTimer() const { return resendCodeTimer_; }
    double localTime() const { return localTime_; }
    // The settings store the time is kept in (the app-wide one unless set).
    void setUserDefaults(std::shared_ptr<OVUserDefaultsProtocol> store) { store_ = std::move(store); }

    // The stored time in seconds since 1970; 0 without a key or a stored time.
    double requestTimeInterval() const;
    // Now under the key, then synchronize; nothing without a key.
    void saveRequestTime();
    // The key's value removed, then synchronize; nothing without a key.
    void removeRequestTime();
    // Nothing stored, or more than 180 s since the stored time.
    bool isExpiredOldRequest() const;
    // The seconds elapsed since the stored time (0 without one).
    double resendCodeTimeLeft() const;
    // A time is stored and less than 60 s have elapsed since it (0 included).
    bool isResendTimerActive() const;
    // The stored time plus 60 s; now without a key or a stored time.
    fnd::Date allowedResendDate() const;
    void startResendCodeTimerIfNeeds();
    void stopResendCodeTimerIfNeeds();
    // One tick at once, so that a screen shown mid-countdown gets the current text.
    void forceNotifyTimeLeft();
    // Counts down the rest of the window from `elapsed` seconds.
    void startResendCodeTimer(double elapsed);
    void tickTimer();
    // Ends any countdown: the label hidden, resending allowed.
    void stopResendCodeTimer();

    // Minutes and seconds of `seconds` as "%02li:%02li" (60 gives "01:00", 59.5 "00:59").
    static std::string timeIntervalToString(double seconds);

private:
    OVUserDefaultsProtocol& store() const;

    std::weak_ptr<OVCDeliveryCodeManagerUIDelegate> uiDelegate_;
    std::optional<std::string> requestTimeKey_;
    std::shared_ptr<fnd::Timer> resendCodeTimer_;
    double localTime_ = 0;
    std::shared_ptr<OVUserDefaultsProtocol> store_;
};

}  // namespace orv
