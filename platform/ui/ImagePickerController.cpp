#include "platform/ui/ImagePickerController.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace ui {
namespace {

struct PickerSources {
    std::mutex mutex;
    std::map<ImagePickerControllerSourceType, bool> available;
};

PickerSources& pickerSources() {
    static auto* sources = new PickerSources;
    return *sources;
}

bool pickerSourceDefault(ImagePickerControllerSourceType source) {
    return source != ImagePickerControllerSourceType::Camera;
}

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

void ImagePickerController::didInit() {
    NavigationController::didInit();
    showSourceScreen();
}

void ImagePickerController::setSourceType(SourceType source) {
    assertMainThread();
    if (!isSourceTypeAvailable(source)) {
        throw std::invalid_argument(std::string("Source type ") + pickerSourceName(source) +
                                    " not available");
    }
    if (source == sourceType_) {
        return;
    }
    sourceType_ = source;
    showSourceScreen();
}

void ImagePickerController::showSourceScreen() {
    auto screen = create<ViewController>();
    const bool camera = sourceType_ == SourceType::Camera;
    screen->setTitle(camera ? "" : "Photos");
    screen->view()->setAccessibilityIdentifier(camera ? "ImagePickerCamera" : "ImagePickerLibrary");
    screen->view()->setBackgroundColor(camera ? cg::Color::black() : cg::Color::white());
    if (camera && cameraOverlayView_) {
        screen->view()->addSubview(cameraOverlayView_);
    }
    setViewControllers({screen}, false);
    setNavigationBarHidden(camera, false);
}

void ImagePickerController::setCameraOverlayView(std::shared_ptr<View> view) {
    if (cameraOverlayView_ == view) {
        return;
    }
    if (cameraOverlayView_) {
        cameraOverlayView_->removeFromSuperview();
    }
    cameraOverlayView_ = std::move(view);
    auto screen = viewControllers().empty() ? nullptr : viewControllers().front();
    if (cameraOverlayView_ && sourceType_ == SourceType::Camera && screen) {
        screen->view()->addSubview(cameraOverlayView_);
    }
}

void ImagePickerController::userDidPick(const ImagePickerMediaInfo& info) {
    assertMainThread();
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
    fnd::NotificationCenter::defaultCenter().post(kImagePickerUserDidCaptureItemNotification,
                                                  self<ImagePickerController>());
}

void ImagePickerController::userDidRetake() {
    fnd::NotificationCenter::defaultCenter().post(kImagePickerUserDidRejectItemNotification,
                                                  self<ImagePickerController>());
}

void ImagePickerController::dismissWhenUnattended() {
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, nullptr);
    }
}

void ImagePickerController::describeForDump(DumpAttributes& attributes) const {
    NavigationController::describeForDump(attributes);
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
    sources.available[source] = available;
}

void ImagePickerScript::reset() {
    auto& sources = pickerSources();
    std::lock_guard lock(sources.mutex);
    sources.available.clear();
}

}  // namespace ui
