#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/View.h"

namespace ui {
class LayoutConstraint;
}
namespace orv {
class TodayCategory;
}

namespace orv::today {

// The quick-add strip: a grid of the shared file's categories, each on its budget ring, with an
// optional plus cell at the end. A tap on a category is handed to `selectHandler`, one on the
// plus cell to `addHandler`. Loaded from the layout "CategoryView".
class CategoryView : public ui::View,
                     public ui::CollectionViewDataSource,
                     public ui::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "CategoryView";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kItemWidth = 80;
    static constexpr double kItemHeight = 90;
    // Categories a compact strip shows below this width, and from it.
    static constexpr double kNarrowWidth = 320;
    static constexpr int64_t kNarrowCount = 2;
    static constexpr int64_t kWideCount = 3;
    static constexpr double kSideSpace = 8;

    using ui::View::View;

    bool isCompactMode() const { return isCompactMode_; }
    // Stores the mode and reloads the grid.
    void setIsCompactMode(bool compact);
    bool needShowPlus() const { return needShowPlus_; }
    // Only stores; the next reload shows it.
    void setNeedShowPlus(bool show) { needShowPlus_ = show; }
    const std::function<void()>& addHandler() const { return addHandler_; }
    void setAddHandler(std::function<void()> handler) { addHandler_ = std::move(handler); }
    using SelectHandler = std::function<void(const std::shared_ptr<TodayCategory>&)>;
    const SelectHandler& selectHandler() const { return selectHandler_; }
    void setSelectHandler(SelectHandler handler) { selectHandler_ = std::move(handler); }
    const std::vector<std::shared_ptr<TodayCategory>>& categoryArray() const {
        return categoryArray_;
    }
    // Stores the categories, takes the suite's theme and reloads.
    void setCategoryArray(std::vector<std::shared_ptr<TodayCategory>> categories);

    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
    void setCollectionView(std::weak_ptr<ui::CollectionView> view) {
        collectionView_ = std::move(view);
    }
    std::shared_ptr<ui::LayoutConstraint> collectionViewLeftConstraint() const {
        return collectionViewLeftConstraint_.lock();
    }
    void setCollectionViewLeftConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        collectionViewLeftConstraint_ = std::move(constraint);
    }
    std::shared_ptr<ui::LayoutConstraint> categoryLeftConstraint() const {
        return categoryLeftConstraint_.lock();
    }
    void setCategoryLeftConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        categoryLeftConstraint_ = std::move(constraint);
    }
    std::shared_ptr<ui::LayoutConstraint> categoryRightConstraint() const {
        return categoryRightConstraint_.lock();
    }
    void setCategoryRightConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        categoryRightConstraint_ = std::move(constraint);
    }
    std::shared_ptr<ui::LayoutConstraint> categoryTopConstraint() const {
        return categoryTopConstraint_.lock();
    }
    void setCategoryTopConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        categoryTopConstraint_ = std::move(constraint);
    }
    std::shared_ptr<ui::View> customView() const { return customView_.lock(); }

    // Loads the layout into itself, registers the category cell, items of 80 × 90 with no
    // spacing between them.
    void awakeFromNib() override;
    void layoutSubviews() override;
    // Stores the index on the view and reloads the grid.
    void setTheme(int64_t theme);
    int64_t theme() const;
    // 100 compact, 200 expanded.
    double height() const;
    // Reloads the grid at once on the main thread; from another thread, queued there.
    void reloadData();
    // Expanded: every category; compact: the first 2 below 320 points wide, else 3, one more
    // without the plus cell.
    std::vector<std::shared_ptr<TodayCategory>> shownArray() const;

    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                const ui::IndexPath& indexPath) override;

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    // What the grid showed when it was last reloaded by a change of categories, theme or mode:
    // a refresh that brings the same again leaves the grid and its cells as they are.
    struct ShownItem {
        std::string name;
        std::string imageName;
        std::shared_ptr<const void> pixels;
        int64_t renderingMode = 0;
        double scale = 0;
        int64_t orientation = 0;
        double progress = 0;
        friend bool operator==(const ShownItem&, const ShownItem&) = default;
    };
    struct ShownGrid {
        std::vector<ShownItem> items;
        int64_t theme = 0;
        bool compact = false;
        bool plus = false;
        double width = 0;
        friend bool operator==(const ShownGrid&, const ShownGrid&) = default;
    };
    ShownGrid shownGrid() const;
    // Reloads the grid unless it already shows what it would show now.
    void reloadIfShownChanged();

    std::optional<ShownGrid> shownGrid_;
    bool isCompactMode_ = false;
    bool needShowPlus_ = false;
    std::function<void()> addHandler_;
    SelectHandler selectHandler_;
    std::vector<std::shared_ptr<TodayCategory>> categoryArray_;
    std::weak_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<ui::LayoutConstraint> collectionViewLeftConstraint_;
    std::weak_ptr<ui::LayoutConstraint> categoryLeftConstraint_;
    std::weak_ptr<ui::LayoutConstraint> categoryRightConstraint_;
    std::weak_ptr<ui::LayoutConstraint> categoryTopConstraint_;
    std::weak_ptr<ui::View> customView_;
};

}  // namespace orv::today
