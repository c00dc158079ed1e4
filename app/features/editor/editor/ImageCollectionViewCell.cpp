/*
 * Builds the strip's picture tile in code and makes it available under its class name. The layout
 * creates the cell, puts the image view at the back of its content view and stores a reference to
 * it, which awakeFromNib then uses to round and clip the picture.
 */
#include "app/features/editor/editor/ImageCollectionViewCell.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"

namespace orv {

struct ImageCollectionViewCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<ImageCollectionViewCell>();
        const fnd::Rect bounds(0, 0, ImageCollectionViewCell::kSide,
                               ImageCollectionViewCell::kSide);
        cell->setFrame(bounds);
        cell->contentView()->setFrame(bounds);
        auto image = context.make<ui::ImageView>();
        image->setFrame(bounds);
        image->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        cell->contentView()->insertSubview(image, 0);
        // The cell keeps only a weak reference; the content view it was just inserted into holds
        // the image view.
        cell->imageView_ = image;
        return {cell};
    }
};

void ImageCollectionViewCell::registerLayout() {
    // On a repeated call the class is not registered a second time.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<ImageCollectionViewCell, CollectionViewDraggableCell>(kClassName);
    }
    ui::Layouts::add(kClassName, &ImageCollectionViewCellLayout::build);
}

void ImageCollectionViewCell::awakeFromNib() {
    CollectionViewDraggableCell::awakeFromNib();
    if (auto image = imageView()) {
        image->layer()->setCornerRadius(kCornerRadius);
        image->setClipsToBounds(true);
    }
}

}  // namespace orv
