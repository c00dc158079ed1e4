/*
 * Drives pickers as a user would and checks what their delegate, their screen stack and
 * notification observers see. The fixture shows a window with a root controller, and present puts
 * a picker over it with a delegate that records each call. From there the tests pick, cancel,
 * capture or select through the picker or the testing helpers, then compare the record with what
 * is still presented. The camera has to be scripted as available before a test can show it.
 */
#include "platform/ui/ImagePickerController.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/ImagePicking.h"
#include "platform/ui/testing/NotificationRecorder.h"
#include "platform/ui/testing/TreeDump.h"

namespace ui {
namespace {

using Source = ImagePickerControllerSourceType;

// Notes what it hears and, when asked, dismisses the picker as delegates do.
class NotingPickerDelegate : public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        ImagePickerController& picker, const ImagePickerMediaInfo& info) override {
        heard.push_back("picked " + info.mediaType);
        picked = info;
        if (dismisses) {
            picker.dismissViewControllerAnimated(true, nullptr);
        }
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override {
        heard.push_back("cancelled");
        if (dismisses) {
            picker.dismissViewControllerAnimated(true, nullptr);
        }
    }

    // When false, the picker has to stay up after an outcome, which shows that it does not dismiss
    // itself while it has a delegate.
    bool dismisses = true;
    // Adds up over all pickers of one test, so later checks include the earlier outcomes.
    std::vector<std::string> heard;
    ImagePickerMediaInfo picked;
};

// Members are initialised in the order they are declared, before the constructor's body uses them,
// and destroyed in reverse, so scope_ outlives the window, the root and the delegate.
class ImagePickerTest : public ::testing::Test {
protected:
    ImagePickerTest() {
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }

    std::shared_ptr<ImagePickerController> present(Source source) {
        auto picker = create<ImagePickerController>();
        // Throws for a source that is not available, so a test must script the camera before
        // calling present.
        picker->setSourceType(source);
        // The picker keeps only a weak reference; the fixture's delegate_ keeps the object alive.
        picker->setImagePickerDelegate(delegate_);
        root_->presentViewController(picker, true, nullptr);
        // The presentation is animated, so it is given time to finish before the test goes on.
        testing::runUntilIdle();
        return picker;
    }

    testing::EnvironmentScope scope_;
    std::shared_ptr<Window> window_ = create<Window>();
    std::shared_ptr<ViewController> root_ = create<ViewController>();
    std::shared_ptr<NotingPickerDelegate> delegate_ = std::make_shared<NotingPickerDelegate>();
};

TEST_F(ImagePickerTest, OnlyTheScriptedSourcesCanBeShown) {
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::SavedPhotosAlbum));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(Source::Camera)) << "no camera here";

    auto picker = create<ImagePickerController>();
    EXPECT_EQ(picker->sourceType(), Source::PhotoLibrary);
    EXPECT_THROW(picker->setSourceType(Source::Camera), std::invalid_argument);
    // The refused call must not have changed the type or the screens.
    EXPECT_EQ(picker->sourceType(), Source::PhotoLibrary);
    // The library opens on its albums with the recent pictures over them.
    ASSERT_EQ(picker->viewControllers().size(), 2u);
    EXPECT_EQ(picker->viewControllers().front()->view()->accessibilityIdentifier(),
              "ImagePickerLibrary");
    EXPECT_EQ(picker->viewControllers().back()->view()->accessibilityIdentifier(),
              "ImagePickerAlbum");

    ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    // Taking the library away while the picker still shows it does no harm to the switch: only the
    // source being asked for is checked.
    ImagePickerScript::setSourceTypeAvailable(Source::PhotoLibrary, false);
    picker->setSourceType(Source::Camera);
    EXPECT_EQ(picker->sourceType(), Source::Camera);
    EXPECT_EQ(picker->viewControllers().front()->view()->accessibilityIdentifier(),
              "ImagePickerCamera");
    EXPECT_TRUE(picker->isNavigationBarHidden());
    // Even a source this picker showed before is refused once it is gone.
    EXPECT_THROW(picker->setSourceType(Source::PhotoLibrary), std::invalid_argument);
}

