#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/budget/BudgetCollectionView.h"
#include "app/features/budget/BudgetHistogramChart.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableView.h"
#include "platform/foundation/Date.h"

namespace fnd {
class OperationQueue;
}  // namespace fnd

namespace ui {
class BarButtonItem;
class LayoutConstraint;
class PopoverPresentationController;
class TabBarItem;
class ImageView;
class Label;
class TableView;
class TableViewCell;
}  // namespace ui

namespace orv {

class BudgetCategoryContainer;
class BudgetCollectionViewCell;
class BudgetEditViewController;
class TransactionsListViewController;
class BudgetPlanTableViewCell;
class ButtonCell;
class PlanItem;
class TitleTextCell;
class BudgetPeriod;
class BudgetReportItem;
class BudgetSettingsFilterPeriodNavigationItemTitleView;
class BudgetSettingsFilterPeriodViewController;
class CategoryLogic;
class Categories;
class Currency;
class Transaction;
class HistogramView;
class KeyValueObserver;
class PlanItemLogic;
class SettingsHandler;
class TransactionLogic;

// The budget tab: for one budget period the histogram of the neighbouring periods over the main
// grid of category tiles (expense, income), and three containers that open over the grid (a
// flow's header with every category of the flow in the parent grid, a parent category with its
// subcategories in the parent grid, one category with its plan table).
//
// One class in several files: BaseMainBudgetViewController.cpp (state, life cycle, reload
// rules), BaseMainBudgetViewControllerLoad.cpp (the figure load), ...Grid.cpp (the grids'
// handlers and the move out of a parent category), ...Bar.cpp (bar buttons, edit switch, show
// type, split screen, texts, theme, popover anchor), BaseMainBudgetLayout.cpp (the view tree).
//
// Loads run one at a time on the screen's load queue and read the database only; what they
// find is installed on the main queue, and a load that a newer one superseded installs nothing.
// Every handler the screen gives away (grids, containers, title view, histogram, observers)
// holds it weakly: the screen's view holds the grids.
class BaseMainBudgetViewController : public ViewController,
                                     public ViewControllerDelegate,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public NewSwipeTableViewCellDelegate,
                                     public ui::PopoverPresentationControllerDelegate,
                                     public ui::GestureRecognizerDelegate {
public:
    static constexpr const char* kClassName = "BaseMainBudgetViewController";
    // The child screens: segues on a phone, controllers in navigation controllers on a tablet.
    static constexpr const char* kBudgetEditSegue = "BudgetEditViewController";
    static constexpr const char* kTransactionsListSegue = "TransactionsListViewController";
    static constexpr const char* kCategoryPickerSegue = "CategoryCollectionView";

    // The containers' embed segues.
    static constexpr const char* kBudgetContainerSegue = "BudgetContainer";
    static constexpr const char* kParentBudgetContainerSegue = "ParentBudgetContainer";
    static constexpr const char* kHeaderBudgetContainerSegue = "HeaderBudgetContainer";
    static constexpr const char* kPeriodSegue = "BudgetFilterPeriodViewController";

    // What is open over the grid.
    static constexpr int64_t kContentNone = 0;
    static constexpr int64_t kContentExpenseHeader = 1;
    static constexpr int64_t kContentIncomeHeader = 2;
    static constexpr int64_t kContentParent = 3;
    static constexpr int64_t kContentCategory = 4;

    // Reload state: a full load due, a plan-only load due, loaded or loading.
    static constexpr int64_t kReloadFull = 0;
    static constexpr int64_t kReloadPlan = 1;
    static constexpr int64_t kReloadDone = 2;

    // A container's period may end this much after the shown one and still count as the same.
    static constexpr int64_t kContainerPeriodSlack = 86400;
    // Width of the popover anchor over a cell, and the gap after a transactions row's text.
    static constexpr double kAnchorWidth = 100;
    static constexpr double kTransactionsAnchorGap = 30;

    using Records = BudgetCollectionView::Records;
    using Record = BudgetCollectionView::Record;

    BaseMainBudgetViewController() = default;
    ~BaseMainBudgetViewController() override;

    std::string className() const override { return kClassName; }
    // A child screen closed itself: the dim goes.
    void viewControllerDidDismiss(ViewController&) override;

    // MARK: outlets (the layout sets them)
    std::shared_ptr<BudgetCollectionView> collectionView() const { return collectionView_.lock(); }
    std::shared_ptr<BudgetCollectionView> parentCategoryCollectionView() const {
        return parentCategoryCollectionView_.lock();
    }
    const std::shared_ptr<ui::View>& collectionViewPlaceholder() const {
        return collectionViewPlaceholder_;
    }
    std::shared_ptr<ui::View> parentCategoryCollectionViewPlaceholder() const {
        return parentCategoryCollectionViewPlaceholder_.lock();
    }
    std::shared_ptr<ui::TableView> categoryTableView() const { return categoryTableView_.lock(); }
    std::shared_ptr<HistogramView> histogramView() const { return histogramView_.lock(); }
    std::shared_ptr<ui::View> histogramViewPlaceholder() const {
        return histogramViewPlaceholder_.lock();
    }
    std::shared_ptr<BudgetCategoryContainer> headerCategoryContainer() const {
        return headerCategoryContainer_.lock();
    }
    std::shared_ptr<BudgetCategoryContainer> parentCategoryContainer() const {
        return parentCategoryContainer_.lock();
    }
    std::shared_ptr<BudgetCategoryContainer> categoryContainer() const {
        return categoryContainer_.lock();
    }
    std::shared_ptr<ui::View> dropOutView() const { return dropOutView_.lock(); }
    std::shared_ptr<ui::ImageView> dropOutImageView() const { return dropOutImageView_.lock(); }
    const std::shared_ptr<BudgetSettingsFilterPeriodNavigationItemTitleView>& titleButton() const {
        return titleButton_;
    }
    const std::shared_ptr<ui::BarButtonItem>& addBarButton() const { return addBarButton_; }
    // The invisible view popovers of the screen point at.
    const std::shared_ptr<ui::View>& anchorPopoverView() const { return anchorPopoverView_; }

    // MARK: state
    int64_t budgetContentType() const { return budgetContentType_; }
    // Records where the containers return to, then finishes a histogram swipe.
    void setBudgetContentType(int64_t type);
    int64_t previousParentCategoryBudgetContentType() const {
        return previousParentCategoryBudgetContentType_;
    }
    int64_t previousCategoryBudgetContentType() const {
        return previousCategoryBudgetContentType_;
    }
    int64_t budgetShowType() const { return budgetShowType_; }
    // Hands the type to the grids, then the category, parent and header containers.
    void setBudgetShowType(int64_t type);
    const std::shared_ptr<BudgetPeriod>& period() const { return period_; }
    // Hands the period to the title view, the main grid and the histogram.
    void setPeriod(std::shared_ptr<BudgetPeriod> period);
    // A loaded state with an empty main grid counts as a full load due.
    int64_t needReloadData();
    void setNeedReloadData(int64_t state) { needReloadData_ = state; }
    bool disableReload() const { return disableReload_; }
    void setDisableReload(bool disable) { disableReload_ = disable; }
    bool firstLoad() const { return firstLoad_; }
    bool addBudget() const { return addBudget_; }
    void setAddBudget(bool add) { addBudget_ = add; }
    bool isSwipeHistogram() const { return isSwipeHistogram_; }
    void setIsSwipeHistogram(bool swipe) { isSwipeHistogram_ = swipe; }
    bool openShowTransactionsController() const { return openShowTransactionsController_; }
    void setOpenShowTransactionsController(bool open) { openShowTransactionsController_ = open; }
    const std::shared_ptr<BudgetCollectionViewCell>& budgetCell() const { return budgetCell_; }
    std::shared_ptr<ui::TableViewCell> showPopoverCell() const { return showPopoverCell_.lock(); }
    void setShowPopoverCell(std::weak_ptr<ui::TableViewCell> cell) {
        showPopoverCell_ = std::move(cell);
    }
    std::shared_ptr<CategoryLogic> categoryLogic() const { return categoryLogic_.lock(); }
    std::shared_ptr<PlanItemLogic> planItemLogic() const { return planItemLogic_.lock(); }
    std::shared_ptr<TransactionLogic> transactionLogic() const {
        return transactionLogic_.lock();
    }
    fnd::OperationQueue& loadDataQueue();
    fnd::OperationQueue& loadHistogramQueue();

    // What the tile, header and close handlers opened or closed, in order, until the
    // container transitions take them over ("tile <name>", "add", "header 1", ...).
    const std::vector<std::string>& openedRecords() const { return openedRecords_; }
    // Figure loads whose results were installed so far.
    int64_t loadsApplied() const { return loadsApplied_; }

    // MARK: life cycle and reload rules (BaseMainBudgetViewController.cpp)
    void awakeFromNib() override;
    // As the root of its tab's navigation controller, it titles and pictures the tab's item.
    void didMoveToParentViewController(ui::ViewController* parent) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Runs for every opened profile.
    void initialViewLoad();
    // The opened profile's fresh state: content 0, no edit mode, its period and show type.
    void initialData();
    void reloadData();
    void reloadOnlyPlan();
    void currencyUpdate() { reloadData(); }
    void decimalSettingsDidChangedNotificationHandler() { reloadData(); }
    // Whether a reload may load now; subclasses narrow it.
    virtual bool allowLoadArrays() { return true; }
    void clearArrays();
    // Six periods' length.
    int64_t intervalLoadDate() const;
    // The open profile's settings (show type, budget period), none without a profile.
    static std::shared_ptr<SettingsHandler> openProfileSettings();

    // MARK: the figure load (BaseMainBudgetViewControllerLoad.cpp)
    // What a load works out off the main thread: both flows' records (a plan-only load merges
    // the new plans into copies of the shown records), their totals, every category of each
    // flow and the records of those without a budget.
    struct BudgetFigures {
        Records expense;
        Records income;
        Records notExpense;
        Records notIncome;
        std::vector<std::shared_ptr<Categories>> incomeCategories;
        std::vector<std::shared_ptr<Categories>> expenseCategories;
        double planExpense = 0;
        double factExpense = 0;
        double planIncome = 0;
        double factIncome = 0;
    };
    // The database part of a load and what follows it up to the install, from any thread.
    // `shownExpense` and `shownIncome` are the plan-only load's own copies.
    static BudgetFigures computeFigures(CategoryLogic& logic, fnd::Date from, fnd::Date to,
                                        int32_t loadType, Records shownExpense,
                                        Records shownIncome);
    // Copies of the records and of their sub-records.
    static Records copyRecords(const Records& records);
    void loadArrays(bool reloadChart);
    void selectBudgetItem(const std::shared_ptr<BudgetReportItem>& item, int64_t index);
    void loadParentCollectionArrays();
    void setPropertyAfterLoadData(bool reloadChart);
    void setHeaderContainerProperty();
    void setParentContainerProperty();
    void setBudgetCategoryProperty();
    // Makes the freshly loaded record of an open container's category the grid's.
    void checkBudgetInfo(const Record& record);
    void checkBudgetInfoFromArray(const Records& records);
    // Whether the list (records or categories) still holds the record's category.
    static bool constaintBudgetInfo(const Record& record, const Records& records);
    static bool constaintBudgetInfo(const Record& record,
                                    const std::vector<std::shared_ptr<Categories>>& categories);
    // The plan-only merge.
    static void copyPlanInfoExistInfo(BudgetInfo& shown, const BudgetInfo& loaded);
    static void fillNewPlanForExistArray(Records& shown, const Records& loaded);

    // MARK: the grids' handlers (BaseMainBudgetViewControllerGrid.cpp)
    void configureCollectionView();
    void configureParentCollectionView();
    // The move of a dropped record out of the open parent category.
    void dropOutBudget(const Record& record);

    // MARK: drops and taps (BaseMainBudgetViewControllerDrop.cpp)
    // A tile dropped on another of the same section: the dragged category joins the target's
    // group, or both become the children of a new group in the target's place. The categories
    // are stored in one savepoint before the grids change; a failed write puts them back and
    // runs a full load instead.
    virtual void dropItems(BudgetCollectionView& grid, const ui::IndexPath& from,
                           const ui::IndexPath& to);
    // Opens the record's container (its group's, or its own), the plan editor in edit mode, or
    // the uncategorized tile's transactions on the next turn.
    virtual void selectBudgetAction(const Record& record);
    // 1 the expense header, 2 the income header: its totals open in the header container.
    virtual void selectHeaderAction(int64_t contentType);
    // Off only while a deleted category is open in the category container.
    void checkEditButtonEnabled();

    // MARK: adding, deleting, closing (BaseMainBudgetViewControllerCategories.cpp)
    // A record of the category for the shown period, handed to the plan editor.
    virtual void addCategoryAction(const std::shared_ptr<Categories>& category);
    // The tile of a category that received its first transaction: a top-level record, or a
    // sub-record of its parent's (a record for the parent when it has none); the sections are
    // rebuilt.
    virtual void newCategoryBudgetAction(const Record& record, BudgetCollectionView& grid);
    // Asks for a replacement (a category in use) or a confirmation.
    virtual void deleteCategory(const Record& record, BudgetCollectionView& grid);
    // The tile goes at once and the totals drop; the transactions move to the replacement and
    // the categories are deleted on the work queue in one savepoint. A failure is rolled back,
    // logged and followed by a full load.
    void deleteCategoryFromDatabase(const Record& record,
                                    const std::shared_ptr<Categories>& replacement,
                                    BudgetCollectionView& grid);
    void removeBudgetInfo(const Record& record, BudgetCollectionView& grid);
    // The picker of a replacement category; the child screens bring it.
    virtual void openCategoryReplacement();
    virtual void headerContainerCloseHandler();
    virtual void parentCategoryContainerCloseHandler();
    virtual void categoryContainerCloseHandler();
    // The category information popover, when its screen is registered.
    void infoButtonClick();
    const Record& deletedBudgetInfo() const { return deletedBudgetInfo_; }
    std::shared_ptr<ui::PopoverPresentationController> infoPopover() const {
        return infoPopover_.lock();
    }
    void enableEditButton(bool enable);

    // MARK: the child screens (BaseMainBudgetViewControllerChildren.cpp)
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    // The plan editor of the main grid's open record: a popover from the anchor over the dimmed
    // screen on a tablet, the segue elsewhere.
    virtual void openBudgetEditController();
    // Hands the editor the open record, the period, the add flag and a copy of the edited row
    // (both then cleared); its close restores the content type of an editing grid and reloads
    // the histogram.
    void configureBudgetEditController(BudgetEditViewController& editor);
    // The transaction list of the open record's category (the flag that places the anchor on).
    virtual void openTransactions();
    void openTransactionsController();
    // While the list shows, the screen does not observe transactions: the list hands each save
    // over for the patch instead.
    void configureTransactionsListViewController(TransactionsListViewController& list);
    // Observes transactions again (once).
    void closeTransactionPopover();
    // A period picked in the period settings: the histogram empties and a full load runs.
    void pickPeriodFromSettings(std::shared_ptr<BudgetPeriod> period) { pickPeriod(std::move(period)); }
    // The period settings screen (the "BudgetFilterPeriodViewController" segue's, the tablet
    // title's popover): it starts from the screen's period; a saved change is picked as above,
    // and either way the dim of a popover goes. The screen closes itself.
    void configureFilterPeriodViewController(BudgetSettingsFilterPeriodViewController& settings);
    // Whether the screen reloads on a saved transaction.
    bool observesTransactions() const { return observesTransactions_; }
    // The screen shown in the screen's popover, none between popovers.
    std::shared_ptr<ui::PopoverPresentationController> ovPopoverController() const;
    bool popoverPresentationControllerShouldDismissPopover(
        ui::PopoverPresentationController& controller) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;
    void popoverPresentationControllerWillRepositionPopoverToRect(
        ui::PopoverPresentationController& controller, fnd::Rect& rect,
        std::shared_ptr<ui::View>& view) override;
    // Peeks show the transactions of the tile under the finger, while no category is open.
    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;
    // Touches reach the screen's recognisers only with the screen on top, never on a control.
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer,
                                             const ui::Touch& touch) override;

