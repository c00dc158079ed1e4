/*
 * Steers the data-protection screens: it creates the list, the item screens and the small purpose
 * dialog, and acts on what their models report back as their delegate. presentationStyle_ ties the
 * steps together, since the value that chose pushing (0) or presenting (1) is read again to close
 * a screen and to find the one on top. The dialog goes its own way, over the tab bar controller if
 * there is one, and itemType_ remembers its purpose for the later answers. The coordinator must be
 * owned by a shared_ptr, because delegates and callbacks reach it through weak_from_this.
 */
#include "app/features/privacy/consent/OVDataProtectionCoordinator.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/GDPRRequestActionMailModel.h"
#include "app/features/privacy/consent/OVDataProtectionItemsViewModelFactory.h"
#include "app/features/privacy/consent/OVDataProtectionScreens.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace orv {

// The style is stored first because both the list model and presentViewController read it.
void OVDataProtectionCoordinator::startWithPresentationStyle(int64_t style) {
    presentationStyle_ = style;
    presentItemsList();
}

void OVDataProtectionCoordinator::presentItemsList() {
    itemsModel_ = std::make_shared<OVDataProtectionItemsViewModel>();
    itemsModel_->setDelegate(weak_from_this());
    itemsModel_->setPresentationStyle(presentationStyle_);
    auto screen = ui::create<OVDataProtectionItemsViewController>();
    screen->setViewModel(itemsModel_);
    presentViewController(screen);
}

// Each call asks the factory for a model and makes this coordinator its delegate. The result is
// null for a type the factory has no model for, and callers then open nothing.
std::shared_ptr<OVDataProtectionBaseItemViewModel> OVDataProtectionCoordinator::itemModel(
    int64_t type) {
    auto model = OVDataProtectionItemsViewModelFactory::viewModelByType(type);
    if (model) model->setDelegate(weak_from_this());
    return model;
}

