#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/uikit/controllers/BaseScreen.h"
#include "app/uikit/controllers/ValueSource.h"
#include "platform/ui/TableView.h"

namespace ui {
class Switch;
}  // namespace ui

namespace orv {

// One row of a described table: a switch bound to a flag, a choice that shows a check mark while
// it is the chosen one, an action, or a link that opens another screen (with the disclosure
// indicator).
struct TableRow {
    enum class Kind { Switch, Choice, Action, Link };

    Kind kind = Kind::Action;
    // The key of the row's title in the "Localizable" table; without one, `title` as it is.
    std::string titleKey;
    std::string title;
    // The reuse identifier of the row's cell.
    std::string cellIdentifier = "Cell";
    // Of the row's switch (Switch rows) or of the row itself.
    std::string accessibilityIdentifier;
    // Switch rows: the flag the switch shows and writes.
    std::shared_ptr<ValueSource<bool>> flag;
    // Choice rows: whether the row is the chosen one.
    std::function<bool()> chosen;
    // Choice, action and link rows: what a tap on the row does.
    std::function<void()> perform;
    // Link rows without an action: the segue a tap performs.
    std::string segue;
    // The value shown beside the title, read at each draw; none: no value text.
    std::function<std::string()> detail;
    // The title read at each draw, for a row without a key whose title changes (a text made
    // from others).
    std::function<std::string()> makeTitle;
    // A cell made once for the row and drawn every time instead of a dequeued one (a row whose
    // cell keeps state of its own).
    std::shared_ptr<ui::TableViewCell> cell;

    static TableRow switchRow(std::string titleKey, std::shared_ptr<ValueSource<bool>> flag,
                              std::string accessibilityIdentifier,
                              std::string cellIdentifier = "Cell");
    static TableRow choiceRow(std::string titleKey, std::function<bool()> chosen,
                              std::function<void()> choose);
    static TableRow actionRow(std::string titleKey, std::function<void()> perform);
    static TableRow linkRow(std::string titleKey, std::function<void()> open);
    static TableRow segueRow(std::string titleKey, std::string segueIdentifier);

    // The title now: the key's text, else what makeTitle gives, else `title`.
    std::string shownTitle() const;
};

struct TableSection {
    std::vector<TableRow> rows;
    // The header's height (none: the table's own) and view: `headerView`, else a clear view when
    // the height is above 0.
    std::optional<double> headerHeight;
    std::shared_ptr<ui::View> headerView;
    // None: the table's own footer height.
    std::optional<double> footerHeight;
    // The reuse identifier of the section's own header: when set, the header is dequeued from
    // the table by it and dressed by the screen's configureHeader (headerView is not used).
    std::string headerIdentifier;
};

// A screen that is a list of sections of described rows, drawn by this one controller: the
// table is the layout's outlet (setTableView) or, without a layout, a grouped table filling the
// view. A screen describes its rows with setSections in loadContent and overrides only what is
// special: how a cell is made and dressed, what a selection does besides the row's action.
// A flipped switch writes its flag at once and the row shows the flag again (a flag that refused
// the value flips back). The table reloads on every language change.
class DescribedTableScreen : public BaseScreen,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
public:
    using BaseScreen::BaseScreen;

    // MARK: outlets
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }

    // MARK: description
    const std::vector<TableSection>& sections() const { return sections_; }
    void setSections(std::vector<TableSection> sections) { sections_ = std::move(sections); }
    // The row at `path`, or null.
    const TableRow* rowAt(const ui::IndexPath& path) const;
    // The cell the table shows at `path` as a `Cell`, or null.
    template <typename Cell>
    std::shared_ptr<Cell> cellAt(const ui::IndexPath& path) const {
        return tableView_ ? std::dynamic_pointer_cast<Cell>(tableView_->cellForRowAtIndexPath(path))
                          : nullptr;
    }
    // The height of every row; none: the table's own.
    void setRowHeight(std::optional<double> height) { rowHeight_ = height; }

    // Dresses every shown cell for its row again, reading the rows' values anew, without
    // reloading the table (the cells stay where they are).
    void refreshRows();
    // Writes a flipped switch to the flag of the row at `path` and shows the flag again.
    void switchDidFlip(const ui::IndexPath& path, bool on);

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    // Makes the table when the layout gave none, registers the cells, prepares the table and
    // then becomes its data source and delegate. A screen's own loadContent describes its rows
    // first (setSections), then calls it.
    void loadContent() override;
    // Reloads the table.
    void relabel() override;

    // Registers the classes of the cells and headers with the table; none by default.
    virtual void registerCells(ui::TableView& table);
    // Anything the table needs before it asks for its rows; nothing by default.
    virtual void prepareTable(ui::TableView& /*table*/) {}
    // The cell of a row: its own cell when it has one, else one dequeued by the row's identifier,
    // else a new plain cell.
    virtual ui::TableViewCellPtr makeCell(ui::TableView& table, const TableRow& row,
                                          const ui::IndexPath& path);
    // Dresses a cell for its row: the title in the text label, the value in the detail label, a
    // switch as the accessory of a switch row, the check mark of a chosen choice, the disclosure
    // indicator of a link.
    virtual void configureCell(ui::TableViewCell& cell, const TableRow& row,
                               const ui::IndexPath& path);
    // The switch of a switch row's cell.
    virtual std::shared_ptr<ui::Switch> switchOfCell(ui::TableViewCell& cell);
    // Ends a tap on a row; deselects it without animation by default.
    virtual void deselectRow(ui::TableView& table, const ui::IndexPath& path);
    // Ends a tap on a row, then runs `perform`, the row's action or segue (null when it has
    // none), which does nothing once the screen has gone: by default deselectRow, then the action
    // at once. A screen whose deselection takes its time runs the action when it has ended.
    virtual void deselectRowThen(ui::TableView& table, const ui::IndexPath& path,
                                 std::function<void()> perform);
    // Dresses the header dequeued for a section by its headerIdentifier; nothing by default.
    virtual void configureHeader(ui::HeaderFooterView& /*header*/, const TableSection& /*section*/,
                                 int64_t /*index*/) {}

private:
    std::shared_ptr<ui::TableView> tableView_;
    std::vector<TableSection> sections_;
    std::optional<double> rowHeight_;
};

}  // namespace orv
