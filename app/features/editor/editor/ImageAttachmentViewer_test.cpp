/*
 * Drives the attachment viewer from outside, through taps, drags and alert buttons, and checks
 * what the screen, the strip and the picture list hold afterwards. Each test fills a list, hands
 * that same list to a strip row, taps a picture to present the viewer inside a navigation
 * controller, and then inspects the pages. The list is shared by the test and the row, so a
 * deletion confirmed in the viewer must show up in the list, the strip and the handler's record
 * alike. The event loop is run until idle after every simulated gesture, since results are read
 * directly afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/ImageAttachment.h"
#include "app/core/model/ImageAttachmentList.h"
#include "app/features/editor/editor/ImageAttachmentCell.h"
#include "app/features/editor/editor/ImageAttachmentViewController.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// A width or height of zero or less gives an attachment with no image at all, which is how a test
// gets a page with nothing to show. Otherwise every pixel has the same colour, as only the size
// matters here.
std::shared_ptr<ImageAttachment> pictureOfSize(int width, int height) {
    auto made = ImageAttachment::create();
    if (width > 0 && height > 0) {
        made->setImage(cg::Image::imageWithPixels(
            width, height, std::vector<cg::Pixel>(size_t(width) * size_t(height), {90, 40, 10, 255})));
    }
    return made;
}

// The editor's side: a screen with the attachments row over a list the test owns, as the edited
// record owns it. The viewer is opened by tapping a picture of the strip.
class ImageViewerTest : public testing::UIKitTest {
protected:
    // The window is on screen before any row is added, so that later taps have a live view
    // hierarchy to land in.
    ImageViewerTest() {
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }

    // Pictures are appended to whatever list_ already holds, and row_ is replaced by a new row. A
    // test that calls this twice therefore needs a fresh list_ first and has to take the old row
    // off the screen itself.
    void fill(const std::vector<std::shared_ptr<ImageAttachment>>& pictures) {
        for (const auto& picture : pictures) {
            list_->addObject(picture);
        }
        row_ = ui::Layouts::firstOfClass<ImageAttachmentCell>(ImageAttachmentCell::kClassName);
        row_->setViewController(screen_);
        // The row gets the list itself and not a copy, so the tests can watch its deletions
        // through list_.
        row_->setImageArray(list_);
        // Each removal reported by the row is recorded in order, which lets a test tell one report
        // from none or two.
        row_->setReturnDeleteImageHandler(
            [this](const std::shared_ptr<ImageAttachment>& removed) { deleted_.push_back(removed); });
        row_->setFrame({0, 100, 320, row_->cellHeight()});
        screen_->view()->addSubview(row_);
        // The strip needs its tiles laid out before open() can tap one of them.
        row_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    void fillPlain(size_t count) {
        std::vector<std::shared_ptr<ImageAttachment>> pictures;
        for (size_t i = 0; i < count; ++i) {
            // Widths grow by 10, so five pictures run from 40x30 to 80x30 and no two have the same
            // shape.
            pictures.push_back(pictureOfSize(40 + int(i) * 10, 30));
        }
        fill(pictures);
    }

    // Taps the strip's picture `index` and answers the viewer shown.
    std::shared_ptr<ImageAttachmentViewController> open(size_t index) {
        // The index counts from zero within section 0, the strip's only section used here.
        ui::input::tapItem(row_->collectionView(), ui::IndexPath::forItem(int64_t(index), 0));
        ui::testing::runUntilIdle();
        auto navigation =
            std::dynamic_pointer_cast<ui::NavigationController>(screen_->presentedViewController());
        // Null means that nothing was presented, or something other than a navigation controller.
        // Callers assert on the result before using it.
        if (!navigation) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<ImageAttachmentViewController>(
            navigation->topViewController());
    }

    // Deletion takes two steps: the bar button raises an alert, and only its Delete button goes
    // through with it. A failed assertion here returns from this helper alone, so the caller still
    // runs its own checks.
    void deleteShown(const std::shared_ptr<ImageAttachmentViewController>& viewer) {
        ui::input::tap(viewer->deleteButtonItem());
        ui::testing::runUntilIdle();
        ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    std::shared_ptr<ui::ViewController> screen_ = ui::create<ui::ViewController>();
    std::shared_ptr<ImageAttachmentList> list_ = std::make_shared<ImageAttachmentList>();
    std::shared_ptr<ImageAttachmentCell> row_;
    std::vector<std::shared_ptr<ImageAttachment>> deleted_;
};

TEST_F(ImageViewerTest, OpensAtTheTappedPictureWithEveryPageFittedAndCentred) {
    // Small (enlarged), wide, tall, exactly the page's ratio, and one without a picture.
    fill({pictureOfSize(8, 6), pictureOfSize(1000, 200), pictureOfSize(100, 2000),
          pictureOfSize(160, 240), pictureOfSize(0, 0)});
    auto viewer = open(2);
    ASSERT_TRUE(viewer);
    auto navigation = viewer->navigationController();
    EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    // The index counts from zero and the title from one, so the third picture is index 2 and reads
    // "3 of 5".
    EXPECT_EQ(viewer->currentIndex(), 2u);
    EXPECT_EQ(viewer->title(), "3 of 5");

    auto pager = viewer->scrollView();
    const double W = pager->bounds().width();
    const double H = pager->bounds().height();
    ASSERT_GT(W, 0);
    // Pages stand side by side, each as wide as the pager, so page 2 starts at 2 * W and five
    // pages need a content width of 5 * W.
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, 2 * W);
    EXPECT_EQ(pager->contentSize(), (fnd::Size{5 * W, H}));
    ASSERT_EQ(viewer->views().size(), 5u);

    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& page = viewer->views()[i];
        EXPECT_EQ(page->frame(), (fnd::Rect{W * double(i), 0, W, H}));
        EXPECT_EQ(page->imageAttachment(), list_->objectAtIndex(i));
        auto zoom = page->scrollView();
        const auto image = page->imageAttachment()->image();
        const double w = image ? image->size().width : 0;
        const double h = image ? image->size().height : 0;
        // The smaller ratio is the largest scale at which both sides still fit. On a page of 320
        // by 400, say, the 1000x200 picture gets min(0.32, 2) = 0.32 and shows as 320x80, while
        // the 8x6 one gets min(40, 66.7) = 40 and is enlarged to 320x240. A missing picture counts
        // as scale 0, which also avoids dividing by zero.
        const double fit = w == 0 ? 0 : std::min(W / w, H / h);
        EXPECT_DOUBLE_EQ(zoom->minimumZoomScale(), fit);
        // The zoom range hangs on the fit and not on the picture's own pixels: every page starts
        // at its minimum and can grow to three times that.
        EXPECT_DOUBLE_EQ(zoom->maximumZoomScale(), 3 * fit);
        EXPECT_DOUBLE_EQ(zoom->zoomScale(), fit);
        // With no picture both limits are 0 and there is no frame to measure.
        if (fit == 0) {
            continue;
        }
        const fnd::Rect shown = page->imageView()->frame();
        // The sizes come from a division followed by a multiplication, so a tiny rounding
        // difference is allowed.
        EXPECT_NEAR(shown.width(), w * fit, 1e-9);
        EXPECT_NEAR(shown.height(), h * fit, 1e-9);
        // The fitted picture fills one side and is centred along the other.
        EXPECT_NEAR(shown.origin.x, (W - shown.width()) / 2, 1e-9);
        EXPECT_NEAR(shown.origin.y, (H - shown.height()) / 2, 1e-9);
        EXPECT_TRUE(std::abs(shown.width() - W) < 1e-9 || std::abs(shown.height() - H) < 1e-9);
    }
}

TEST_F(ImageViewerTest, ZoomKeepsThePictureCentredAndPagingAwayZoomsOtherPagesBackOut) {
    fillPlain(5);
    auto viewer = open(2);
    ASSERT_TRUE(viewer);
    auto pager = viewer->scrollView();
    const double W = pager->bounds().width();
    const double H = pager->bounds().height();

    // Page 1 (off screen) zoomed in: wider than the page, so it sits at the left edge.
    auto zoomed = viewer->views()[1]->scrollView();
    // Page 1 holds the 50x30 picture. On a page of 320 by 400, say, it fits at 6.4 and reaches
    // 19.2 at most, which makes it 960 wide. Centring applies only while the picture is narrower
    // than the page, hence the origin of 0 below.
    zoomed->setZoomScale(zoomed->maximumZoomScale());
    EXPECT_DOUBLE_EQ(zoomed->zoomScale(), zoomed->maximumZoomScale());
    EXPECT_DOUBLE_EQ(viewer->views()[1]->imageView()->frame().origin.x, 0);
    EXPECT_GT(zoomed->contentSize().width, W);
    // Asked past the maximum, it stays at three times the fit.
    zoomed->setZoomScale(zoomed->maximumZoomScale() * 2);
    EXPECT_DOUBLE_EQ(zoomed->zoomScale(), 3 * zoomed->minimumZoomScale());

    // A flick from page 3 to page 4.
    ui::input::panAt(window_, {W * 0.8, H / 2}, {W * 0.4, H / 2});
    // The finger travels 0.4 of the page width to the left, and the pager must come to rest on a
    // whole page: from 2 * W to 3 * W.
    ui::testing::runUntilIdle();
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, 3 * W);
    EXPECT_EQ(viewer->currentIndex(), 3u);
    EXPECT_EQ(viewer->title(), "4 of 5");
    // Page 1 is neither the page that was left nor the one arrived at, so this shows that zoom is
    // reset on pages further away too.
    EXPECT_DOUBLE_EQ(zoomed->zoomScale(), zoomed->minimumZoomScale());
    const fnd::Rect back = viewer->views()[1]->imageView()->frame();
    EXPECT_NEAR(back.origin.x, (W - back.width()) / 2, 1e-9);
}

TEST_F(ImageViewerTest, DeletingMovesToTheRightPageAndLaysTheRestOutAgain) {
    // `opened` and `shownAfter` are indices from zero. After a deletion the next picture slides
    // into the same index, so the index stays put unless the last picture went: five pictures
    // opened at 4 leave four, and the index drops to 3.
    struct Case {
        const char* name;
        size_t count;
        size_t opened;
        size_t shownAfter;
        const char* titleAfter;
    };
    const Case cases[] = {
        {"last of five", 5, 4, 3, "4 of 4"},
        {"middle of five", 5, 2, 2, "3 of 4"},
        {"first of two", 2, 0, 0, "1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // fill() appends, so each case needs its own list, and an emptied record for the count of
        // one below to hold.
        list_ = std::make_shared<ImageAttachmentList>();
        deleted_.clear();
        fillPlain(c.count);
        // A copy taken before the deletion. The same entry is erased from it further down, which
        // gives the expected order of the list and of the pages.
        std::vector<fnd::ObjectPtr> before = *list_->items();
        auto viewer = open(c.opened);
        ASSERT_TRUE(viewer);
        auto pager = viewer->scrollView();
        const double W = pager->bounds().width();
        // Holding the page here keeps it alive after the viewer drops it, so its missing superview
        // can be checked.
        auto removedPage = viewer->views()[c.opened];

        deleteShown(viewer);

        // The row removed the picture from the record's list and reported it once.
        ASSERT_EQ(deleted_.size(), 1u);
        EXPECT_EQ(deleted_[0], before[c.opened]);
        before.erase(before.begin() + std::ptrdiff_t(c.opened));
        EXPECT_EQ(*list_->items(), before);
        EXPECT_EQ(row_->collectionView()->numberOfItemsInSection(0), int64_t(c.count - 1));

        EXPECT_EQ(viewer->currentIndex(), c.shownAfter);
        EXPECT_EQ(viewer->title(), c.titleAfter);
        EXPECT_FALSE(removedPage->superview());
        ASSERT_EQ(viewer->views().size(), c.count - 1);
        for (size_t i = 0; i < viewer->views().size(); ++i) {
            // Pages behind the removed one move up by one width: in the middle case, the page that
            // began at 3 * W must now begin at 2 * W.
            EXPECT_DOUBLE_EQ(viewer->views()[i]->frame().origin.x, W * double(i));
            EXPECT_EQ(viewer->views()[i]->imageAttachment(), before[i]);
        }
        EXPECT_DOUBLE_EQ(pager->contentSize().width, W * double(c.count - 1));
        EXPECT_DOUBLE_EQ(pager->contentOffset().x, W * double(c.shownAfter));
        // Pictures remain, so the viewer has to stay open.
        EXPECT_EQ(screen_->presentedViewController(), viewer->navigationController());

        // The next case reuses screen_ and puts its row in the same place, so both the viewer and
        // the old row have to go first.
        screen_->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        row_->removeFromSuperview();
    }
}

TEST_F(ImageViewerTest, DeletingTheOnlyPictureEmptiesTheListAndClosesTheViewer) {
    fillPlain(1);
    auto only = list_->objectAtIndex(0);
    auto viewer = open(0);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->title(), "1 of 1");
    // Cancel leaves everything as it was.
    ui::input::tap(viewer->deleteButtonItem());
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton("Cancel"));
    // Cancelling must leave the list alone and must not call the row's delete handler either.
    EXPECT_EQ(list_->count(), 1u);
    EXPECT_TRUE(deleted_.empty());

    deleteShown(viewer);
    EXPECT_EQ(list_->count(), 0u);
    ASSERT_EQ(deleted_.size(), 1u);
    EXPECT_EQ(deleted_[0], only);
    // No page is left to show, so the viewer closes itself and the test does not dismiss it.
    EXPECT_FALSE(screen_->presentedViewController());
    EXPECT_EQ(row_->collectionView()->numberOfItemsInSection(0), 0);
}

TEST_F(ImageViewerTest, ASingleTapHidesBothBarsOnBlackAndASecondBringsThemBack) {
    fillPlain(2);
    auto viewer = open(1);
    ASSERT_TRUE(viewer);
    auto bar = viewer->navigationController()->navigationBar();
    auto tools = viewer->toolbar();
    // tapAt takes window coordinates, so the pager's bounds are converted before the middle is
    // worked out. A frame at (0, 64) of 320x400, say, gives the point (160, 264).
    const fnd::Rect pagerFrame = viewer->scrollView()->convertRectToView(
        viewer->scrollView()->bounds(), window_.get());
    const fnd::Point middle{pagerFrame.origin.x + pagerFrame.width() / 2,
                            pagerFrame.origin.y + pagerFrame.height() / 2};
    struct Step {
        bool shown;
        double alpha;
        cg::Color background;
    };
    // The order matters: the viewer opens with its bars shown, the first tap hides them, and the
    // second step starts from the state the first one left.
    for (const Step& step : {Step{false, 0, cg::Color::black()}, Step{true, 1, cg::Color::white()}}) {
        SCOPED_TRACE(step.shown);
        ui::input::tapAt(window_, middle);
        ui::testing::runUntilIdle();
        EXPECT_EQ(viewer->showBars(), step.shown);
        EXPECT_DOUBLE_EQ(bar->alpha(), step.alpha);
        EXPECT_DOUBLE_EQ(tools->alpha(), step.alpha);
        // Interaction goes off together with the alpha, so that an invisible bar cannot take a
        // tap.
        EXPECT_EQ(bar->isUserInteractionEnabled(), step.shown);
        EXPECT_EQ(tools->isUserInteractionEnabled(), step.shown);
        EXPECT_EQ(viewer->view()->backgroundColor(), std::optional<cg::Color>(step.background));
    }
    // The pictures were not touched by the taps.
    EXPECT_EQ(list_->count(), 2u);
    EXPECT_EQ(viewer->currentIndex(), 1u);
}

TEST_F(ImageViewerTest, ShareOffersTheShownPictureAndAnchorsToTheItemOnATablet) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        // Set before the row, the viewer and the sheet are made, so that all three are built for
        // the device under test.
        setEnvironment(pad ? ui::Environment::pad() : ui::Environment::phone());
        list_ = std::make_shared<ImageAttachmentList>();
        fillPlain(3);
        auto viewer = open(1);
        ASSERT_TRUE(viewer);
        ui::input::tap(viewer->shareButtonItem());
        ui::testing::runUntilIdle();
        // The sheet is presented by the viewer and not by screen_, which is still presenting the
        // viewer's navigation controller.
        auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(
            viewer->presentedViewController());
        ASSERT_TRUE(sheet);
        auto items = sheet->placeholderItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].kind, ui::ActivityItem::Kind::Image);
        // Index 1 is the picture that was opened, and it must be the only item offered.
        EXPECT_EQ(items[0].image,
                  std::dynamic_pointer_cast<ImageAttachment>(list_->objectAtIndex(1))->image());
        EXPECT_EQ(window_->ownTintColor(), UIColorOrvane::standartButtonTintColor());
        if (pad) {
            EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
            auto popover = sheet->popoverPresentationController();
            // A popover needs something to point at. Here it is the share button, with the arrow
            // pointing down at it.
            EXPECT_EQ(popover->barButtonItem(), viewer->shareButtonItem());
            EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Down);
        } else {
            EXPECT_NE(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
        }
        // This dismisses the sheet above the viewer and leaves the viewer itself, which the Close
        // button then has to end.
        viewer->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        // Close ends the viewer.
        ui::input::tap(viewer->closeButtonItem());
        ui::testing::runUntilIdle();
        EXPECT_FALSE(screen_->presentedViewController());
        row_->removeFromSuperview();
    }
}

}  // namespace
}  // namespace orv
