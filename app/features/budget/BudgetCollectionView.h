#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/features/budget/BudgetHistogramChart.h"
#include "app/features/lists/guides/InfoCollectionReusableView.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDataSource.h"
#include "app/kit/uikit/collections/CollectionViewDraggableDelegate.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/CollectionView.h"

namespace ui {
class Layer;
class LayoutConstraint;
class SegmentedControl;
}  // namespace ui

namespace orv {

class BudgetCollectionHeaderView;
class BudgetInfo;
class BudgetPeriod;
class Categories;
class KeyValueObserver;
class Transaction;

// The class the info footer of the grid's last section registers under; until
// it does, the footer is a plain reusable view.
inline constexpr const char* kInfoCollectionReusableViewClassName = "InfoCollectionReusableView";

// The add tile at the end of a section in edit mode.
struct BudgetAddTile {
    friend bool operator==(const BudgetAddTile&, const BudgetAddTile&) = default;
};

// One element of a section: a category's record or the add tile, never
// mistaken for one another by a merge, a sort or a comparison.
using BudgetGridItem = std::variant<std::shared_ptr<BudgetInfo>, BudgetAddTile>;
using BudgetGridSection = std::vector<BudgetGridItem>;

// The budget tab's grid of category tiles, its own data source and
// delegate. The main grid (with headers) shows an expense and an income
// section and, when both exist, an empty total section whose header shows
// income minus expense; the parent grid (without headers) one section of an
// opened flow or parent category. In edit mode each section ends with the
// add tile, after the not-budgeted records. It answers the draggable
// layout, carries a show-type bar above its first row, and patches its
// figures after a saved transaction.
//
// The grid's code is split by concern: BudgetCollectionView.cpp (data,
// metrics, tiles, headers, mask), BudgetCollectionViewEditing.cpp (edit
// mode, drag and drop), BudgetCollectionViewHeaderBar.cpp (the bar and
// scrolling), BudgetCollectionViewPatch.cpp (saved transactions).
class BudgetCollectionView : public ui::CollectionView,
                             public fnd::KeyValueObservable,
                             public ui::CollectionViewDelegate,
                             public CollectionViewDraggableDataSource,
                             public CollectionViewDraggableDelegate,
                             public ThemeApplying {
public:
    static constexpr const char* kClassName = "BudgetCollectionView";
    using Record = std::shared_ptr<BudgetInfo>;
    using Records = std::vector<Record>;
    using RecordAction = std::function<void(const Record&)>;
    using CategoryAction = std::function<void(const std::shared_ptr<Categories>&)>;
    using Action = std::function<void()>;
    using DropAction = std::function<void(const ui::IndexPath& from, const ui::IndexPath& to)>;

    // The bar's height above the first row, and the animations' length.
    static constexpr double kHeaderBarHeight = 50;
    static constexpr double kAnimationDuration = 0.2;

    using ui::CollectionView::CollectionView;
    ~BudgetCollectionView() override;

    // A grid on the draggable flow layout, set up.
    static std::shared_ptr<BudgetCollectionView> make(const fnd::Rect& frame, bool showHeader);

    // MARK: figures and sections
    std::vector<BudgetGridSection>& dataArray() { return dataArray_; }
    void setDataArray(std::vector<BudgetGridSection> sections) { dataArray_ = std::move(sections); }
    Records& budgetArray() { return budgetArray_; }
    Records& budgetArrayIncome() { return budgetArrayIncome_; }
    Records& notBudgetArray() { return notBudgetArray_; }
    Records& notBudgetArrayIncome() { return notBudgetArrayIncome_; }
    // The cached histogram bars of the whole budget; none until built.
    HistogramBars& chartArray() { return chartArray_; }
    double planExpenseSum = 0;
    double factExpenseSum = 0;
    double planIncomeSum = 0;
    double factIncomeSum = 0;
    int64_t indexSectionExpense = 0;
    int64_t indexSectionIncome = 1;
    int64_t indexSectionTotal = 2;
    const std::shared_ptr<BudgetPeriod>& period() const { return period_; }
    void setPeriod(std::shared_ptr<BudgetPeriod> period) { period_ = std::move(period); }
    const std::shared_ptr<Categories>& category() const { return category_; }
    void setCategory(std::shared_ptr<Categories> category) { category_ = std::move(category); }
    Record containerBudget;
    Record parentContainerBudget;
    Record headerBudget;
    bool editingMode = false;
    bool showHeader() const { return showHeader_; }
    // YES registers the header and footer views.
    void setShowHeader(bool show);
    int64_t budgetShowType() const { return budgetShowType_; }
    void setBudgetShowType(int64_t type);
    bool emptyChart = false;

    // MARK: handlers (each called only when set)
    RecordAction selectBudgetAction;
    CategoryAction addCategoryAction;
    RecordAction deleteCategoryAction;
    CategoryAction newCategoryBudgetAction;
    Action expenseHeaderTap;
    Action incomeHeaderTap;
    Action beginDragging;
    Action endDragging;
    DropAction dropItems;
    RecordAction dropOutBudget;

    // MARK: views and geometry
    void setViewControllerView(std::weak_ptr<ui::View> view) {
        viewControllerView_ = std::move(view);
    }
    void setMaskCollectionViewView(std::weak_ptr<ui::View> view) {
        maskCollectionViewView_ = std::move(view);
    }
    void setAdditionalMaskCollectionViewView(std::weak_ptr<ui::View> view) {
        additionalMaskCollectionViewView_ = std::move(view);
    }
    void setHeightMaskCollectionViewConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        heightMaskCollectionViewConstraint_ = std::move(constraint);
    }
    const std::shared_ptr<ui::Layer>& mask() const { return mask_; }
    void setAnchorPopoverView(std::weak_ptr<ui::View> view) {
        anchorPopoverView_ = std::move(view);
    }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    double maxWidthTitleAndSumHeader() const { return maxWidthTitleAndSumHeader_; }
    const std::shared_ptr<ui::CollectionReusableView>& footterView() const { return footterView_; }
    const std::shared_ptr<ui::View>& headerCollectionView() const { return headerCollectionView_; }
    const std::shared_ptr<ui::SegmentedControl>& budgetShowTypeSegmentControl() const {
        return budgetShowTypeSegmentControl_;
    }
    fnd::Point lastContentOffset;
    fnd::Point endScrollingContentOffset;
    int32_t scrollDirection = 0;
    bool needInvalidate = false;

