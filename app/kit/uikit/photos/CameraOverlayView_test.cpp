/*
 * Checks the crop guide's life inside a picker, driven through PhotoManager with scripted
 * permissions and taps. Three tests run whole flows: the camera gets a guide per capture, and the
 * library, on phone and tablet, reuses the one a former capture left behind. Expected frames are
 * built from the picker's bar heights, so they follow the platform's constants. The last two tests
 * use the guide on its own, to check the hiding without a host and the geometry by fixed numbers.
 */
#include "app/kit/uikit/photos/CameraOverlayView.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/photos/PhotoManager.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/ImagePicking.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Source = ui::ImagePickerControllerSourceType;

// Photo and camera access are granted and a camera is present, so showImagePicker() goes straight
// to its source chooser with no permission prompt.
class CameraOverlayViewTest : public testing::UIKitTest {
protected:
    CameraOverlayViewTest() {
        ui::PermissionScript::reset();
        ui::ImagePickerScript::reset();
        ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                               ui::CaptureAuthorizationStatus::Authorized);
        ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    ~CameraOverlayViewTest() override {
        ui::PermissionScript::reset();
        ui::ImagePickerScript::reset();
    }

    // Goes through the chooser as a user would. Returns null when the tap leaves something other
    // than an image picker on top, such as a refusal alert.
    std::shared_ptr<ui::ImagePickerController> open(Source source) {
        manager_->showImagePickerWithViewController(screen_, [](bool, cg::ImagePtr) {});
        ui::testing::runUntilIdle();
        ui::testing::tapAlertButton(source == Source::Camera ? "Camera" : "Photo Library");
        return std::dynamic_pointer_cast<ui::ImagePickerController>(
            ui::testing::topPresentedViewController());
    }

    // The system's own guide of a host (its first subview).
    static std::shared_ptr<ui::View> systemGuide(const ui::View& host) {
        return host.subviews().front();
    }

    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    std::shared_ptr<ui::ViewController> screen_ = ui::create<ui::ViewController>();
    // Owned by a shared_ptr, since selfPointer() relies on shared_from_this().
    std::shared_ptr<PhotoManager> manager_ = std::make_shared<PhotoManager>();
};

// A capture lays a new guide over the camera's editing step, above the
// control bar with no insets; a retake takes it away; finishing clears it.
TEST_F(CameraOverlayViewTest, TheCameraGetsAGuideForEachCapture) {
    auto picker = open(Source::Camera);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->sourceType(), Source::Camera);
    // Opening the camera makes no guide; the capture notification does.
    EXPECT_EQ(manager_->cameraOverlayView(), nullptr);

    picker->userDidCapture();
    auto guide = manager_->cameraOverlayView();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(picker->cameraOverlayView(), guide);
    EXPECT_EQ(guide->imagePickerController(), picker);
    auto host = guide->superview();
    ASSERT_EQ(host, picker->viewControllers().front()->view());
    const fnd::Rect bounds = host->bounds();
    EXPECT_EQ(guide->frame(),
              fnd::Rect(0, 0, bounds.width(),
                        bounds.height() - ui::ImagePickerController::kCameraControlBarHeight));
    // The frame already stops at the bar, so a camera guide needs no inset.
    EXPECT_DOUBLE_EQ(guide->topInset(), 0);
    EXPECT_DOUBLE_EQ(guide->bottomInset(), 0);
    // refresh() hides the first subview that is neither the guide nor the bar, here the system's
    // guide.
    EXPECT_TRUE(systemGuide(*host)->isHidden());
    EXPECT_FALSE(guide->isHidden());

    // A second capture replaces the guide.
    picker->userDidRetake();
    EXPECT_EQ(picker->cameraOverlayView(), nullptr);
    picker->userDidCapture();
    EXPECT_NE(manager_->cameraOverlayView(), guide);
    EXPECT_EQ(guide->superview(), nullptr);

    ui::ImagePickerMediaInfo info;
    info.editedImage = cg::Image::imageWithPixels(10, 10, std::vector<cg::Pixel>(100));
    ASSERT_TRUE(ui::testing::pickImage(info));
    EXPECT_EQ(picker->cameraOverlayView(), nullptr);
    EXPECT_EQ(manager_->imagePickerController(), nullptr);
    // The manager drops the picker but keeps the guide for a later library pick, with its link to
    // the picker emptied.
    EXPECT_EQ(manager_->cameraOverlayView()->imagePickerController(), nullptr);
    // Captures after the picker went are no longer heard.
    auto last = manager_->cameraOverlayView();
    // The test's own pointer keeps the picker alive, so it can still post a capture; the manager's
    // observers are already removed.
    picker->userDidCapture();
    EXPECT_EQ(manager_->cameraOverlayView(), last);
}

