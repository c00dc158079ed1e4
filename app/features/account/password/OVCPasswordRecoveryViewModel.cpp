/*
 * Runs the password recovery calls against the session and turns each answer into an alert or a
 * page for the delegate. A successful request restarts the resend timer and, on the first request,
 * hands over the code page; a confirmation ends in a done alert, a wrong-code alert that leads to
 * the re-entry page, or a plain error message. The page models built here share the flow's
 * delivery code manager, so they see the same countdown. Address, code and password must be set
 * before the call that uses them, since they are read when it starts.
 */
#include "app/features/account/password/OVCPasswordRecoveryViewModel.h"

#include <ctime>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendStringsDataSource.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeWithResendViewModel.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "platform/foundation/Clock.h"

namespace orv {

namespace {

// Gives an empty string when there is no error, so a failure without one still shows an alert,
// with an empty message.
std::string errorText(const std::optional<fnd::Error>& error) {
    return error ? error->localizedDescription() : std::string();
}

}  // namespace

// Either argument may be null: without a session every request fails at once, and without a
// manager no time is kept and each request goes out.
OVCPasswordRecoveryViewModel::OVCPasswordRecoveryViewModel(std::shared_ptr<OVCAuth> ovcAuth,
                                                           std::shared_ptr<OVCDeliveryCodeManager> deliveryCodeManager)
    : deliveryCodeManager_(std::move(deliveryCodeManager)), ovcAuth_(std::move(ovcAuth)) {}

// The date is written in UTC, which is why the offset can be fixed text: 0 seconds gives
// "PasswordRecoveryRequestTime-1970-01-01 00:00:00 +0000". Fractions of a second are dropped, so
// two requests within one second get the same key. A date with a four-digit year takes 25
// characters and fits the buffer.
std::string OVCPasswordRecoveryViewModel::requestTimeKeyForDate(fnd::Date date) {
    const auto seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return formatLocalized(kRequestTimeKeyFormat, {text});
}

void OVCPasswordRecoveryViewModel::requestForgotPassword(const std::string& email,
                                                         OVCAuth::DeliveryCompletion completion) {
    // Without a session the completion runs before this method returns, with neither details nor
    // error, which both callers treat as a failure.
    if (!ovcAuth_) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    ovcAuth_->requestForgotPasswordForUserEmail(email, std::move(completion));
}

void OVCPasswordRecoveryViewModel::confirmForgotPassword(const std::string& email, const std::string& code,
                                                         const std::string& password, OVCAuth::Completion completion) {
    if (!ovcAuth_) {
        completion(false, std::nullopt);
        return;
    }
    ovcAuth_->confirmForgotPasswordForUserEmail(email, code, password, std::move(completion));
}

void OVCPasswordRecoveryViewModel::requestPasswordRecovery() {
    // While the timer runs, the code page opens with no request and no activity indicator, and the
    // countdown is left as it is.
    if (deliveryCodeManager_ && deliveryCodeManager_->isResendTimerActive()) {
        requestPasswordRecoverySuccess();
        return;
    }
    if (auto ui = uiDelegate()) ui->baseViewModelUIDelegateStartActivity();
    // The completion captures a bare this, so it also carries a weak token that expires with the
    // model and must be checked before any member is touched.
    std::weak_ptr<bool> alive = alive_;
    requestForgotPassword(userEmail_, [this, alive](const std::optional<OVCCodeDeliveryDetails>& details,
                                                    const std::optional<fnd::Error>& error) {
        if (alive.expired()) return;
        // The UI delegate is looked up again here, because the screen may have gone while the
        // request ran.
        auto ui = uiDelegate();
        if (ui) ui->baseViewModelUIDelegateStopActivity();
        if (details) {
            // The timer starts before the page is handed over, so the page receives a manager
            // whose countdown is already set up.
            startResendTimer();
            requestPasswordRecoverySuccess();
            return;
        }
        if (ui) ui->baseViewModelUIDelegateShowAlertWithMessage(errorText(error));
    });
}

void OVCPasswordRecoveryViewModel::reRequestPasswordRecovery() {
    if (auto ui = uiDelegate()) ui->baseViewModelUIDelegateStartActivity();
    std::weak_ptr<bool> alive = alive_;
    requestForgotPassword(userEmail_, [this, alive](const std::optional<OVCCodeDeliveryDetails>& details,
                                                    const std::optional<fnd::Error>& error) {
        if (alive.expired()) return;
        auto ui = uiDelegate();
        if (ui) ui->baseViewModelUIDelegateStopActivity();
        // A refusal without an error still sent nothing: it is a failure, not a new code.
        if (error || !details) {
            if (ui) ui->baseViewModelUIDelegateShowAlertWithMessage(errorText(error));
            return;
        }
        startResendTimer();
        auto alert = OVAlertModel::alertWithTitle(localizedText("AWSRestorePasswordTitle"),
                                                  localizedText("AWSEmailResendConfirmationComplete"),
                                                  OVAlertModel::Alert);
        if (ui) ui->baseViewModelUIDelegateShowAlert(alert);
    });
}

void OVCPasswordRecoveryViewModel::confirmPasswordRecovery() {
    if (auto ui = uiDelegate()) ui->baseViewModelUIDelegateStartActivity();
    std::weak_ptr<bool> alive = alive_;
    confirmForgotPassword(userEmail_, securityCode_, password_,
                          [this, alive](bool success, const std::optional<fnd::Error>& error) {
                              if (alive.expired()) return;
                              auto ui = uiDelegate();
                              if (ui) ui->baseViewModelUIDelegateStopActivity();
                              // Success needs both the flag and the absence of an error; a false
                              // flag without an error falls through to the last alert.
                              if (!error && success) {
                                  auto alert = OVAlertModel::alertWithTitle(
                                      std::string(), localizedText("AWSRestorePasswordDone"), OVAlertModel::Alert);
                                  // The button is tapped some time after this completion has
                                  // ended, so its handler needs a token check of its own.
                                  std::weak_ptr<bool> still = alive_;
                                  alert->addAction(OVAlertAction::actionWithTitle(
                                      localizedText("DoneButtonTitle"), OVAlertAction::Default,
                                      [this, still](const OVAlertAction&) {
                                          if (still.expired()) return;
                                          // The owner learns of the success only once the user has
                                          // closed the alert.
                                          if (auto owner = delegate()) owner->passwordRecoveryViewModelRecoverySuccess();
                                      }));
                                  if (ui) ui->baseViewModelUIDelegateShowAlert(alert);
                                  return;
                              }
                              // The domain is compared along with the code, since the numbers 3
                              // and 7 carry these meanings only within it.
                              if (error && error->domain == kOrvaneMessageErrorDomain &&
                                  (error->code == kCodeMismatchError || error->code == kExpiredCodeError)) {
                                  if (ui) ui->baseViewModelUIDelegateShowAlert(alertModelForAwsConfirmErrors());
                                  return;
                              }
                              if (ui) ui->baseViewModelUIDelegateShowAlertWithMessage(errorText(error));
                          });
}

void OVCPasswordRecoveryViewModel::startResendTimer() {
    if (!deliveryCodeManager_) return;
    deliveryCodeManager_->stopResendCodeTimerIfNeeds();
    // The manager knows only the current key, so the old time has to be removed before the key is
    // replaced; afterwards that entry would be out of its reach. Saving must follow the new key
    // for the same reason.
    deliveryCodeManager_->removeRequestTime();
    deliveryCodeManager_->setRequestTimeKey(requestTimeKeyForDate(fnd::Clock::current()->now()));
    deliveryCodeManager_->saveRequestTime();
    deliveryCodeManager_->startResendCodeTimerIfNeeds();
}

void OVCPasswordRecoveryViewModel::requestPasswordRecoverySuccess() {
    auto page = std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailEnterViewModel>();
    page->setStringsDataSource(std::make_shared<OVCEnterPasswordRecoveryCodeWithBackToEmailStringsDataSource>());
    page->setDeliveryCodeManager(deliveryCodeManager_);
    if (auto owner = delegate()) owner->passwordRecoveryViewModelRequestSuccessWithEnterCodeViewModel(page);
}

std::shared_ptr<OVAlertModel> OVCPasswordRecoveryViewModel::alertModelForAwsConfirmErrors() {
    auto alert = OVAlertModel::alertWithTitle(std::nullopt, localizedText("WrongSecurityCodeMessage"), OVAlertModel::Alert);
    std::weak_ptr<bool> alive = alive_;
    // The re-entry page is built only when the button is tapped, so the entered code's page stays
    // in place under the alert until then.
    alert->addAction(OVAlertAction::actionWithTitle(
        localizedText("OkButtonTitle"), OVAlertAction::Default, [this, alive](const OVAlertAction&) {
            if (alive.expired()) return;
            auto page = std::make_shared<OVCEnterPasswordRecoveryCodeWithResendViewModel>();
            page->setStringsDataSource(std::make_shared<OVCEnterPasswordRecoveryCodeWithResendStringsDataSource>());
            page->setDeliveryCodeManager(deliveryCodeManager_);
            if (auto owner = delegate()) owner->passwordRecoveryViewModelConfirmFailedWithEnterCodeViewModel(page);
        }));
    return alert;
}

}  // namespace orv