    // MARK: data (BudgetCollectionView.cpp)
    // The element at the path; none for a missing path or one out of range.
    std::optional<BudgetGridItem> objectForIndexPath(
        const std::optional<ui::IndexPath>& path) const;
    std::optional<BudgetGridItem> objectAtIndexPath(const std::optional<ui::IndexPath>& path) const;
    // The record at the path; none for the add tile.
    Record recordAtIndexPath(const std::optional<ui::IndexPath>& path) const;
    // By identity first, then by the category's key, section by section.
    std::optional<ui::IndexPath> indexPathForItem(const Record& record) const;
    std::optional<ui::IndexPath> indexPathForItem(
        const std::shared_ptr<Categories>& category) const;
    int64_t infoSectionIndex() const;
    // A zero record, dated with the period, for each category without a record of its key.
    Records notBudgetArrayFrom(const Records& records,
                               const std::vector<std::shared_ptr<Categories>>& categories) const;
    // The same for a period's dates (none: undated records), from any thread.
    static Records notBudgetArrayFrom(const Records& records,
                                      const std::vector<std::shared_ptr<Categories>>& categories,
                                      const std::optional<fnd::Date>& begin,
                                      const std::optional<fnd::Date>& end);
    void configureItemSize();
    void configureForSplitScreen();
    void calcMaxWidthTitleAndSumHeader();
    double widthHeader(double plan, double fact, const std::string& title) const;
    void updateAnchorPopoverViewFrame();
    void createMask();
    cg::Color backgroundColorCropRect(const ui::View& view) const;
    void applyTheme() override;

