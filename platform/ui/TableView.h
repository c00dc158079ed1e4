#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/BatchUpdate.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/PendingBatch.h"
#include "platform/ui/ReuseQueues.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SelectionModel.h"
#include "platform/ui/VisibleCells.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

class PanGestureRecognizer;
class TableView;

enum class TableViewStyle : int64_t { Plain = 0, Grouped = 1, InsetGrouped = 2 };
enum class TableViewScrollPosition : int64_t { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation : int64_t {
    Fade = 0,
    Right = 1,
    Left = 2,
    Top = 3,
    Bottom = 4,
    None = 5,
    Middle = 6,
    Automatic = 100,
};
enum class TableViewCellSeparatorStyle : int64_t { None = 0, SingleLine = 1 };
// The side of a row that a swipe uncovers.
enum class SwipeEdge : int64_t { Leading = 0, Trailing = 1 };

// One button that a swipe uncovers on a row. The handler runs when it is
// chosen, with the row's cell as source view and a completion to call with
// whether the action was done; the buttons close when it is called.
class ContextualAction : public Object {
public:
    enum class Style : int64_t { Normal = 0, Destructive = 1 };
    using Completion = std::function<void(bool actionPerformed)>;
    using Handler =
        std::function<void(ContextualAction& action, View& sourceView, Completion completion)>;

    ContextualAction(Style style, std::string title, Handler handler);
    static std::shared_ptr<ContextualAction> contextualActionWithStyle(Style style,
                                                                       std::string title,
                                                                       Handler handler);

    Style style() const { return style_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // Red for a destructive action, grey otherwise, unless set.
    cg::Color backgroundColor() const;
    void setBackgroundColor(std::optional<cg::Color> color) { backgroundColor_ = color; }
    const std::shared_ptr<const cg::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const cg::Image> image) { image_ = std::move(image); }
    const Handler& handler() const { return handler_; }

private:
    Style style_;
    std::string title_;
    Handler handler_;
    std::optional<cg::Color> backgroundColor_;
    std::shared_ptr<const cg::Image> image_;
};

// The buttons a swipe uncovers on one side of a row, first nearest the edge.
class SwipeActionsConfiguration : public Object {
public:
    explicit SwipeActionsConfiguration(std::vector<std::shared_ptr<ContextualAction>> actions = {});
    static std::shared_ptr<SwipeActionsConfiguration> configurationWithActions(
        std::vector<std::shared_ptr<ContextualAction>> actions);

    const std::vector<std::shared_ptr<ContextualAction>>& actions() const { return actions_; }
    bool performsFirstActionWithFullSwipe() const { return performsFirstActionWithFullSwipe_; }
    void setPerformsFirstActionWithFullSwipe(bool performs) {
        performsFirstActionWithFullSwipe_ = performs;
    }

private:
    std::vector<std::shared_ptr<ContextualAction>> actions_;
    bool performsFirstActionWithFullSwipe_ = true;
};

// Where a table's rows come from. The two row methods are required.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int64_t numberOfSectionsInTableView(TableView& /*table*/) { return 1; }
    virtual int64_t tableViewNumberOfRowsInSection(TableView& table, int64_t section) = 0;
    // A configured cell for the row, normally one from dequeueReusableCell;
    // never null.
    virtual TableViewCellPtr tableViewCellForRowAtIndexPath(TableView& table,
                                                            const IndexPath& indexPath) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& /*table*/,
                                                                        int64_t /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& /*table*/,
                                                                        int64_t /*section*/) {
        return std::nullopt;
    }
    virtual bool tableViewCanEditRowAtIndexPath(TableView& /*table*/,
                                                const IndexPath& /*indexPath*/) {
        return true;
    }
    // The person deleted or inserted the row: the data source changes its
    // data and tells the table (deleteRows / insertRows).
    virtual void tableViewCommitEditingStyle(TableView& /*table*/,
                                             TableViewCellEditingStyle /*style*/,
                                             const IndexPath& /*indexPath*/) {}
    virtual bool tableViewCanMoveRowAtIndexPath(TableView& /*table*/,
                                                const IndexPath& /*indexPath*/) {
        return false;
    }
    // The person moved a row; the table has already moved its cell.
    virtual void tableViewMoveRowAtIndexPath(TableView& /*table*/, const IndexPath& /*from*/,
                                             const IndexPath& /*to*/) {}
};