// The library's editing step (the third screen) gets the guide the manager
// kept; it sits over the crop view less the bar with the bar's height as
// top inset.
TEST_F(CameraOverlayViewTest, TheLibrarysEditingStepGetsTheKeptGuide) {
    // Only a capture creates a guide, so a cancelled camera run comes first to leave one with the
    // manager.
    auto camera = open(Source::Camera);
    camera->userDidCapture();
    ASSERT_TRUE(ui::testing::cancelImagePicker());
    auto guide = manager_->cameraOverlayView();
    ASSERT_NE(guide, nullptr);

    auto library = open(Source::PhotoLibrary);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(guide->superview(), nullptr);
    ASSERT_TRUE(library->userDidSelectPhoto());
    ui::testing::runUntilIdle();
    auto editing = library->viewControllers().back();
    ASSERT_EQ(guide->superview(), editing->view());
    EXPECT_EQ(guide->imagePickerController(), library);
    auto crop = editing->view()->subviews().front();
    const double bar = ui::ImagePickerController::kEditingControlBarHeight;
    // On a phone the guide gives up the bar's full height, which leaves nothing over for the
    // bottom inset.
    EXPECT_EQ(guide->frame(),
              fnd::Rect(0, 0, crop->bounds().width(), crop->bounds().height() - bar));
    EXPECT_DOUBLE_EQ(guide->topInset(), bar);
    EXPECT_DOUBLE_EQ(guide->bottomInset(), 0);
    EXPECT_TRUE(systemGuide(*crop)->isHidden());

    // Going back to the album takes the guide off.
    library->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(guide->superview(), nullptr);
}

// On a tablet the library's bar counts 50 points whatever its height: the
// guide ends 50 points above the crop view's bottom and keeps the rest of
// the bar as bottom inset.
TEST_F(CameraOverlayViewTest, OnATabletTheLibraryBarCountsFiftyPoints) {
    // Must be set before the library guide is laid out, as refresh() reads the device kind on each
    // pass.
    setEnvironment(ui::Environment::pad());
    auto camera = open(Source::Camera);
    ASSERT_NE(camera, nullptr);
    camera->userDidCapture();
    ASSERT_TRUE(ui::testing::cancelImagePicker());
    auto guide = manager_->cameraOverlayView();
    ASSERT_NE(guide, nullptr);

    auto library = open(Source::PhotoLibrary);
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->userDidSelectPhoto());
    ui::testing::runUntilIdle();
    auto crop = library->viewControllers().back()->view()->subviews().front();
    const double bar = ui::ImagePickerController::kEditingControlBarHeight;
    EXPECT_EQ(guide->frame(),
              fnd::Rect(0, 0, crop->bounds().width(),
                        crop->bounds().height() - CameraOverlayView::kTabletBarHeight));
    EXPECT_DOUBLE_EQ(guide->topInset(), bar);
    EXPECT_DOUBLE_EQ(guide->bottomInset(), bar - CameraOverlayView::kTabletBarHeight);
}

// The plain parent holds no view whose class name contains "Crop", and without a picker the guide
// does not count as the camera's, so findHost() returns null. Adding the guide is enough to
// trigger this, with no layout pass.
TEST_F(CameraOverlayViewTest, WithoutACropViewTheGuideHides) {
    auto plain = ui::create<ui::View>(fnd::Rect(0, 0, 320, 480));
    auto guide = ui::create<CameraOverlayView>();
    plain->addSubview(guide);
    EXPECT_TRUE(guide->isHidden());
}

// The crop area and circle by the numbers, and touches pass through.
TEST_F(CameraOverlayViewTest, DrawsTheLargestCircleOfTheCropAreaAndPassesTouches) {
    struct Case {
        fnd::Rect frame;
        double top;
        double bottom;
        fnd::Rect crop;
        double radius;
    };
    // In the second row the crop is 320 - 1 = 319 wide and 400 - 1 - 100 - 50 = 249 high; half the
    // shorter side is 124.5, which floors to 124.
    const Case cases[] = {
        {{0, 0, 375, 740}, 72, 0, {0.5, 72.5, 374, 667}, 187},
        {{0, 0, 320, 400}, 100, 50, {0.5, 100.5, 319, 249}, 124},
        {{0, 0, 101, 101}, 0, 0, {0.5, 0.5, 100, 100}, 50},
    };
    for (const auto& c : cases) {
        auto guide = ui::create<CameraOverlayView>(c.frame);
        guide->setTopInset(c.top);
        guide->setBottomInset(c.bottom);
        // Called directly, as these guides have no host for refresh() to take insets from.
        guide->updateCropLayer();
        EXPECT_EQ(guide->cropRect(), c.crop);
        EXPECT_DOUBLE_EQ(guide->circleRadius(), c.radius);
        EXPECT_EQ(guide->maskLayer()->fillRule(), cg::FillRule::EvenOdd);
        EXPECT_EQ(guide->maskLayer()->fillColor(), cg::Color(0, 0, 0, 0.7));
        EXPECT_EQ(guide->outlineLayer()->strokeColor(), cg::Color::white());
        EXPECT_EQ(guide->outlineLayer()->fillColor(), std::nullopt);
        // The centre lies within the guide, so the base hitTest finds the guide itself and the
        // override turns that into null.
        EXPECT_EQ(guide->hitTest({c.frame.width() / 2, c.frame.height() / 2}), nullptr);
    }
}

}  // namespace
}  // namespace orv
