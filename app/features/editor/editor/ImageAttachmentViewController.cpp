/*
 * Shows pictures as pages side by side in a paging scroll view, each page with a zooming scroll
 * view of its own. A page fits and centres its picture, while the controller keeps the page order,
 * the current index, the bars and their actions. loadView makes the views, viewDidLoad makes one
 * page per list entry, and the fit follows in viewWillAppear or when the pager's size changes. The
 * list and views_ run in parallel under one currentIndex_, so a deletion must take the same
 * position out of both: the handler shortens the list, then the controller drops the page.
 */
#include "app/features/editor/editor/ImageAttachmentViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/ImageAttachmentList.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

namespace orv {

// MARK: - ImageAttachmentView

void ImageAttachmentView::didInit() {
    ui::View::didInit();
    const fnd::Rect page = bounds();
    scrollView_ = ui::create<ui::ScrollView>(page);
    scrollView_->setBackgroundColor(cg::Color::clear());
    scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setBounces(false);
    // The page is the delegate of its own scroll view, so zooming is handled here and does not
    // reach the controller, which listens to the outer pager.
    scrollView_->setDelegate(self<ImageAttachmentView>());
    addSubview(scrollView_);
    imageView_ = ui::create<ui::ImageView>(page);
    imageView_->setBackgroundColor(cg::Color::clear());
    scrollView_->addSubview(imageView_);
}

// Sets only the picture and its unscaled size; layoutScrollView has to follow to fit it to the
// page.
void ImageAttachmentView::setImageAttachment(std::shared_ptr<ImageAttachment> attachment) {
    imageAttachment_ = std::move(attachment);
    cg::ImagePtr image = imageAttachment_ ? imageAttachment_->image() : nullptr;
    const fnd::Size size = image ? image->size() : fnd::Size{};
    // The picture at its own size: the zoom scales that view as a whole.
    imageView_->setTransform(cg::AffineTransform::identity());
    imageView_->setImage(image);
    // Set after the transform is reset: under a leftover zoom, a frame of this size would give the
    // view different bounds, and the fit is computed from the bounds.
    imageView_->setFrame({0, 0, size.width, size.height});
    scrollView_->setContentSize(size);
}

void ImageAttachmentView::layoutScrollView() {
    // The zooming view fills the page (its size may have changed since the last fit).
    scrollView_->setFrame(bounds());
    // Bounds leave out the zoom transform, so the fit comes out the same whatever the current zoom
    // is.
    const fnd::Size picture = imageView_->bounds().size;
    const fnd::Size page = scrollView_->bounds().size;
    // Without a picture the size is 0; the fit then stays 0 and the division is skipped.
    double fit = 0;
    if (picture.width != 0 && picture.height != 0) {
        // On a page of 320 × 480, a 640 × 480 picture has the ratios 0.5 and 1, so it is fitted at
        // 0.5 and zooms up to 1.5. A 100 × 100 picture is enlarged to 3.2.
        fit = std::min(page.width / picture.width, page.height / picture.height);
    }
    // The limits are set before the scale, so that the new scale already lies within them.
    scrollView_->setMinimumZoomScale(fit);
    scrollView_->setMaximumZoomScale(kMaximumZoomFactor * fit);
    scrollView_->setZoomScale(fit);
    centerScrollViewContents();
}

// Centres each axis on its own. A picture shown at 320 × 240 on a page of 320 × 480 gets x = 0 and
// y = (480 - 240) / 2 = 120. An axis on which the picture is larger starts at 0, so that scrolling
// can reach its whole length.
void ImageAttachmentView::centerScrollViewContents() {
    const fnd::Size page = scrollView_->bounds().size;
    fnd::Rect frame = imageView_->frame();
    frame.origin.x = frame.width() < page.width ? (page.width - frame.width()) / 2 : 0;
    frame.origin.y = frame.height() < page.height ? (page.height - frame.height()) / 2 : 0;
    imageView_->setFrame(frame);
}

std::shared_ptr<ui::View> ImageAttachmentView::viewForZoomingInScrollView(ui::ScrollView&) {
    return imageView_;
}

void ImageAttachmentView::scrollViewDidZoom(ui::ScrollView&) {
    // Each zoom step changes the size of the picture's frame, so the margins have to be worked out
    // again.
    centerScrollViewContents();
}

// MARK: - ImageAttachmentViewController

size_t ImageAttachmentViewController::attachmentCount() const {
    auto list = imageArray();
    return list ? list->count() : 0;
}

double ImageAttachmentViewController::pageWidth() const {
    // 0 until loadView has made the pager.
    return scrollView_ ? scrollView_->bounds().width() : 0;
}

double ImageAttachmentViewController::pageHeight() const {
    return scrollView_ ? scrollView_->bounds().height() : 0;
}

void ImageAttachmentViewController::setCurrentIndex(size_t index) {
    currentIndex_ = index;
    updateTitle();
}

void ImageAttachmentViewController::loadView() {
    auto root = ui::create<ui::View>(fnd::Rect(0, 0, 320, 480));
    setView(root);
    showBars_ = true;
    root->setBackgroundColor(cg::Color::white());

    closeButtonItem_ =
        ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"), ui::BarButtonItemStyle::Plain);
    closeButtonItem_->setAccessibilityIdentifier(kCloseId);
    // The controller holds the bar items and they hold their actions, so the actions capture it
    // weakly to avoid a cycle.
    std::weak_ptr<ImageAttachmentViewController> weak = self<ImageAttachmentViewController>();
    closeButtonItem_->setAction([weak](ui::BarButtonItem&) {
        if (auto screen = weak.lock()) {
            screen->closeButtonItemAction();
        }
    });
    navigationItem()->setLeftBarButtonItem(closeButtonItem_);

    shareButtonItem_ = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Action);
    shareButtonItem_->setAccessibilityIdentifier(kShareId);
    shareButtonItem_->setAction([weak](ui::BarButtonItem&) {
        if (auto screen = weak.lock()) {
            screen->shareButtonItemAction();
        }
    });
    deleteButtonItem_ = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Trash);
    // The stock pictures have no size of their own here: both items take a square touch area.
    shareButtonItem_->setWidth(kToolbarItemWidth);
    deleteButtonItem_->setWidth(kToolbarItemWidth);
    deleteButtonItem_->setAccessibilityIdentifier(kDeleteId);
    deleteButtonItem_->setAction([weak](ui::BarButtonItem&) {
        if (auto screen = weak.lock()) {
            screen->deleteButtonItemAction();
        }
    });

    scrollView_ = ui::create<ui::ScrollView>(root->bounds());
    scrollView_->setPagingEnabled(true);
    scrollView_->setDelegate(self<ImageAttachmentViewController>());
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setBackgroundColor(cg::Color::clear());
    scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    scrollView_->setAlwaysBounceVertical(false);
    // Automatic insets for the bars would add vertical room to scroll, although a page is exactly
    // as high as the pager.
    scrollView_->setContentInsetAdjustmentBehavior(
        ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    root->addSubview(scrollView_);
    auto tapRecognizer = ui::create<ui::TapGestureRecognizer>();
    tapRecognizer->addTarget(self<ImageAttachmentViewController>(),
                             &ImageAttachmentViewController::tap);
    scrollView_->addGestureRecognizer(tapRecognizer);

    // The tool bar along the bottom, over the pages as the navigation bar is over them at the top.
    const double barHeight = ui::Toolbar::kHeight;
    toolbar_ = ui::create<ui::Toolbar>(
        fnd::Rect(0, root->bounds().height() - barHeight, root->bounds().width(), barHeight));
    toolbar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    toolbar_->setTintColor(UIColorOrvane::standartButtonTintColor());
    toolbar_->setItems({shareButtonItem_,
                        ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace),
                        deleteButtonItem_});
    root->addSubview(toolbar_);
}

void ImageAttachmentViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Loading the view again must not leave pages of an earlier view in the list.
    views_.clear();
    auto list = imageArray();
    const size_t count = attachmentCount();
    const double width = pageWidth();
    const double height = pageHeight();
    // With three pictures on a pager 320 wide, the content is 960 wide and the pages start at 0,
    // 320 and 640.
    scrollView_->setContentSize({width * static_cast<double>(count), height});
    for (size_t i = 0; i < count; ++i) {
        auto page = ui::create<ImageAttachmentView>(fnd::Rect(
            width * static_cast<double>(i), scrollView_->bounds().origin.y, width, height));
        // The list is null only when the count is 0, and then this loop does not run.
        page->setImageAttachment(std::dynamic_pointer_cast<ImageAttachment>(list->objectAtIndex(i)));
        scrollView_->addSubview(page);
        views_.push_back(page);
    }
    // The selected index is read only here, so changing it after the view has loaded does not move
    // the pager.
    setCurrentIndex(selectedIndex_);
    scrollToCurrentPage();
}

void ImageAttachmentViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The order matters: the fit of a page depends on its frame, and the scroll position on the
    // page width.
    layPagesOut();
    for (const auto& page : views_) {
        page->layoutScrollView();
    }
    scrollToCurrentPage();
}

void ImageAttachmentViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // The pager's size is final only once the screen is laid out in its container.
    const fnd::Size size = scrollView_->bounds().size;
    // A layout pass that leaves the size unchanged stops here; otherwise it would reset the zoom
    // the user has chosen.
    if (size == laidOutSize_) {
        return;
    }
    layPagesOut();
    for (const auto& page : views_) {
        page->layoutScrollView();
    }
    scrollToCurrentPage();
}

void ImageAttachmentViewController::layPagesOut() {
    // Remembered so that viewDidLayoutSubviews can tell a new size from a repeated pass.
    laidOutSize_ = scrollView_->bounds().size;
    const double width = pageWidth();
    const double height = pageHeight();
    scrollView_->setContentSize({width * static_cast<double>(attachmentCount()), height});
    for (size_t i = 0; i < views_.size(); ++i) {
        // The position follows from the index in views_, so another call closes the gap after a
        // deletion: at width 320, the page after a removed second one moves from 640 to 320.
        views_[i]->setFrame({width * static_cast<double>(i), 0, width, height});
    }
}

void ImageAttachmentViewController::scrollToCurrentPage() {
    const double width = pageWidth();
    // The rectangle is exactly one page, so showing it brings the offset to that page's left edge:
    // index 2 at width 320 gives 640.
    scrollView_->scrollRectToVisible(
        {width * static_cast<double>(currentIndex_), 0, width, pageHeight()}, false);
}

void ImageAttachmentViewController::updateTitle() {
    // Indices start at 0 but the title counts from 1: index 1 of three pictures passes "2" and "3"
    // to the localized pattern.
    setTitle(formatLocalized(localizedText("FromTitle"), {std::to_string(currentIndex_ + 1),
                                                           std::to_string(attachmentCount())}));
}

void ImageAttachmentViewController::updateCurrentIndex() {
    const double width = pageWidth();
    size_t index = 0;
    // A pager without width gives index 0 instead of a division by 0. At width 320, an offset of
    // 640 gives 2 and one of 630 gives 1. A negative offset also gives 0, as a negative number
    // must not be converted to size_t.
    if (width > 0) {
        const double pages = std::trunc(scrollView_->contentOffset().x / width);
        index = pages > 0 ? static_cast<size_t>(pages) : 0;
    }
    currentIndex_ = index;
    for (size_t i = 0; i < views_.size(); ++i) {
        if (i != currentIndex_) {
            auto pager = views_[i]->scrollView();
            // The minimum zoom is the fitted size, so a page that was left zoomed in is whole
            // again when the user comes back to it.
            pager->setZoomScale(pager->minimumZoomScale());
        }
    }
    updateTitle();
}

void ImageAttachmentViewController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // If the pager is still moving, its offset is not final yet, and scrollViewDidEndDecelerating
    // does the update instead.
    if (!willDecelerate) {
        updateCurrentIndex();
    }
}

void ImageAttachmentViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    updateCurrentIndex();
}

void ImageAttachmentViewController::tap(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::Ended) {
        return;
    }
    showBars_ = !showBars_;
    applyBarsVisibility();
}

void ImageAttachmentViewController::applyBarsVisibility() {
    auto navigation = navigationController();
    std::shared_ptr<ui::NavigationBar> navigationBar =
        navigation ? navigation->navigationBar() : nullptr;
    if (navigationBar) {
        // Interaction is switched at once, outside the animation, so bars that are fading out no
        // longer take touches. Without a navigation controller only the tool bar is handled.
        navigationBar->setUserInteractionEnabled(showBars_);
    }
    toolbar_->setUserInteractionEnabled(showBars_);
    // A copy for the animation block, which then needs no reference to the controller; the views
    // are captured weakly.
    const bool shown = showBars_;
    std::weak_ptr<ui::View> root = view();
    std::weak_ptr<ui::Toolbar> toolbar = toolbar_;
    std::weak_ptr<ui::NavigationBar> bar = navigationBar;
    ui::View::animateWithDuration(kBarsDuration, [root, toolbar, bar, shown] {
        const double alpha = shown ? 1 : 0;
        if (auto b = bar.lock()) {
            b->setAlpha(alpha);
        }
        if (auto t = toolbar.lock()) {
            t->setAlpha(alpha);
        }
        if (auto r = root.lock()) {
            r->setBackgroundColor(shown ? cg::Color::white() : cg::Color::black());
        }
    });
}

void ImageAttachmentViewController::closeButtonItemAction() {
    dismissViewControllerAnimated(true, nullptr);
}