TEST_F(ImagePickerTest, TheDelegateHearsThePickOrTheCancelAndDismisses) {
    // 4 by 3 pixels need exactly 12 entries.
    auto picture = cg::Image::imageWithPixels(4, 3, std::vector<cg::Pixel>(12));
    auto picker = present(Source::PhotoLibrary);
    // Set after presenting; the dump reads the flag when it is made, so the change shows at once.
    picker->setAllowsEditing(true);
    EXPECT_NE(testing::dumpTree(*window_).find("source=photoLibrary editing=YES"),
              std::string::npos)
        << testing::dumpTree(*window_);

    ImagePickerMediaInfo info;
    info.originalImage = picture;
    // Larger than the 4 by 3 picture on purpose of the check below: the delegate must get the
    // rectangle just as it was given.
    info.cropRect = fnd::Rect(0, 0, 30, 30);
    ASSERT_TRUE(testing::pickImage(info));
    // The media type was not set above, so this is the default of ImagePickerMediaInfo.
    EXPECT_EQ(delegate_->heard, std::vector<std::string>{"picked public.image"});
    EXPECT_EQ(delegate_->picked.originalImage, picture);
    EXPECT_EQ(delegate_->picked.editedImage, nullptr);
    EXPECT_EQ(delegate_->picked.cropRect, std::optional(fnd::Rect(0, 0, 30, 30)));
    // The delegate dismissed the picker, so the root presents nothing any more.
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_FALSE(testing::pickImage(info)) << "no picker left";

    // A second picker with the same delegate, whose record goes on from the first.
    present(Source::PhotoLibrary);
    ASSERT_TRUE(testing::cancelImagePicker());
    EXPECT_EQ(delegate_->heard, (std::vector<std::string>{"picked public.image", "cancelled"}));
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(ImagePickerTest, APickerStaysUntilItsDelegateDismissesIt) {
    delegate_->dismisses = false;
    auto picker = present(Source::PhotoLibrary);
    ASSERT_TRUE(testing::cancelImagePicker());
    // The cancel left the picker up, so a pick can still reach it, and the delegate hears both in
    // order.
    ASSERT_TRUE(testing::pickImage({}));
    EXPECT_EQ(delegate_->heard, (std::vector<std::string>{"cancelled", "picked public.image"}));
    EXPECT_EQ(root_->presentedViewController(), picker);

    // Without a delegate the picker goes by itself, either way.
    picker->setImagePickerDelegate({});
    // An empty weak pointer locks to null, which sends userDidPick to dismissWhenUnattended.
    ASSERT_TRUE(testing::pickImage({}));
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    present(Source::PhotoLibrary)->setImagePickerDelegate({});
    ASSERT_TRUE(testing::cancelImagePicker());
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    // Still the two entries from before the delegate was taken away; the last two outcomes went
    // unheard.
    EXPECT_EQ(delegate_->heard.size(), 2u);
}

TEST_F(ImagePickerTest, TheCameraCarriesItsOverlayAndTellsOfCapturesAndRetakes) {
    // Must come before present, which would otherwise throw for the camera.
    ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    auto picker = present(Source::Camera);
    auto overlay = create<View>(fnd::Rect(0, 0, 100, 100));
    // The camera's screen is already up, so the overlay has to go onto it directly, without the
    // stack being rebuilt.
    picker->setCameraOverlayView(overlay);
    auto screen = picker->viewControllers().front();
    EXPECT_EQ(overlay->superview(), screen->view());

    // Listens before the calls below, since a notification reaches only those observing when it is
    // posted.
    testing::NotificationRecorder recorder(
        {kImagePickerUserDidCaptureItemNotification, kImagePickerUserDidRejectItemNotification});
    picker->userDidCapture();
    picker->userDidRetake();
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string>{kImagePickerUserDidCaptureItemNotification,
                                        kImagePickerUserDidRejectItemNotification}));
    EXPECT_EQ(recorder.notifications().front().object, picker);

    // Null takes the old overlay off its screen and puts nothing in its place.
    picker->setCameraOverlayView(nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_NE(testing::dumpTree(*window_).find("source=camera"), std::string::npos);
}

// Choosing a picture in the library with editing allowed pushes the editing
// step, the stack's third screen: a crop view with the system's guide first
// and the control bar along its bottom. Without editing nothing is pushed.
TEST_F(ImagePickerTest, TheLibrarysEditingStepIsTheThirdScreen) {
    auto picker = present(Source::PhotoLibrary);
    // Editing is off by default, so the selection answers false and leaves the albums and the
    // recent pictures alone.
    EXPECT_FALSE(picker->userDidSelectPhoto());
    EXPECT_EQ(picker->viewControllers().size(), 2u);

    picker->setAllowsEditing(true);
    ASSERT_TRUE(picker->userDidSelectPhoto());
    // The push is animated, so it is left to finish before the views are measured.
    testing::runUntilIdle();
    ASSERT_EQ(picker->viewControllers().size(), 3u);
    auto editing = picker->viewControllers().back();
    // The editing screen holds the crop view alone; the guide and the bar are inside that view.
    ASSERT_EQ(editing->view()->subviews().size(), 1u);
    auto crop = editing->view()->subviews().front();
    EXPECT_NE(crop->className().find("Crop"), std::string::npos);
    ASSERT_EQ(crop->subviews().size(), 2u);
    // The bar is added after the guide, so it is the last subview; the cast yields null for any
    // other type.
    auto bar = std::dynamic_pointer_cast<ImagePickerControlBar>(crop->subviews().back());
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->frame().height(), ImagePickerController::kEditingControlBarHeight);
    // The bar's top plus its height of 72 must equal the crop view's height, so no gap is left
    // below it.
    EXPECT_DOUBLE_EQ(bar->frame().origin.y + bar->frame().height(), crop->bounds().height());

    // Shown again, the library starts over on its albums.
    picker->setSourceType(Source::PhotoLibrary);
    EXPECT_EQ(picker->viewControllers().size(), 2u);
}

}  // namespace
}  // namespace ui
