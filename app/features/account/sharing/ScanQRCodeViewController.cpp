/*
 * Runs the invitee's scanning screen, from layout and camera permission to handing the scanned
 * text to the view model. Loading the view asks for camera access if that is undecided; appearing
 * starts a capture session, whose results arrive on a serial queue and move to the main queue,
 * where the session is stopped before the model gets the text. The model decides what follows a
 * scan, a tap on the enter-code button or a tap on back, and drives the screen through the
 * delegate methods. Set it before the view loads, since a denied camera calls it at once.
 */
#include "app/features/account/sharing/ScanQRCodeViewController.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {
namespace {

constexpr const char* kScanStoryboard = "OVCSyncSharing";

}  // namespace

// Makes two entries: the layout under the class name, and a factory under the storyboard path that
// instantiate() looks up. It must therefore run before instantiate().
void ScanQRCodeViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<ScanQRCodeViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Returns the view with its concrete type, so the outlets below need no casts. The id gets
        // a prefix: "preview" becomes "scan.preview".
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("scan.") + id);
            root->addSubview(view);
            return view;
        };
        auto info = add(context.make<ui::Label>(), "info");
        auto placeholder = add(context.make<ui::View>(), "preview");
        auto intro = add(context.make<ui::Label>(), "enterCodeInfo");
        auto enter = add(context.make<ui::Button>(), "enterCode");
        auto indicator = add(context.make<ui::ActivityIndicatorView>(), "loading");
        auto waiting = add(context.make<ui::Label>(), "waiting");
        auto waitingInfo = add(context.make<ui::Label>(), "waitingInfo");
        // The outlets are weak; the root's subviews keep the controls alive. Without an owner of
        // this class the views are still built, just not connected.
        if (owner) {
            owner->infoLabel = info;
            owner->scanPlaceholderView = placeholder;
            owner->enterCodeInfoLabel = intro;
            owner->enterCodeButton = enter;
            owner->activityIndicatorView = indicator;
            owner->waitingLabel = waiting;
            owner->waitingInfoLabel = waitingInfo;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kScanStoryboard) + "/" + kClassName,
                            [] { return ui::create<ScanQRCodeViewController>(); });
}

std::shared_ptr<ScanQRCodeViewController> ScanQRCodeViewController::instantiate() {
    return std::dynamic_pointer_cast<ScanQRCodeViewController>(
        ControllerRegistry::instantiate(std::string(kScanStoryboard) + "/" + kClassName));
}

bool ScanQRCodeViewController::canScan() {
    return qr::CaptureSession::videoAuthorizationStatus() != ui::CaptureAuthorizationStatus::Denied;
}

// Makes the screen the model's delegate. A null model is accepted: the handlers for scanned text,
// code entry and back check for it and skip the call.
void ScanQRCodeViewController::setViewModel(std::shared_ptr<ScanQRCodeViewModel> model) {
    viewModel_ = std::move(model);
    if (viewModel_) viewModel_->setUiDelegate(std::dynamic_pointer_cast<BaseViewModelUIDelegate>(self<fnd::Object>()));
}

void ScanQRCodeViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    // The lighter colour falls back to the tint, and the tint to black, so both have a value even
    // when the palette gives none.
    const cg::Color light = UIColorOrvane::placeholderColor().value_or(tint);
    for (const auto& weak : {infoLabel, waitingLabel}) {
        if (auto label = weak.lock()) {
            label->setTextColor(tint);
            label->setFont(UIFontOrvane::titleCellFont());
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setNumberOfLines(0);
        }
    }
    for (const auto& weak : {enterCodeInfoLabel, waitingInfoLabel}) {
        if (auto label = weak.lock()) {
            label->setTextColor(light);
            label->setFont(UIFontOrvane::floatingLabelFont());
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setNumberOfLines(0);
        }
    }
    // These start hidden, yet viewDidLayoutSubviews() places them all the same, so they are in
    // position whenever they are shown.
    for (const auto& weak : {waitingLabel, waitingInfoLabel}) {
        if (auto label = weak.lock()) label->setHidden(true);
    }
    if (auto placeholder = scanPlaceholderView.lock()) {
        placeholder->layer()->setBorderWidth(1);
        placeholder->layer()->setBorderColor(UIColorOrvane::tableViewCellSeparatorColor());
    }
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->setColor(tint);
        indicator->setHidden(true);
    }
    if (auto button = enterCodeButton.lock()) {
        button->setTitleColor(tint, ui::ControlStates::Normal);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside, [this] { enterCodeButtonClick(); });
    }
    // backButtonStyle() returns None, so the screen supplies its own item, which has to lead to
    // backButtonClick() for the camera to be stopped.
    auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] {
        backButtonClick();
    }));
    back->setAccessibilityIdentifier("scan.back");
    navigationItem()->setLeftBarButtonItem(back);
    // Comes last because a denied camera calls the model right away, and by then the controls and
    // the back item must be set up.
    checkCameraAccess(true);
}

