#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/kit/uikit/collections/CollectionViewController.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDataSource.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDelegate.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"

namespace fnd {
class BlockOperation;
}
namespace ui {
class AlertController;
}

namespace orv {

class Categories;
class CategoryLogic;
class KeyValueObserver;
class TransactionType;

// The grid of category tiles with which the user picks the category of a
// transaction and, in edit mode, reorders and nests categories and reaches
// the editor. It shows one flow's top-level categories, or one parent's
// subcategories; in edit mode the deleted categories still in use follow
// (faded, not editable) and then the add tile. Hosts embed it as a child
// screen, observe its "editing" and "changeCategoryMode", and receive
// picks through its picker action.
class CategoryCollectionViewController_v2 : public CollectionViewController,
                                            public CollectionViewDraggableDataSource,
                                            public CollectionViewDraggableDelegate,
                                            public fnd::KeyValueObservable,
                                            public OVLoadQueues {
public:
    static constexpr const char* kClassName = "CategoryCollectionViewController_v2";
    // The identifier the drill-down's segue uses for the grid.
    static constexpr const char* kSegueIdentifier = "CategoryCollectionView";
    static constexpr const char* kFooterIdentifier = "Footer";
    static constexpr const char* kFooterKind = "UICollectionElementKindSectionFooter";

    using PickerAction = std::function<void(const std::shared_ptr<fnd::Object>& picked)>;

    // The add tile: the "plusIcon" picture as a template (none when the
    // picture is missing) and the localised "AddButtonTitle".
    struct AddItemData {
        std::shared_ptr<const cg::Image> image;
        std::string name;
    };
    // A figure of the current month, as the load computes it off the main
    // thread.
    struct MonthFigures {
        double plan = 0;
        double fact = 0;
    };
    // What one load delivers to the main queue.
    struct LoadResult {
        std::vector<std::shared_ptr<Categories>> items;
        std::vector<std::shared_ptr<Categories>> deleted;
        // Category key to this month's figures, of the shown categories.
        std::map<std::string, MonthFigures> figures;
    };

    CategoryCollectionViewController_v2();
    ~CategoryCollectionViewController_v2() override;

    // MARK: configuration
    bool changeCategoryMode() const { return changeCategoryMode_; }
    void setChangeCategoryMode(bool mode);
    bool needReloadData() const { return needReloadData_; }
    bool needReloadView() const { return needReloadView_; }
    const std::shared_ptr<Categories>& parentCategory() const { return parentCategory_; }
    void setParentCategory(std::shared_ptr<Categories> parent);
    int64_t flowType() const { return flowType_; }
    void setFlowType(int64_t flowType);
    const PickerAction& pickerAction() const { return pickerAction_; }
    void setPickerAction(PickerAction action) { pickerAction_ = std::move(action); }
    const std::shared_ptr<fnd::Object>& pickedValue() const { return pickedValue_; }
    std::shared_ptr<Categories> notShowObject() const { return notShowObject_.lock(); }
    void setNotShowObject(std::weak_ptr<Categories> category) {
        notShowObject_ = std::move(category);
    }
    std::shared_ptr<Categories> categoryForSelect() const { return categoryForSelect_.lock(); }
    void setCategoryForSelect(std::weak_ptr<Categories> category) {
        categoryForSelect_ = std::move(category);
    }
    const AddItemData& addItemData() const { return addItemData_; }
    const std::optional<ui::IndexPath>& transitionIndexPath() const { return transitionIndexPath_; }
    const std::vector<std::shared_ptr<Categories>>& isDeletedItems() const {
        return isDeletedItems_;
    }
    // The shown categories (`items` as categories).
    std::vector<std::shared_ptr<Categories>> categoryItems() const;
    void setDragContainerView(std::weak_ptr<ui::View> view);
    void setEditing(bool editing, bool animated) override;

    // The category of a tile; null for the add tile or out of range.
    std::shared_ptr<Categories> categoryForItem(int64_t item) const;
    bool isAddTile(int64_t item) const;

    // MARK: loading and drawing
    void setNeedReloadData();
    void setNeedReloadView();
    void reloadData();
    void reloadView();
    // The work of one load (any thread): the lists and this month's figures. It only reads the
    // parent, which reloadData refreshed on the main thread before.
    static LoadResult loadCategories(CategoryLogic& logic, const std::shared_ptr<Categories>& parent,
                                     int64_t flowType, const std::shared_ptr<Categories>& notShown,
                                     const std::function<bool()>& cancelled);
    // Puts a load's lists and figures in place (main thread).
    void installLoad(LoadResult result);

    // MARK: picking
    void didSelectCategory(const std::shared_ptr<Categories>& category);
    void pickCategory(const std::shared_ptr<Categories>& category);
    void addCategoryTile(int64_t item);

    // MARK: transitions
    using TransitionData = std::map<std::string, std::shared_ptr<ui::View>>;
    TransitionData transitionDataForCategory(const std::shared_ptr<Categories>& category);
    TransitionData transitionData();

    // MARK: answers for the navigation transitions
    static bool isOpenForChangeCategory(const ui::ViewController& controller);
    static bool hasPickedValue(const ui::ViewController& controller);

    // MARK: life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void applyTheme() override;
    std::string cellClass() const override;
    std::string className() const override { return kClassName; }
    fnd::PropertyValue valueForKeyForObservation(const std::string& key) const override;

    // MARK: data source and delegate
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    void collectionViewConfigureCell(ui::CollectionView& collection, ui::CollectionViewCell& cell,
                                     const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        ui::CollectionView& collection, const std::string& kind,
        const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                const ui::IndexPath& path) override;
    std::optional<fnd::Size> collectionViewReferenceSizeForFooterInSection(
        ui::CollectionView& collection, int64_t section) override;
    bool collectionViewCanMoveItemAtIndexPath(ui::CollectionView& collection,
                                              const ui::IndexPath& path) override;
    std::optional<bool> collectionViewCanMoveItemAtIndexPathToIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& from,
        const ui::IndexPath& to) override;
    void collectionViewWillMoveItemAtIndexPath(ui::CollectionView& collection,
                                               const ui::IndexPath& from,
                                               const ui::IndexPath& to) override;
    std::optional<bool> collectionViewCanDropItemAtIndexPath(ui::CollectionView& collection,
                                                             const ui::IndexPath& from,
                                                             const ui::IndexPath& to) override;
    std::optional<bool> collectionViewCanDropOutItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& path) override;
    void collectionViewLayoutBeginDraggingItemAtIndexPath(ui::CollectionView& collection,
                                                          ui::CollectionViewLayout& layout,
                                                          const ui::IndexPath& path) override;
    void collectionViewLayoutEndDraggingItemAtIndexPath(ui::CollectionView& collection,
                                                        ui::CollectionViewLayout& layout,
                                                        const ui::IndexPath& path) override;

    void collectionViewDidDropItemAtIndexPath(ui::CollectionView& collection,
                                              const ui::IndexPath& from,
                                              const ui::IndexPath& to) override;
    void collectionViewDidDropOutItemAtIndexPath(ui::CollectionView& collection,
                                                 const ui::IndexPath& path) override;

    // MARK: editing
    // The delete button of a tile: the action sheet (with the replacement
    // route when a transaction uses the category or a subcategory of it).
    void deleteCategory(const std::shared_ptr<Categories>& category,
                        const std::shared_ptr<ui::View>& cell);
    // Removes the category's tile (main thread), then deletes it in the
    // background, moving its transactions to `replacement` when given.
    void deleteCategoryFromDatabase(const std::shared_ptr<Categories>& category,
                                    const std::shared_ptr<Categories>& replacement);
    // The background work of a deletion: every write in one savepoint. On
    // failure nothing is stored, the error is logged and the grid reloads.
    fnd::Status replaceCategory(const std::shared_ptr<Categories>& category,
                                const std::shared_ptr<Categories>& replacement);
    // Pushes the replacement picker (the category and its subcategories
    // left out); nothing until one is registered.
    void showCategoryPickerControllerForCategory(const std::shared_ptr<Categories>& category);
    // Stores the shown order: only changed index numbers, one notice.
    void updateCategoryIndexes();
    // The action sheet of the last delete button, while it is shown.
    std::shared_ptr<ui::AlertController> deleteSheet() const { return deleteSheet_.lock(); }

    // The host's view of the drag (the subcategory page); held weakly.
    std::shared_ptr<CollectionViewDraggableDelegate> dragDelegate() const {
        return dragDelegate_.lock();
    }
    void setDragDelegate(std::weak_ptr<CollectionViewDraggableDelegate> delegate) {
        dragDelegate_ = std::move(delegate);
    }

    // The interface file's tile size on a narrow phone or pane.
    static constexpr double kNarrowTileWidth = 80;
    static constexpr double kNarrowTileHeight = 100;

