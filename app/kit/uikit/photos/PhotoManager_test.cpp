/*
 * Drives PhotoManager with scripted permissions and a scripted image picker, and checks what
 * appears on the screen and what the completion block receives. The fixture puts one screen in a
 * window, makes each request through start(), and records completions in results_. Permission
 * answers come from another thread, so a test that meets a prompt has to run the main queue until
 * the answer is handled before it looks at the screen. The scripts and the once-a-run re-entry
 * flags belong to the whole process, which is why they are reset around every test.
 */
#include "app/kit/uikit/photos/PhotoManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/ImagePicking.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Source = ui::ImagePickerControllerSourceType;

// A plain picture of the given size in pixels (at scale 1).
cg::ImagePtr photoOfSize(int width, int height) {
    // The factors are widened before they are multiplied, so the pixel count is computed in
    // size_t; 1200 by 900 gives 1,080,000 equal pixels.
    return cg::Image::imageWithPixels(
        width, height, std::vector<cg::Pixel>(size_t(width) * size_t(height), {200, 80, 40, 255}));
}

// A screen asking for a picture: the permission script and the device are
// set per test, the first-run re-entries start over, and every completion
// is recorded.
class PhotoManagerTest : public testing::UIKitTest {
protected:
    // The shared state is cleared before the window appears, so nothing an earlier test scripted
    // can reach this one. Draining the queue at the end lets every test start from a settled
    // screen.
    PhotoManagerTest() {
        ui::PermissionScript::reset();
        ui::ImagePickerScript::reset();
        PhotoManager::resetFirstRunReentries();
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    // Clears the same state again, because it outlives the fixture and would otherwise be met by
    // the next test in the program.
    ~PhotoManagerTest() override {
        ui::PermissionScript::reset();
        ui::ImagePickerScript::reset();
        PhotoManager::resetFirstRunReentries();
    }

    // Makes a request for the fixture's screen. The block captures the fixture, so it must not run
    // after the test has ended. A prompt's answer may still be on its way when this returns; only
    // the work already on the main queue is done.
    void start(const std::shared_ptr<PhotoManager>& manager) {
        manager->showImagePickerWithViewController(
            screen_, [this](bool picked, cg::ImagePtr image) {
                results_.push_back({picked, std::move(image)});
            });
        ui::testing::runUntilIdle();
    }
    // Runs the main queue until the condition holds (the permission answers
    // come from another thread).
    bool runUntil(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil(condition);
    }
    // Runs the main queue until every permission answer asked for so far
    // has been handled (the handlers wait for the main thread).
    bool runUntilAnswered() {
        // Waiting for the answers blocks, and their handlers need the main thread, so waiting here
        // directly would hang. A second thread waits while this one keeps the main queue running;
        // the flag is atomic because both threads use it.
        std::atomic<bool> answered{false};
        std::thread waiter([&] {
            ui::PermissionScript::waitForAnswers();
            answered = true;
        });
        const bool done = runUntil([&] { return answered.load(); });
        // The thread writes to a local by reference and must be finished before this function
        // returns. The queue is then drained once more for whatever the handlers left on it.
        waiter.join();
        ui::testing::runUntilIdle();
        return done;
    }
    std::shared_ptr<ui::ImagePickerController> shownPicker() {
        // Null when nothing is presented and also when the top controller is of another kind, such
        // as an alert; a null result alone does not prove an empty screen.
        return std::dynamic_pointer_cast<ui::ImagePickerController>(
            ui::testing::topPresentedViewController());
    }
    std::vector<std::string> alertButtons() {
        // Titles in the order of the alert's actions. Without an alert the list is empty, so
        // comparing it with expected titles fails as well.
        std::vector<std::string> titles;
        if (auto alert = ui::testing::presentedAlert()) {
            for (const auto& action : alert->actions()) {
                titles.push_back(action->title());
            }
        }
        return titles;
    }

    // One call of the completion block as it was received; the number of entries shows how often
    // the block ran.
    struct Result {
        bool picked;
        cg::ImagePtr image;
    };
    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    // The manager holds the screen only weakly, so the fixture keeps it alive for the length of
    // the test.
    std::shared_ptr<ui::ViewController> screen_ = ui::create<ui::ViewController>();
    std::shared_ptr<PhotoManager> manager_ = std::make_shared<PhotoManager>();
    std::vector<Result> results_;
};

TEST_F(PhotoManagerTest, WithoutACameraTheLibraryOpensAtOnce) {
    // With the permission already given and no camera made available, neither a prompt nor the
    // source chooser comes before the picker.
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    start(manager_);
    auto picker = shownPicker();
    ASSERT_NE(picker, nullptr);
    // The picker is the one kept by the environment, not one made for the request, so its
    // delegates have to point at the manager that is asking now.
    EXPECT_EQ(picker, UIKitEnvironment::shared()->imagePickerController());
    EXPECT_EQ(picker->sourceType(), Source::PhotoLibrary);
    EXPECT_TRUE(picker->allowsEditing());
    EXPECT_EQ(picker->imagePickerDelegate(), manager_);
    EXPECT_EQ(picker->delegate(), manager_);
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(manager_->imagePickerController(), picker);
    EXPECT_TRUE(ui::PermissionScript::prompts().empty());
}

TEST_F(PhotoManagerTest, ANilBlockDoesNothing) {
    // The library is allowed, so only the missing block can be what stops the flow. The manager
    // does not even remember the screen.
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    manager_->showImagePickerWithViewController(screen_, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);
    EXPECT_EQ(manager_->viewController(), nullptr);
}

// The first answer to the library prompt starts the flow again, once a run
// of the application: a second manager's answer starts nothing.
TEST_F(PhotoManagerTest, TheLibraryAnswerReentersOnceAProcess) {
    // This scripts the reply to a prompt, while setPhotoLibraryStatus sets what is found without
    // asking. Only the former leads through the prompt and its re-entry.
    ui::PermissionScript::setPhotoLibraryAnswer(ui::PhotoAuthorizationStatus::Authorized);
    start(manager_);
    ASSERT_TRUE(runUntilAnswered());
    ASSERT_NE(shownPicker(), nullptr);
    EXPECT_EQ(ui::PermissionScript::prompts(), std::vector<std::string>{"photoLibrary"});
    ASSERT_TRUE(ui::testing::cancelImagePicker());

    // Back to undetermined, so the second manager has to ask too. Two recorded prompts prove that
    // it asked; the empty screen proves that its answer did not start the flow again.
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::NotDetermined);
    auto second = std::make_shared<PhotoManager>();
    start(second);
    ASSERT_TRUE(runUntilAnswered());
    EXPECT_EQ(ui::PermissionScript::prompts().size(), 2u);
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);
}

