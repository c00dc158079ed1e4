/*
 * Shows the categories as a grid of cells, optionally followed by a plus cell, in a compact or a
 * full form. awakeFromNib loads the registered layout, which hands the grid and its constraints
 * back to the view, and then makes the view the grid's data source and delegate. Changes of mode,
 * categories or theme end in reloadIfShownChanged, which compares a snapshot of the visible
 * content and reloads only when it differs. The item count, the cells and the taps all rely on
 * shownArray being a prefix of categoryArray_, so that one index fits both.
 */
#include "extensions/today/views/CategoryView.h"

#include <algorithm>

#include "extensions/today/logic/TodayItems.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/views/BudgetArcView.h"
#include "extensions/today/views/CategoryCollectionViewCell.h"
#include "extensions/today/views/TodayViewLoading.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/WidgetColors.h"
#include "extensions/today/views/WidgetFonts.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::today {
namespace category_view {

constexpr double kStripWidth = 320;
constexpr double kStripHeight = 200;
constexpr const char* kPlusImageName = "plusIcon";
constexpr const char* kMoreTitleKey = "WidgetMoreTitle";

// Gives null when the grid uses another kind of layout, so callers must check the result.
std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout(ui::CollectionView& grid) {
    return std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid.collectionViewLayout());
}

}  // namespace category_view

void CategoryView::registerLayout() {
    using namespace category_view;
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto owner = context.ownerAs<CategoryView>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, kStripWidth, kStripHeight));
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->setMinimumLineSpacing(0);
        auto grid = context.make<ui::CollectionView>(fnd::Rect(0, 0, kStripWidth, kStripHeight),
                                                     layout);
        grid->setBackgroundColor(cg::Color::clear());
        grid->setScrollEnabled(false);
        // The grid lays out in its own bounds, also while it waits beside the screen.
        grid->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
        grid->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(grid);
        auto left = grid->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), kSideSpace);
        // Written from the root's trailing edge to the grid's, so a positive constant is an inset
        // on this side as well, and layoutSubviews can give both sides the same value.
        auto right =
            root->trailingAnchor().constraintEqualToAnchor(grid->trailingAnchor(), kSideSpace);
        auto top = grid->topAnchor().constraintEqualToAnchor(root->topAnchor());
        ui::LayoutConstraint::activateConstraints({
            left,
            right,
            top,
            grid->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
        });
        // The outlets are set only when the layout is loaded for a CategoryView; without such an
        // owner the views are still built and returned.
        if (owner) {
            owner->setCollectionView(grid);
            // The grid's own left edge is the strip's; the left space is what code moves.
            owner->setCollectionViewLeftConstraint(left);
            owner->setCategoryLeftConstraint(left);
            owner->setCategoryRightConstraint(right);
            owner->setCategoryTopConstraint(top);
        }
        return {root};
    });
}

void CategoryView::awakeFromNib() {
    ui::View::awakeFromNib();
    // Loading comes first, because it is the layout that sets the collection view read on the next
    // line. Without a grid there is nothing to register or connect.
    customView_ = loadOwnLayout(*this, kClassName);
    auto grid = collectionView();
    if (!grid) {
        return;
    }
    // The identifier must be the one used for dequeuing, or the grid can't find this cell layout.
    grid->registerCellLayout(CategoryCollectionViewCell::kClassName, kCellIdentifier);
    grid->setDataSource(self<CategoryView>());
    grid->setDelegate(self<CategoryView>());
    if (auto layout = category_view::flowLayout(*grid)) {
        layout->setItemSize(fnd::Size(kItemWidth, kItemHeight));
        layout->setMinimumInteritemSpacing(0);
    }
}

void CategoryView::layoutSubviews() {
    if (auto custom = customView()) {
        custom->setFrame(bounds());
    }
    const double h = bounds().size.height;
    if (auto top = categoryTopConstraint()) {
        // Compact mode centres one row and moves it down 5 points; otherwise two rows are centred
        // together. For a height h and an item height i that is (h - i) / 2 + 5 or (h - 2i) / 2,
        // which turns negative when the rows are taller than the view.
        top->setConstant(isCompactMode_ ? (h - kItemHeight) / 2 + 5 : (h - 2 * kItemHeight) / 2);
    }
    if (auto left = categoryLeftConstraint()) {
        left->setConstant(kSideSpace);
    }
    if (auto right = categoryRightConstraint()) {
        right->setConstant(kSideSpace);
    }
    // The constants are set before the base class lays out, so that this pass already uses them.
    ui::View::layoutSubviews();
}

