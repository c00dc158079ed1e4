/*
 * Works on a collection view from outside, through static functions that keep no state of their
 * own. Rendering changes the view's frame and offset for a moment and puts them back, while the
 * editing functions go through the view's layout object and have an effect only when that object
 * implements the editing protocol.
 */
#include "app/kit/uikit/cells/UICollectionViewExtensions.h"

#include "app/kit/uikit/cells/UICollectionViewLayoutEditingProtocol.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"

namespace orv {

namespace {

// Null when the layout does not implement the protocol or there is no layout. The pointer is not
// owned and is valid only as long as the layout lives.
UICollectionViewLayoutEditingProtocol* editingLayoutOf(const ui::CollectionView& collection) {
    return dynamic_cast<UICollectionViewLayoutEditingProtocol*>(
        collection.collectionViewLayout().get());
}

}  // namespace

std::shared_ptr<cg::Image> UICollectionViewExtensions::makeImage(ui::CollectionView& collection,
                                                                 bool opaque) {
    fnd::Size content = collection.contentSize();
    cg::ImageContextScope scope(content, opaque, ui::Screen::mainScreen()->scale());
    fnd::Point savedOffset = collection.contentOffset();
    fnd::Rect savedFrame = collection.frame();
    collection.setContentOffset({0, 0});
    // Growing the frame to the content size brings every item into view for the drawing. A 320 by
    // 480 view with content 2000 high is drawn at 320 by 2000 from offset zero.
    collection.setFrame({savedFrame.origin.x, savedFrame.origin.y, content.width, content.height});
    std::shared_ptr<cg::Image> image;
    // Without a usable context the drawing is skipped and null is returned, but the offset and
    // frame are still restored below.
    if (scope) {
        ui::Renderer::drawViewHierarchy(collection, scope.context(),
                                        {0, 0, content.width, content.height}, true);
        image = scope.image();
    }
    collection.setContentOffset(savedOffset);
    collection.setFrame(savedFrame);
    return image;
}

void UICollectionViewExtensions::reloadCellsAndSectionsTransparent(ui::CollectionView& /*c*/) {}

void UICollectionViewExtensions::deselectAll(ui::CollectionView& collection, bool animated) {
    for (const auto& path : collection.indexPathsForSelectedItems()) {
        collection.deselectItemAtIndexPath(path, animated);
    }
}

void UICollectionViewExtensions::reloadDataWithOutAnimation(ui::CollectionView& collection) {
    ui::View::performWithoutAnimation([&collection] {
        std::vector<ui::IndexPath> paths;
        for (int64_t section = 0; section < collection.numberOfSections(); ++section) {
            for (int64_t item = 0; item < collection.numberOfItemsInSection(section); ++item) {
                paths.push_back(ui::IndexPath::forItem(item, section));
            }
        }
        // Goes through the item reload, not reloadData, with paths in section order: sections of 2
        // and 1 items give (0,0), (0,1), (1,0), written as section and item.
        collection.reloadItemsAtIndexPaths(paths);
    });
}

bool UICollectionViewExtensions::isEditing(const ui::CollectionView& collection) {
    auto* layout = editingLayoutOf(collection);
    return layout && layout->isEditing();
}

void UICollectionViewExtensions::setEditing(ui::CollectionView& collection, bool editing) {
    auto* layout = editingLayoutOf(collection);
    if (!layout) {
        return;
    }
    // The flag is set before the reload so that cells built by it already see the new mode.
    layout->setEditing(editing);
    collection.reloadData();
}

}  // namespace orv