// The texts are set here and not in viewDidLoad(), so running this again changes the wording
// without touching fonts, colours or actions.
void ScanQRCodeViewController::relabel() {
    setTitle(localizedText("FSScanTitle"));
    if (auto label = infoLabel.lock()) label->setText(localizedText("FSQRCodeScanInfo"));
    if (auto label = enterCodeInfoLabel.lock()) label->setText(localizedText("FSEnterCodeInfo"));
    if (auto button = enterCodeButton.lock()) {
        button->setTitle(localizedText("FSEnterQRSegment1"), ui::ControlStates::Normal);
    }
    if (auto label = waitingLabel.lock()) label->setText(localizedText("FSInviteConnection"));
    if (auto label = waitingInfoLabel.lock()) label->setText(localizedText("FSInviteWaitInfo"));
}

// Acts on two states: denied goes on to code entry, undecided asks the user. For the other two
// nothing happens here, as viewDidAppear() tries the camera whatever the state.
void ScanQRCodeViewController::checkCameraAccess(bool showAlert) {
    switch (qr::CaptureSession::videoAuthorizationStatus()) {
    case ui::CaptureAuthorizationStatus::Denied: {
        enterCodeButtonClick();
        if (showAlert) {
            auto alert = ui::AlertController::alertControllerWithTitle(
                localizedText("CameraAccessErrorTitle"), localizedText("CameraAccessError"), ui::AlertControllerStyle::Alert);
            alert->addAction(ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"), ui::AlertActionStyle::Default,
                                                              nullptr));
            alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
            // Over the entry screen just pushed, from the stack that holds both.
            if (auto navigation = navigationController()) {
                navigation->presentViewController(alert, true, {});
            } else {
                presentViewController(alert, true, {});
            }
        }
        break;
    }
    case ui::CaptureAuthorizationStatus::NotDetermined: {
        // The answer may come after the screen is gone, so the callback holds it weakly. It then
        // moves to the main queue, since both branches work on the screen's state.
        std::weak_ptr<ScanQRCodeViewController> weak = std::static_pointer_cast<ScanQRCodeViewController>(self<fnd::Object>());
        qr::CaptureSession::requestVideoAccess([weak](bool granted) {
            fnd::DispatchQueue::main().async([weak, granted] {
                auto screen = weak.lock();
                if (!screen) return;
                if (granted) {
                    // viewDidAppear() may have tried already and been refused for lack of
                    // permission. That attempt cleared isReading_, so this one gets through.
                    screen->startReading();
                } else {
                    screen->enterCodeButtonClick();
                }
            });
        });
        break;
    }
    case ui::CaptureAuthorizationStatus::Restricted:
    case ui::CaptureAuthorizationStatus::Authorized:
        break;
    }
}

// Also runs on each return to the screen: once a scan has stopped the session, coming back starts
// a new one.
void ScanQRCodeViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    startReading();
}

void ScanQRCodeViewController::startReading() {
    // Appearing, the permission answer and the model's request can all lead here; the flag keeps a
    // second session from being opened beside a running one.
    if (isReading_) return;
    isReading_ = true;
    // Cleared before the new session exists, so that its first delivery is not turned away because
    // of an earlier scan.
    isCodeScanned_ = false;
    auto session = qr::CaptureSession::make();
    if (auto error = session->addDefaultVideoInput()) {
        OV_LOG_DEBUG(error->localizedDescription());
        // A camera the user has not allowed yet is tried again once allowed (the answer to the
        // question asked when the screen loaded); any other failure leaves the screen without a
        // preview and without a second try while it lives.
        if (error->domain == qr::kCaptureErrorDomain && error->code == qr::kCaptureErrorNotAuthorized) {
            isReading_ = false;
        }
        return;
    }
    // Made once and reused after restarts. Being serial, it runs the handler for one delivery at a
    // time.
    if (!metadataQueue_) metadataQueue_ = fnd::DispatchQueue::makeSerial("myQueue");
    // The screen owns the session and the session holds the handler, so a strong reference here
    // would form a cycle and keep them alive.
    std::weak_ptr<ScanQRCodeViewController> weak = std::static_pointer_cast<ScanQRCodeViewController>(self<fnd::Object>());
    session->setMetadataHandler(
        [weak](const std::vector<qr::MetadataObject>& objects) {
            if (auto screen = weak.lock()) screen->metadataDelivered(objects);
        },
        metadataQueue_);
    // Kept so that stopReading() can stop the camera. A failed input has returned above, which
    // leaves captureSession_ empty.
    captureSession_ = session;
    session->startRunning();
}

