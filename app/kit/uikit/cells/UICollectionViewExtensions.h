#pragma once

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/CollectionView.h"

namespace orv {

// What every collection view gains: a picture of its whole content, a bulk
// deselection, an unanimated full reload, the editing switch of a layout
// that can edit (UICollectionViewLayoutEditingProtocol), and the form
// tables' fading step, which does nothing here.
class UICollectionViewExtensions {
public:
    // The whole content (not only the visible part) at the screen's scale;
    // the scroll position and frame are as before afterwards.
    static std::shared_ptr<cg::Image> makeImage(ui::CollectionView& collection, bool opaque);
    static void reloadCellsAndSectionsTransparent(ui::CollectionView& collection);
    static void deselectAll(ui::CollectionView& collection, bool animated);
    static void reloadDataWithOutAnimation(ui::CollectionView& collection);
    // False unless the layout can edit; then the layout's answer.
    static bool isEditing(const ui::CollectionView& collection);
    // Passes the flag to a layout that can edit and reloads; ignored for
    // other layouts.
    static void setEditing(ui::CollectionView& collection, bool editing);
};

}  // namespace orv
