/*
 * Exercises the attachment menu row and the picture strip without real prompts or a real picker.
 * The fixture resets the scripted permissions, the scripted picker and the menu's process-wide
 * flags around each test, then loads a menu cell whose handler records pictures in added_. Tests
 * set a script, call the menu, let the run loop settle and look at what is presented. Strips come
 * from strip(), which records removals in deleted_. Prompts need runUntilAnswered(), because their
 * answers come from outside the main loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/core/model/ImageAttachment.h"
#include "app/core/model/ImageAttachmentList.h"
#include "app/core/model/Transaction.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "app/features/editor/editor/AttachmentMenuCell.h"
#include "app/features/editor/editor/ImageAttachmentCell.h"
#include "app/features/editor/editor/ImageCollectionViewCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/ImagePicking.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Source = ui::ImagePickerControllerSourceType;

cg::ImagePtr plainPicture() {
    // The vector has to hold width times height pixels, here 8 × 6 = 48.
    return cg::Image::imageWithPixels(8, 6, std::vector<cg::Pixel>(48, {30, 120, 200, 255}));
}

// Each call makes a new object with an equal picture, which lets a test tell removal by identity
// from removal by content.
std::shared_ptr<ImageAttachment> attachment() {
    auto made = ImageAttachment::create();
    made->setImage(plainPicture());
    return made;
}

// Holds the window, screen and menu that the tests share. The scripts and prompt flags belong to
// the process and not to this object, so both constructor and destructor reset them; otherwise a
// restart used up in one test would be missing in the next.
class AttachmentRowsTest : public testing::UIKitTest {
protected:
    AttachmentRowsTest() {
        ui::PermissionScript::reset();
        ui::ImagePickerScript::reset();
        AttachmentMenuCell::resetPromptFlags();
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
        // The cell is not added to the window. It reaches the screen through setViewController,
        // without which its flow would present nothing.
        menu_ = ui::Layouts::firstOfClass<AttachmentMenuCell>(AttachmentMenuCell::kClassName);
        menu_->setViewController(screen_);
        menu_->setReturnAddImageHandler(
            [this](const cg::ImagePtr& image) { added_.push_back(image); });
    }
    ~AttachmentRowsTest() override {
        ui::PermissionScript::reset();
        ui::ImagePickerScript::reset();
        AttachmentMenuCell::resetPromptFlags();
    }

    // Makes a laid-out strip for a list. The caller must keep the list alive, because the row does
    // not. The frame is set after the list, as cellHeight() depends on its content, and the layout
    // pass creates the item cells that tests look up.
    std::shared_ptr<ImageAttachmentCell> strip(const std::shared_ptr<ImageAttachmentList>& list) {
        auto row = ui::Layouts::firstOfClass<ImageAttachmentCell>(ImageAttachmentCell::kClassName);
        row->setViewController(screen_);
        row->setImageArray(list);
        row->setReturnDeleteImageHandler([this](const std::shared_ptr<ImageAttachment>& removed) {
            deleted_.push_back(removed);
        });
        row->setFrame({0, 0, 320, row->cellHeight()});
        row->layoutIfNeeded();
        return row;
    }
    // Null both when nothing is presented and when the top screen is something else, such as an
    // alert.
    std::shared_ptr<ui::ImagePickerController> shownPicker() {
        return std::dynamic_pointer_cast<ui::ImagePickerController>(
            ui::testing::topPresentedViewController());
    }
    // Titles in the order of the alert's actions, or an empty list when no alert is up.
    std::vector<std::string> alertButtons() {
        std::vector<std::string> titles;
        if (auto alert = ui::testing::presentedAlert()) {
            for (const auto& action : alert->actions()) {
                titles.push_back(action->title());
            }
        }
        return titles;
    }
    // Waits for the scripted prompts on a second thread while the main run loop keeps turning. The
    // library's answer is dispatched synchronously to the main queue, so waiting on the main
    // thread would block the very work being waited for.
    bool runUntilAnswered() {
        std::atomic<bool> answered{false};
        std::thread waiter([&] {
            ui::PermissionScript::waitForAnswers();
            answered = true;
        });
        const bool done = fnd::RunLoop::main().runUntil([&] { return answered.load(); });
        // The thread writes to a local variable by reference, so it must be joined before this
        // function returns.
        waiter.join();
        // Lets the work started by the answer, such as presenting a sheet, finish before the
        // caller checks it.
        ui::testing::runUntilIdle();
        return done;
    }

    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    std::shared_ptr<ui::ViewController> screen_ = ui::create<ui::ViewController>();
    std::shared_ptr<AttachmentMenuCell> menu_;
    // Filled by the menu's handler and by the strips' delete handlers, in the order of the calls.
    std::vector<cg::ImagePtr> added_;
    std::vector<std::shared_ptr<ImageAttachment>> deleted_;
};

TEST_F(AttachmentRowsTest, TheMenuSpreadsItsButtonsByThePictureButton) {
    struct Case {
        bool show;
        double offsets[4];
    };
    // The third case repeats the first, to show that hiding the picture button can be undone.
    const Case cases[] = {
        {true, {128, 0, -64, -128}}, {false, {96, 32, -32, -96}}, {true, {128, 0, -64, -128}}};
    // Read before any switch, so that the loop compares against the offset set by the layout.
    const double pictureOffset = menu_->imageButtonCenterXConstraint()->constant();
    for (const Case& c : cases) {
        menu_->setShowImageButton(c.show);
        SCOPED_TRACE(c.show);
        EXPECT_EQ(menu_->imageButton()->isHidden(), !c.show);
        EXPECT_EQ(menu_->descriptionButtonCenterXConstraint()->constant(), c.offsets[0]);
        EXPECT_EQ(menu_->checkNumberButtonCenterXConstraint()->constant(), c.offsets[1]);
        EXPECT_EQ(menu_->payeeButtonCenterXConstraint()->constant(), c.offsets[2]);
        EXPECT_EQ(menu_->classButtonCenterXConstraint()->constant(), c.offsets[3]);
        // The picture button keeps its own place.
        EXPECT_EQ(menu_->imageButtonCenterXConstraint()->constant(), pictureOffset);
    }
    // Laid out, the note button is left of the centre and the class button right of it.
    menu_->setFrame({0, 0, 320, 50});
    menu_->layoutIfNeeded();
    // A row 320 wide has its centre at 160, and a positive offset moves left: the note button
    // lands at 32, the picture button at 96 and the class button at 288.
    EXPECT_DOUBLE_EQ(menu_->descriptionButton()->center().x, 160 - 128);
    EXPECT_DOUBLE_EQ(menu_->imageButton()->center().x, 160 - 64);
    EXPECT_DOUBLE_EQ(menu_->classButton()->center().x, 160 + 128);
    EXPECT_EQ(menu_->classButton()->accessibilityIdentifier(), "menu.class");
}

TEST_F(AttachmentRowsTest, AnAddableButtonIsTheTintAtFourTenths) {
    const cg::Color tint(0.1, 0.5, 0.9, 1);
    // Set before setEnable, which reads the colour at the time of the call and does not follow
    // later changes.
    theme().current().namedColors["tintColor"] = tint;
    menu_->setEnable(true, menu_->payeeButton());
    menu_->setEnable(false, menu_->classButton());
    // The addable button is the paler one: its alpha becomes 0.4 while red stays 0.1. The other
    // keeps the tint's own alpha of 1.
    EXPECT_DOUBLE_EQ(menu_->payeeButton()->tintColor().alpha(), 0.4);
    EXPECT_DOUBLE_EQ(menu_->payeeButton()->tintColor().red(), tint.red());
    EXPECT_DOUBLE_EQ(menu_->classButton()->tintColor().alpha(), tint.alpha());
    // The same button goes back from 0.4 to 1, so the paler state leaves nothing behind.
    menu_->setEnable(false, menu_->payeeButton());
    EXPECT_DOUBLE_EQ(menu_->payeeButton()->tintColor().alpha(), tint.alpha());
}

// Uses a real transaction as the owner of the list, so that changes made through the row can be
// checked on the record and the list can be made to disappear.
TEST_F(AttachmentRowsTest, TheRowHoldsTheRecordsListWeaklyAndRemovesByIdentityOnce) {
    auto transaction = Transaction::create();
    auto first = attachment();
    auto second = attachment();
    transaction->imageList()->addObject(first);
    transaction->imageList()->addObject(second);
    auto row = strip(transaction->imageList());
    ASSERT_EQ(row->collectionView()->numberOfItemsInSection(0), 2);

    // Another picture, even with the same file, is not removed in a listed one's place.
    auto lookalike = attachment();
    row->deleteAttachment(lookalike);
    // An object of another type is accepted as an argument and ignored.
    row->deleteAttachment(Transaction::create());
    EXPECT_TRUE(deleted_.empty());

    row->deleteAttachment(second);
    // The viewer and the editor may both report the same removal: the second does nothing.
    row->deleteAttachment(second);
    ASSERT_EQ(deleted_.size(), 1u);
    EXPECT_EQ(deleted_[0], second);
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), 1);
    // The row edits the transaction's own list, so the record has lost the picture as well and the
    // first one remains.
    ASSERT_EQ(transaction->imageArray()->size(), 1u);
    EXPECT_EQ((*transaction->imageArray())[0], first);

    // Deleting the only picture leaves an empty strip.
    row->deleteAttachment(first);
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(deleted_.size(), 2u);

    // Drops the last strong reference to the transaction and with it the list. The row then
    // reports no list and no items, which a strong reference in the row would prevent.
    transaction.reset();
    EXPECT_EQ(row->imageArray(), nullptr);
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), 0);
}

TEST_F(AttachmentRowsTest, TheStripNeverDragsNorShowsDeleteButtons) {
    // Kept in a local variable for the whole test, since the row would lose a list that nobody
    // else holds.
    auto list = std::make_shared<ImageAttachmentList>();
    list->addObject(attachment());
    list->addObject(attachment());
    auto row = strip(list);
    ASSERT_NE(row->stripLayout(), nullptr);
    EXPECT_FALSE(row->stripLayout()->longPressGestureRecognizer()->isEnabled());
    // Editing is switched on by hand first, so the check shows that setting a list turns it off
    // and does not merely find it off.
    row->stripLayout()->setEditing(true);
    row->setImageArray(list);
    EXPECT_FALSE(row->stripLayout()->isEditing());
    auto item = std::dynamic_pointer_cast<ImageCollectionViewCell>(
        row->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(1, 0)));
    // The lookup gives null if the second item has no cell yet, and the checks below would then
    // dereference it.
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->hasDeleteButton());
    EXPECT_FALSE(item->isEditing());
    // Compares pointers: the cell shows the attachment's own image object.
    EXPECT_EQ(item->imageView()->image(),
              std::dynamic_pointer_cast<ImageAttachment>(list->objectAtIndex(1))->image());
    EXPECT_EQ(item->imageView()->layer()->cornerRadius(), 5);
    EXPECT_TRUE(item->imageView()->clipsToBounds());
    // Its delete action removes that very picture.
    auto shown = list->objectAtIndex(1);
    // The action works although the strip is not in editing mode. The picture was fetched
    // beforehand because index 1 no longer exists after the removal.
    item->deleteButtonClick();
    ASSERT_EQ(deleted_.size(), 1u);
    EXPECT_EQ(fnd::ObjectPtr(deleted_[0]), shown);
}

TEST_F(AttachmentRowsTest, RowHeightIsTheStripPlusTheTitlesShare) {
    auto list = std::make_shared<ImageAttachmentList>();
    auto row = strip(list);
    auto title = row->titleLabel();
    EXPECT_EQ(title->text(), "Images");
    EXPECT_EQ(title->frame().origin, fnd::Point(18, 2));
    // The title's share is its height plus 8, but at least 15: a label 20 high gives 28, while one
    // 5 high gives 13 and is raised to 15.
    const double titleShare = std::max(15.0, title->frame().size.height + 8);
    const double empty = row->cellHeight();
    // An empty list adds no strip height, so the title's share is all that remains.
    EXPECT_EQ(empty, std::round(titleShare));
    EXPECT_GE(empty, 15);

    list->addObject(attachment());
    row->setImageArray(list);
    const double content =
        row->collectionView()->collectionViewLayout()->collectionViewContentSize().height;
    EXPECT_GT(content, 0);
    // The sum is rounded, not its parts: 10.4 + 20.4 = 30.8 gives 31, while rounding each part
    // first would give 30.
    EXPECT_EQ(row->cellHeight(), std::round(content + titleShare));
}

TEST_F(AttachmentRowsTest, FirstUseAsksForTheLibraryAndResumesOnceAProcess) {
    // Scripts the answer to a prompt and leaves the current status undecided, so the tap has to
    // ask first.
    ui::PermissionScript::setPhotoLibraryAnswer(ui::PhotoAuthorizationStatus::Authorized);
    ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    menu_->addImageTap();
    ASSERT_TRUE(runUntilAnswered());
    // Exactly one prompt: the restarted flow finds the status decided and does not ask again.
    EXPECT_EQ(ui::PermissionScript::prompts(), std::vector<std::string>{"photoLibrary"});
    // The flow went on by itself to the choice of source.
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{"Photo Library", "Camera", "Cancel"}));
    EXPECT_EQ(ui::testing::presentedAlert()->preferredStyle(),
              ui::AlertControllerStyle::ActionSheet);
    // Closes the sheet, so that the empty screen checked after the second prompt means that
    // nothing new was shown.
    ASSERT_TRUE(ui::testing::tapAlertButton("Cancel"));
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);

    // A later prompt in the same process does not restart it.
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::NotDetermined);
    // The prompt is shown again, hence two in the record, but the flag set in the first round
    // stops the restart and no sheet follows.
    menu_->addImageTap();
    ASSERT_TRUE(runUntilAnswered());
    EXPECT_EQ(ui::PermissionScript::prompts().size(), 2u);
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);
    EXPECT_TRUE(added_.empty());
}

TEST_F(AttachmentRowsTest, WithoutACameraTheLibraryOpensAndThePictureArrivesAfterDismissal) {
    // The status is decided and no camera is announced, so the tap skips both the prompt and the
    // sheet.
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    menu_->imageButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ui::testing::runUntilIdle();
    auto picker = shownPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker, UIKitEnvironment::shared()->imagePickerController());
    EXPECT_EQ(picker->sourceType(), Source::PhotoLibrary);
    EXPECT_FALSE(picker->allowsEditing());
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    // The tint is applied when the presentation completes, so this holds only after the loop has
    // run idle.
    EXPECT_EQ(picker->view()->tintColor(), UIColorOrvane::standartButtonTintColor());
    const auto picture = plainPicture();
    ui::ImagePickerMediaInfo info;
    // With no edited picture given, the flow must fall back to the original one.
    info.originalImage = picture;
    ASSERT_TRUE(ui::testing::pickImage(info));
    ui::testing::runUntilIdle();
    EXPECT_EQ(shownPicker(), nullptr);
    // The picture arrives exactly once, and as the same object that was picked.
    ASSERT_EQ(added_.size(), 1u);
    EXPECT_EQ(added_[0], picture);

    // Cancelling hands nothing over.
    menu_->addImageTap();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::cancelImagePicker());
    ui::testing::runUntilIdle();
    EXPECT_EQ(added_.size(), 1u);
}

TEST_F(AttachmentRowsTest, RefusedAccessIsExplainedAndOpensNoPicker) {
    // One row per refusal. The permission of the source not chosen is granted, so the alert can
    // only come from the chosen one.
    struct Case {
        ui::PhotoAuthorizationStatus library;
        ui::CaptureAuthorizationStatus camera;
        const char* source;
        const char* title;
    };
    // Limited access to the library counts as a refusal here and leads to the same alert as
    // Denied.
    const Case cases[] = {
        {ui::PhotoAuthorizationStatus::Denied, ui::CaptureAuthorizationStatus::Authorized,
         "Photo Library", "No Access to Photos"},
        {ui::PhotoAuthorizationStatus::Limited, ui::CaptureAuthorizationStatus::Authorized,
         "Photo Library", "No Access to Photos"},
        {ui::PhotoAuthorizationStatus::Authorized, ui::CaptureAuthorizationStatus::Denied, "Camera",
         "No Access to the Camera"},
    };
    ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ui::PermissionScript::setPhotoLibraryStatus(c.library);
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, c.camera);
        menu_->addImageTap();
        // All statuses are decided, so no prompt is pending and running until idle is enough.
        ui::testing::runUntilIdle();
        ASSERT_TRUE(ui::testing::tapAlertButton(c.source));
        auto alert = ui::testing::presentedAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), c.title);
        EXPECT_EQ(alertButtons(), std::vector<std::string>{"OK"});
        // Closes the alert before the next case, which starts from the same screen and menu.
        ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
        EXPECT_EQ(shownPicker(), nullptr);
    }
}

TEST_F(AttachmentRowsTest, TheFirstCameraGrantAtThePromptOpensTheCameraOnce) {
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::NotDetermined);
    // A refusal comes first. It must not use up the single restart, or the grant that follows
    // would open nothing.
    ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, false);
    // Enters the flow past the sheet, so that this test depends on the camera prompt alone.
    menu_->showImagePickerWithSourceType(Source::Camera);
    ASSERT_TRUE(runUntilAnswered());
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);

    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::NotDetermined);
    ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, true);
    menu_->showImagePickerWithSourceType(Source::Camera);
    // Waits for the picker itself and not merely for the answer, as the grant has to travel back
    // into the menu before anything is shown.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return shownPicker() != nullptr; }));
    ui::testing::runUntilIdle();
    EXPECT_EQ(shownPicker()->sourceType(), Source::Camera);
    ASSERT_TRUE(ui::testing::cancelImagePicker());
    ui::testing::runUntilIdle();

    // A later grant at the prompt does not open it again.
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::NotDetermined);
    // The scripted answer is still a grant from the round before. Just the status was reset, so
    // the prompt returns, yet the used-up restart keeps the picker closed.
    menu_->showImagePickerWithSourceType(Source::Camera);
    ASSERT_TRUE(runUntilAnswered());
    EXPECT_EQ(shownPicker(), nullptr);
}

TEST_F(AttachmentRowsTest, OnATabletTheLibraryIsAFormSheet) {
    // Set before the picker is requested, because the menu reads the environment while it prepares
    // the presentation.
    setEnvironment(ui::Environment::pad());
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                           ui::CaptureAuthorizationStatus::Authorized);
    ui::ImagePickerScript::setSourceTypeAvailable(Source::Camera, true);
    menu_->showImagePickerWithSourceType(Source::PhotoLibrary);
    ui::testing::runUntilIdle();
    ASSERT_NE(shownPicker(), nullptr);
    EXPECT_EQ(shownPicker()->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    // The size comes from PhotoManager's form sheet constants, so a change there has to be
    // repeated here.
    EXPECT_EQ(shownPicker()->preferredContentSize(), fnd::Size(540, 620));
    // The same picker object serves both sources, so it has to be dismissed before it can be
    // presented again.
    ASSERT_TRUE(ui::testing::cancelImagePicker());
    ui::testing::runUntilIdle();
    menu_->showImagePickerWithSourceType(Source::Camera);
    ui::testing::runUntilIdle();
    ASSERT_NE(shownPicker(), nullptr);
    // The picker was a form sheet a moment ago, so this also shows that the style is set anew for
    // each presentation.
    EXPECT_EQ(shownPicker()->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
}

}  // namespace
}  // namespace orv