TEST_F(PhotoManagerTest, ARefusalAtThePromptIsExplained) {
    ui::PermissionScript::setPhotoLibraryAnswer(ui::PhotoAuthorizationStatus::Denied);
    start(manager_);
    ASSERT_TRUE(runUntilAnswered());
    auto alert = ui::testing::presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "No Access to Photos");
    EXPECT_EQ(alertButtons(), std::vector<std::string>{"OK"});
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    EXPECT_EQ(shownPicker(), nullptr);
    // A refusal ends with the alert: the completion block is not called, so a screen cannot count
    // on hearing back after every request.
    EXPECT_TRUE(results_.empty());
}

TEST_F(PhotoManagerTest, TheChooserOffersBothSourcesAndItsCancelCallsNothing) {
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    start(manager_);
    // An available camera puts the chooser between the request and the picker.
    auto chooser = ui::testing::presentedAlert();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
    EXPECT_EQ(chooser->alertTitle(), std::nullopt);
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{"Photo Library", "Camera", "Cancel"}));

    ASSERT_TRUE(ui::testing::tapAlertButton("Cancel"));
    EXPECT_TRUE(results_.empty());
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);
    // The block and the screen stay until the next request replaces them.
    EXPECT_TRUE(manager_->completitionBlock());
    EXPECT_EQ(manager_->viewController(), screen_);
}

TEST_F(PhotoManagerTest, LimitedLibraryAccessCountsAsRefused) {
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Limited);
    ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    start(manager_);
    // Limited access does not stop the chooser from appearing; the refusal comes only once the
    // library is picked in it.
    ASSERT_TRUE(ui::testing::tapAlertButton("Photo Library"));
    auto alert = ui::testing::presentedAlert();
    ASSERT_NE(alert, nullptr);
    // The refusal is an alert even on the phone, where the chooser is an action sheet, so the
    // style also tells the two apart.
    EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::Alert);
    EXPECT_EQ(alert->alertTitle(), "No Access to Photos");
    EXPECT_EQ(alert->message(),
              "Allow Orvane to use your photos in the Settings app to choose a picture.");
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    EXPECT_EQ(shownPicker(), nullptr);
    EXPECT_TRUE(results_.empty());
}

// The camera: a denial explains itself; the first grant at the prompt
// opens the camera (once a run of the application); a refusal at the
// prompt shows nothing.
TEST_F(PhotoManagerTest, CameraPermissionsAndTheirAnswers) {
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);

    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::Denied);
    start(manager_);
    ASSERT_TRUE(ui::testing::tapAlertButton("Camera"));
    ASSERT_NE(ui::testing::presentedAlert(), nullptr);
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle(), "No Access to the Camera");
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));

    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::NotDetermined);
    ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, false);
    // No completion has run, so the manager still has its screen and block, and the source can be
    // requested directly without a new start().
    manager_->showImagePickerWithSourceType(Source::Camera);
    ASSERT_TRUE(runUntilAnswered());
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);

    // The refusal above must not have used up the single re-entry, or this first grant would open
    // nothing.
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::NotDetermined);
    ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, true);
    manager_->showImagePickerWithSourceType(Source::Camera);
    // The grant is answered on another thread and resumed on the main queue, so the picker appears
    // some time after the call returns.
    ASSERT_TRUE(runUntil([&] { return shownPicker() != nullptr; }));
    ui::testing::runUntilIdle();
    EXPECT_EQ(shownPicker()->sourceType(), Source::Camera);
    ASSERT_TRUE(ui::testing::cancelImagePicker());

    // A later grant at the prompt, by any manager, does not open it again.
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::NotDetermined);
    auto second = std::make_shared<PhotoManager>();
    start(second);
    second->showImagePickerWithSourceType(Source::Camera);
    ASSERT_TRUE(runUntilAnswered());
    // The second manager's chooser was shown but not tapped, so the check is for a missing picker
    // and not for an empty screen.
    EXPECT_EQ(shownPicker(), nullptr);
}

