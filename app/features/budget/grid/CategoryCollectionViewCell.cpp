/*
 * Builds and runs the category tile: a ring with an icon centred in it and a label underneath.
 * registerLayout() supplies a builder that creates the views and connects the outlets,
 * awakeFromNib() and prepareForReuse() both bring the tile to the same blank state, and
 * layoutSubviews() places everything from two size constraints. Drop target marks arrive with the
 * layout attributes and change only the transform and some alphas, so they do not disturb the
 * frames inside the tile.
 */
#include "app/features/budget/grid/CategoryCollectionViewCell.h"

#include <algorithm>
#include <cmath>

#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

constexpr double kTileWidth = 90;
constexpr double kTileHeight = 110;
// Distance from the top of the tile to the ring; the icon and label positions follow from it.
constexpr double kRingTop = 6;
constexpr double kRingSize = 60;
constexpr double kIconSize = 30;
constexpr double kLabelGap = 4;

}  // namespace

void CategoryCollectionViewCell::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto cell = context.make<CategoryCollectionViewCell>(
            fnd::Rect(0, 0, kTileWidth, kTileHeight));
        auto content = cell->contentView();
        // Made through make() and not the layout context, so a registered factory can supply the
        // ring here as well.
        auto ring = BudgetArcRing::make(fnd::Rect(0, 0, kRingSize, kRingSize));
        ring->setAccessibilityIdentifier("imageBackgroundView");
        content->addSubview(ring);
        auto icon = context.make<ui::ImageView>(fnd::Rect(0, 0, kIconSize, kIconSize));
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        icon->setAccessibilityIdentifier("iconImageView");
        content->addSubview(icon);
        // Has no frame yet; layoutSubviews() gives it the space left under the ring.
        auto label = context.make<ui::Label>();
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setNumberOfLines(2);
        label->setAccessibilityIdentifier("label");
        content->addSubview(label);
        // The sizes live in the two constraints; layoutSubviews places the
        // views from their constants.
        auto imageSize = icon->widthAnchor().constraintEqualToConstant(kIconSize);
        auto ringHeight = ring->heightAnchor().constraintEqualToConstant(kRingSize);
        cell->setIconImageView(icon);
        cell->setImageBackgroundView(ring);
        cell->setLabel(label);
        // awakeFromNib() reads this constant, so the outlet has to be set before the cell wakes.
        cell->setImageSizeConstraint(imageSize);
        cell->setImageBackgroundViewHeightConstraint(ringHeight);
        // The cell owns what its outlets point at through its subviews; the
        // constraints are kept with it.
        cell->attached<std::vector<std::shared_ptr<ui::LayoutConstraint>>>() = {imageSize,
                                                                                ringHeight};
        return {cell};
    });
}

void CategoryCollectionViewCell::awakeFromNib() {
    CollectionViewDraggableCell::awakeFromNib();
    // Remembers the size the layout gave the icon, 30 for the one registered above. Without the
    // constraint the member keeps its earlier value.
    if (auto constraint = imageSizeConstraint()) {
        defaultImageSize_ = constraint->constant();
    }
    resetToDefaults();
}

void CategoryCollectionViewCell::prepareForReuse() {
    CollectionViewDraggableCell::prepareForReuse();
    if (deleteButton()) {
        deleteButton()->setTintColor(UIColorOrvane::tintColor());
    }
    resetToDefaults();
}

// Clears what the previous category left behind. Each outlet is checked because a cell may lack
// some of them, and empty colours return the ring to the theme's.
void CategoryCollectionViewCell::resetToDefaults() {
    CollectionViewDraggableCell::resetToDefaults();
    if (auto icon = iconImageView()) {
        icon->setImage(nullptr);
    }
    if (auto text = label()) {
        text->setText("");
        text->setFont(UIFontOrvane::categoryCellFont());
    }
    if (auto ring = imageBackgroundView()) {
        ring->setIsNegativeColor(false);
        ring->setFillBackground(false);
        ring->setFillBorder(false);
        ring->setProcent(0);
        ring->setPositiveFillColor(std::nullopt);
        ring->setNegativeFillColor(std::nullopt);
    }
}

