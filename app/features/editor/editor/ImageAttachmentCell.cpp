/*
 * Builds and runs a table row with a title over a horizontal strip of pictures, reading them from
 * a list it does not own. The layout builder makes the subviews, awakeFromNib connects the strip
 * to the row, and setImageArray then supplies a list and reloads. Tapping a picture presents a
 * viewer on the same list. Deletions requested there return to deleteAttachment, so the list, the
 * strip and the outside handler are updated in one place and in one order. cellHeight measures the
 * title and the strip again for the current contents.
 */
#include "app/features/editor/editor/ImageAttachmentCell.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/ImageAttachmentList.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "app/features/editor/editor/ImageAttachmentViewController.h"
#include "app/features/editor/editor/ImageCollectionViewCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace orv {

namespace {

// The least height reserved for the title. It counts when the label is missing or very low:
// without a label the sum is 0 + 8, so 15 is used instead.
constexpr double kMinimumTitleShare = 15;
constexpr double kTitleSpacing = 8;

}  // namespace

// Builds the row in code. It is a friend of the cell because it fills the cell's private
// references to the label and the strip.
struct ImageAttachmentCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<ImageAttachmentCell>();
        // 80 for the strip plus 20 above it makes a row 100 high, so the strip starts at y = 20,
        // just below the title, which ends at 17.
        const double height = ImageAttachmentCell::kStripHeight + 20;
        cell->setFrame({0, 0, 320, height});
        cell->contentView()->setFrame(cell->bounds());
        auto& content = *cell->contentView();
        auto title = context.make<ui::Label>();
        title->setFrame({ImageAttachmentCell::kTitleX, ImageAttachmentCell::kTitleY, 284, 15});
        title->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        content.addSubview(title);
        auto layout = ui::create<CollectionViewFlowDraggableLayout>();
        layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
        layout->setItemSize({ImageCollectionViewCell::kSide, ImageCollectionViewCell::kSide});
        layout->setMinimumLineSpacing(10);
        layout->setMinimumInteritemSpacing(10);
        layout->setSectionInset({5, 15, 5, 15});
        auto strip =
            ui::create<ui::CollectionView>(fnd::Rect(0, height - ImageAttachmentCell::kStripHeight,
                                                     320, ImageAttachmentCell::kStripHeight),
                                           layout);
        // The flexible top margin keeps the strip at the row's bottom edge with its height
        // unchanged when the row grows.
        strip->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleTopMargin);
        strip->setBackgroundColor(cg::Color::clear());
        strip->setShowsHorizontalScrollIndicator(false);
        strip->setAccessibilityIdentifier("attachments.strip");
        content.addSubview(strip);
        // Both references are weak. After this function returns it is the content view that keeps
        // the label and the strip alive, so they must have been added to it.
        cell->titleLabel_ = title;
        cell->collectionView_ = strip;
        return {cell};
    }
};

void ImageAttachmentCell::registerLayout() {
    // The layout of the strip's items is registered too, because awakeFromNib refers to it by
    // name. The class is registered only while its name is unknown, so a repeated call does not
    // register it twice.
    ImageCollectionViewCell::registerLayout();
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<ImageAttachmentCell, BaseTableCell>(kClassName);
    }
    ui::Layouts::add(kClassName, &ImageAttachmentCellLayout::build);
}

std::shared_ptr<CollectionViewFlowDraggableLayout> ImageAttachmentCell::stripLayout() const {
    auto strip = collectionView();
    return strip ? std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(
                       strip->collectionViewLayout())
                 : nullptr;
}

void ImageAttachmentCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    applyTitleSettings();
    if (auto layout = stripLayout()) {
        // Pictures are never dragged within the strip.
        if (auto press = layout->longPressGestureRecognizer()) {
            press->setEnabled(false);
        }
    }
    if (auto strip = collectionView()) {
        strip->registerCellLayout(ImageCollectionViewCell::kClassName, kItemIdentifier);
        // The row is both data source and delegate of its strip. shared_from_this needs a row
        // already owned by a shared_ptr, so this step cannot move into a constructor.
        auto self = std::static_pointer_cast<ImageAttachmentCell>(shared_from_this());
        strip->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
        strip->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    }
}

// Also run by cellHeight, so that the title is measured with the current font and text.
void ImageAttachmentCell::applyTitleSettings() {
    auto title = titleLabel();
    if (!title) {
        return;
    }
    title->setFont(UIFontOrvane::floatingLabelFont());
    if (auto colour = UIColorOrvane::placeholderColor()) {
        title->setTextColor(*colour);
    }
    title->setText(localizedText("ImagesSectionTitle"));
}

void ImageAttachmentCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    if (auto title = titleLabel()) {
        // The width is kept and the height left practically unbounded, so the label reports the
        // full height its text needs at that width.
        const double height = title->sizeThatFits({title->frame().size.width, 1e6}).height;
        title->setFrame({kTitleX, kTitleY, title->frame().size.width, height});
    }
}

void ImageAttachmentCell::setImageArray(const std::shared_ptr<ImageAttachmentList>& list) {
    // A null list is allowed: the weak reference becomes empty and the strip reloads with no
    // items.
    imageArray_ = list;
    if (auto layout = stripLayout()) {
        layout->setEditing(false);
    }
    if (auto strip = collectionView()) {
        strip->reloadData();
    }
}

