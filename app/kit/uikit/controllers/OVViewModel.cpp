/*
 * Turns alert models and the requests of view models into platform alerts and wait view calls. A
 * request enters through ControllerUIDelegate, which locks its weakly held controller, drops the
 * request if that is gone, and otherwise passes it to static helpers that work on any view
 * controller. Showing an alert takes up to three steps in a fixed order: build the controller from
 * the model, anchor it as a popover on a tablet when there is a source, then present and tint it.
 */
#include "app/kit/uikit/controllers/OVViewModel.h"

#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewController.h"

namespace orv {

void OVViewModel::didChanged() {
    if (didChangedHandler_) {
        didChangedHandler_();
    }
}

// MARK: alerts

std::shared_ptr<ui::AlertController> UIViewControllerOVAlertModel::alertControllerWithModel(
    const OVAlertModel& model, bool hasSource) {
    // On a tablet an action sheet has to be anchored to something, so without a source it falls
    // back to a plain alert. A sheet model on a phone stays a sheet with or without a source; an
    // alert model is an alert in every case.
    const bool padWithoutSource = ui::Environment::current().isPad() && !hasSource;
    const auto style = model.preferredStyle() == OVAlertModel::ActionSheet && !padWithoutSource
                           ? ui::AlertControllerStyle::ActionSheet
                           : ui::AlertControllerStyle::Alert;
    auto alert =
        ui::AlertController::alertControllerWithTitle(model.title(), model.message(), style);
    // A copy, so the OK button added for an empty list does not end up in the model. Without it
    // the alert would have no button to close it.
    auto actions = model.actions();
    if (actions.empty()) {
        actions.push_back(OVAlertAction::okAction());
    }
    for (const auto& action : actions) {
        // The style is cast by number, so the model's style values must keep the same numbering as
        // the platform's. The block holds the action itself, which keeps it alive as long as the
        // button may be tapped.
        auto button = ui::AlertAction::actionWithTitle(
            action->title(), static_cast<ui::AlertActionStyle>(action->style()),
            [action](ui::AlertAction&) {
                // Looked up when the button is tapped, not when the alert is built. An action
                // without a handler does nothing more.
                if (action->handler()) {
                    action->handler()(*action);
                }
            });
        if (!action->accessibilityIdentifier().empty()) {
            button->setAccessibilityIdentifier(action->accessibilityIdentifier());
        }
        alert->addAction(button);
    }
    return alert;
}

// Last step of every presentAlert form. The presentation style and popover anchor must be set
// before it, since presenting relies on them.
void UIViewControllerOVAlertModel::presentAlertController(
    ui::ViewController& presenter, const std::shared_ptr<ui::AlertController>& alert) {
    presenter.presentViewController(alert, true, nullptr);
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

std::shared_ptr<ui::AlertController> UIViewControllerOVAlertModel::presentAlert(
    ui::ViewController& presenter, const std::shared_ptr<OVAlertModel>& model) {
    // No source is known here, so on a tablet a sheet model is shown as a plain alert.
    auto alert = alertControllerWithModel(*model, false);
    presentAlertController(presenter, alert);
    return alert;
}

std::shared_ptr<ui::AlertController> UIViewControllerOVAlertModel::presentAlert(
    ui::ViewController& presenter, const std::shared_ptr<OVAlertModel>& model,
    const std::shared_ptr<ui::View>& sourceView) {
    auto alert = alertControllerWithModel(*model, sourceView != nullptr);
    // Off the tablet the source view is ignored. On a tablet a null one leaves no anchor, and the
    // builder has then already chosen the plain alert.
    if (ui::Environment::current().isPad() && sourceView) {
        alert->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        auto popover = alert->popoverPresentationController();
        popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                             ui::PopoverArrowDirections::Down);
        // The rectangle is in the source view's own coordinates, hence its bounds and not its
        // frame: a 44 by 44 button at (300, 20) gives (0, 0, 44, 44).
        popover->setSourceRect(sourceView->bounds());
        popover->setSourceView(sourceView);
    }
    presentAlertController(presenter, alert);
    return alert;
}

std::shared_ptr<ui::AlertController> UIViewControllerOVAlertModel::presentAlert(
    ui::ViewController& presenter, const std::shared_ptr<OVAlertModel>& model,
    const std::shared_ptr<ui::BarButtonItem>& item) {
    auto alert = alertControllerWithModel(*model, item != nullptr);
    if (ui::Environment::current().isPad() && item) {
        alert->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        // The bar button item is the whole anchor, so no rectangle or arrow direction is set as in
        // the form for a view.
        alert->popoverPresentationController()->setBarButtonItem(item);
    }
    presentAlertController(presenter, alert);
    return alert;
}

// MARK: the common requests

void UIViewControllerBaseViewModelUIDelegate::startActivity(ui::ViewController& /*controller*/) {
    // The controller plays no part: the wait view is asked of a shared manager and is not tied to
    // the screen that made the request.
    ActivityManager::sharedInstance().showWaitView();
}

void UIViewControllerBaseViewModelUIDelegate::stopActivity(ui::ViewController& /*controller*/) {
    auto& manager = ActivityManager::sharedInstance();
    manager.enableHideWaitView();
    manager.hideWaitView();
}

void UIViewControllerBaseViewModelUIDelegate::showAlert(
    ui::ViewController& controller, const std::shared_ptr<OVAlertModel>& model) {
    UIViewControllerOVAlertModel::presentAlert(controller, model);
}

void UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(ui::ViewController& controller,
                                                                   const std::string& message) {
    // No action is added here; a model with none gets its single OK button in
    // alertControllerWithModel.
    UIViewControllerOVAlertModel::presentAlert(
        controller, OVAlertModel::alertWithTitle(std::nullopt, message, OVAlertModel::Alert));
}

void UIViewControllerBaseViewModelUIDelegate::showDialog(ui::ViewController& controller,
                                                         const std::string& title,
                                                         const std::string& okButtonTitle,
                                                         const std::string& cancelButtonTitle,
                                                         std::function<void()> okBlock,
                                                         std::function<void()> cancelBlock) {
    auto model = OVAlertModel::alertWithTitle(std::nullopt, title, OVAlertModel::Alert);
    model->addAction(
        OVAlertAction::actionWithTitle(okButtonTitle, OVAlertAction::Default,
                                       [okBlock = std::move(okBlock)](const OVAlertAction&) {
                                           // Callers may pass no block, and calling an empty
                                           // std::function throws.
                                           if (okBlock) {
                                               okBlock();
                                           }
                                       }));
    // An empty cancel title leaves a dialog with the OK button alone, and the cancel block is then
    // never run.
    if (!cancelButtonTitle.empty()) {
        model->addAction(OVAlertAction::actionWithTitle(
            cancelButtonTitle, OVAlertAction::Cancel,
            [cancelBlock = std::move(cancelBlock)](const OVAlertAction&) {
                if (cancelBlock) {
                    cancelBlock();
                }
            }));
    }
    UIViewControllerOVAlertModel::presentAlert(controller, model);
}

// As in the other forwards below, the locked pointer keeps the controller alive until the call
// returns. Requests this class does not override, such as going back or updating the table, keep
// the empty default.
void ControllerUIDelegate::baseViewModelUIDelegateStartActivity() {
    if (auto controller = controller_.lock()) {
        UIViewControllerBaseViewModelUIDelegate::startActivity(*controller);
    }
}

void ControllerUIDelegate::baseViewModelUIDelegateStopActivity() {
    if (auto controller = controller_.lock()) {
        UIViewControllerBaseViewModelUIDelegate::stopActivity(*controller);
    }
}

void ControllerUIDelegate::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    if (auto controller = controller_.lock()) {
        UIViewControllerBaseViewModelUIDelegate::showAlert(*controller, alert);
    }
}

void ControllerUIDelegate::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    if (auto controller = controller_.lock()) {
        UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*controller, message);
    }
}

void ControllerUIDelegate::baseViewModelUIDelegateShowDialog(const std::string& title,
                                                             const std::string& okButtonTitle,
                                                             const std::string& cancelButtonTitle,
                                                             std::function<void()> okBlock,
                                                             std::function<void()> cancelBlock) {
    // When the controller is gone no dialog appears and neither block runs, so a view model must
    // not count on getting an answer.
    if (auto controller = controller_.lock()) {
        UIViewControllerBaseViewModelUIDelegate::showDialog(*controller, title, okButtonTitle,
                                                            cancelButtonTitle, std::move(okBlock),
                                                            std::move(cancelBlock));
    }
}

// MARK: close handler

void UIAlertControllerHandlerCloseAction::setCloseHandler(ui::AlertController& alert,
                                                          std::function<void()> handler) {
    alert.setDisappearanceHandler(std::move(handler));
}

// Returned by value, so a caller can keep the current handler and call it from a new one that
// takes its place.
std::function<void()> UIAlertControllerHandlerCloseAction::closeHandler(
    const ui::AlertController& alert) {
    return alert.disappearanceHandler();
}

}  // namespace orv