// What a table asks and tells beyond its data (every method optional; an
// empty optional means "not answered": the table uses its own value).
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Heights: TableView::kAutomaticDimension sizes the row by its cell.
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView& /*table*/,
                                                                   const IndexPath& /*path*/) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView& /*table*/,
                                                                    int64_t /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView& /*table*/,
                                                                    int64_t /*section*/) {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& /*table*/,
                                                                  int64_t /*section*/) {
        return nullptr;
    }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& /*table*/,
                                                                  int64_t /*section*/) {
        return nullptr;
    }

    virtual void tableViewWillDisplayCell(TableView& /*table*/, TableViewCell& /*cell*/,
                                          const IndexPath& /*path*/) {}
    virtual void tableViewDidEndDisplayingCell(TableView& /*table*/, TableViewCell& /*cell*/,
                                               const IndexPath& /*path*/) {}
    virtual void tableViewWillDisplayHeaderView(TableView& /*table*/, View& /*view*/,
                                                int64_t /*section*/) {}
    virtual void tableViewWillDisplayFooterView(TableView& /*table*/, View& /*view*/,
                                                int64_t /*section*/) {}

    // Selection by the person (never for selectRow from code).
    virtual bool tableViewShouldHighlightRowAtIndexPath(TableView& /*table*/,
                                                        const IndexPath& /*path*/) {
        return true;
    }
    // The row to select instead, or none to select nothing.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& /*table*/,
                                                                       const IndexPath& path) {
        return path;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& /*table*/, const IndexPath& /*path*/) {
    }
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& /*table*/,
                                                                         const IndexPath& path) {
        return path;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& /*table*/,
                                                    const IndexPath& /*path*/) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& /*table*/,
                                                                   const IndexPath& /*path*/) {}

    // Editing.
    virtual std::optional<TableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(
        TableView& /*table*/, const IndexPath& /*path*/) {
        return std::nullopt;
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView& /*table*/,
                                                                 const IndexPath& /*path*/) {
        return true;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        TableView& /*table*/, const IndexPath& /*path*/) {
        return std::nullopt;
    }
    // Null: the table's default (a Delete button on the trailing side of a
    // row whose editing style is delete); a configuration without actions
    // turns the swipe off.
    virtual std::shared_ptr<SwipeActionsConfiguration>
    tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(TableView& /*table*/,
                                                                const IndexPath& /*path*/) {
        return nullptr;
    }
    virtual std::shared_ptr<SwipeActionsConfiguration>
    tableViewLeadingSwipeActionsConfigurationForRowAtIndexPath(TableView& /*table*/,
                                                               const IndexPath& /*path*/) {
        return nullptr;
    }
    // A swipe uncovered / covered again the buttons of a row.
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& /*table*/,
                                                         const IndexPath& /*path*/) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView& /*table*/,
                                                      const std::optional<IndexPath>& /*path*/) {}
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView& /*table*/,
                                                                        const IndexPath& /*from*/,
                                                                        const IndexPath& proposed) {
        return proposed;
    }
};

// A scrolling list of rows in sections that asks its data source for the
// rows and its delegate for heights, headers and footers, and keeps a cell
// only for each row that shows: cells that scroll out wait in a pool by
// reuse identifier until dequeueReusableCell hands them out again.
//
// The data is loaded when it is first needed (layout, or a question about
// rows) and again after reloadData. Batch updates (beginUpdates /
// endUpdates, performBatchUpdates, or one insert/delete/reload/move
// outside them) are checked as on the platform: the rows after must be the
// rows before, less deletions, plus insertions, section by section, else
// InternalInconsistencyError is thrown and nothing changes. Cells of rows
// that survive keep their cell; reloaded rows get a new one.
//
// Selection by touch calls the delegate's will/did select and deselect;
// selectRow / deselectRow from code do not. Editing shows each row's
// editing control (a tap on a delete control uncovers the Delete button,
// on an insert control commits the insertion); a horizontal swipe on a row
// uncovers its swipe actions. Section headers scroll with the rows.
class TableView : public ScrollView {
public:
    static constexpr double kAutomaticDimension = -1;
    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kDefaultSectionHeaderHeight = 28;
    static constexpr double kDefaultGroupedSpacing = 18;

