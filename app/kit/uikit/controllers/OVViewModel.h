#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVAlertModel.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace ui {
class AlertController;
class BarButtonItem;
class View;
class ViewController;
}  // namespace ui

namespace orv {

// What a view model asks of the screen that shows it. Every request does
// nothing unless the screen answers it.
class BaseViewModelUIDelegate {
public:
    virtual ~BaseViewModelUIDelegate() = default;
    virtual void baseViewModelUIDelegateStartActivity() {}
    virtual void baseViewModelUIDelegateStopActivity() {}
    virtual void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& /*alert*/) {}
    virtual void baseViewModelUIDelegateShowAlertWithMessage(const std::string& /*message*/) {}
    virtual void baseViewModelUIDelegateShowDialog(const std::string& /*title*/,
                                                   const std::string& /*okButtonTitle*/,
                                                   const std::string& /*cancelButtonTitle*/,
                                                   std::function<void()> /*okBlock*/,
                                                   std::function<void()> /*cancelBlock*/) {}
    virtual void baseViewModelUIDelegateShouldBack() {}
    virtual void baseViewModelUIDelegateUpdateTable() {}
    virtual void baseViewModelUIDelegateUpdateTableRows(const std::vector<int64_t>& /*rows*/) {}
};

// Marker of every view model.
class OVViewModelProtocol {
public:
    virtual ~OVViewModelProtocol() = default;
};

// The base of view models. Its screen is held weakly: a view model never
// keeps the screen that owns it alive. The marker is a virtual base so that
// a view model which also adopts the row protocols stays one view model.
class OVViewModel : public virtual OVViewModelProtocol {
public:
    std::shared_ptr<BaseViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<BaseViewModelUIDelegate> delegate) {
        uiDelegate_ = std::move(delegate);
    }
    const std::function<void()>& didChangedHandler() const { return didChangedHandler_; }
    void setDidChangedHandler(std::function<void()> handler) {
        didChangedHandler_ = std::move(handler);
    }
    // Runs the handler when one is set.
    void didChanged();

private:
    std::weak_ptr<BaseViewModelUIDelegate> uiDelegate_;
    std::function<void()> didChangedHandler_;
};

// Alert models shown by any view controller (or navigation controller).
class UIViewControllerOVAlertModel {
public:
    // Builds the platform alert and presents it from `presenter`.
    static std::shared_ptr<ui::AlertController> presentAlert(
        ui::ViewController& presenter, const std::shared_ptr<OVAlertModel>& model);
    // On a tablet, shown as a popover pointing up or down at the view's
    // bounds.
    static std::shared_ptr<ui::AlertController> presentAlert(
        ui::ViewController& presenter, const std::shared_ptr<OVAlertModel>& model,
        const std::shared_ptr<ui::View>& sourceView);
    // On a tablet, shown as a popover anchored to the item.
    static std::shared_ptr<ui::AlertController> presentAlert(
        ui::ViewController& presenter, const std::shared_ptr<OVAlertModel>& model,
        const std::shared_ptr<ui::BarButtonItem>& item);
    // An action sheet only with a source or off a tablet; no buttons give
    // one "OkButtonTitle".
    static std::shared_ptr<ui::AlertController> alertControllerWithModel(const OVAlertModel& model,
                                                                         bool hasSource);
    // Presents animated, then gives the alert's view the standard button
    // tint.
    static void presentAlertController(ui::ViewController& presenter,
                                       const std::shared_ptr<ui::AlertController>& alert);
};

// The five common requests of view models, answered by any view controller.
class UIViewControllerBaseViewModelUIDelegate {
public:
    static void startActivity(ui::ViewController& controller);
    // Lifts a hide lock, then hides.
    static void stopActivity(ui::ViewController& controller);
    static void showAlert(ui::ViewController& controller,
                          const std::shared_ptr<OVAlertModel>& model);
    static void showAlertWithMessage(ui::ViewController& controller, const std::string& message);
    // The title as the message; the cancel button only for a non-empty
    // cancel title.
    static void showDialog(ui::ViewController& controller, const std::string& title,
                           const std::string& okButtonTitle, const std::string& cancelButtonTitle,
                           std::function<void()> okBlock, std::function<void()> cancelBlock);
};

// A view model's requests sent on to any view controller, held weakly.
class ControllerUIDelegate : public BaseViewModelUIDelegate {
public:
    explicit ControllerUIDelegate(std::weak_ptr<ui::ViewController> controller)
        : controller_(std::move(controller)) {}
    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;
    void baseViewModelUIDelegateShowDialog(const std::string& title,
                                           const std::string& okButtonTitle,
                                           const std::string& cancelButtonTitle,
                                           std::function<void()> okBlock,
                                           std::function<void()> cancelBlock) override;

private:
    std::weak_ptr<ui::ViewController> controller_;
};

// A block that runs after every disappearance of an alert controller.
class UIAlertControllerHandlerCloseAction {
public:
    static void setCloseHandler(ui::AlertController& alert, std::function<void()> handler);
    static std::function<void()> closeHandler(const ui::AlertController& alert);
};

}  // namespace orv