    // MARK: the histogram (BaseMainBudgetViewControllerHistogram.cpp)
    // One bar per budget period around the shown one, one cached array per content type. Bars
    // are computed one at a time on `loadHistogramQueue`, into local figures; each bar is
    // written and redrawn on the main queue, unless its fills were cancelled meanwhile.
    using CategoryList = std::vector<std::shared_ptr<Categories>>;
    // A bar's figures as a fill computes them off the main thread.
    struct HistogramFigures {
        double planSum = 0;
        double planIncomeSum = 0;
        double planOutcomeSum = 0;
        double factSum = 0;
        bool isIncome = false;
        bool hasFact = false;
        // Content type 0 keeps plan (and fact) as income less expense.
        bool sides = false;
        std::shared_ptr<Currency> currency;
    };
    // Load types of a fill: plan and fact, or the plan only.
    static constexpr int32_t kFillAll = 0;
    static constexpr int32_t kFillPlanOnly = 1;

    // The histogram the screen drives; none leaves the holder empty while caches and fills go
    // on. The layout hands in the chart views' histogram when its layout is registered.
    const std::shared_ptr<BudgetHistogramChart>& histogramChart() const { return histogramChart_; }
    void setHistogramChart(std::shared_ptr<BudgetHistogramChart> chart);
    // Content type → sum content type of the plan and fact sums (and the chart's content type).
    static int32_t sumContentType(int64_t contentType);
    // The width the window of bars is measured for, and its half in bars (rounded up).
    static double histogramReferenceWidth();
    static int64_t histogramHalfCount(double width, double widthItem);
    // Indices of `count` bars in fill order: the middle one, then alternately later and earlier.
    static std::vector<size_t> middleOutOrder(size_t count);
    // The categories whose figures a content type's bars show (none for the grid and headers).
    CategoryList histogramCategories(int64_t contentType) const;
    // The opened budget whose currency a content type's fills use (types 3 and 4 only).
    Record histogramRolloverBudget(int64_t contentType) const;
    // The rollover item's category's currency, its own, else the default currency.
    static std::shared_ptr<Currency> fillCurrency(const Record& rolloverBudgetItem);
    // One bar's figures, on any thread.
    static HistogramFigures computeHistogramFigures(PlanItemLogic& logic, fnd::Date from,
                                                    fnd::Date to, const CategoryList& categories,
                                                    int64_t contentType,
                                                    const std::shared_ptr<Currency>& currency,
                                                    int32_t loadType);
    // Writes figures into a bar (main thread). A plan-only fill leaves an unfilled bar as it is.
    static void applyHistogramFigures(BudgetReportItem& bar, const HistogramFigures& figures,
                                      int32_t loadType);
    // Computes and writes one bar at once on the calling thread.
    void fillBudgetReportItem(const BudgetReportItemPtr& bar, const CategoryList& categories,
                              int64_t contentType, const Record& rolloverBudgetItem,
                              int32_t loadType);
    // Queues one bar's fill; its redraw follows when the content type is still shown.
    void queueHistogramFill(const BudgetReportItemPtr& bar, const CategoryList& categories,
                            int64_t contentType, const Record& rolloverBudgetItem,
                            int32_t loadType);
    // Cancels every queued and running fill, and the hand-overs of finished ones.
    void cancelHistogramFills();
    void loadHistogramArray();
    HistogramBars loadHistogramArrays(const CategoryList& categories, int64_t contentType,
                                      fnd::Date from, fnd::Date to);
    void setHistogramItems(const HistogramBars& items, bool animated);
    // The cache of a content type (none outside 0 to 4), and storing one.
    HistogramBars cashedArray(int64_t contentType) const;
    void setCashedArray(int64_t contentType, HistogramBars items);
    HistogramBars currentCashedArray() const;
    void cashHistogramArray();
    void clearHistogramArray();
    void clearCashedHistogramArray();
    void updateVisibleHistogramItems();
    bool firstLoadHistogram() const { return firstLoadHistogram_; }
    const HistogramBars& headerIncomeChartArray() const { return headerIncomeChartArray_; }
    const HistogramBars& headerExpenseChartArray() const { return headerExpenseChartArray_; }

