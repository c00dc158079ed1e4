#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
class View;
}  // namespace ui

namespace orv {

class BudgetArcRing;
class BudgetInfo;
class KeyValueObserver;

// The budget grid's tile: a category's icon on its progress ring, the name
// and the plan and fact of the period (or fact alone, or what remains), a
// currency badge for a foreign budget, and the add tile. Its delete button
// shows whenever it has one; it never swings in edit mode, only shakes
// briefly when a drop is refused. Layout "BudgetCollectionViewCell".
class BudgetCollectionViewCell : public CollectionViewDraggableCell {
public:
    static constexpr const char* kClassName = "BudgetCollectionViewCell";
    static constexpr double kDropTargetScale = 1.2;
    // Opacity of the uncategorized tile and of a deleted category without
    // subcategories in edit mode.
    static constexpr double kDimmedAlpha = 0.5;
    // The refused-drop shake: −1° to 3°, five runs of 0.1 s.
    static constexpr double kShakeDuration = 0.1;
    static constexpr double kShakeRuns = 5;

    using CollectionViewDraggableCell::CollectionViewDraggableCell;
    ~BudgetCollectionViewCell() override;

    const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<BudgetArcRing> arcView() const { return arcView_.lock(); }
    std::shared_ptr<ui::Label> planLabel() const { return planLabel_.lock(); }
    std::shared_ptr<ui::Label> factLabel() const { return factLabel_.lock(); }
    std::shared_ptr<BudgetArcRing> subCategoryArc() const { return subCategoryArc_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> imageSizeConstraint() const {
        return imageSizeConstraint_.lock();
    }
    std::shared_ptr<ui::Label> currencyLabel() const { return currencyLabel_.lock(); }
    // Everything the tile shows but the delete button; dimmed as a whole.
    std::shared_ptr<ui::View> bodyView() const { return bodyView_.lock(); }
    bool fillArcBackground() const { return fillArcBackground_; }
    double defaultImageSize() const { return defaultImageSize_; }
    const std::shared_ptr<BudgetInfo>& budgetInfo() const { return budgetInfo_; }

    void awakeFromNib() override;
    // One category's record; `editing` is the grid's edit mode, `showType`
    // 0 plan and fact, 1 fact, 2 plan minus fact.
    void setBudgetItem(const std::shared_ptr<BudgetInfo>& budget, bool editing, int64_t showType);
    void setAddStyle();
    void applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& attributes) override;
    void startQuivering() override;
    void stopQuivering() override;
    // Only the delete button: the tile keeps still in edit mode.
    void updateLayout() override;
    // Copies of the icon, ring, title, plan and fact in window coordinates.
    std::map<std::string, std::shared_ptr<ui::View>> dictionaryForTransition();
    void layoutSubviews() override;

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    bool hasOwnPicture() const;
    void iconBoundsChanged();
    void setIconSize(double size);

    std::shared_ptr<ui::ImageView> iconImageView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<BudgetArcRing> arcView_;
    std::weak_ptr<ui::Label> planLabel_;
    std::weak_ptr<ui::Label> factLabel_;
    std::weak_ptr<BudgetArcRing> subCategoryArc_;
    std::weak_ptr<ui::LayoutConstraint> imageSizeConstraint_;
    std::weak_ptr<ui::Label> currencyLabel_;
    std::weak_ptr<ui::View> bodyView_;
    bool fillArcBackground_ = false;
    double defaultImageSize_ = 0;
    std::shared_ptr<BudgetInfo> budgetInfo_;
    std::shared_ptr<KeyValueObserver> iconObserver_;
    std::mutex shakeLock_;
};

}  // namespace orv