void CategoryCollectionViewCell::applyLayoutAttributes(
    const ui::CollectionViewLayoutAttributes& attributes) {
    CollectionViewDraggableCell::applyLayoutAttributes(attributes);
    // Attributes of another kind yield null, and the current drop target state is then left as it
    // is.
    if (const auto* draggable = CollectionViewDraggableLayoutAttributes::of(attributes)) {
        setIsDropTarget(draggable->isDropTarget(), true);
    }
}

// Grows the tile and hides the icon, label and delete button while something is held over it,
// leaving the ring visible; false reverses this. The same closure serves the animated and the
// immediate path, so both end in the same look.
void CategoryCollectionViewCell::setIsDropTarget(bool dropTarget, bool animated) {
    const auto look = [](bool target) {
        return target ? cg::AffineTransform::makeScale(kDropTargetScale, kDropTargetScale)
                      : cg::AffineTransform::identity();
    };
    // Start from the look of the value held now, so a repeated mark does not
    // restart the growth.
    setTransform(look(dropTarget_));
    dropTarget_ = dropTarget;
    // Held weakly so that a pending animation neither keeps the cell alive nor touches one that is
    // gone.
    std::weak_ptr<CategoryCollectionViewCell> weak = self<CategoryCollectionViewCell>();
    const auto change = [weak, dropTarget, look] {
        auto cell = weak.lock();
        if (!cell) {
            return;
        }
        cell->setTransform(look(dropTarget));
        const double alpha = dropTarget ? 0 : 1;
        if (auto icon = cell->iconImageView()) {
            icon->setAlpha(alpha);
        }
        if (auto text = cell->label()) {
            text->setAlpha(alpha);
        }
        if (cell->deleteButton()) {
            cell->deleteButton()->setAlpha(alpha);
        }
    };
    if (animated) {
        // Starting from the current state lets a change that arrives in mid-animation continue
        // from what is on screen, without a jump.
        ui::View::animateWithDuration(kDropTargetDuration, 0,
                                      ui::AnimationOption::BeginFromCurrentState, change, nullptr);
    } else {
        change();
    }
}

// For a tile of 90 by 110 with the default sizes, the ring sits at x (90 - 60) / 2 = 15 and y 6,
// and the icon at 15 + 15 = 30 and 6 + 15 = 21. The label starts at 6 + 60 + 4 = 70 and gets the
// remaining 40.
void CategoryCollectionViewCell::layoutSubviews() {
    CollectionViewDraggableCell::layoutSubviews();
    const fnd::Rect b = contentView()->bounds();
    auto ring = imageBackgroundView();
    // The constant is a fallback; changing the constraint is the way to resize the ring, and it
    // moves the icon and label too.
    double ringSize = kRingSize;
    if (auto constraint = imageBackgroundViewHeightConstraint()) {
        ringSize = constraint->constant();
    }
    const fnd::Rect ringFrame((b.size.width - ringSize) / 2, kRingTop, ringSize, ringSize);
    if (ring) {
        ring->setFrame(ringFrame);
    }
    if (auto icon = iconImageView()) {
        double size = kIconSize;
        if (auto constraint = imageSizeConstraint()) {
            size = constraint->constant();
        }
        icon->setFrame(fnd::Rect(ringFrame.origin.x + (ringSize - size) / 2,
                                 ringFrame.origin.y + (ringSize - size) / 2, size, size));
    }
    if (auto text = label()) {
        const double top = ringFrame.origin.y + ringSize + kLabelGap;
        // A tile shorter than the label's top gives a height of 0, not a negative one.
        text->setFrame(fnd::Rect(0, top, b.size.width, std::max(0.0, b.size.height - top)));
    }
}

}  // namespace orv
