#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/controllers/ValueSource.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Color.h"
#include "platform/ui/TableView.h"

namespace ui {
class Label;
class Switch;
}  // namespace ui

namespace orv {

// One row of a described table: a switch bound to a flag, a choice that shows a check mark while
// it is the chosen one, an action, or a link that opens another screen by an action, a segue or
// the screen's identifier (with the disclosure indicator).
struct TableRow {
    enum class Kind { Switch, Choice, Action, Link };

    Kind kind = Kind::Action;
    // The key of the row's title in the "Localizable" table; without one, `title` as it is.
    std::string titleKey;
    std::string title;
    // The reuse identifier of the row's cell.
    std::string cellIdentifier = "Cell";
    // Registers the class the table makes the row's cells of under cellIdentifier (see
    // withCellClass); none: the screen registers it (registerCells).
    std::function<void(ui::TableView& table, const std::string& identifier)> registerCell;
    // Of the row's switch (Switch rows) or of the row itself.
    std::string accessibilityIdentifier;
    // Switch rows: of the row's cell.
    std::string cellAccessibilityIdentifier;
    // Switch rows: the flag the switch shows and writes.
    std::shared_ptr<ValueSource<bool>> flag;
    // Choice rows: whether the row is the chosen one.
    std::function<bool()> chosen;
    // Choice, action and link rows: what a tap on the row does.
    std::function<void()> perform;
    // Link rows without an action: the segue a tap performs, else the screen a tap pushes onto
    // the navigation stack, made by its identifier in the ControllerRegistry (nothing while none
    // is registered).
    std::string segue;
    std::string pushedScreen;
    // The value shown beside the title, read at each draw; none: no value text.
    std::function<std::string()> detail;
    // The title read at each draw, for a row without a key whose title changes (a text made
    // from others).
    std::function<std::string()> makeTitle;
    // A cell made once for the row and drawn every time instead of a dequeued one (a row whose
    // cell keeps state of its own).
    std::shared_ptr<ui::TableViewCell> cell;
    // Whether the row keeps a cell made for it when the screen builds its content, as its `cell`
    // (its cell then never serves another row, nor takes the look of one).
    bool keepsCell = false;
    // The row's look over its cell's own, each read at each draw: the title's font and colour,
    // the value's colour and the cell's tint (its check mark). A part left out keeps what the
    // cell shows, so rows that share their cells should share their look or keep their cells.
    std::function<fnd::Font()> titleFont;
    std::function<cg::Color()> titleColor;
    std::function<cg::Color()> detailColor;
    std::function<cg::Color()> tintColor;

    static TableRow switchRow(std::string titleKey, std::shared_ptr<ValueSource<bool>> flag,
                              std::string accessibilityIdentifier,
                              std::string cellIdentifier = "Cell");
    static TableRow choiceRow(std::string titleKey, std::function<bool()> chosen,
                              std::function<void()> choose);
    static TableRow actionRow(std::string titleKey, std::function<void()> perform);
    static TableRow linkRow(std::string titleKey, std::function<void()> open);
    static TableRow segueRow(std::string titleKey, std::string segueIdentifier);
    static TableRow pushRow(std::string titleKey, std::string screenIdentifier);

    // The title now: the key's text, else what makeTitle gives, else `title`.
    std::string shownTitle() const;
    // The row drawn by cells the table makes of the class `Cell` alone, under `identifier`.
    template <typename Cell>
    TableRow& withCellClass(std::string identifier) {
        cellIdentifier = std::move(identifier);
        registerCell = [](ui::TableView& table, const std::string& name) {
            table.registerCellClass<Cell>(name);
        };
        return *this;
    }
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
    // The label of a section made by textSection.
    std::shared_ptr<ui::Label> headerLabel;

    // A section of no rows whose header shows `text` (a help text under the sections above): a
    // clear view `height` high holding a label of any number of lines, inset by `inset` on every
    // side and resized with the view, whose accessibility identifier is `identifier`.
    static TableSection textSection(const std::string& text, double height, double inset,
                                    const std::string& identifier);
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
    // The path of the row whose accessibility identifier, or whose cell's, is `identifier`.
    std::optional<ui::IndexPath> pathOfRow(const std::string& identifier) const;
    // The cell the table shows at `path` as a `Cell`, or null.
    template <typename Cell>
    std::shared_ptr<Cell> cellAt(const ui::IndexPath& path) const {
        return tableView_ ? std::dynamic_pointer_cast<Cell>(tableView_->cellForRowAtIndexPath(path))
                          : nullptr;
    }
    // The cell of the row named `identifier` (see pathOfRow) as a `Cell`: the cell the row keeps,
    // else the one the table shows; null when there is none.
    template <typename Cell>
    std::shared_ptr<Cell> cellOfRow(const std::string& identifier) const {
        const auto path = pathOfRow(identifier);
        const TableRow* row = path ? rowAt(*path) : nullptr;
        if (row && row->cell) {
            return std::dynamic_pointer_cast<Cell>(row->cell);
        }
        return row ? cellAt<Cell>(*path) : nullptr;
    }
    // The height of every row; none: the table's own.
    void setRowHeight(std::optional<double> height) { rowHeight_ = height; }

    // Dresses every shown cell for its row again, reading the rows' values anew, without
    // reloading the table (the cells stay where they are).
    void refreshRows();
    // Gives every shown cell its row's look again (after something else coloured its labels).
    void restyleRows();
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

    // Registers the classes of the cells and headers with the table; by default the cells of the
    // rows that say how (registerCell).
    virtual void registerCells(ui::TableView& table);
    // Anything the table needs before it asks for its rows; nothing by default.
    virtual void prepareTable(ui::TableView& /*table*/) {}
    // The cell of a row: its own cell when it has one, else one dequeued by the row's identifier,
    // else a new plain cell.
    virtual ui::TableViewCellPtr makeCell(ui::TableView& table, const TableRow& row,
                                          const ui::IndexPath& path);
    // Dresses a cell for its row: the title in the text label, the value in the detail label, a
    // switch as the accessory of a switch row, the check mark of a chosen choice, the disclosure
    // indicator of a link, and the row's look (styleCell).
    virtual void configureCell(ui::TableViewCell& cell, const TableRow& row,
                               const ui::IndexPath& path);
    // Gives a cell the row's look: the title's font and colour in the text label, the value's
    // colour in the detail label, the tint on the cell.
    virtual void styleCell(ui::TableViewCell& cell, const TableRow& row);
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
    // Runs `dress` for every shown cell with its row and place.
    void forEachShownRow(const std::function<void(ui::TableViewCell&, const TableRow&,
                                                  const ui::IndexPath&)>& dress);

    std::shared_ptr<ui::TableView> tableView_;
    std::vector<TableSection> sections_;
    std::optional<double> rowHeight_;
};

}  // namespace orv
