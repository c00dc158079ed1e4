#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"

namespace ui {

class ImagePickerController;

enum class ImagePickerControllerSourceType : int64_t {
    PhotoLibrary = 0,
    Camera = 1,
    SavedPhotosAlbum = 2,
};

// The media type of still pictures.
inline constexpr const char* kMediaTypeImage = "public.image";

// Posted (with the picker as object) when the user took a picture with the
// camera and the picker shows it for editing, and when the user throws it
// away to take another.
inline constexpr const char* kImagePickerUserDidCaptureItemNotification =
    "_UIImagePickerControllerUserDidCaptureItem";
inline constexpr const char* kImagePickerUserDidRejectItemNotification =
    "_UIImagePickerControllerUserDidRejectItem";

// What the user picked.
struct ImagePickerMediaInfo {
    std::string mediaType = kMediaTypeImage;
    cg::ImagePtr originalImage;
    // The picture as the user cropped it, when editing is allowed.
    cg::ImagePtr editedImage;
    // The part of the original the user kept, in its pixels.
    std::optional<fnd::Rect> cropRect;
};

// The system's crop view of the editing step (its class name holds "Crop"):
// the system's own crop guide as its first subview and the control bar
// along its bottom.
class ImagePickerCropView : public View {
public:
    using View::View;
};

// The bar of buttons (Cancel, Choose; Retake, Use Photo) along the bottom of
// the editing step and of the camera.
class ImagePickerControlBar : public View {
public:
    using View::View;
};

// Hears the outcome of a picker. The delegate dismisses the picker itself.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(
        ImagePickerController& picker, const ImagePickerMediaInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

// The system's picker of pictures from the photo library or the camera, a
// navigation controller whose screens belong to the system. On this machine
// the user's side is scripted: a test (or the headless program) calls
// userDidPick / userDidCancel / userDidCapture / userDidRetake as the user
// would act on the shown picker, and the delegate hears what the platform
// would tell it. Which sources exist comes from ImagePickerScript. Its
// navigation delegate (setDelegate) is set apart from the picker's delegate.
class ImagePickerController : public NavigationController {
public:
    using SourceType = ImagePickerControllerSourceType;

    ImagePickerController() = default;

    // Whether the device offers `source` (ImagePickerScript decides).
    static bool isSourceTypeAvailable(SourceType source);

    // The heights of the control bars: the editing step's and the camera's.
    static constexpr double kEditingControlBarHeight = 72;
    static constexpr double kCameraControlBarHeight = 96;

    SourceType sourceType() const { return sourceType_; }
    // Shows the source's first screens again: the camera, or the library's
    // albums with the recent pictures over them. Throws std::invalid_argument for a source the
    // device does not offer, as the platform refuses it.
    void setSourceType(SourceType source);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }

    std::shared_ptr<ImagePickerControllerDelegate> imagePickerDelegate() const {
        return pickerDelegate_.lock();
    }
    void setImagePickerDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) {
        pickerDelegate_ = std::move(delegate);
    }

    // A view laid over the camera's screen (camera only).
    const std::shared_ptr<View>& cameraOverlayView() const { return cameraOverlayView_; }
    void setCameraOverlayView(std::shared_ptr<View> view);

    // MARK: the user's side
    // Library: the user taps a picture in the shown album. With editing
    // allowed the editing step is pushed, the third screen of the stack (a
    // crop view over the picture, with its control bar); false when
    // nothing was pushed.
    bool userDidSelectPhoto();
    // The user chose a picture: the delegate hears it. Without a delegate the
    // picker goes away by itself.
    void userDidPick(const ImagePickerMediaInfo& info);
    // The user cancelled: the delegate hears it, or the picker goes away.
    void userDidCancel();
    // Camera: the user took a picture (the editing step shows) or threw it
    // away; each posts its notification.
    void userDidCapture();
    void userDidRetake();

    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void didInit() override;

private:
    // The system's screen of the source.
    void showSourceScreen();
    // Goes away when no delegate takes care of it.
    void dismissWhenUnattended();

    SourceType sourceType_ = SourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> pickerDelegate_;
    std::shared_ptr<View> cameraOverlayView_;
};

// The scripted device behind the pickers: which sources it has. By default
// the photo library and the saved photos exist and the camera does not.
class ImagePickerScript {
public:
    static void setSourceTypeAvailable(ImagePickerControllerSourceType source, bool available);
    static void reset();
};

}  // namespace ui
