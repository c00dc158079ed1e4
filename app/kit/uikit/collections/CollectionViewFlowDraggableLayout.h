#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/kit/uikit/cells/UICollectionViewLayoutEditingProtocol.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/CollectionViewLayout.h"

namespace ui {
class DisplayLink;
class GestureRecognizer;
class LongPressGestureRecognizer;
class View;
}  // namespace ui

namespace orv {

class CollectionViewDraggableDataSource;
class CollectionViewDraggableDelegate;
class DragContext;

// A flow layout whose tiles the user picks up with a long press and drags:
// it reorders them, offers another tile as a drop target, drops a tile out
// of the grid and scrolls the grid when the finger nears an edge. It
// decides nothing about the data: it asks the grid's data source
// (CollectionViewDraggableDataSource) and tells its delegate
// (CollectionViewDraggableDelegate). It also holds the grid's edit mode,
// which its attributes carry to every cell.
class CollectionViewFlowDraggableLayout : public ui::CollectionViewFlowLayout,
                                          public UICollectionViewLayoutEditingProtocol,
                                          public fnd::KeyValueObservable {
public:
    static constexpr const char* kClassName = "CollectionViewFlowDraggableLayout";
    enum ScrollingDirection : int32_t { None = 0, Left = 1, Right = 2, Up = 4, Down = 8 };

    CollectionViewFlowDraggableLayout();
    ~CollectionViewFlowDraggableLayout() override;

    bool isEditing() const override { return editing_; }
    void setEditing(bool editing) override;
    const std::optional<ui::IndexPath>& draggingIndexPath() const { return draggingIndexPath_; }
    const std::optional<ui::IndexPath>& dropTargetIndexPath() const { return dropTargetIndexPath_; }
    bool isDragging() const { return draggingIndexPath_.has_value(); }
    // The view carrying the floating snapshot: the grid when none is set.
    std::shared_ptr<ui::View> dragContainerView() const;
    void setDragContainerView(std::weak_ptr<ui::View> view) { dragContainerView_ = std::move(view); }
    const std::shared_ptr<DragContext>& dragContext() const { return dragContext_; }
    void setDragContext(std::shared_ptr<DragContext> context);
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer() const;
    const cg::EdgeInsets& scrollingEdgeInsets() const { return scrollingEdgeInsets_; }
    void setScrollingEdgeInsets(const cg::EdgeInsets& insets) { scrollingEdgeInsets_ = insets; }
    double scrollingSpeed() const { return scrollingSpeed_; }
    void setScrollingSpeed(double speed) { scrollingSpeed_ = speed; }
    const std::shared_ptr<ui::DisplayLink>& displayLink() const { return displayLink_; }
    int32_t scrollingDirection() const { return scrollingDirection_; }

    std::shared_ptr<CollectionViewDraggableDataSource> dataSource() const;
    std::shared_ptr<CollectionViewDraggableDelegate> delegate() const;

    std::vector<ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const fnd::Rect& rect) const override;
    std::optional<ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const ui::IndexPath& path) const override;
    // Sets the draggable flags (and the dragged item's alpha) on `attributes`.
    void modifyLayoutAttributes(ui::CollectionViewLayoutAttributes& attributes) const;

    std::shared_ptr<ui::View> draggingViewForItemAtIndexPath(const ui::IndexPath& path);
    // `from` is taken by value: callers pass the dragged path, which the
    // step itself moves.
    void moveItemFromIndexPath(ui::IndexPath from, const std::optional<ui::IndexPath>& to);
    void handleLongPressGesture(ui::GestureRecognizer& recognizer);

    // Where the finger is in the drag container, kept 32 points inside its
    // left and right edges and 50 inside its top and bottom.
    fnd::Point locationInDragContainerView() const;
    void updateDragItemLocation();
    void moveItemIfNeeded();
    void scrollIfNeeded();
    void setupScrollTimerInDirection(int32_t direction);
    void invalidatesScrollTimer();
    void handleScroll();
    void scrollPageInDirection(int32_t direction);

    void collectionViewDidChange() override;
    // "editing" is observable.
    fnd::PropertyValue valueForKeyForObservation(const std::string& key) const override;
    std::string className() const override { return kClassName; }

protected:
    void didInit() override;
    // Run once at creation; subclasses extend it.
    virtual void initialize();
    // Run when the grid or the drag context changes; subclasses extend it.
    virtual void setupCollectionView();

private:
    void setupGestureRecognizers();
    void beginDrag(ui::GestureRecognizer& recognizer);
    void endDrag();

    bool editing_ = false;
    std::optional<ui::IndexPath> draggingIndexPath_;
    std::optional<ui::IndexPath> dropTargetIndexPath_;
    std::weak_ptr<ui::View> dragContainerView_;
    std::shared_ptr<DragContext> dragContext_;
    cg::EdgeInsets scrollingEdgeInsets_{80, 50, 80, 50};
    double scrollingSpeed_ = 300;
    std::shared_ptr<ui::DisplayLink> displayLink_;
    int32_t scrollingDirection_ = None;
    bool gestureActionAdded_ = false;
};

}  // namespace orv