double ImageAttachmentCell::cellHeight() {
    applyTitleSettings();
    double stripHeight = 0;
    if (auto strip = collectionView()) {
        // Reloading and laying out come before the reads below, so that the item count and the
        // content size belong to the list as it is now.
        strip->reloadData();
        strip->layoutIfNeeded();
        // A horizontal strip is as high as its view even when empty; an empty strip takes no
        // room in the row.
        if (strip->numberOfItemsInSection(0) > 0) {
            stripHeight = strip->collectionViewLayout()->collectionViewContentSize().height;
        }
    }
    contentView()->setNeedsLayout();
    contentView()->layoutIfNeeded();
    // Gives the title its measured height, so it has to run before the title's frame is read.
    layoutSubviews();
    double titleHeight = 0;
    if (auto title = titleLabel()) {
        titleHeight = title->frame().size.height;
    }
    // A title 14 high over a strip 80 high gives 80 + max(15, 22) = 102; the same title without
    // pictures gives 22.
    return std::round(stripHeight + std::max(kMinimumTitleShare, titleHeight + kTitleSpacing));
}

void ImageAttachmentCell::deleteAttachment(const fnd::ObjectPtr& attachment) {
    auto picture = std::dynamic_pointer_cast<ImageAttachment>(attachment);
    auto list = imageArray();
    if (!picture || !list) {
        return;
    }
    // The list shrinks before the strip, because the strip checks its item count against the list
    // when an item is deleted. Removing the second of three pictures gives index 1 and leaves a
    // count of 2. The handler runs last, when both already show the result.
    std::optional<size_t> index = list->removeObject(picture);
    if (!index) {
        return;
    }
    if (auto strip = collectionView()) {
        strip->deleteItemsAtIndexPaths({ui::IndexPath::forItem(int64_t(*index), 0)});
    }
    if (returnDeleteImageHandler_) {
        returnDeleteImageHandler_(picture);
    }
}

int64_t ImageAttachmentCell::collectionViewNumberOfItemsInSection(
    ui::CollectionView& /*collection*/, int64_t /*section*/) {
    // The list is held weakly, so the strip counts as empty once the list is gone.
    auto list = imageArray();
    return list ? int64_t(list->count()) : 0;
}

ui::CollectionViewCellPtr ImageAttachmentCell::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    auto cell = collection.dequeueReusableCellWithReuseIdentifier(kItemIdentifier, indexPath);
    auto item = std::dynamic_pointer_cast<ImageCollectionViewCell>(cell);
    auto list = imageArray();
    // The strip needs a cell in any case, so an index outside the list gets the dequeued one
    // without further setup.
    if (!item || !list || indexPath.item() < 0 || size_t(indexPath.item()) >= list->count()) {
        return cell;
    }
    auto picture =
        std::dynamic_pointer_cast<ImageAttachment>(list->objectAtIndex(size_t(indexPath.item())));
    if (auto image = item->imageView(); image && picture) {
        image->setImage(picture->image());
    }
    item->setIsEditable(true);
    item->setHasDeleteButton(true);
    // The row holds the strip's items through its views, and an item holds this action, so a
    // strong capture of the row would keep them all alive in a cycle.
    std::weak_ptr<ImageAttachmentCell> weakCell =
        std::static_pointer_cast<ImageAttachmentCell>(shared_from_this());
    std::weak_ptr<ImageAttachment> weakPicture = picture;
    item->setDeleteButtonAction([weakCell, weakPicture] {
        auto row = weakCell.lock();
        auto removed = weakPicture.lock();
        if (row && removed) {
            row->deleteAttachment(removed);
        }
    });
    return cell;
}

void ImageAttachmentCell::collectionViewDidSelectItemAtIndexPath(
    ui::CollectionView& /*collection*/, const ui::IndexPath& indexPath) {
    auto list = imageArray();
    auto controller = viewController();
    if (!list || !controller || indexPath.item() < 0 || size_t(indexPath.item()) >= list->count()) {
        return;
    }
    auto viewer = ui::create<ImageAttachmentViewController>();
    // The list and the start index have to be set before the viewer's view loads, because it
    // builds its pages from them at that moment.
    viewer->setImageArray(list);
    viewer->setSelectedIndex(size_t(indexPath.item()));
    std::weak_ptr<ImageAttachmentCell> weakCell =
        std::static_pointer_cast<ImageAttachmentCell>(shared_from_this());
    // The viewer does not change the list itself. It calls this handler, the row removes the
    // picture from the list they share, and the viewer then counts that list again.
    viewer->setReturnDeleteImageHandler([weakCell](const std::shared_ptr<ImageAttachment>& removed) {
        if (auto row = weakCell.lock()) {
            row->deleteAttachment(removed);
        }
    });
    auto navigation = ui::create<ui::NavigationController>(viewer);
    navigation->navigationBar()->setTintColor(UIColorOrvane::standartButtonTintColor());
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    controller->presentViewController(navigation, true, nullptr);
}

}  // namespace orv