void CategoryView::setIsCompactMode(bool compact) {
    if (compact != isCompactMode_) {
        // The grid's top space follows the mode.
        setNeedsLayout();
    }
    // Stored before the comparison below, since both the snapshot and shownArray read it.
    isCompactMode_ = compact;
    reloadIfShownChanged();
}

// Needs no reload of its own: setting the current theme ends in reloadIfShownChanged, which sees
// the new array.
void CategoryView::setCategoryArray(std::vector<std::shared_ptr<TodayCategory>> categories) {
    categoryArray_ = std::move(categories);
    setTheme(TodayWidgetAddLogic::currentTheme());
}

void CategoryView::setTheme(int64_t theme) {
    TodayViewTheme::setTheme(*this, theme);
    reloadIfShownChanged();
}

// Copies values rather than keeping category pointers, so a category object changed in place still
// counts as a difference. Only shown categories are included: in compact mode, a change to one
// beyond the limit causes no reload. The width is part of the snapshot because it decides the
// compact limit.
CategoryView::ShownGrid CategoryView::shownGrid() const {
    ShownGrid grid;
    for (const auto& category : shownArray()) {
        ShownItem item;
        item.name = category->name;
        item.imageName = category->imageName;
        if (const auto& picture = category->image) {
            item.pixels = picture->bitmap();
            item.renderingMode = int64_t(picture->renderingMode());
            item.scale = picture->scale();
            item.orientation = int64_t(picture->imageOrientation());
        }
        item.progress = category->currentBudgetProgressValue();
        grid.items.push_back(std::move(item));
    }
    grid.theme = theme();
    grid.compact = isCompactMode_;
    grid.plus = needShowPlus_;
    grid.width = bounds().size.width;
    return grid;
}

void CategoryView::reloadIfShownChanged() {
    // Off the main thread the comparison is skipped and reloadData passes the work on; this method
    // reads and writes the snapshot on the main thread only.
    if (!fnd::isMainThread()) {
        reloadData();
        return;
    }
    ShownGrid grid = shownGrid();
    if (shownGrid_ == grid) {
        return;
    }
    shownGrid_ = std::move(grid);
    reloadData();
}

int64_t CategoryView::theme() const {
    return TodayViewTheme::theme(*this);
}

// The heights match the rows that layoutSubviews centres: 100 for one, 200 for two.
double CategoryView::height() const {
    return isCompactMode_ ? 100 : 200;
}

void CategoryView::reloadData() {
    if (!fnd::isMainThread()) {
        // The queued block holds a weak pointer, so a pending reload doesn't keep the view alive
        // and does nothing once it is gone.
        std::weak_ptr<CategoryView> weak = self<CategoryView>();
        fnd::DispatchQueue::main().async([weak] {
            if (auto strip = weak.lock()) {
                strip->reloadData();
            }
        });
        return;
    }
    if (auto grid = collectionView()) {
        grid->reloadData();
    }
}

// Full mode returns every category. Compact mode returns the first few, with a smaller limit below
// kNarrowWidth.
std::vector<std::shared_ptr<TodayCategory>> CategoryView::shownArray() const {
    if (!isCompactMode_) {
        return categoryArray_;
    }
    int64_t limit = bounds().size.width < kNarrowWidth ? kNarrowCount : kWideCount;
    // Without the plus cell its place goes to one more category, so given enough categories the
    // row has limit + 1 cells either way.
    if (!needShowPlus_) {
        ++limit;
    }
    // Capped at the array's size, so the end iterator below stays in range with few categories or
    // none.
    const auto count = std::min<int64_t>(limit, int64_t(categoryArray_.size()));
    return {categoryArray_.begin(), categoryArray_.begin() + count};
}

// The plus cell comes last: with three shown categories there are four items, and item 3 is the
// plus.
int64_t CategoryView::collectionViewNumberOfItemsInSection(ui::CollectionView& /*collection*/,
                                                           int64_t /*section*/) {
    return int64_t(shownArray().size()) + (needShowPlus_ ? 1 : 0);
}

