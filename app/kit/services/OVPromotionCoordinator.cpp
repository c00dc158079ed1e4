/*
 * Presents the transfer offer and the e-mail reminder over the delegate's root controller, and
 * opens the older edition by its address. The offer's alert is held from its presentation until a
 * button or a finished dismissal releases it. Both buttons record in AppWideSettings that the user
 * was asked; the transfer button then goes on to openOldOrvaneForTransfer. Without a delegate or a
 * root controller nothing is presented.
 */
#include "app/kit/services/OVPromotionCoordinator.h"

#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/services/PromotionHooks.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"

namespace orv {

OVPromotionCoordinator::OVPromotionCoordinator(std::shared_ptr<PromotionAppDelegate> appDelegate)
    : appDelegate_(std::move(appDelegate)) {}

void OVPromotionCoordinator::showTransferAlert() {
    auto presenter = appDelegate_ ? appDelegate_->rootViewController() : nullptr;
    if (!presenter) {
        OV_LOG_WARN("OVPromotionCoordinator: no controller to present the transfer offer");
        return;
    }
    // Weak, because the coordinator holds the alert and the alert's actions hold these closures; a
    // strong capture could keep both alive. It needs a coordinator owned by a shared_ptr:
    // otherwise the pointer is empty and the handlers skip their work on the coordinator.
    std::weak_ptr<OVPromotionCoordinator> weakSelf = weak_from_this();
    auto model = OVAlertModel::alertWithTitle(InterfaceLanguage::localizedString("FindOrvane6"),
                                              InterfaceLanguage::localizedString("TransferMessage"),
                                              OVAlertModel::Alert);
    model->addAction(
        std::make_shared<OVAlertAction>(InterfaceLanguage::localizedString("CancelButtonTitle"),
                                        OVAlertAction::Cancel, [weakSelf](const OVAlertAction&) {
                                            if (auto self = weakSelf.lock()) {
                                                self->transferAlertController_.reset();
                                            }
                                            // Outside the check above, so the answer is recorded
                                            // even when the coordinator is gone by the time the
                                            // button is tapped.
                                            AppWideSettings::askedTransferFromOldOrvane();
                                        }));
    model->addAction(
        std::make_shared<OVAlertAction>(InterfaceLanguage::localizedString("TransferButtonTitle"),
                                        OVAlertAction::Default, [weakSelf](const OVAlertAction&) {
                                            AppWideSettings::askedTransferFromOldOrvane();
                                            if (auto self = weakSelf.lock()) {
                                                self->transferAlertController_.reset();
                                                self->openOldOrvaneForTransfer();
                                            }
                                        }));
    transferAlertController_ = UIViewControllerOVAlertModel::presentAlert(*presenter, model);
}

void OVPromotionCoordinator::closeTransferAlertIfExists() {
    if (!transferAlertController_) {
        return;
    }
    std::weak_ptr<OVPromotionCoordinator> weakSelf = weak_from_this();
    // Identifies the alert being dismissed without prolonging its life. If offer A is closing and
    // offer B has been stored meanwhile, the completion compares B with A, or with null once A is
    // gone, and leaves B in place.
    std::weak_ptr<ui::AlertController> weakAlert = transferAlertController_;
    transferAlertController_->dismissViewControllerAnimated(true, [weakSelf, weakAlert] {
        auto self = weakSelf.lock();
        // A newer offer shown meanwhile stays.
        if (self && self->transferAlertController_ == weakAlert.lock()) {
            self->transferAlertController_.reset();
        }
    });
}

std::string OVPromotionCoordinator::openToMigrateURL(const std::string& base) {
    // The slash is added here, so the base must come without a trailing one.
    return base + "/openToMigrate?" + kOpenToMigrateArgument;
}

void OVPromotionCoordinator::openOldOrvaneForTransfer() {
    // Recorded before the lookup, so the user counts as asked even when no older edition is found
    // and nothing opens.
    AppWideSettings::askedTransferFromOldOrvane();
    const auto base = AppWideSettings::installedOldOrvaneURIType();
    if (!base) {
        OV_LOG_INFO("OVPromotionCoordinator: the older edition is not installed");
        return;
    }
    ui::Application::sharedApplication()->openURL(openToMigrateURL(*base), fnd::Value::Dictionary{},
                                                  nullptr);
}

void OVPromotionCoordinator::presentVerifyEmail() {
    // The session is a registered hook and may be absent; then, as without a presenter, the
    // reminder is skipped silently.
    auto session = PromotionHooks::shared().accountSession;
    auto presenter = appDelegate_ ? appDelegate_->rootViewController() : nullptr;
    if (session && presenter) {
        session->presentVerifyEmailAlert(*presenter);
    }
}

}  // namespace orv
