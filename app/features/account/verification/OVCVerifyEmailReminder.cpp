/*
 * Reads the signed-in user's state and carries the reminder from its alert to a verified, saved
 * user. Each reading asks session() afresh; without a session it reports signed out, and without a
 * user it reports unverified or empty. The alert's Verify action calls startVerification, which
 * gets the modal coordinator and starts it, and the coordinator later reports success through the
 * delegate method, which updates the user. The object must be owned by a shared_ptr before an
 * alert or the coordinator is made, because both use shared_from_this.
 */
#include "app/features/account/verification/OVCVerifyEmailReminder.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"

namespace orv {

OVCVerifyEmailReminder::OVCVerifyEmailReminder(std::shared_ptr<OVCAuth> ovcAuth) : ovcAuth_(std::move(ovcAuth)) {}

std::shared_ptr<OVCAuth> OVCVerifyEmailReminder::session() const {
    // The shared instance is looked up on each call and not stored, so a reminder built without a
    // session follows whatever sharedInstance returns at that moment.
    return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
}

bool OVCVerifyEmailReminder::isLoggedIn() const {
    auto auth = session();
    return auth && auth->isLoggedIn();
}

bool OVCVerifyEmailReminder::isEmailVerified() const {
    auto auth = session();
    auto user = auth ? auth->user() : nullptr;
    return user && user->isEmailVerified();
}

std::optional<fnd::Date> OVCVerifyEmailReminder::signInDate() const {
    auto auth = session();
    auto user = auth ? auth->user() : nullptr;
    if (!user) return std::nullopt;
    return fnd::Date(user->loggedInDate());
}

std::string OVCVerifyEmailReminder::userId() const {
    auto auth = session();
    auto user = auth ? auth->user() : nullptr;
    // A missing user and a user without an id both read as an empty string, so a caller cannot
    // tell them apart.
    return user ? user->userId().value_or("") : std::string();
}

std::string OVCVerifyEmailReminder::cognitoUserId() const {
    auto auth = session();
    auto user = auth ? auth->user() : nullptr;
    return user ? user->cognitoUserId().value_or("") : std::string();
}

const std::shared_ptr<OVCVerifyCodeModalCoordinator>& OVCVerifyEmailReminder::verifyCodeCoordinator() {
    // shared_from_this cannot run in the constructor, so the coordinator is built here on first
    // use. One given earlier through the setter is returned as it is, with its session and
    // delegate untouched.
    if (!verifyCodeCoordinator_) {
        verifyCodeCoordinator_ = std::make_shared<OVCVerifyCodeModalCoordinator>(nullptr);
        verifyCodeCoordinator_->setOvcAuth(ovcAuth_);
        verifyCodeCoordinator_->setDelegate(
            std::static_pointer_cast<OVCVerifyCodeCoordinatorDelegate>(shared_from_this()));
    }
    return verifyCodeCoordinator_;
}

void OVCVerifyEmailReminder::setVerifyCodeCoordinator(std::shared_ptr<OVCVerifyCodeModalCoordinator> coordinator) {
    verifyCodeCoordinator_ = std::move(coordinator);
}

std::shared_ptr<OVAlertModel> OVCVerifyEmailReminder::verifyEmailAlert(const std::weak_ptr<ui::ViewController>& presenter) {
    auto auth = session();
    auto user = auth ? auth->user() : nullptr;
    const std::string email = user ? user->email().value_or("") : std::string();
    auto alert = OVAlertModel::alertWithTitle(localizedText("OrvaneAccountTitle"),
                                              formatLocalized(localizedText("RemindAlertNeedsVerifyEmailMessage"), {email}),
                                              OVAlertModel::Alert);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    // The action holds the reminder weakly: the alert does not keep it alive, and a tap on Verify
    // after it has gone does nothing.
    std::weak_ptr<OVCVerifyEmailReminder> weak = shared_from_this();
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("VerifyEmailButtonTitle"), OVAlertAction::Default,
                                                    [weak, presenter](const OVAlertAction&) {
                                                        if (auto self = weak.lock()) self->startVerification(presenter);
                                                    }));
    return alert;
}

void OVCVerifyEmailReminder::presentVerifyEmailAlert(ui::ViewController& presenter) {
    const auto model = verifyEmailAlert(presenter.self<ui::ViewController>());
    auto alert = UIViewControllerOVAlertModel::alertControllerWithModel(*model, false);
    if (!alert) return;
    // The Verify button by name for scripts and tests.
    const std::string verify = localizedText("VerifyEmailButtonTitle");
    for (const auto& action : alert->actions()) {
        // The action is matched by its title, so this must use the same text key as
        // verifyEmailAlert.
        if (action->title() == verify) action->setAccessibilityIdentifier(kVerifyButtonIdentifier);
    }
    UIViewControllerOVAlertModel::presentAlertController(presenter, alert);
}

void OVCVerifyEmailReminder::startVerification(const std::weak_ptr<ui::ViewController>& presenter) {
    auto root = presenter.lock();
    if (!root) return;
    const auto& coordinator = verifyCodeCoordinator();
    // Set before start() and on every run, since the reused coordinator may still point at an
    // earlier screen.
    coordinator->setPresentingController(root);
    coordinator->setNeedsVerifyEmail(true);
    coordinator->start();
}

bool OVCVerifyEmailReminder::verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator&) {
    auto auth = session();
    auto user = auth ? auth->user() : nullptr;
    // Returns true even when the user has gone; only the marking and the saving are skipped.
    if (!user) return true;
    user->setEmailVerified(true);
    auth->saveUserToStore(user);
    return true;
}

}  // namespace orv
