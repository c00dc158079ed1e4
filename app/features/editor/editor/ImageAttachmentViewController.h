#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace ui {
class BarButtonItem;
class GestureRecognizer;
class ImageView;
class Toolbar;
}  // namespace ui

namespace orv {

class ImageAttachment;
class ImageAttachmentList;

// One page of the viewer: a zooming scroll view around one picture. The picture starts fitted
// to the page (the smaller of the two ratios, so a small picture is enlarged), zooms up to three
// times that, and stays centred while it is smaller than the page.
class ImageAttachmentView : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr double kMaximumZoomFactor = 3;

    using ui::View::View;

    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }
    const std::shared_ptr<ImageAttachment>& imageAttachment() const { return imageAttachment_; }
    // Shows the attachment's picture at its own size (no picture: an empty page of width 0).
    void setImageAttachment(std::shared_ptr<ImageAttachment> attachment);
    // Fits the picture to the page: minimum and current zoom S, maximum 3 × S; then centres.
    void layoutScrollView();
    void centerScrollViewContents();

    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;

    std::string className() const override { return "ImageAttachmentView"; }

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ImageAttachment> imageAttachment_;
};

// The attachment viewer: the edited record's pictures one page each, side by side in a paging
// scroll view, with Close in the bar and share and trash in the tool bar. The list belongs to the
// record (held weakly here); a deletion is handed to `returnDeleteImageHandler`, which takes the
// picture out of that list, and the viewer then drops its page. Deleting the last picture
// closes the viewer. A single tap hides or shows both bars (on black or white).
class ImageAttachmentViewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    static constexpr const char* kClassName = "ImageAttachmentViewController";
    static constexpr const char* kCloseId = "viewer.close";
    static constexpr const char* kShareId = "viewer.share";
    static constexpr const char* kDeleteId = "viewer.delete";
    static constexpr double kBarsDuration = 0.2;
    static constexpr double kDeleteDuration = 0.2;
    static constexpr double kDeletedScale = 0.1;
    static constexpr double kToolbarItemWidth = 44;

    using DeleteHandler = std::function<void(const std::shared_ptr<ImageAttachment>& attachment)>;

    ImageAttachmentViewController() = default;


    std::shared_ptr<ImageAttachmentList> imageArray() const { return imageArray_.lock(); }
    void setImageArray(const std::shared_ptr<ImageAttachmentList>& list) { imageArray_ = list; }
    size_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(size_t index) { selectedIndex_ = index; }
    size_t currentIndex() const { return currentIndex_; }
    // Sets the shown page's index and updates the title.
    void setCurrentIndex(size_t index);
    const DeleteHandler& returnDeleteImageHandler() const { return returnDeleteImageHandler_; }
    void setReturnDeleteImageHandler(DeleteHandler handler) {
        returnDeleteImageHandler_ = std::move(handler);
    }
    bool showBars() const { return showBars_; }

    std::shared_ptr<ui::BarButtonItem> closeButtonItem() const { return closeButtonItem_; }
    std::shared_ptr<ui::BarButtonItem> shareButtonItem() const { return shareButtonItem_; }
    std::shared_ptr<ui::BarButtonItem> deleteButtonItem() const { return deleteButtonItem_; }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }
    std::shared_ptr<ui::Toolbar> toolbar() const { return toolbar_; }
    const std::vector<std::shared_ptr<ImageAttachmentView>>& views() const { return views_; }

    void closeButtonItemAction();
    void shareButtonItemAction();
    void deleteButtonItemAction();
    // Deletes the shown picture (the trash item's sheet asks first).
    void deleteCurrentItem();
    void updateTitle();
    // The page the pager rests on (offset ÷ width, truncated); the other pages zoom back out.
    void updateCurrentIndex();
    void tap(ui::GestureRecognizer& recognizer);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    std::string className() const override { return kClassName; }

    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

private:
    size_t attachmentCount() const;
    double pageWidth() const;
    double pageHeight() const;
    void layPagesOut();
    void scrollToCurrentPage();
    void applyBarsVisibility();

    std::weak_ptr<ImageAttachmentList> imageArray_;
    size_t selectedIndex_ = 0;
    size_t currentIndex_ = 0;
    DeleteHandler returnDeleteImageHandler_;
    bool showBars_ = true;
    std::shared_ptr<ui::BarButtonItem> closeButtonItem_;
    std::shared_ptr<ui::BarButtonItem> shareButtonItem_;
    std::shared_ptr<ui::BarButtonItem> deleteButtonItem_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::vector<std::shared_ptr<ImageAttachmentView>> views_;
    fnd::Size laidOutSize_;
};

}  // namespace orv
