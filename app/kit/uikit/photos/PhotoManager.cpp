/*
 * Runs one picture pick from request to answer. showImagePickerWithViewController() stores the
 * presenting controller and the block, showImagePicker() settles library permission and offers the
 * sources, showImagePickerWithSourceType() checks access, and presentPicker() shows the picker
 * with this object as both of its delegates. A result or a cancel comes back through the delegate
 * methods, which clean up and call completeWithResult(). Meanwhile camera notifications and
 * navigation callbacks place the crop guide, which outlives a camera pick to serve later library
 * picks. Prompt answers, alert actions and observers hold the manager weakly, so it may go away in
 * between.
 */
#include "app/kit/uikit/photos/PhotoManager.h"

#include <atomic>
#include <cmath>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Permissions.h"

namespace orv {

namespace {

using Source = ui::ImagePickerControllerSourceType;

// The first answer to each permission prompt in a run of the application
// starts the flow again; later answers do not, whichever manager asked.
std::atomic<bool>& libraryAnswerReentered() {
    static std::atomic<bool> done{false};
    return done;
}

std::atomic<bool>& cameraGrantReentered() {
    static std::atomic<bool> done{false};
    return done;
}

std::string photoText(const char* key) {
    return localizedText(key);
}

}  // namespace

// The observers hold only weak pointers, but their registrations would stay in the notification
// center after a manager that goes away with its camera picker open.
PhotoManager::~PhotoManager() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (captureObserver_) {
        center.removeObserver(captureObserver_);
    }
    if (rejectObserver_) {
        center.removeObserver(rejectObserver_);
    }
}

// Works only for a manager owned by a shared_ptr, as shared_from_this() does.
std::shared_ptr<PhotoManager> PhotoManager::selfPointer() {
    return std::static_pointer_cast<PhotoManager>(shared_from_this());
}

void PhotoManager::resetFirstRunReentries() {
    libraryAnswerReentered() = false;
    cameraGrantReentered() = false;
}

// A tablet action sheet needs a popover anchor, which the chooser does not set, so tablets get an
// alert.
ui::AlertControllerStyle PhotoManager::alertControllerStyleForViewController(
    const ui::ViewController& /*controller*/) {
    return ui::Environment::current().isPad() ? ui::AlertControllerStyle::Alert
                                              : ui::AlertControllerStyle::ActionSheet;
}

// Without a block nothing is shown. A call during an unfinished pick replaces the stored
// controller and block.
void PhotoManager::showImagePickerWithViewController(
    const std::shared_ptr<ui::ViewController>& controller, CompletionBlock completitionBlock) {
    if (!completitionBlock) {
        return;
    }
    viewController_ = controller;
    completitionBlock_ = std::move(completitionBlock);
    showImagePicker();
}

void PhotoManager::completeWithResult(bool result, cg::ImagePtr image) {
    auto block = completitionBlock_;
    if (block) {
        block(result, std::move(image));
    }
    completitionBlock_ = nullptr;
    viewController_.reset();
}