void OVDataProtectionCoordinator::presentItemWithType(int64_t type) {
    auto model = itemModel(type);
    if (!model) return;
    model->setPresentationStyle(presentationStyle_);
    auto screen = ui::create<OVDataProtectionItemViewController>();
    screen->setViewModel(model);
    // The model keeps the screen only weakly, so the two don't own each other. Without this link
    // the model's alerts and wait view would have nowhere to appear.
    model->setUiDelegate(std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    currentItem_ = model;
    presentViewController(screen);
}

void OVDataProtectionCoordinator::presentPurposeInfoWithType(int64_t type, int64_t style) {
    presentationStyle_ = style;
    presentItemWithType(type);
}

// itemType_ is set here and nowhere else in these methods, so details, accept and cancel all refer
// to the purpose of the dialog opened last.
void OVDataProtectionCoordinator::presentPurposeSmallViewControllerWithType(int64_t type) {
    itemType_ = type;
    auto model = itemModel(type);
    if (!model) return;
    auto dialog = ui::create<OVDataProtectionPurposeSmallViewController>();
    dialog->setViewModel(model);
    dialog->setModalPresentationStyle(ui::ModalPresentationStyle::OverCurrentContext);
    currentItem_ = model;
    const auto& navigation = navigationController();
    if (!navigation) return;
    // dismissDialogThen picks its presenter by the same rule. The two must stay alike, or the
    // dismissal would be sent to a controller that didn't present the dialog.
    std::shared_ptr<ui::ViewController> presenter = navigation->tabBarController();
    if (!presenter) presenter = navigation;
    presenter->presentViewController(dialog, true, {});
}

// Styles other than 0 and 1 show nothing, and topViewController returns null for them.
void OVDataProtectionCoordinator::presentViewController(
    const std::shared_ptr<ui::ViewController>& controller) {
    const auto& navigation = navigationController();
    if (!navigation) return;
    if (presentationStyle_ == 1) {
        // Presented in a navigation controller of its own, for its bar and its buttons.
        auto wrapper = ui::create<ui::NavigationController>(controller);
        navigation->presentViewController(wrapper, true, {});
    } else if (presentationStyle_ == 0) {
        navigation->pushViewController(controller, true);
    }
}

// Only the presented style runs the completion; a pop ignores it.
void OVDataProtectionCoordinator::dismissViewControllerWithCompletion(
    std::function<void()> completion) {
    const auto& navigation = navigationController();
    if (!navigation) return;
    if (presentationStyle_ == 1) {
        navigation->dismissViewControllerAnimated(true, [completion] {
            if (completion) completion();
        });
    } else {
        navigation->popViewControllerAnimated(true);
    }
}

// For style 1 this is the wrapping navigation controller, not the screen inside it. Sheets, alerts
// and the mail composer are presented on the result.
std::shared_ptr<ui::ViewController> OVDataProtectionCoordinator::topViewController() const {
    const auto& navigation = navigationController();
    if (!navigation) return nullptr;
    if (presentationStyle_ == 1) return navigation->presentedViewController();
    if (presentationStyle_ == 0) return navigation->topViewController();
    return nullptr;
}

void OVDataProtectionCoordinator::gdprConsentsListViewModelDidSelectPurposeWithType(int64_t type) {
    presentPurposeInfoWithType(type, 0);
}

void OVDataProtectionCoordinator::dataProtectionItemsViewModelFinish() {
    dismissViewControllerWithCompletion({});
}

void OVDataProtectionCoordinator::dataProtectionItemsViewModelDidSelectItem(int64_t row) {
    presentationStyle_ = 0;
    const int64_t type = OVDataProtectionItemsViewModel::purposeTypeOfRow(row);
    // 0 is a real purpose type, so only negative values mean that the row has no item to open.
    if (type >= 0) presentItemWithType(type);
}

// Closes an item screen and, if it was opened from the small dialog, brings that dialog back. For
// example, details opened from the dialog of type 2 set the flag and leave itemType_ at 2, so
// finishing clears the flag and shows the dialog for 2 again.
void OVDataProtectionCoordinator::dataProtectionItemViewModelFinish() {
    std::weak_ptr<OVDataProtectionCoordinator> weak = weak_from_this();
    dismissViewControllerWithCompletion([weak] {
        auto self = weak.lock();
        if (!self || !self->needsShowPurposeSmallViewController_) return;
        // Cleared before the dialog returns, so a later finish doesn't open it once more.
        self->needsShowPurposeSmallViewController_ = false;
        self->presentPurposeSmallViewControllerWithType(self->itemType_);
    });
}

void OVDataProtectionCoordinator::dismissDialogThen(std::function<void()> then) {
    const auto& navigation = navigationController();
    if (!navigation) return;
    std::shared_ptr<ui::ViewController> presenter = navigation->tabBarController();
    if (!presenter) presenter = navigation;
    presenter->dismissViewControllerAnimated(true, std::move(then));
}

// The dialog has to be gone before the item screen is presented, so the rest waits for the
// dismissal. Style 1 is set here because dataProtectionItemViewModelFinish needs the completion
// that only a presented screen's dismissal runs.
void OVDataProtectionCoordinator::dataProtectionItemViewModelShowDetails() {
    std::weak_ptr<OVDataProtectionCoordinator> weak = weak_from_this();
    dismissDialogThen([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->presentationStyle_ = 1;
        self->needsShowPurposeSmallViewController_ = true;
        self->presentItemWithType(self->itemType_);
    });
}

// The consent is already recorded when this is called; here the dialog is closed and the owner is
// told afterwards, so it can present its own screens without the dialog in the way.
void OVDataProtectionCoordinator::dataProtectionItemViewModelAccept() {
    std::weak_ptr<OVDataProtectionCoordinator> weak = weak_from_this();
    dismissDialogThen([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto owner = self->delegate_.lock()) {
            owner->dataProtectionCoordinatorAcceptedConsentWithType(self->itemType_);
        }
    });
}

