/*
 * Pairs a header for one group category with an embedded category grid and keeps their modes in
 * step. The caller supplies the group, the transaction type and the pick callback through the
 * SubCategoryPageConfiguring setters; the tests do so before pushing the page, so that the view is
 * built with them in place. Edit mode and change-category mode travel both ways between page and
 * grid, with two key-value observers held here for the grid's side. Drag callbacks fade the header
 * and the drop-out zone against each other. The grid and the header views are weak references, so
 * their getters can return null.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/features/budget/grid/CategoryGridHooks.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDelegate.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/KeyValueObserving.h"

namespace ui {
// Forward declarations are enough here because these types appear only behind smart pointers; code
// that calls their methods has to include their own headers.
class ImageView;
class TextField;
class GestureRecognizer;
}  // namespace ui

namespace orv {

class BudgetArcRing;
class Categories;
class CategoryCollectionViewController_v2;
class CategoryLogic;
class KeyValueObserver;
class TransactionType;

// The page of one group category: a header repeating the group's tile (its
// ring with the icon, its name, a back arrow and, in edit mode, an arrow to
// the group's editor) over a category grid of the group's subcategories.
// The ring works as the back button; dragging a subcategory swaps the header
// for a zone that invites dropping it out of the group.
class SubCategoryCollectionViewController : public ViewController,
                                            public SubCategoryPageConfiguring,
                                            public CollectionViewDraggableDelegate,
                                            public CategoryGridDropOutListener,
                                            public fnd::KeyValueObservable {
public:
    static constexpr const char* kClassName = "SubCategoryCollectionViewController";
    using PickerAction = SubCategoryPageConfiguring::PickerAction;
    using TransitionData = std::map<std::string, std::shared_ptr<ui::View>>;

    // Header geometry of the page's layout.
    static constexpr double kHeaderHeight = 80;
    // Smaller than kHeaderHeight: a 60-point ring in an 80-point header leaves 20 points of height
    // around it.
    static constexpr double kRingSize = 60;
    static constexpr double kDropOutRadius = 8;
    // Alpha of the zone's background colour, not of the zone view. The view's own alpha moves
    // between 0 and 1 during a drag, so the two values must stay separate.
    static constexpr double kDropOutAlpha = 0.3;
    // The fade lies above the grid area, so the mask is this much taller than the area: an area
    // 400 points high gets a mask of 415 that starts at y = -15.
    static constexpr double kFadeHeight = 15;
    static constexpr double kDragAnimationDuration = 0.2;

    SubCategoryCollectionViewController();
    ~SubCategoryCollectionViewController() override;

    // Registers the page's layout and the page under its identifier.
    static void registerLayout();

    // MARK: configuration
    bool showTransactionTypePicker() const { return showTransactionTypePicker_; }
    // Stores the flag and refreshes nothing, so it belongs before the step that builds the
    // navigation item.
    void setShowTransactionTypePicker(bool show) override { showTransactionTypePicker_ = show; }
    bool changeCategoryMode() const { return changeCategoryMode_; }
    // Passes the mode on to the grid and changes the navigation bar. Leaving the mode ends in edit
    // mode, not in the plain state.
    void setChangeCategoryMode(bool mode);
    const std::shared_ptr<Categories>& item() const { return item_; }
    void setItem(std::shared_ptr<Categories> group) override;
    const std::shared_ptr<TransactionType>& transactionType() const { return transactionType_; }
    void setTransactionType(std::shared_ptr<TransactionType> type) override {
        transactionType_ = std::move(type);
    }
    const PickerAction& pickerAction() const { return pickerAction_; }
    void setPickerAction(PickerAction action) override { pickerAction_ = std::move(action); }
    const std::shared_ptr<fnd::Object>& pickedValue() const { return pickedValue_; }
    // Goes through the virtual setEditing without animation, so the grid and the bar buttons
    // follow as they do for the Edit button.
    void setSubCategoryPageEditing(bool editing) override { setEditing(editing, false); }
    // Locks the weak reference on each call. The result is null before a grid is assigned and
    // after it is destroyed, so keep the returned pointer while using it.
    std::shared_ptr<CategoryCollectionViewController_v2> categoryCollectionViewController() const {
        return categoryCollectionViewController_.lock();
    }
    std::shared_ptr<Categories> notShowObject() const;
    void setNotShowObject(std::weak_ptr<Categories> category);
    const std::shared_ptr<ui::View>& titleView() const { return titleView_; }

    // MARK: outlets
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    // The outlet getters lock weak references: they give null until the layout has filled them in
    // and after the views are released.
    std::shared_ptr<ui::TextField> nameTextField() const { return nameTextField_.lock(); }
    std::shared_ptr<BudgetArcRing> backBudgetArcView() const { return backBudgetArcView_.lock(); }
    std::shared_ptr<ui::ImageView> backImageView() const { return backImageView_.lock(); }
    std::shared_ptr<ui::ImageView> editImageView() const { return editImageView_.lock(); }
    std::shared_ptr<ui::View> collectionViewPlaceholder() const {
        return collectionViewPlaceholder_.lock();
    }
    std::shared_ptr<ui::View> dropOutView() const { return dropOutView_.lock(); }
    std::shared_ptr<ui::ImageView> dropOutImageView() const { return dropOutImageView_.lock(); }
    std::shared_ptr<ui::View> lineView() const { return lineView_.lock(); }

    // MARK: header and navigation
    void reloadData();
    void updateNavigationItem();
    // A type picked in the title selector.
    void transactionTypePicked(const std::shared_ptr<TransactionType>& type);
    // A tap at a point of the page's view.
    void handleTap(const fnd::Point& location);
    // The gradient's stops are fractions of the mask's height, so a mask made for one height is
    // wrong for another; maskedBounds_ records the bounds in use.
    void createMask();

    // MARK: actions
    void editButtonClicked();
    void doneButtonClicked();
    void cancelButtonClicked();

    // MARK: transitions
    TransitionData transitionData();
    TransitionData transitionDataForCategory(const std::shared_ptr<Categories>& category);
    // Transitions match on the shown group itself, so the answer changes with setItem and is null
    // while no group is set.
    const std::shared_ptr<Categories>& transitionObject() const { return item_; }
    void hideTransitionObject();
    void showTransitionObject();

    // MARK: grid delegate
    void collectionViewLayoutBeginDraggingItemAtIndexPath(ui::CollectionView& collection,
                                                          ui::CollectionViewLayout& layout,
                                                          const ui::IndexPath& path) override;
    // Counterpart of the begin callback: it brings the header back and clears the drop-out zone.
    // The editor arrow returns to the visibility that edit mode gives it.
    void collectionViewLayoutEndDraggingItemAtIndexPath(ui::CollectionView& collection,
                                                        ui::CollectionViewLayout& layout,
                                                        const ui::IndexPath& path) override;
    void collectionViewDidDropOutItemAtIndexPath(ui::CollectionView& collection,
                                                 const ui::IndexPath& path) override;

    // MARK: life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void setEditing(bool editing, bool animated) override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }
    fnd::PropertyValue valueForKeyForObservation(const std::string& key) const override;

private:
    // Lets the layout builder reach the private outlets without public setters for them.
    friend struct SubCategoryPageLayout;
    void configureSubCategoryCollectionViewController();
    void configureNavigationItem();
    void setHeaderHidden(bool hidden);
    void applyColors();

    bool showTransactionTypePicker_ = false;
    bool changeCategoryMode_ = false;
    std::shared_ptr<Categories> item_;
    std::shared_ptr<TransactionType> transactionType_;
    PickerAction pickerAction_;
    std::shared_ptr<fnd::Object> pickedValue_;
    // Weak, so the page's member does not keep the grid alive by itself.
    std::weak_ptr<CategoryCollectionViewController_v2> categoryCollectionViewController_;
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::TextField> nameTextField_;
    std::weak_ptr<BudgetArcRing> backBudgetArcView_;
    std::weak_ptr<ui::ImageView> backImageView_;
    std::weak_ptr<ui::ImageView> editImageView_;
    std::weak_ptr<ui::View> collectionViewPlaceholder_;
    std::weak_ptr<ui::View> dropOutView_;
    std::weak_ptr<ui::ImageView> dropOutImageView_;
    std::weak_ptr<ui::View> lineView_;
    // Strong, unlike the outlets: the navigation item drops its title view in change-category
    // mode, and the same selector instance has to be there to put back afterwards.
    std::shared_ptr<ui::View> titleView_;
    std::shared_ptr<KeyValueObserver> categoryCollectionViewControllerEditingValueObserver_;
    std::shared_ptr<KeyValueObserver> categoryCollectionViewControllerChangeCategoryModeObserver_;
    std::shared_ptr<fnd::Object> logicObserver_;
    // Weak, so that watching a logic does not prolong its life.
    std::weak_ptr<CategoryLogic> observedLogic_;
    // Bounds the fade mask was last made for.
    fnd::Rect maskedBounds_;
};

}  // namespace orv