private:
    void initializeCategoryCollectionViewController_v2();
    void updateContentInsets();
    void applySizing();
    std::shared_ptr<CategoryLogic> categoryLogic() const;
    bool isTopLevel() const { return parentCategory_ == nullptr; }
    int64_t itemCount() const;
    void openController(const std::string& identifier,
                        const std::function<void(ui::ViewController&)>& configure);
    std::shared_ptr<TransactionType> titleTransactionType(bool& hasTitleView) const;
    // The tile index of a category: its place in `items`, or after them
    // in `isDeletedItems`; none without a tile.
    std::optional<int64_t> tileIndexOfCategory(const std::shared_ptr<Categories>& category) const;
    void nestIntoGroup(const std::shared_ptr<Categories>& dragged, int64_t draggedIndex,
                       const std::shared_ptr<Categories>& group);
    void makeGroup(const std::shared_ptr<Categories>& dragged, int64_t draggedIndex,
                   const std::shared_ptr<Categories>& target, int64_t targetIndex);
    void openSubCategoryPage(const std::shared_ptr<Categories>& group);
    // Puts a tile back after a refused change.
    void restoreTile(const std::shared_ptr<Categories>& category, int64_t index);

    bool changeCategoryMode_ = false;
    bool needReloadData_ = false;
    bool needReloadView_ = false;
    std::shared_ptr<Categories> parentCategory_;
    int64_t flowType_ = 2;
    PickerAction pickerAction_;
    std::shared_ptr<fnd::Object> pickedValue_;
    std::weak_ptr<Categories> notShowObject_;
    std::weak_ptr<Categories> categoryForSelect_;
    AddItemData addItemData_;
    std::shared_ptr<KeyValueObserver> collectionViewEditingValueObserver_;
    std::optional<ui::IndexPath> transitionIndexPath_;
    fnd::NotificationObserverToken applicationStateObserver_;
    std::vector<std::shared_ptr<Categories>> isDeletedItems_;
    std::weak_ptr<ui::View> dragContainerView_;
    std::weak_ptr<CollectionViewDraggableDelegate> dragDelegate_;
    std::shared_ptr<fnd::Object> logicObserver_;
    std::weak_ptr<CategoryLogic> observedLogic_;
    // The newest load, alive while it runs or its install waits.
    std::weak_ptr<fnd::BlockOperation> lastLoad_;
    std::weak_ptr<ui::AlertController> deleteSheet_;
};

}  // namespace orv
