/*
 * Plays the system's picture picker as a navigation stack that is rebuilt from the source type.
 * Choosing a source replaces the stack with a camera screen or with two library screens, and
 * selecting a photo with editing allowed pushes a crop screen on top. The user's acts arrive as
 * method calls and go on to the delegate or, for capture and retake, to the notification center.
 * Which sources exist is state shared by all pickers, changed through ImagePickerScript and
 * guarded by a mutex.
 */
#include "platform/ui/ImagePickerController.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace ui {
namespace {

// Holds only the sources a script has set; a source without an entry falls back to
// pickerSourceDefault.
struct PickerSources {
    std::mutex mutex;
    std::map<ImagePickerControllerSourceType, bool> available;
};

// Made on first use and never destroyed, so it stays valid even while other static objects are
// torn down.
PickerSources& pickerSources() {
    static auto* sources = new PickerSources;
    return *sources;
}

bool pickerSourceDefault(ImagePickerControllerSourceType source) {
    return source != ImagePickerControllerSourceType::Camera;
}

// The name goes into the refusal's message and the dump; "?" answers a value outside the
// enumeration.
const char* pickerSourceName(ImagePickerControllerSourceType source) {
    switch (source) {
        case ImagePickerControllerSourceType::PhotoLibrary:
            return "photoLibrary";
        case ImagePickerControllerSourceType::Camera:
            return "camera";
        case ImagePickerControllerSourceType::SavedPhotosAlbum:
            return "savedPhotosAlbum";
    }
    return "?";
}

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(SourceType source) {
    auto& sources = pickerSources();
    std::lock_guard lock(sources.mutex);
    auto found = sources.available.find(source);
    return found == sources.available.end() ? pickerSourceDefault(source) : found->second;
}

// Gives a new picker its screens at once, so it shows the library even if setSourceType is never
// called.
void ImagePickerController::didInit() {
    NavigationController::didInit();
    showSourceScreen();
}

void ImagePickerController::setSourceType(SourceType source) {
    assertMainThread();
    // Checked before anything changes, so a refused source leaves both the type and the shown
    // screens as they were.
    if (!isSourceTypeAvailable(source)) {
        throw std::invalid_argument(std::string("Source type ") + pickerSourceName(source) +
                                    " not available");
    }
    sourceType_ = source;
    showSourceScreen();
}

namespace {

// The system's own guide (first) and a control bar of `barHeight` along the
// bottom of `host`.
void addPickerGuideAndBar(View& host, double barHeight) {
    // Frames come from the host's bounds at this moment, and the autoresizing masks adjust them
    // later. In a host 480 high, a bar of 72 starts at 408; its flexible top margin keeps it at
    // the bottom.
    const fnd::Rect bounds = host.bounds();
    auto guide = create<View>(bounds);
    guide->setAccessibilityIdentifier("ImagePickerSystemGuide");
    guide->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    guide->layer()->setBorderColor(cg::Color::white());
    guide->layer()->setBorderWidth(1);
    // The order counts: the guide must be the first subview, and the bar lies above it.
    host.addSubview(guide);
    auto bar = create<ImagePickerControlBar>(
        fnd::Rect(0, bounds.size.height - barHeight, bounds.size.width, barHeight));
    bar->setAccessibilityIdentifier("ImagePickerControlBar");
    bar->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    bar->setBackgroundColor(cg::Color(0, 0, 0, 0.6));
    host.addSubview(bar);
}

std::shared_ptr<ViewController> pickerScreen(const std::string& title,
                                             const std::string& identifier, cg::Color background) {
    auto screen = create<ViewController>();
    screen->setTitle(title);
    screen->view()->setAccessibilityIdentifier(identifier);
    screen->view()->setBackgroundColor(background);
    return screen;
}

}  // namespace

// Builds new screens each time, so an editing step on the stack is dropped, even when the source
// stays the same.
void ImagePickerController::showSourceScreen() {
    if (sourceType_ == SourceType::Camera) {
        auto screen = pickerScreen("", "ImagePickerCamera", cg::Color::black());
        addPickerGuideAndBar(*screen->view(), kCameraControlBarHeight);
        // Added last, so it lies over the guide and the bar. An overlay set while the library was
        // showing waits in the member until the camera's screen is built.
        if (cameraOverlayView_) {
            screen->view()->addSubview(cameraOverlayView_);
        }
        setViewControllers({screen}, false);
        setNavigationBarHidden(true, false);
        return;
    }
    // The saved photos album gets the same two screens as the photo library.
    auto albums = pickerScreen("Photos", "ImagePickerLibrary", cg::Color::white());
    auto recents = pickerScreen("Recents", "ImagePickerAlbum", cg::Color::white());
    setViewControllers({albums, recents}, false);
    setNavigationBarHidden(false, false);
}

bool ImagePickerController::userDidSelectPhoto() {
    assertMainThread();
    // Only the library's sources lead to the crop step, and only with editing allowed; otherwise
    // the stack stays as it is.
    if (sourceType_ == SourceType::Camera || !allowsEditing_) {
        return false;
    }
    auto editing = pickerScreen("", "ImagePickerEditing", cg::Color::black());
    auto crop = create<ImagePickerCropView>(editing->view()->bounds());
    crop->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addPickerGuideAndBar(*crop, kEditingControlBarHeight);
    editing->view()->addSubview(crop);
    pushViewController(editing, true);
    return true;
}

void ImagePickerController::setCameraOverlayView(std::shared_ptr<View> view) {
    if (cameraOverlayView_ == view) {
        return;
    }
    // The old overlay leaves its screen before the member is replaced, since afterwards nothing
    // here would still refer to it.
    if (cameraOverlayView_) {
        cameraOverlayView_->removeFromSuperview();
    }
    cameraOverlayView_ = std::move(view);
    auto screen = viewControllers().empty() ? nullptr : viewControllers().front();
    // With the camera showing, the new overlay goes onto the existing screen; otherwise
    // showSourceScreen adds it later.
    if (cameraOverlayView_ && sourceType_ == SourceType::Camera && screen) {
        screen->view()->addSubview(cameraOverlayView_);
    }
}

void ImagePickerController::userDidPick(const ImagePickerMediaInfo& info) {
    assertMainThread();
    // The picker holds its delegate weakly, so one that has been destroyed counts as none. The
    // locked pointer keeps a live one in existence during the call.
    if (auto delegate = imagePickerDelegate()) {
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
        return;
    }
    dismissWhenUnattended();
}

void ImagePickerController::userDidCancel() {
    assertMainThread();
    if (auto delegate = imagePickerDelegate()) {
        delegate->imagePickerControllerDidCancel(*this);
        return;
    }
    dismissWhenUnattended();
}

void ImagePickerController::userDidCapture() {
    // The picker goes along as the object, so an observer can tell which picker posted; the stack
    // is not touched.
    fnd::NotificationCenter::defaultCenter().post(kImagePickerUserDidCaptureItemNotification,
                                                  self<ImagePickerController>());
}

void ImagePickerController::userDidRetake() {
    fnd::NotificationCenter::defaultCenter().post(kImagePickerUserDidRejectItemNotification,
                                                  self<ImagePickerController>());
}

void ImagePickerController::dismissWhenUnattended() {
    // A picker that nobody presents has nothing to be dismissed from, so the call does nothing.
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, nullptr);
    }
}

void ImagePickerController::describeForDump(DumpAttributes& attributes) const {
    NavigationController::describeForDump(attributes);
    // The source directly follows the base class's attributes, and editing is listed only when
    // allowed.
    attributes.emplace_back("source", pickerSourceName(sourceType_));
    if (allowsEditing_) {
        attributes.emplace_back("editing", "YES");
    }
}

// MARK: script

void ImagePickerScript::setSourceTypeAvailable(ImagePickerControllerSourceType source,
                                               bool available) {
    auto& sources = pickerSources();
    std::lock_guard lock(sources.mutex);
    // Counts for later checks only: a picker already showing this source keeps its screens.
    sources.available[source] = available;
}

void ImagePickerScript::reset() {
    auto& sources = pickerSources();
    std::lock_guard lock(sources.mutex);
    // With no entries left, each source is back to its default.
    sources.available.clear();
}

}  // namespace ui
