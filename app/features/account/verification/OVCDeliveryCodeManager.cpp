#include "app/features/account/verification/OVCDeliveryCodeManager.h"

#include <cmath>
#include <cstdio>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"

namespace orv {

namespace {

// "<what>: <now> - <stored> = <difference>", for the debug log.
std::string timesText(const char* what, double now, double stored) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: %f - %f = %f", what, now, stored, now - stored);
    return text;
}

}  // namespace

OVCDeliveryCodeManager::OVCDeliveryCodeManager() = default;

OVCDeliveryCodeManager::~OVCDeliveryCodeManager() {
    if (resendCodeTimer_) resendCodeTimer_->invalidate();
}

OVUserDefaultsProtocol& OVCDeliveryCodeManager::store() const {
    if (store_) return *store_;
    return OVUserDefaults::standardUserDefaults();
}

double OVCDeliveryCodeManager::requestTimeInterval() const {
    if (!requestTimeKey_) return 0;
    // A number object; anything else reads as nothing stored.
    const fnd::Value stored = store().objectForKey(*requestTimeKey_);
    return stored.isNumber() ? stored.doubleValue() : 0;
}

void OVCDeliveryCodeManager::saveRequestTime() {
    if (!requestTimeKey_) return;
    store().setDouble(fnd::Clock::current()->now().timeIntervalSince1970(), *requestTimeKey_);
    store().synchronize();
}

void OVCDeliveryCodeManager::removeRequestTime() {
    if (!requestTimeKey_) return;
    store().removeObjectForKey(*requestTimeKey_);
    store().synchronize();
}

bool OVCDeliveryCodeManager::isExpiredOldRequest() const {
    const double stored = requestTimeInterval();
    if (stored <= 0) return true;
    const double now = fnd::Clock::current()->now().timeIntervalSince1970();
    // Debug lines are never written: the text is made only where they are.
    OV_LOG_DEBUG(timesText("Expire time", now, stored));
    return now - stored > kExpirySeconds;
}

double OVCDeliveryCodeManager::resendCodeTimeLeft() const {
    const double stored = requestTimeInterval();
    if (stored <= 0) return 0;
    const double now = fnd::Clock::current()->now().timeIntervalSince1970();
    OV_LOG_DEBUG(timesText("Resend code time", now, stored));
    return now - stored;
}

bool OVCDeliveryCodeManager::isResendTimerActive() const {
    // The window opens at the request itself: a clock that has not moved since the time was
    // saved (elapsed 0) is inside it, not outside, or a fresh code could be asked for again at
    // once. A time later than now (the clock was set back) stays outside.
    if (requestTimeInterval() <= 0) return false;
    const double elapsed = resendCodeTimeLeft();
    return elapsed >= 0 && elapsed < kResendWindowSeconds;
}

fnd::Date OVCDeliveryCodeManager::allowedResendDate() const {
    const double stored = requestTimeKey_ && !requestTimeKey_->empty() ? requestTimeInterval() : 0;
    if (stored <= 0) return fnd::Clock::current()->now();
    return fnd::Date(stored + kResendWindowSeconds);
}

void OVCDeliveryCodeManager::startResendCodeTimerIfNeeds() {
    if (isResendTimerActive()) {
        startResendCodeTimer(resendCodeTimeLeft());
    } else {
        stopResendCodeTimer();
    }
}

void OVCDeliveryCodeManager::stopResendCodeTimerIfNeeds() {
    if (isResendTimerActive()) stopResendCodeTimer();
}

void OVCDeliveryCodeManager::forceNotifyTimeLeft() { tickTimer(); }

void OVCDeliveryCodeManager::startResendCodeTimer(double elapsed) {
    stopResendCodeTimer();
    localTime_ = kResendWindowSeconds - elapsed;
    if (localTime_ <= 0) return;
    if (auto delegate = uiDelegate()) {
        delegate->deliveryCodeManagerUpdateResendCodeTimerLabel(timeIntervalToString(localTime_));
        delegate->deliveryCodeManagerHideResendCodeTimerLabel(false);
    }
    // The timer holds the manager until the countdown stops.
    auto self = shared_from_this();
    resendCodeTimer_ = fnd::Timer::scheduledTimer(1.0, true, [self](fnd::Timer&) { self->tickTimer(); });
}

void OVCDeliveryCodeManager::tickTimer() {
    localTime_ -= 1;
    if (localTime_ <= 1.0) {
        stopResendCodeTimer();
        return;
    }
    if (auto delegate = uiDelegate()) delegate->deliveryCodeManagerUpdateResendCodeTimerLabel(timeIntervalToString(localTime_));
}

void OVCDeliveryCodeManager::stopResendCodeTimer() {
    localTime_ = 0;
    if (auto delegate = uiDelegate()) delegate->deliveryCodeManagerHideResendCodeTimerLabel(true);
    // Cleared before invalidating: the timer's action may hold the last reference to this.
    auto timer = std::move(resendCodeTimer_);
    resendCodeTimer_.reset();
    if (timer) timer->invalidate();
}

std::string OVCDeliveryCodeManager::timeIntervalToString(double seconds) {
    const long minutes = static_cast<long>(std::floor(seconds / 60)) % 60;
    const long rest = static_cast<long>(std::floor(seconds)) % 60;
    char text[16];
    std::snprintf(text, sizeof text, "%02li:%02li", minutes, rest);
    return text;
}

}  // namespace orv