void PhotoManager::showImagePicker() {
    // An undetermined status ends this call: the answer's callback carries on, starting the flow
    // again if it is the first answer of the run.
    if (ui::PhotoLibrary::authorizationStatus() == ui::PhotoAuthorizationStatus::NotDetermined) {
        std::weak_ptr<PhotoManager> weak = selfPointer();
        ui::PhotoLibrary::requestAuthorization([weak](ui::PhotoAuthorizationStatus status) {
            // The answer may come on a background thread, while alerts and pickers must be shown
            // from the main one.
            dispatchSyncOnMainQueue([weak, status] {
                auto manager = weak.lock();
                if (!manager) {
                    return;
                }
                if (status != ui::PhotoAuthorizationStatus::Authorized) {
                    manager->presentRefusalAlert("CameraRollAccessErrorTitle",
                                                 "CameraRollAccessError");
                }
                // exchange() returns the old value, so of two answers the first sees false and
                // restarts the flow, and the second sees true and stops.
                if (!libraryAnswerReentered().exchange(true)) {
                    manager->showImagePicker();
                }
            });
        });
        return;
    }
    if (!ui::ImagePickerController::isSourceTypeAvailable(Source::Camera)) {
        showImagePickerWithSourceType(Source::PhotoLibrary);
        return;
    }
    auto controller = viewController();
    if (!controller) {
        return;
    }
    auto chooser = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, alertControllerStyleForViewController(*controller));
    // The chooser stores its actions, and strong pointers in them would keep the manager alive as
    // long as the alert.
    std::weak_ptr<PhotoManager> weak = selfPointer();
    chooser->addAction(ui::AlertAction::actionWithTitle(
        photoText("PhotoLibrarySourceTitle"), ui::AlertActionStyle::Default,
        [weak](const ui::AlertAction&) {
            if (auto manager = weak.lock()) {
                manager->showImagePickerWithSourceType(Source::PhotoLibrary);
            }
        }));
    chooser->addAction(ui::AlertAction::actionWithTitle(
        photoText("CameraSourceTitle"), ui::AlertActionStyle::Default,
        [weak](const ui::AlertAction&) {
            if (auto manager = weak.lock()) {
                manager->showImagePickerWithSourceType(Source::Camera);
            }
        }));
    chooser->addAction(ui::AlertAction::actionWithTitle(photoText("CancelButtonTitle"),
                                                        ui::AlertActionStyle::Cancel, nullptr));
    chooser->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    controller->presentViewController(chooser, true, nullptr);
}

// Decides from the current status, or asks. Asked means the caller must stop, as resume will run
// later if access is granted. Any status other than Denied and NotDetermined counts as allowed.
// resumedOnce is captured by reference and must outlive the prompt, which the static flags do.
PhotoManager::CameraAccess PhotoManager::cameraAccess(std::atomic<bool>& resumedOnce,
                                                      std::function<void()> resume) {
    const auto status = ui::CaptureDevice::authorizationStatusForMediaType(ui::kMediaTypeVideo);
    if (status == ui::CaptureAuthorizationStatus::Denied) {
        return CameraAccess::Denied;
    }
    if (status != ui::CaptureAuthorizationStatus::NotDetermined) {
        return CameraAccess::Allowed;
    }
    ui::CaptureDevice::requestAccessForMediaType(
        ui::kMediaTypeVideo, [&resumedOnce, resume = std::move(resume)](bool granted) {
            // The refusal is tested first so that it does not use up the flag: after a refusal, a
            // grant and another grant, only the first grant resumes.
            if (!granted || resumedOnce.exchange(true)) {
                return;
            }
            dispatchAsyncOnMainQueue(resume);
        });
    return CameraAccess::Asked;
}

void PhotoManager::showImagePickerWithSourceType(Source sourceType) {
    if (sourceType == Source::Camera) {
        std::weak_ptr<PhotoManager> weak = selfPointer();
        switch (cameraAccess(cameraGrantReentered(), [weak] {
            if (auto manager = weak.lock()) {
                manager->showImagePickerWithSourceType(Source::Camera);
            }
        })) {
            case CameraAccess::Denied:
                presentRefusalAlert("CameraAccessErrorTitle", "CameraAccessError");
                return;
            case CameraAccess::Asked:
                return;
            case CameraAccess::Allowed:
                break;
        }
        presentPicker(sourceType);
        return;
    }
    // Only full authorization passes, so a status still undetermined gets the alert too.
    if (sourceType == Source::PhotoLibrary &&
        ui::PhotoLibrary::authorizationStatus() != ui::PhotoAuthorizationStatus::Authorized) {
        presentRefusalAlert("CameraRollAccessErrorTitle", "CameraRollAccessError");
        return;
    }
    presentPicker(sourceType);
}