ui::CollectionViewCellPtr CategoryView::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    auto cell = collection.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    auto categoryCell = std::dynamic_pointer_cast<CategoryCollectionViewCell>(cell);
    if (!categoryCell) {
        return cell;
    }
    const int64_t themeIndex = theme();
    const cg::Color tint = WidgetColors::tintColor(themeIndex);
    auto icon = categoryCell->iconImageView();
    auto label = categoryCell->label();
    auto ring = categoryCell->imageBackgroundView();
    if (label) {
        // Font, colours and content mode are set on every pass, because the cell may be a reused
        // one. The tint matters most: resetToDefaults doesn't touch it, and an overspent category
        // may have changed it.
        label->setFont(WidgetFonts::categoryCellFont());
        label->setTextColor(tint);
    }
    if (icon) {
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        icon->setTintColor(tint);
    }
    // Laid out here, before the ring's diameter is read further down for the picture side.
    categoryCell->layoutIfNeeded();
    categoryCell->contentView()->layoutIfNeeded();
    const int64_t shown = int64_t(shownArray().size());
    const int64_t item = indexPath.item();
    if (item >= shown) {
        categoryCell->setAccessibilityIdentifier("today.category.plus");
        if (auto side = categoryCell->imageSizeConstraint()) {
            // A reused cell may still have the side set for a category's own picture, and
            // resetting the cell doesn't change constraints.
            side->setConstant(categoryCell->defaultImageSize());
        }
        if (icon) {
            auto plus = cg::Image::imageNamed(category_view::kPlusImageName);
            // Template mode makes the image view draw the plus in its tint colour instead of the
            // image's own colours.
            icon->setImage(plus ? plus->imageWithRenderingMode(
                                      cg::ImageRenderingMode::AlwaysTemplate)
                                : nullptr);
        }
        if (label) {
            label->setText(fnd::Bundle::mainBundle().localizedString(category_view::kMoreTitleKey));
        }
        if (ring) {
            ring->setFillBackground(false);
            ring->setFillBorder(false);
        }
        return cell;
    }
    categoryCell->setAccessibilityIdentifier("today.category." + std::to_string(item));
    const auto& category = categoryArray_[size_t(item)];
    // A category without an image counts as standard for the size only, so it keeps the default
    // side, 36 with the cell's registered layout. A custom picture takes the ring's diameter
    // instead.
    const bool standard = category->isStandartImage() || !category->image;
    double side = categoryCell->defaultImageSize();
    if (!standard && ring) {
        side = ring->diametrImageBackground();
    }
    if (auto constraint = categoryCell->imageSizeConstraint()) {
        constraint->setConstant(side);
    }
    if (icon) {
        // The test here is narrower than the one for the size: a category that has no image and
        // isn't marked standard still gets its picture from arcImageForSize, at the default side.
        icon->setImage(category->isStandartImage() ? category->image
                                                   : category->arcImageForSize(fnd::Size(side, side)));
    }
    if (label) {
        label->setText(category->name);
    }
    if (ring) {
        ring->setIsNegativeColor(true);
        ring->setFillBackground(true);
        ring->setFillBorder(true);
        ring->setProcent(category->currentBudgetProgressValue());
        // An overspent category shows its picture in the ring's value colour.
        if (ring->procent() > 1 && icon) {
            // Only a value above 1 counts: a budget used up exactly keeps the normal tint.
            icon->setTintColor(WidgetColors::negativeValueColor());
        }
    }
    return cell;
}

void CategoryView::collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                          const ui::IndexPath& indexPath) {
    // Deselects first, so the cell doesn't stay selected whichever handler runs, or if none is
    // set.
    collection.deselectItemAtIndexPath(indexPath, true);
    const int64_t item = indexPath.item();
    // An index past the shown categories is the plus cell. It returns even without a handler, so
    // in compact mode the tap can't select a hidden category that has the same index in the full
    // array.
    if (item >= int64_t(shownArray().size())) {
        if (addHandler_) {
            addHandler_();
        }
        return;
    }
    if (selectHandler_ && item < int64_t(categoryArray_.size())) {
        selectHandler_(categoryArray_[size_t(item)]);
    }
}

}  // namespace orv::today
