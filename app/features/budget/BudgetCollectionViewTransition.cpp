// The grid's side of a container's flight: the data of the tile (or header) that stands for the
// opened category, the tile kept invisible while the flight runs, and the rectangle a section's
// tiles cover.
#include <exception>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/features/budget/BudgetCollectionHeaderView.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/features/budget/BudgetCollectionViewCell.h"
#include "platform/ui/CollectionViewLayout.h"

namespace orv {

// Moves the mark for the flying tile to another path, or clears it when given none, and reloads
// the tiles concerned so that they are drawn for their new state. Failures are logged and not
// passed on.
void BudgetCollectionView::setTransitionIndexPath(std::optional<ui::IndexPath> path) {
    try {
        std::vector<ui::IndexPath> reload;
        const auto old = transitionIndexPath_;
        // A stored path can outlive its item, so it is reloaded only while the grid still has an
        // object there.
        if (objectForIndexPath(old)) {
            reload.push_back(*old);
            // A hidden grid is not reloaded: its old tile gets its alpha back here.
            if (isHidden()) {
                if (auto cell = cellForItemAtIndexPath(*old)) {
                    cell->contentView()->setAlpha(1);
                }
            }
        }
        // When the path is unchanged, its tile is already in the list and is reloaded once. The
        // new path is stored before the reload, so it stays set even if the reload throws.
        if (path != old) {
            transitionIndexPath_ = path;
            if (objectForIndexPath(path)) {
                reload.push_back(*path);
            }
        }
        if (!reload.empty() && !isHidden() && alpha() > 0) {
            reloadItemsAtIndexPaths(reload);
        }
    } catch (const std::exception& error) {
        OV_LOG_DEBUG(error.what());
    }
}

// Looks for the category's tile first and, failing that, for the opened header, then hides
// whichever it finds so that the moving copy is not seen twice. The result is empty when neither
// is available or something throws before the data is read.
std::optional<BudgetCollectionView::TransitionData> BudgetCollectionView::transitionDataForCategory(
    const std::shared_ptr<Categories>& category) {
    std::optional<TransitionData> data;
    try {
        const auto path = indexPathForItem(category);
        if (path) {
            auto cell =
                std::dynamic_pointer_cast<BudgetCollectionViewCell>(cellForItemAtIndexPath(*path));
            if (!cell) {
                // Scrolled off screen: a tile made for the purpose, at its place in the grid.
                cell = std::dynamic_pointer_cast<BudgetCollectionViewCell>(
                    collectionViewCellForItemAtIndexPath(*this, *path));
                if (cell) {
                    // No layout pass has placed this tile, so its frame comes from the layout;
                    // subviews are laid out before they are read.
                    if (auto attributes = layoutAttributesForItemAtIndexPath(*path)) {
                        cell->setFrame(attributes->frame);
                    }
                    cell->layoutIfNeeded();
                }
            }
            if (!cell) {
                return data;
            }
            data = cell->dictionaryForTransition();
            // The data has been read by now. The alpha hides the tile in hand at once, and the
            // path set next keeps the same tile marked for later reloads.
            cell->contentView()->setAlpha(0);
            setTransitionIndexPath(*path);
            return data;
        }
        auto opened = headerBudget ? headerBudget->category() : nullptr;
        // The opened category is matched by object, not by key, and its flow decides which
        // section's header stands for it.
        if (category && opened == category) {
            const int64_t section = category->flowType() == Categories::kIncome
                                        ? indexSectionIncome
                                        : indexSectionExpense;
            if (auto view = header(ui::IndexPath{section, 0})) {
                view->setAlpha(0);
                data = view->dictionaryForTransition();
            }
        }
    } catch (const std::exception& error) {
        OV_LOG_DEBUG(error.what());
    }
    return data;
}

std::optional<BudgetCollectionView::TransitionData> BudgetCollectionView::transitionData() {
    return transitionDataForCategory(containerBudget ? containerBudget->category() : nullptr);
}

// Only asks for the marked tile to be reloaded. If that throws, the section and item counts are
// logged, since a path that no longer fits the data would show there.
void BudgetCollectionView::hideTransitionObject() {
    if (!transitionIndexPath_) {
        return;
    }
    try {
        reloadItemsAtIndexPaths({*transitionIndexPath_});
    } catch (const std::exception& error) {
        OV_LOG_DEBUG(error.what());
        const auto section = transitionIndexPath_->section;
        const size_t items =
            sectionPresent(section) ? dataArray_[static_cast<size_t>(section)].size() : 0;
        OV_LOG_DEBUG(std::to_string(dataArray_.size()) + " " + std::to_string(items));
    }
}

// Ending a flight needs the same restoration as appearing, so both go through viewDidAppear.
void BudgetCollectionView::showTransitionObject() {
    viewDidAppear();
}

// Undoes both ways in which transitionDataForCategory hides things: clearing the path brings the
// tile back, and alpha 1 brings back the headers.
void BudgetCollectionView::viewDidAppear() {
    if (transitionIndexPath_) {
        setTransitionIndexPath(std::nullopt);
    }
    for (const auto& view : headerSubviews()) {
        view->setAlpha(1);
        view->configureForSplitScreen();
    }
}

std::shared_ptr<BudgetCollectionHeaderView> BudgetCollectionView::header(
    const ui::IndexPath& path) {
    // The section is checked first, so the grid is not asked for a header in a section it lacks.
    // The result is also null when the view is of another type.
    if (!sectionPresent(path.section)) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<BudgetCollectionHeaderView>(
        supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, path));
}

// Spans the grid's full width from the top of the first tile to the bottom of the last, plus the
// section's top inset. One row at y 54 with height 114 and inset 10 gives a height of 124. A
// missing or empty section gives an empty rectangle.
fnd::Rect BudgetCollectionView::rectForContentSection(int64_t section) {
    if (!sectionPresent(section) || dataArray_[static_cast<size_t>(section)].empty()) {
        return fnd::Rect();
    }
    const auto count = static_cast<int64_t>(dataArray_[static_cast<size_t>(section)].size());
    const auto first = layoutAttributesForItemAtIndexPath(ui::IndexPath{section, 0});
    const auto last = layoutAttributesForItemAtIndexPath(ui::IndexPath{section, count - 1});
    if (!first || !last) {
        return fnd::Rect();
    }
    auto flow = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(collectionViewLayout());
    const double topInset = flow ? flow->sectionInset().top : 0;
    const fnd::Rect grid = frame();
    const double top = first->frame.origin.y;
    const double bottom = last->frame.origin.y + last->frame.size.height;
    return fnd::Rect(grid.origin.x, top, grid.size.width, bottom - top + topInset);
}

}  // namespace orv