void ScanQRCodeViewController::metadataDelivered(const std::vector<qr::MetadataObject>& objects) {
    // On the metadata queue: only the first object of the first delivery counts.
    if (objects.empty() || objects.front().type != qr::kMetadataObjectTypeQRCode) return;
    bool expected = false;
    // Tests and sets in one step. The first symbol turns false into true and goes on; deliveries
    // that still arrive before the main queue stops the session find true and return.
    if (!isCodeScanned_.compare_exchange_strong(expected, true)) return;
    const std::string text = objects.front().stringValue;
    std::weak_ptr<ScanQRCodeViewController> weak = std::static_pointer_cast<ScanQRCodeViewController>(self<fnd::Object>());
    fnd::DispatchQueue::main().async([weak, text] {
        auto screen = weak.lock();
        if (!screen) return;
        // Stopping comes first because the model may ask for reading again while it handles the
        // text. In the reverse order startReading() would return at its isReading_ check, and the
        // stop would follow.
        screen->stopReading();
        screen->processScanQRCode(text);
    });
}

// Also works without a session, and clears isReading_ so that startReading() can run again. A set
// isCodeScanned_ is left until then, which shuts out late deliveries from the stopped session.
void ScanQRCodeViewController::stopReading() {
    if (captureSession_) captureSession_->stopRunning();
    captureSession_.reset();
    isReading_ = false;
}

void ScanQRCodeViewController::processScanQRCode(const std::string& text) {
    if (viewModel_) viewModel_->didEnterInviteCode(text);
}

void ScanQRCodeViewController::enterCodeButtonClick() {
    if (viewModel_) viewModel_->didSelectEnterInviteCode();
}

void ScanQRCodeViewController::backButtonClick() {
    // The camera is stopped before the model is told, since the model may take the screen away.
    stopReading();
    if (viewModel_) viewModel_->backButtonDidPress();
}

// Stacks the controls from the top, with `y` as the running edge; an outlet that is gone adds
// nothing and the rest move up. On a 375 by 667 phone view without a top inset, width is 335 and x
// is 20. An info label 40 high then puts the square at 16 + 40 + 16 = 72.
void ScanQRCodeViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const bool pad = ui::Environment::current().isPad();
    const double width = std::min(bounds.width() - 40, 500.0);
    const double x = (bounds.width() - width) / 2;
    double y = view()->safeAreaInsets().top + (pad ? 40 : 16);
    if (auto label = infoLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 200)).height;
        label->setFrame(fnd::Rect(x, y, width, height));
        y += height + (pad ? 24 : 16);
    }
    // The square keeps 160 points free below it for the entry text and button. With y at 72 in the
    // 375 by 667 view it is min(295, 435) = 295; in a view 568 by 320 it shrinks to 88. The lower
    // bound of 0 covers views too short for any square.
    const double side = std::max(0.0, std::min(pad ? 360.0 : width - 40, bounds.height() - y - 160));
    if (auto placeholder = scanPlaceholderView.lock()) {
        placeholder->setFrame(fnd::Rect((bounds.width() - side) / 2, y, side, side));
        y += side + (pad ? 32 : 20);
    }
    if (auto label = enterCodeInfoLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 100)).height;
        label->setFrame(fnd::Rect(x, y, width, height));
        y += height + 4;
    }
    if (auto button = enterCodeButton.lock()) button->setFrame(fnd::Rect(x, y, width, 44));
    // The waiting group has its own vertical position, independent of `y`: 40 above the middle of
    // the area under the top inset. For a height of 667 and no inset that is 293.5, so the
    // indicator spans 275.5 to 311.5 and the waiting label starts at 323.5.
    const double middle = view()->safeAreaInsets().top + (bounds.height() - view()->safeAreaInsets().top) / 2 - 40;
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->setFrame(fnd::Rect(bounds.width() / 2 - 18, middle - 18, 36, 36));
    }
    double below = middle + 30;
    if (auto label = waitingLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 100)).height;
        label->setFrame(fnd::Rect(x, below, width, height));
        below += height + 8;
    }
    if (auto label = waitingInfoLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(width, 100)).height;
        label->setFrame(fnd::Rect(x, below, width, height));
    }
}

void ScanQRCodeViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void ScanQRCodeViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void ScanQRCodeViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void ScanQRCodeViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    // The model supplies only a message here, so the alert has no title.
    UIViewControllerOVAlertModel::presentAlert(*this, OVAlertModel::infoAlertWithTitle(std::nullopt, message));
}

void ScanQRCodeViewController::baseViewModelUIDelegateShowDialog(const std::string& title,
                                                                  const std::string& okButtonTitle,
                                                                  const std::string& cancelButtonTitle,
                                                                  std::function<void()> okBlock,
                                                                  std::function<void()> cancelBlock) {
    // The `title` argument is shown as the alert's message and the alert's own title stays empty.
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, title, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(cancelButtonTitle, ui::AlertActionStyle::Cancel,
                                                      [cancelBlock](ui::AlertAction&) {
                                                          // Either block may be empty. Calling an empty
                                                          // std::function throws, hence the check here and in
                                                          // the other action.
                                                          if (cancelBlock) cancelBlock();
                                                      }));
    alert->addAction(ui::AlertAction::actionWithTitle(okButtonTitle, ui::AlertActionStyle::Default,
                                                      [okBlock](ui::AlertAction&) {
                                                          if (okBlock) okBlock();
                                                      }));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(alert, true, {});
}

}  // namespace orv
