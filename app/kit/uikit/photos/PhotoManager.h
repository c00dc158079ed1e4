#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/kit/uikit/photos/CameraOverlayView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace orv {

// Gets one small square picture (160 points) from the camera or the photo
// library for a screen: asks for the photo library permission, offers the
// two sources (only the library on a device without camera), asks for the
// camera permission when needed, explains a refusal in an alert, shows the
// application's image picker with its editing step under a circular crop
// guide, and hands the picture to the screen's completion block.
//
// The screen keeps one manager and calls it with itself; the manager holds
// the screen weakly. Leaving the source chooser with Cancel calls nothing.
// Main thread only; permission answers are brought to it.
class PhotoManager : public fnd::Object,
                     public ui::ImagePickerControllerDelegate,
                     public ui::NavigationControllerDelegate {
public:
    using CompletionBlock = std::function<void(bool picked, cg::ImagePtr image)>;

    // The side of the square picture handed back, in points.
    static constexpr double kPictureSide = 160;
    // The form sheet a tablet shows the library in.
    static constexpr double kFormSheetWidth = 540;
    static constexpr double kFormSheetHeight = 620;

    ~PhotoManager() override;

    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }
    const std::shared_ptr<CameraOverlayView>& cameraOverlayView() const {
        return cameraOverlayView_;
    }
    std::shared_ptr<ui::ImagePickerController> imagePickerController() const {
        return imagePickerController_.lock();
    }
    const CompletionBlock& completitionBlock() const { return completitionBlock_; }

    // Does nothing without a block; otherwise keeps both and starts.
    void showImagePickerWithViewController(const std::shared_ptr<ui::ViewController>& controller,
                                           CompletionBlock completitionBlock);
    // Calls the block with both values, then forgets the block and the screen.
    void completeWithResult(bool result, cg::ImagePtr image);
    // The source chooser's style: an action sheet on the phone, an alert on
    // the tablet.
    static ui::AlertControllerStyle alertControllerStyleForViewController(
        const ui::ViewController& controller);

    void showImagePicker();
    void showImagePickerWithSourceType(ui::ImagePickerControllerSourceType sourceType);

    void imagePickerControllerDidFinishPickingMediaWithInfo(
        ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    void navigationControllerWillShowViewController(ui::NavigationController& navigation,
                                                    ui::ViewController& controller,
                                                    bool animated) override;
    void navigationControllerDidShowViewController(ui::NavigationController& navigation,
                                                   ui::ViewController& controller,
                                                   bool animated) override;
    // The camera's capture (a new guide over the editing step) and retake
    // (the guide goes).
    void handleNotification(const fnd::Notification& notification);

    // The picture made from an unedited image: the crop rectangle (in the
    // image's pixels) scaled so its shorter side is kPictureSide, made
    // integral outward, drawn at one pixel a point.
    static cg::ImagePtr croppedPicture(const cg::Image& original, const fnd::Rect& cropRect);

    // Whether the camera may open now: refused, or the question put to the person (then
    // `resume` runs on the main queue once a run, flagged by `resumedOnce`, if they allow it).
    enum class CameraAccess { Allowed, Denied, Asked };
    static CameraAccess cameraAccess(std::atomic<bool>& resumedOnce, std::function<void()> resume);

    // The re-entries after the first permission answers happen once a run
    // of the application, whichever manager asked; tests start them over.
    static void resetFirstRunReentries();

private:
    void presentPicker(ui::ImagePickerControllerSourceType sourceType);
    void presentRefusalAlert(const char* titleKey, const char* messageKey);
    // Stops observing the camera, clears its overlay and forgets the
    // picker (camera only); the guide forgets the picker in every case.
    void cleanUpAfterPicker(ui::ImagePickerController& picker);
    std::shared_ptr<PhotoManager> selfPointer();

    std::weak_ptr<ui::ViewController> viewController_;
    std::shared_ptr<CameraOverlayView> cameraOverlayView_;
    std::weak_ptr<ui::ImagePickerController> imagePickerController_;
    CompletionBlock completitionBlock_;
    fnd::NotificationObserverToken captureObserver_;
    fnd::NotificationObserverToken rejectObserver_;
};

}  // namespace orv