    explicit TableView(const fnd::Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return tableDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // MARK: metrics
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
    // kAutomaticDimension (the default): a standard height when the section
    // has a title or view, else none (plain) or the grouped spacing.
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const cg::Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const cg::Color& color);
    const cg::EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const cg::EdgeInsets& insets);
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);
    // Behind the rows, the size of the table, not scrolling.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    // MARK: cells
    // How to make cells for `identifier` when none waits: a class (made with
    // ui::create, default style), a class by its registered name, or a
    // layout whose first top-level cell is used.
    template <typename T>
    void registerCellClass(const std::string& identifier) {
        cellQueues_.registerClass<T>(identifier);
    }
    // False when no class of that name makes table cells.
    bool registerCellClassNamed(const std::string& className, const std::string& identifier);
    void registerCellLayout(const std::string& layoutName, const std::string& identifier);
    template <typename T>
    void registerHeaderFooterClass(const std::string& identifier) {
        headerQueues_.registerClass<T>(identifier);
    }
    // Headers and footers for `identifier` from a layout whose first
    // top-level header-footer view is used.
    void registerHeaderFooterLayout(const std::string& layoutName, const std::string& identifier);
    // A waiting cell (prepared for reuse) or a new one from the
    // registration; null when neither exists.
    TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The same, but an unregistered identifier is an InternalInconsistencyError.
    TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                       const IndexPath& indexPath);
    HeaderFooterViewPtr dequeueReusableHeaderFooterViewWithIdentifier(
        const std::string& identifier);

    // MARK: data
    void reloadData();
    // Whether reloadData keeps the cells that show in the table, waiting first in their reuse
    // queue in row order, so that the rows laid out next are handed the same cells to configure
    // again where they stand; a kept cell no row takes leaves at that layout. Off by default: a
    // reload takes every cell off the table at once.
    bool keepsCellsAcrossReload() const { return keepsCellsAcrossReload_; }
    void setKeepsCellsAcrossReload(bool keeps) { keepsCellsAcrossReload_ = keeps; }
    int64_t numberOfSections();
    int64_t numberOfRowsInSection(int64_t section);
    // Content coordinates; a zero rectangle outside the table's data.
    fnd::Rect rectForSection(int64_t section);
    fnd::Rect rectForHeaderInSection(int64_t section);
    fnd::Rect rectForFooterInSection(int64_t section);
    fnd::Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForRowAtPoint(const fnd::Point& point);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    std::vector<IndexPath> indexPathsForRowsInRect(const fnd::Rect& rect);
    // The cell showing the row, laying the table out first; null when the
    // row does not show.
    TableViewCellPtr cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<TableViewCellPtr> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::shared_ptr<View> headerViewForSection(int64_t section);
    std::shared_ptr<View> footerViewForSection(int64_t section);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                bool animated);

    // MARK: batch updates
    void beginUpdates();
    void endUpdates();
    // Runs `updates` as one batch; `completion` runs on the next turn of the
    // run loop with true.
    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = nullptr);
    void insertSections(const IndexSet& sections, TableViewRowAnimation animation);
    void deleteSections(const IndexSet& sections, TableViewRowAnimation animation);
    void reloadSections(const IndexSet& sections, TableViewRowAnimation animation);
    void moveSection(int64_t section, int64_t newSection);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                                TableViewRowAnimation animation);
    void moveRowAtIndexPath(const IndexPath& from, const IndexPath& to);

    // MARK: selection
    bool allowsSelection() const { return selection_.allowsSelection(); }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return selection_.allowsMultipleSelection(); }
    void setAllowsMultipleSelection(bool allows);
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // From code: no delegate calls. A null path deselects every row.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // MARK: editing
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    // The editing style of the row: the delegate's, else delete for a row
    // the data source lets edit.
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(const IndexPath& indexPath);
    // The buttons a swipe from `edge` uncovers on the row (see the delegate);
    // null when there are none.
    std::shared_ptr<SwipeActionsConfiguration> swipeActionsConfigurationForRowAtIndexPath(
        const IndexPath& indexPath, SwipeEdge edge);
    // Uncovers the row's swipe buttons as a swipe does; false when it has
    // none or the table is editing.
    bool showSwipeActionsForRowAtIndexPath(const IndexPath& indexPath, SwipeEdge edge);
    // The row whose swipe buttons show, and its buttons.
    std::optional<IndexPath> indexPathOfSwipedRow() const { return swipedRow_; }
    std::shared_ptr<SwipeActionsConfiguration> shownSwipeActions() const { return swipeConfig_; }
    // Chooses a shown swipe button, as a tap on it does; false when none
    // shows at that index.
    bool performSwipeAction(size_t index);
    void hideSwipeActions();
    // The person dragged a row to another place: asks whether it may move
    // and where, moves it and tells the data source. False when it may not.
    bool moveRowByUser(const IndexPath& from, const IndexPath& proposed);

    void layoutSubviews() override;
    void setFrame(const fnd::Rect& frame) override;
    void touchesBegan(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;
    void contentOffsetDidChange() override;

private:
    struct Section {
        int64_t rows = 0;
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowHeights;
        // Rows of automatic height whose cell has been measured.
        std::vector<bool> measured;
        double height() const;
        double rowTop(int64_t row) const;
    };
    struct SectionViews {
        std::shared_ptr<View> header;
        std::shared_ptr<View> footer;
    };

    void loadIfNeeded();
    void layoutIfNotLayingOut();
    std::vector<int64_t> askRowCounts();
    void loadGeometry(const std::vector<int64_t>& rows);
    void updateTops();
    double headerHeightFor(int64_t section, bool footer);
    double rowHeightFor(const IndexPath& path);
    bool isValid(const IndexPath& path) const;
    void layoutVisibleViews();
    void layoutSectionViews(const fnd::Rect& visible);
    std::shared_ptr<View> makeSectionView(int64_t section, bool footer);
    void configureCell(TableViewCell& cell, const IndexPath& path);
    void retireCell(const IndexPath& path, const TableViewCellPtr& cell);
    // Retires the shown cells as reloadData does, keeping them on the table (see
    // keepsCellsAcrossReload).
    void keepCellsForReuse();
    // Takes off the kept cells that no row took.
    void removeUnusedKeptCells();
    VisibleCells<TableViewCell>::Retire retirer();
    void retireSectionViews();
    void applyUpdate(BatchUpdate& update);
    void userTappedRow(const IndexPath& path, const fnd::Point& pointInCell);
    void userSelectRow(const IndexPath& path);
    void userDeselectRow(const IndexPath& path);
    void handleSwipe();
    void updateCellStates();
    void showSwipeButtonsOnCell(TableViewCell& cell, bool shows);
    // Shows a change of the row's selection on its cell, when it has one.
    void showSelection(const IndexPath& path, bool selected, bool animated);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    double rowHeight_ = kDefaultRowHeight;
    double estimatedRowHeight_ = kAutomaticDimension;
    double sectionHeaderHeight_ = kAutomaticDimension;
    double sectionFooterHeight_ = kAutomaticDimension;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    cg::Color separatorColor_ = cg::Color(0.78, 0.78, 0.8, 1);
    cg::EdgeInsets separatorInset_{0, 16, 0, 0};
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    std::shared_ptr<View> backgroundView_;

    ReuseQueues<TableViewCell> cellQueues_;
    ReuseQueues<HeaderFooterView> headerQueues_;
    bool loaded_ = false;
    bool inLayout_ = false;
    std::vector<Section> sections_;
    VisibleCells<TableViewCell> visible_;
    bool keepsCellsAcrossReload_ = false;
    // Cells a reload kept on the table, waiting in the reuse queue.
    std::vector<TableViewCellPtr> keptCells_;
    std::map<int64_t, SectionViews> sectionViews_;

    PendingBatch batch_;

    SelectionModel selection_;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    std::optional<IndexPath> pressed_;

    std::shared_ptr<PanGestureRecognizer> swipe_;
    std::optional<IndexPath> swipedRow_;
    SwipeEdge swipedEdge_ = SwipeEdge::Trailing;
    std::shared_ptr<SwipeActionsConfiguration> swipeConfig_;
};

using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace ui