void ImageAttachmentViewController::shareButtonItemAction() {
    auto list = imageArray();
    if (!list || currentIndex_ >= list->count()) {
        return;
    }
    auto attachment = std::dynamic_pointer_cast<ImageAttachment>(list->objectAtIndex(currentIndex_));
    if (!attachment) {
        return;
    }
    if (auto window = ui::Application::sharedApplication()->keyWindow()) {
        // Views without a tint of their own inherit the window's, so it is set before the sheet is
        // presented.
        window->setTintColor(UIColorOrvane::standartButtonTintColor());
    }
    auto sheet = ui::create<ui::ActivityViewController>(
        std::vector<std::shared_ptr<ui::ActivityItemSource>>{std::make_shared<ui::FixedActivityItem>(
            ui::ActivityItem::picture(attachment->image()))});
    // On iPad the sheet is a popover and needs an anchor. The share item sits in the bottom bar,
    // so the arrow points down and the popover stands above it.
    if (ui::Environment::current().isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        auto popover = sheet->popoverPresentationController();
        popover->setBarButtonItem(shareButtonItem_);
        popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Down);
    }
    presentViewController(sheet, true, nullptr);
}

void ImageAttachmentViewController::deleteButtonItemAction() {
    auto sheet = OVAlertModel::alertWithTitle(std::nullopt, std::nullopt, OVAlertModel::ActionSheet);
    std::weak_ptr<ImageAttachmentViewController> weak = self<ImageAttachmentViewController>();
    sheet->addAction(OVAlertAction::actionWithTitle(
        localizedText("DeleteShortButtonTitle"), OVAlertAction::Destructive,
        [weak](const OVAlertAction&) {
            if (auto screen = weak.lock()) {
                screen->deleteCurrentItem();
            }
        }));
    sheet->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"),
                                                    OVAlertAction::Cancel, nullptr));
    // On iPad the sheet is anchored to the trash item; elsewhere it is presented without an
    // anchor.
    if (ui::Environment::current().isPad()) {
        UIViewControllerOVAlertModel::presentAlert(*this, sheet, deleteButtonItem_);
    } else {
        UIViewControllerOVAlertModel::presentAlert(*this, sheet);
    }
}

void ImageAttachmentViewController::deleteCurrentItem() {
    auto list = imageArray();
    // The index has to be valid in both the list and views_, since both are used with it below.
    if (!list || currentIndex_ >= list->count() || currentIndex_ >= views_.size()) {
        return;
    }
    auto attachment = std::dynamic_pointer_cast<ImageAttachment>(list->objectAtIndex(currentIndex_));
    if (returnDeleteImageHandler_) {
        // The handler has to take the picture out of the list before it returns, because the count
        // is read right after it. The local pointer keeps the attachment alive meanwhile.
        returnDeleteImageHandler_(attachment);
    }
    if (attachmentCount() == 0) {
        closeButtonItemAction();
        return;
    }
    auto removed = views_[currentIndex_];
    views_.erase(views_.begin() + static_cast<std::ptrdiff_t>(currentIndex_));
    // When the last page goes, the one before it becomes current: deleting index 2 of three leaves
    // two pages, and the index becomes 1.
    if (currentIndex_ >= views_.size()) {
        setCurrentIndex(currentIndex_ - 1);
    } else {
        // The next page takes over the index. The offset has not moved, so reading it again keeps
        // the index of a resting pager, while the title gets the new count and the other pages
        // zoom back out.
        updateCurrentIndex();
    }
    std::weak_ptr<ImageAttachmentViewController> weak = self<ImageAttachmentViewController>();
    // The deletion is shown in two steps: the page shrinks to a tenth, then the remaining pages
    // close up. The blocks hold the page strongly, since views_ has already dropped it, but the
    // controller weakly, since the viewer may be closed in between.
    ui::View::animateWithDuration(
        kDeleteDuration,
        [removed] {
            removed->setTransform(cg::AffineTransform::makeScale(kDeletedScale, kDeletedScale));
        },
        [weak, removed](bool) {
            removed->removeFromSuperview();
            auto screen = weak.lock();
            if (!screen) {
                return;
            }
            // Starts only once the shrunken page is gone, so that the pages do not slide under it.
            // Setting the frames inside the block is what makes them move.
            ui::View::animateWithDuration(
                kDeleteDuration, [weak] {
                    if (auto s = weak.lock()) {
                        s->layPagesOut();
                    }
                },
                [weak](bool) {
                    if (auto s = weak.lock()) {
                        // Comes after the new layout, because the position is only right for the
                        // shortened content: after deleting the last of three pages at width 320,
                        // index 1 lies at 320 within a content width of 640.
                        s->scrollToCurrentPage();
                    }
                });
        });
}

}  // namespace orv