void PhotoManager::presentPicker(Source sourceType) {
    auto controller = viewController();
    // UIKit raises an exception for an unavailable source type, so it is ruled out before
    // setSourceType().
    if (!controller || !ui::ImagePickerController::isSourceTypeAvailable(sourceType)) {
        return;
    }
    auto picker = UIKitEnvironment::shared()->imagePickerController();
    if (!picker) {
        return;
    }
    picker->setSourceType(sourceType);
    auto self = selfPointer();
    // Two roles: the first delegate receives the picked media or the cancel, the second the screen
    // changes that place the guide in a library pick.
    picker->setImagePickerDelegate(
        std::static_pointer_cast<ui::ImagePickerControllerDelegate>(self));
    picker->setDelegate(std::static_pointer_cast<ui::NavigationControllerDelegate>(self));
    picker->setAllowsEditing(true);
    picker->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    imagePickerController_ = picker;
    const bool camera = sourceType == Source::Camera;
    if (camera) {
        std::weak_ptr<PhotoManager> weak = self;
        auto observe = [weak](const fnd::Notification& notification) {
            if (auto manager = weak.lock()) {
                manager->handleNotification(notification);
            }
        };
        auto& center = fnd::NotificationCenter::defaultCenter();
        // Filtered by this picker, so captures in another one are not heard. The tokens are given
        // back in cleanUpAfterPicker() or in the destructor.
        captureObserver_ = center.addObserver(ui::kImagePickerUserDidCaptureItemNotification,
                                              picker.get(), nullptr, observe);
        rejectObserver_ = center.addObserver(ui::kImagePickerUserDidRejectItemNotification,
                                             picker.get(), nullptr, observe);
    }
    if (ui::Environment::current().isPad() && !camera) {
        picker->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        picker->setPreferredContentSize({kFormSheetWidth, kFormSheetHeight});
    } else {
        picker->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    }
    controller->presentViewController(picker, true, nullptr);
}

void PhotoManager::presentRefusalAlert(const char* titleKey, const char* messageKey) {
    auto controller = viewController();
    if (!controller) {
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(
        photoText(titleKey), photoText(messageKey), ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(photoText("OkButtonTitle"),
                                                      ui::AlertActionStyle::Default, nullptr));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    controller->presentViewController(alert, true, nullptr);
}

void PhotoManager::cleanUpAfterPicker(ui::ImagePickerController& picker) {
    if (picker.sourceType() == Source::Camera) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        if (captureObserver_) {
            center.removeObserver(captureObserver_);
            captureObserver_.reset();
        }
        if (rejectObserver_) {
            center.removeObserver(rejectObserver_);
            rejectObserver_.reset();
        }
        picker.setCameraOverlayView(nullptr);
        imagePickerController_.reset();
    }
    // The guide itself is kept, since the next library editing step reuses it; only its link to
    // the finished picker goes.
    if (cameraOverlayView_) {
        cameraOverlayView_->setImagePickerController({});
    }
}

// Scales the crop so that its shorter side becomes kPictureSide and draws the original through
// that window. A 300 by 200 crop gives f = kPictureSide / 200, hence a picture kPictureSide high
// and 1.5 times as wide before rounding. Returns null for a crop with a side of zero or less,
// which would spoil the division, or when no bitmap can be made.
cg::ImagePtr PhotoManager::croppedPicture(const cg::Image& original, const fnd::Rect& cropRect) {
    const double shorter = std::min(cropRect.size.width, cropRect.size.height);
    if (shorter <= 0) {
        return nullptr;
    }
    const double f = kPictureSide / shorter;
    const fnd::Rect scaled{cropRect.origin.x * f, cropRect.origin.y * f, cropRect.size.width * f,
                           cropRect.size.height * f};
    // Integral outward, as the platform makes rectangles integral.
    const double left = std::floor(scaled.origin.x);
    const double top = std::floor(scaled.origin.y);
    const double right = std::ceil(scaled.origin.x + scaled.size.width);
    const double bottom = std::ceil(scaled.origin.y + scaled.size.height);
    // For scaled edges at 10.4 and 20.2 the bitmap is 21 - 10 = 11 wide, enough for the 9.8 of
    // content.
    auto context = cg::Context::createBitmap({right - left, bottom - top}, 1, false);
    if (!context) {
        return nullptr;
    }
    // With the translation set before the scale, an image point p lands at p * f - scaled.origin,
    // which puts the crop's corner at 0, 0 and leaves what lies before it outside the bitmap.
    context->translateCTM(-scaled.origin.x, -scaled.origin.y);
    context->scaleCTM(f, f);
    context->drawImageInRect(original, {0, 0, original.size().width, original.size().height});
    return context->makeImage();
}