    // MARK: edit mode and drag and drop (BudgetCollectionViewEditing.cpp)
    void changeForSetMode(bool animated);
    void editingSectionAtIndex(int64_t& section, int32_t count, const Records& notBudget,
                               bool animated);
    void doneEditingSectionAtIndex(int64_t& section, const Records& notBudget, bool animated);
    std::vector<ui::IndexPath> resortItemsAtSection(int64_t section);
    bool isParentCollectionView() const;

    // MARK: the show-type bar and scrolling (BudgetCollectionViewHeaderBar.cpp)
    void createHeaderSegmentControllView();
    void hideHeaderSegmentControll();
    void scrollViewEndScrollingChangeInset(ui::ScrollView& scrollView);
    void scrollViewEndScrollingChangeOffset(ui::ScrollView& scrollView);
    void scrollviewEndScrollingChangeHeaderAlpha(ui::ScrollView& scrollView);
    void layoutSubviews() override;
    void setHidden(bool hidden) override;
    // Both announce "bounds", which the grid watches on a tablet.
    void setFrame(const fnd::Rect& frame) override;
    void setBounds(const fnd::Rect& bounds) override;

    // MARK: flights into and out of the containers (BudgetCollectionViewTransition.cpp)
    // Copies of a tile's (or a header's) parts in window coordinates.
    using TransitionData = std::map<std::string, std::shared_ptr<ui::View>>;
    // The tile kept invisible while a flight runs.
    const std::optional<ui::IndexPath>& transitionIndexPath() const { return transitionIndexPath_; }
    // Reloads the old and the new tile while the grid shows; a hidden grid gets the old tile's
    // alpha back at once.
    void setTransitionIndexPath(std::optional<ui::IndexPath> path);
    // The data of the category's tile (made off screen when it does not show), or of the flow's
    // header when the category is the opened header's; none without either. Marks the tile.
    std::optional<TransitionData> transitionDataForCategory(
        const std::shared_ptr<Categories>& category);
    std::optional<TransitionData> transitionData();
    void hideTransitionObject();
    void showTransitionObject();
    // The grid shows again: the flight's tile and every header become visible.
    void viewDidAppear();
    // The section header on screen at the path (row 0), none when it does not show.
    std::shared_ptr<BudgetCollectionHeaderView> header(const ui::IndexPath& path);
    // Where a section's tiles stand, for a picture of them; zero for an empty section.
    fnd::Rect rectForContentSection(int64_t section);

    // MARK: saved transactions (BudgetCollectionViewPatch.cpp)
    void changeArrayAfterSaveTransaction(const std::shared_ptr<Transaction>& transaction,
                                         const std::shared_ptr<Transaction>& oldTransaction);
    void insertFactSumFromTransaction(const std::shared_ptr<Transaction>& transaction,
                                      const Record& record, bool isIncome);
    void deleteCategoryIfNeed(const std::shared_ptr<Categories>& category);