    // Scrolling: a swipe adds unfilled periods (later on the right for a left swipe) and keeps
    // the old bars that stay in view in `lastShowArray`; a stop fills what is on screen.
    void swipeHistogramLeft(int64_t count);
    void swipeHistogramRight(int64_t count);
    void stopSwipeHistogram();
    void loadVisibleHistogramItemIfNeed(bool redrawEach);
    const std::vector<BudgetReportItemPtr>& lastShowArray() const { return lastShowArray_; }
    // Carries the periods a swipe added over to the other caches.
    void fillCashArrayAfterSwipe();
    HistogramBars newChartArray(const HistogramBars& grown, const HistogramBars& cache,
                                const CategoryList& categories, const Record& rolloverBudgetItem,
                                int64_t contentType);

    // After a transaction saved or deleted in a list opened from the screen: grids, totals,
    // header and every cached bar are patched in memory, then the cached plans are refreshed.
    void changeHistogramArrayAfterSaveTransaction(const std::shared_ptr<Transaction>& transaction,
                                                  const std::shared_ptr<Transaction>& old);
    void recalcHistogramArray(const HistogramBars& items, int64_t contentType,
                              const std::shared_ptr<Transaction>& transaction,
                              const std::shared_ptr<Transaction>& old);
    void loadOnlyPlanCashedHistogramArrays();
    void reloadBudgetPlanFromArray(const HistogramBars& items, const CategoryList& categories,
                                   const Record& rolloverBudgetItem, int64_t contentType);
    // MARK: the containers' flights (BaseMainBudgetViewControllerTransitions.cpp)
    using Completion = std::function<void()>;
    using TransitionData = BudgetCollectionView::TransitionData;
    // Open (NO) or close (YES) a container; the opened budget and the content type are set.
    void setHeaderContainerHidden(bool hidden, Completion completion);
    void setParentCategoryContainerHidden(bool hidden, Completion completion);
    void setCategoryContainerHidden(bool hidden, Completion completion);
    void animationOpenView(const std::shared_ptr<BudgetCategoryContainer>& container,
                           const std::shared_ptr<BudgetCollectionView>& grid,
                           Completion completion, bool hideFromView);
    void animationCloseView(const std::shared_ptr<BudgetCategoryContainer>& container,
                            const std::shared_ptr<BudgetCollectionView>& grid,
                            Completion completion, bool hideFromView);
    // kind 0 opens (the container is the target), 1 closes (the grid is).
    void animation(int64_t kind, const std::shared_ptr<ui::View>& toView,
                   const std::shared_ptr<ui::View>& fromView,
                   const std::optional<TransitionData>& fromData,
                   const std::optional<TransitionData>& toData, Completion completion,
                   bool hideFromView);
    // A single-precision 0.4 widened, and three quarters of it.
    static double transtionDuration() { return static_cast<double>(0.4f); }
    static double foldAnimationDuration() { return transtionDuration() * 3 * 0.25; }
    // The six constants that place the containers and the parent grid; lays out on a change.
    virtual void setConstraints();
    void setParentCategoryCollectionViewHidden(bool hidden);
    void setCategoryTableViewHidden(bool hidden);
    void showTransitionObjectHeaderContainer();
    void hideTransitionObjectHeaderContainer();
    void showTransitionObjectParentContainer();
    void hideTransitionObjectParentContainer();
    void showTransitionObjectCategoryContainer();
    void hideTransitionObjectCategoryContainer();
    // The screen as a flight's end for other screens' animators: the main grid answers.
    std::optional<TransitionData> transitionDataForCategory(
        const std::shared_ptr<Categories>& category);
    std::optional<TransitionData> transitionData();
    void showTransitionObject();
    void hideTransitionObject();
    // The overlay a running flight draws its pieces on, none between flights.
    std::shared_ptr<ui::View> flightOverlay() const { return flightOverlay_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> parentCategoryContainerTopLayoutConstraints() const {
        return parentCategoryContainerTopLayoutConstraints_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> parentCategoryContainerLeadingLayoutConstraints() const {
        return parentCategoryContainerLeadingLayoutConstraints_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> parentCollectionTopLayoutConstraints() const {
        return parentCollectionTopLayoutConstraints_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> parentCollectionLeadingLayoutConstraints() const {
        return parentCollectionLeadingLayoutConstraints_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> categoryContainerTopLayoutConstraints() const {
        return categoryContainerTopLayoutConstraints_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> categoryContainerLeadingLayoutConstraint() const {
        return categoryContainerLeadingLayoutConstraint_.lock();
    }
    // Layout passes setConstraints asked for.
    int64_t constraintLayouts() const { return constraintLayouts_; }

    // MARK: the bar and its switches (BaseMainBudgetViewControllerBar.cpp)
    void configureBarButtonItem();
    void editButtonTap();
    void setEditMode(bool editing, bool animated);
    void periodTap();
    // The segment control that changed (a grid's), or none.
    void changeBudgetShowType(const ui::SegmentedControl* sender);
    void configureForSplitScreen() override;
    void localize();
    void applyTheme() override;
    void updateTabbarImages();
    // The navigation controller's item when there is one, else the screen's own.
    std::shared_ptr<ui::TabBarItem> budgetTabBarItem();
    void updateAnchorPopoverView();
    // The plan table's row of an identifier ("plannedCell", "transactionsCell") and the button
    // of the planned row's cell.
    virtual std::optional<ui::IndexPath> indexPathForPlanRow(const std::string& identifier) const;
    virtual std::shared_ptr<ui::View> plannedButton(ui::TableViewCell& cell) const;

    // MARK: the plan table (BaseMainBudgetViewControllerPlanTable.cpp)
    // Rows: "rolloverSumCell" (rollover on and a rollover amount), "periodPlanSumCell" per plan
    // row, "plannedCell" when neither, "transactionsCell" last.
    void registerTableViewCell();
    void changePlanItem();
    std::vector<std::string> firstSectionShowArray() const;
    void configureTableViewDataSource(bool animated);
    // The plan row at the path (one less with a rollover row), none past the rows.
    std::shared_ptr<PlanItem> planItemAtIndexPath(const ui::IndexPath& path);
    const std::vector<std::shared_ptr<PlanItem>>& planItemArray() const { return planItemArray_; }
    const std::vector<ui::IndexPath>& swipedCellIndexPaths() const { return swipedCellIndexPaths_; }
    const std::shared_ptr<PlanItem>& editedPlanItem() const { return editedPlanItem_; }
    void configureRolloverSumCell(TitleTextCell& cell);
    void configurePeriodPlanSumCell(BudgetPlanTableViewCell& cell, const ui::IndexPath& path);
    void configurePlannedCell(ButtonCell& cell);
    void configureTransactionsCell(ui::TableViewCell& cell);
    void hideUtilityButtonsOfSwipedCellWithCompletion(std::function<void()> completion);
    // The row goes at once; the plan of its days is removed on the next main turn.
    void deleteOnlyPlanItem(const std::shared_ptr<PlanItem>& row, const ui::IndexPath& path);
    // The row and every later one go; the plan ends before the row's first day.
    void deleteAllNextPlanItem(const std::shared_ptr<PlanItem>& row, const ui::IndexPath& path);

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

protected:
    friend struct BaseMainBudgetLayout;
    void recordOpened(std::string what) { openedRecords_.push_back(std::move(what)); }

private:
    void installFigures(BudgetFigures& figures, int32_t loadType, bool reloadChart);
    void applyLoad(bool empty, bool parentGone, bool containerGone, bool reloadChart);
    void fillParentGridForHeader();
    void observeEditing(const std::shared_ptr<BudgetCollectionView>& grid, bool invalidate,
                        std::shared_ptr<KeyValueObserver>& slot);
    void registerWithLogics();
    void unregisterFromLogics();
    std::shared_ptr<BudgetInfo> openPlanRecord() const;
    void removePlanOnNextTurn(std::optional<fnd::Date> from, std::optional<fnd::Date> to);
    void removeCategoryRows(const std::shared_ptr<Categories>& category,
                            const std::shared_ptr<Categories>& replacement,
                            const std::shared_ptr<BudgetCollectionView>& grid);
    void pickPeriod(std::shared_ptr<BudgetPeriod> period);
    void makeEditButton();
    std::shared_ptr<ui::BarButtonItem> editButton() const;
    bool dissolveParent(const Record& parent, const std::shared_ptr<Categories>& category);
    Records& budgetListOf(int64_t flowType);
    Records& notBudgetListOf(int64_t flowType);
    std::vector<BudgetGridSection> sectionsOf(const BudgetCollectionView& grid) const;

    std::weak_ptr<BudgetCollectionView> collectionView_;
    std::shared_ptr<ui::View> collectionViewPlaceholder_;
    std::weak_ptr<BudgetCollectionView> parentCategoryCollectionView_;
    std::weak_ptr<ui::View> parentCategoryCollectionViewPlaceholder_;
    std::weak_ptr<ui::TableView> categoryTableView_;
    std::weak_ptr<ui::LayoutConstraint> parentCategoryContainerTopLayoutConstraints_;
    std::weak_ptr<ui::LayoutConstraint> parentCategoryContainerLeadingLayoutConstraints_;
    std::weak_ptr<ui::LayoutConstraint> parentCollectionTopLayoutConstraints_;
    std::weak_ptr<ui::LayoutConstraint> parentCollectionLeadingLayoutConstraints_;
    std::weak_ptr<ui::LayoutConstraint> categoryContainerTopLayoutConstraints_;
    std::weak_ptr<ui::LayoutConstraint> categoryContainerLeadingLayoutConstraint_;
    std::weak_ptr<ui::View> flightOverlay_;
    std::vector<std::shared_ptr<PlanItem>> planItemArray_;
    std::vector<ui::IndexPath> swipedCellIndexPaths_;
    std::shared_ptr<PlanItem> editedPlanItem_;
    Record deletedBudgetInfo_;
    std::weak_ptr<ui::PopoverPresentationController> infoPopover_;
    // Records hold their categories weakly: the opened header's made-up category and the groups
    // made by drops live here until the next full load.
    std::shared_ptr<Categories> headerCategory_;
    std::vector<std::shared_ptr<Categories>> madeGroups_;
    int64_t constraintLayouts_ = 0;
    std::weak_ptr<HistogramView> histogramView_;
    std::weak_ptr<ui::View> histogramViewPlaceholder_;
    std::weak_ptr<BudgetCategoryContainer> headerCategoryContainer_;
    std::weak_ptr<BudgetCategoryContainer> parentCategoryContainer_;
    std::weak_ptr<BudgetCategoryContainer> categoryContainer_;
    std::weak_ptr<ui::View> dropOutView_;
    std::weak_ptr<ui::ImageView> dropOutImageView_;
    std::shared_ptr<BudgetSettingsFilterPeriodNavigationItemTitleView> titleButton_;
    std::shared_ptr<ui::BarButtonItem> addBarButton_;
    std::shared_ptr<ui::View> anchorPopoverView_;

    int64_t budgetContentType_ = kContentNone;
    int64_t previousParentCategoryBudgetContentType_ = kContentNone;
    int64_t previousCategoryBudgetContentType_ = kContentNone;
    int64_t budgetShowType_ = 0;
    std::shared_ptr<BudgetPeriod> period_;
    int64_t needReloadData_ = kReloadFull;
    bool disableReload_ = false;
    bool firstLoad_ = true;
    bool addBudget_ = false;
    bool isSwipeHistogram_ = false;
    bool openShowTransactionsController_ = false;
    std::shared_ptr<BudgetCollectionViewCell> budgetCell_;
    std::weak_ptr<ui::TableViewCell> showPopoverCell_;

    std::weak_ptr<CategoryLogic> categoryLogic_;
    std::weak_ptr<PlanItemLogic> planItemLogic_;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::shared_ptr<fnd::OperationQueue> loadHistogramQueue_;
    std::shared_ptr<BudgetHistogramChart> histogramChart_;
    HistogramBars headerIncomeChartArray_;
    HistogramBars headerExpenseChartArray_;
    std::vector<BudgetReportItemPtr> lastShowArray_;
    bool firstLoadHistogram_ = false;
    // Raised by every cancel of the fills; a fill hands over only under the number it began.
    uint64_t histogramGeneration_ = 0;
    // Each load's number; only the newest one's results are installed.
    uint64_t loadGeneration_ = 0;
    int64_t loadsApplied_ = 0;

    std::shared_ptr<KeyValueObserver> collectionViewEditingValueObserver_;
    std::shared_ptr<KeyValueObserver> parentCollectionViewEditingValueObserver_;
    std::vector<std::string> openedRecords_;
    // The screen's lasting observers and those renewed for each opened profile.
    ScreenConnections connections_;
    ScreenConnections profileConnections_;
    bool lifeObserversMade_ = false;
    bool observesTransactions_ = false;
    friend class BudgetChildScreens;
};

}  // namespace orv