void PhotoManager::imagePickerControllerDidFinishPickingMediaWithInfo(
    ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) {
    cleanUpAfterPicker(picker);
    // Stays null when info has no image or the crop is empty; the block then gets true with a null
    // image.
    cg::ImagePtr picture;
    if (info.editedImage) {
        picture = UIImageExtensions::imageScaledToSizeWithAspectRatio(info.editedImage,
                                                                      {kPictureSide, kPictureSide});
    } else if (info.originalImage) {
        const fnd::Rect crop = info.cropRect.value_or(
            fnd::Rect{0, 0, info.originalImage->size().width, info.originalImage->size().height});
        picture = croppedPicture(*info.originalImage, crop);
    }
    std::weak_ptr<PhotoManager> weak = selfPointer();
    // The block waits for the dismissal to end, so the caller can present something else from the
    // same controller at once.
    picker.dismissViewControllerAnimated(true, [weak, picture] {
        if (auto manager = weak.lock()) {
            manager->completeWithResult(true, picture);
        }
    });
}

void PhotoManager::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    cleanUpAfterPicker(picker);
    picker.dismissViewControllerAnimated(true, nullptr);
    // Unlike a finished pick, a cancel answers right away, without waiting for the dismissal.
    completeWithResult(false, nullptr);
}

// Puts the kept guide on the library's editing screen and takes it off on any other. Camera
// pickers are skipped, since handleNotification() places their guide. The stack already counts the
// screen about to show.
void PhotoManager::navigationControllerWillShowViewController(ui::NavigationController& navigation,
                                                              ui::ViewController& controller,
                                                              bool /*animated*/) {
    auto* picker = dynamic_cast<ui::ImagePickerController*>(&navigation);
    if (!picker || picker->sourceType() == Source::Camera) {
        return;
    }
    // The third screen of the library's stack is its editing step.
    if (navigation.viewControllers().size() == 3) {
        // Null until some camera capture has made a guide; the editing step then goes without one.
        if (cameraOverlayView_) {
            // The picker is set first because addSubview() leads to refresh(), which asks it for
            // the source type.
            cameraOverlayView_->setImagePickerController(
                std::static_pointer_cast<ui::ImagePickerController>(picker->self<>()));
            controller.view()->addSubview(cameraOverlayView_);
        }
    } else if (cameraOverlayView_) {
        cameraOverlayView_->removeFromSuperview();
    }
}

void PhotoManager::navigationControllerDidShowViewController(ui::NavigationController& navigation,
                                                             ui::ViewController& /*controller*/,
                                                             bool /*animated*/) {
    if (navigation.viewControllers().size() == 3 && cameraOverlayView_) {
        // layoutIfNeeded() does nothing unless layout is pending. The crop view and bar may have
        // changed size since the guide was added, hence the new pass now that the screen is up.
        cameraOverlayView_->setNeedsLayout();
        cameraOverlayView_->layoutIfNeeded();
    }
}

void PhotoManager::handleNotification(const fnd::Notification& notification) {
    auto picker = imagePickerController();
    if (!picker) {
        return;
    }
    if (notification.name == ui::kImagePickerUserDidCaptureItemNotification) {
        if (cameraOverlayView_) {
            cameraOverlayView_->removeFromSuperview();
        }
        cameraOverlayView_ = ui::create<CameraOverlayView>();
        // The order matters here: refresh() must find a camera picker to take the superview as
        // host, and the layout pass needs the superview that setCameraOverlayView() provides.
        cameraOverlayView_->setImagePickerController(picker);
        picker->setCameraOverlayView(cameraOverlayView_);
        cameraOverlayView_->setNeedsLayout();
        cameraOverlayView_->layoutIfNeeded();
    } else if (notification.name == ui::kImagePickerUserDidRejectItemNotification) {
        // A retake takes the guide off the picker, but cameraOverlayView_ still holds it until the
        // next capture.
        picker->setCameraOverlayView(nullptr);
    }
}

}  // namespace orv
