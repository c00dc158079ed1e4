#pragma once

#include <functional>
#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/CollectionView.h"

namespace ui {
class Label;
class ViewController;
}  // namespace ui

namespace orv {

class CollectionViewFlowDraggableLayout;
class ImageAttachment;
class ImageAttachmentList;

// The editor's attachments row: the section title over a horizontal strip of the edited
// record's pictures. The list belongs to the record and is held weakly here; every picture
// removed through this row is reported to `returnDeleteImageHandler`. The strip never drags
// and never shows its delete buttons: pictures are deleted from the viewer, which calls
// `deleteAttachment` through its delete handler.
class ImageAttachmentCell : public BaseTableCell,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "ImageAttachmentCell";
    static constexpr const char* kItemIdentifier = "Cell";
    static constexpr double kTitleX = 18;
    static constexpr double kTitleY = 2;
    static constexpr double kStripHeight = 80;

    using DeleteHandler = std::function<void(const std::shared_ptr<ImageAttachment>& attachment)>;
    using BaseTableCell::BaseTableCell;

    // Registers the class and its layout.
    static void registerLayout();

    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<CollectionViewFlowDraggableLayout> stripLayout() const;
    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(std::weak_ptr<ui::ViewController> controller) {
        viewController_ = std::move(controller);
    }
    std::shared_ptr<ImageAttachmentList> imageArray() const { return imageArray_.lock(); }
    // Keeps the list (weakly), leaves the strip's editing mode and reloads the strip.
    void setImageArray(const std::shared_ptr<ImageAttachmentList>& list);
    const DeleteHandler& returnDeleteImageHandler() const { return returnDeleteImageHandler_; }
    void setReturnDeleteImageHandler(DeleteHandler handler) {
        returnDeleteImageHandler_ = std::move(handler);
    }

    // The strip's content height plus the larger of 15 and the title's height + 8, rounded.
    double cellHeight();
    // Removes the attachment from the list and the strip and reports it; anything that is not
    // a listed picture changes nothing.
    void deleteAttachment(const fnd::ObjectPtr& attachment);

    void awakeFromNib() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    // Presents the viewer on the list at the tapped picture (in a navigation controller, as a
    // form sheet, from `viewController`); its deletions come back through deleteAttachment.
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                const ui::IndexPath& indexPath) override;

private:
    friend struct ImageAttachmentCellLayout;

    void applyTitleSettings();

    std::weak_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::ViewController> viewController_;
    std::weak_ptr<ImageAttachmentList> imageArray_;
    DeleteHandler returnDeleteImageHandler_;
};

}  // namespace orv