    // MARK: data source and delegate
    int64_t numberOfSectionsInCollectionView(ui::CollectionView& collection) override;
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& path) override;
    std::shared_ptr<ui::CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        ui::CollectionView& collection, const std::string& kind,
        const ui::IndexPath& path) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                const ui::IndexPath& path) override;
    std::optional<cg::EdgeInsets> collectionViewInsetForSectionAtIndex(
        ui::CollectionView& collection, int64_t section) override;
    std::optional<fnd::Size> collectionViewReferenceSizeForHeaderInSection(
        ui::CollectionView& collection, int64_t section) override;
    std::optional<fnd::Size> collectionViewReferenceSizeForFooterInSection(
        ui::CollectionView& collection, int64_t section) override;

    bool collectionViewCanMoveItemAtIndexPath(ui::CollectionView& collection,
                                              const ui::IndexPath& path) override;
    std::optional<bool> collectionViewCanMoveItemAtIndexPathToIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& from,
        const ui::IndexPath& to) override;
    std::optional<bool> collectionViewCanDropItemAtIndexPath(ui::CollectionView& collection,
                                                             const ui::IndexPath& from,
                                                             const ui::IndexPath& to) override;
    void collectionViewDidDropItemAtIndexPath(ui::CollectionView& collection,
                                              const ui::IndexPath& from,
                                              const ui::IndexPath& to) override;
    std::optional<bool> collectionViewCanDropOutItemAtIndexPath(ui::CollectionView& collection,
                                                                const ui::IndexPath& path) override;
    void collectionViewDidDropOutItemAtIndexPath(ui::CollectionView& collection,
                                                 const ui::IndexPath& path) override;
    void collectionViewLayoutBeginDraggingItemAtIndexPath(ui::CollectionView& collection,
                                                          ui::CollectionViewLayout& layout,
                                                          const ui::IndexPath& path) override;
    void collectionViewLayoutEndDraggingItemAtIndexPath(ui::CollectionView& collection,
                                                        ui::CollectionViewLayout& layout,
                                                        const ui::IndexPath& path) override;
    void collectionViewLayoutShowErrorDropItemAtIndexPath(ui::CollectionView& collection,
                                                          ui::CollectionViewLayout& layout,
                                                          const ui::IndexPath& path) override;

    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, const fnd::Point& velocity,
                                   fnd::Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    std::string className() const override { return kClassName; }

    // The key a record is patched and matched by: "" for a hidden category.
    static std::string keyOf(const BudgetInfo& record);
    static Record recordOf(const BudgetGridItem& item);
    static bool isAddTile(const BudgetGridItem& item);
    // "budget.tile." and the category's name, blanks as "_".
    static std::string tileIdentifier(const BudgetInfo& record);

protected:
    void didInit() override;

private:
    void commonInit();
    // A tablet that does not share the screen, and one that does.
    static bool isFullPad();
    static bool isSplitPad();
    // Read as unsigned, below the section count.
    bool sectionPresent(int64_t section) const;
    void fadeHeaderBar(double alpha);
    void styleSegmentControl();
    std::vector<std::shared_ptr<BudgetCollectionHeaderView>> headerSubviews() const;

    std::vector<BudgetGridSection> dataArray_;
    Records budgetArray_;
    Records budgetArrayIncome_;
    Records notBudgetArray_;
    Records notBudgetArrayIncome_;
    HistogramBars chartArray_;
    std::shared_ptr<BudgetPeriod> period_;
    std::shared_ptr<Categories> category_;
    bool showHeader_ = false;
    int64_t budgetShowType_ = 0;
    std::weak_ptr<ui::View> viewControllerView_;
    std::weak_ptr<ui::View> maskCollectionViewView_;
    std::weak_ptr<ui::View> additionalMaskCollectionViewView_;
    std::weak_ptr<ui::LayoutConstraint> heightMaskCollectionViewConstraint_;
    std::shared_ptr<ui::Layer> mask_;
    fnd::Rect additionalSaveRect_;
    std::weak_ptr<ui::View> anchorPopoverView_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    double maxWidthTitleAndSumHeader_ = 0;
    std::shared_ptr<ui::CollectionReusableView> footterView_;
    std::shared_ptr<KeyValueObserver> observer_;
    std::shared_ptr<ui::View> headerCollectionView_;
    std::shared_ptr<ui::SegmentedControl> budgetShowTypeSegmentControl_;
    bool setUp_ = false;
    std::optional<ui::IndexPath> transitionIndexPath_;
};

}  // namespace orv