void OVDataProtectionCoordinator::dataProtectionItemViewModelCancel() {
    std::weak_ptr<OVDataProtectionCoordinator> weak = weak_from_this();
    dismissDialogThen([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto owner = self->delegate_.lock()) {
            owner->dataProtectionCoordinatorCancelledConsentWithType(self->itemType_);
        }
    });
}

void OVDataProtectionCoordinator::dataProtectionItemViewModelShareFileAtURL(
    const std::filesystem::path& file) {
    auto top = topViewController();
    if (!top) return;
    auto sheet = ui::create<ui::ActivityViewController>(
        std::vector<std::shared_ptr<ui::ActivityItemSource>>{
            std::make_shared<ui::FixedActivityItem>(ui::ActivityItem::fileURL(file))});
    std::weak_ptr<ui::Window> window = top->view() ? top->view()->window() : nullptr;
    // The window takes the buttons' colour while the sheet is up and the theme's afterwards.
    if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::standartButtonTintColor());
    // Runs whether the file was shared or the sheet was cancelled, as both arguments are ignored.
    // It captures the window weakly and not the coordinator, so the colour is restored even if the
    // coordinator has gone.
    sheet->setCompletionHandler([window](const std::string&, bool) {
        if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::tintColor());
    });
    top->presentViewController(sheet, true, {});
}

void OVDataProtectionCoordinator::showError(const std::string& message) {
    if (auto top = topViewController()) {
        UIViewControllerOVAlertModel::presentAlert(
            *top, OVAlertModel::infoAlertWithTitle(
                      InterfaceLanguage::localizedString("ErrorDialogTitle"), message));
    }
}

void OVDataProtectionCoordinator::dataProtectionItemViewModelRequestActionByMail(
    const std::shared_ptr<GDPRRequestActionMailModel>& mail) {
    // Asked first, so a device without a mail account gets an explanation instead of a composer.
    if (!ui::MailComposeViewController::canSendMail()) {
        showError(InterfaceLanguage::localizedString("EmailNotConfiguredMessage"));
        return;
    }
    auto top = topViewController();
    if (!top || !mail) return;
    // The composer receives only the texts. The model is kept for its success block, which is
    // needed when the composer finishes.
    actionMailModel_ = mail;
    auto composer = ui::create<ui::MailComposeViewController>();
    composer->setMailComposeDelegate(weak_from_this());
    composer->setSubject(mail->subject);
    composer->setToRecipients({mail->toRecipient});
    composer->setMessageBody(mail->messageBody, mail->isHTML);
    composer->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    top->presentViewController(composer, true, {});
}

void OVDataProtectionCoordinator::mailComposeControllerDidFinishWithResult(
    ui::MailComposeViewController& controller, ui::MailComposeResult result,
    const std::optional<fnd::Error>& error) {
    // Taken out of the member before the block runs, so a block that starts another mail keeps the
    // model it has just stored.
    auto mail = std::move(actionMailModel_);
    actionMailModel_.reset();
    if (result == ui::MailComposeResult::Sent && mail && mail->successCompletionBlock) {
        mail->successCompletionBlock();
    }
    // Only a failed result leads to an alert; a cancelled or saved mail just closes the composer.
    // The message is copied out because the callback runs after the dismissal, when the error
    // reference may no longer be valid.
    const bool failed = result == ui::MailComposeResult::Failed;
    const std::string message = error ? error->localizedDescription() : std::string();
    if (auto presenter = controller.presentingViewController()) {
        std::weak_ptr<OVDataProtectionCoordinator> weak = weak_from_this();
        presenter->dismissViewControllerAnimated(true, [weak, failed, message] {
            auto self = weak.lock();
            // Shown once the composer is down, since the controller that presented it can't
            // present an alert before that.
            if (self && failed) self->showError(message);
        });
    }
}

}  // namespace orv