TEST_F(PhotoManagerTest, OnATabletTheLibraryIsAFormSheetAndTheCameraFullScreen) {
    // The device has to be set before the request, since it decides both the chooser's style and
    // the picker's presentation.
    setEnvironment(ui::Environment::pad());
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::Authorized);
    ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    start(manager_);
    EXPECT_EQ(ui::testing::presentedAlert()->preferredStyle(), ui::AlertControllerStyle::Alert);
    ASSERT_TRUE(ui::testing::tapAlertButton("Photo Library"));
    auto picker = shownPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    // Written as numbers instead of the manager's constants, so that a change of the form sheet's
    // size is noticed here.
    EXPECT_EQ(picker->preferredContentSize(), fnd::Size(540, 620));
    ASSERT_TRUE(ui::testing::cancelImagePicker());

    // Cancelling ended the first request and dropped its block and screen, so the second source
    // needs a new request.
    start(manager_);
    ASSERT_TRUE(ui::testing::tapAlertButton("Camera"));
    ASSERT_NE(shownPicker(), nullptr);
    // The library step has just used a form sheet, so this also shows that the style is chosen for
    // each source and not left over.
    EXPECT_EQ(shownPicker()->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
}

TEST_F(PhotoManagerTest, CancellingThePickerReportsNothingPicked) {
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    start(manager_);
    // Cancel in the picker, unlike Cancel in the chooser, does call the block: once, with false
    // and no image. The manager then lets go of both the block and the screen.
    ASSERT_TRUE(ui::testing::cancelImagePicker());
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_FALSE(results_[0].picked);
    EXPECT_EQ(results_[0].image, nullptr);
    EXPECT_EQ(manager_->viewController(), nullptr);
    EXPECT_FALSE(manager_->completitionBlock());
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);
}

TEST_F(PhotoManagerTest, PickedPicturesAreSmallSquaresOrIntegralCrops) {
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    struct Case {
        const char* name;
        ui::ImagePickerMediaInfo info;
        fnd::Size expected;
    };
    ui::ImagePickerMediaInfo edited;
    // Both images are given and no crop rectangle: the square result shows that the edited image
    // is used, as the original is 4 to 3.
    edited.originalImage = photoOfSize(1200, 900);
    edited.editedImage = photoOfSize(600, 600);
    ui::ImagePickerMediaInfo landscape;
    landscape.originalImage = photoOfSize(1200, 900);
    // The shorter side, 600, becomes 160, so the scale is 160/600 and the width of 800 becomes
    // 213.3.
    landscape.cropRect = fnd::Rect(0, 0, 800, 600);
    ui::ImagePickerMediaInfo portrait;
    portrait.originalImage = photoOfSize(1200, 900);
    // The shorter side, 480, becomes 160, a scale of one third. Across, 33.3 to 193.3 widens to 33
    // to 194, which is 161; down, 16.7 to 230 widens to 16 to 230, which is 214.
    portrait.cropRect = fnd::Rect(100, 50, 480, 640);
    const Case cases[] = {
        {"edited", edited, {160, 160}},
        // 213.3 by 160, made integral outward.
        {"landscape crop", landscape, {214, 160}},
        // 33.3, 16.7, 160 by 213.3: the origin rounds down, the far edges up.
        {"portrait crop away from the origin", portrait, {161, 214}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each completion makes the manager forget its block and screen, so every case makes its
        // own request; emptying the list keeps the expected count at one.
        results_.clear();
        start(manager_);
        ASSERT_TRUE(ui::testing::pickImage(c.info));
        ASSERT_EQ(results_.size(), 1u);
        EXPECT_TRUE(results_[0].picked);
        ASSERT_NE(results_[0].image, nullptr);
        EXPECT_EQ(results_[0].image->size(), c.expected);
        EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);
    }
}

// The screen is held weakly: once it is gone the manager forgets it and
// shows nothing.
TEST_F(PhotoManagerTest, TheScreenIsNotKeptAlive) {
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Denied);
    auto transient = ui::create<ui::ViewController>();
    manager_->showImagePickerWithViewController(transient, [](bool, cg::ImagePtr) {});
    std::weak_ptr<ui::ViewController> weak = transient;
    // The test's own strong reference goes before the queue runs, so the weak pointer can expire
    // only if neither the manager nor anything it queued still owns the screen.
    transient.reset();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(manager_->viewController(), nullptr);
    // Elsewhere a refused library brings up an alert; with no screen left to present from, the
    // same call has to end quietly.
    manager_->showImagePicker();
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);
}

}  // namespace
}  // namespace orv
