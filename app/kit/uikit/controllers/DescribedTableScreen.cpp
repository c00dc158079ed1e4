/*
 * Turns a description of sections and rows into a table for which the screen is both data source
 * and delegate. The factory functions fill TableRow and TableSection values, the screen holds them
 * in sections_, and the table's callbacks find them by index path. A cell is made or reused by
 * makeCell, filled by configureCell and dressed by styleCell; taps lead to the row's action, segue
 * or pushed screen, and flips to its flag. The rows must be described before loadContent runs,
 * since it registers cells and makes the kept ones from them.
 */
#include "app/kit/uikit/controllers/DescribedTableScreen.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

// The flag is shared with its owner: the row reads it each time a cell is configured and writes it
// when the switch is flipped.
TableRow TableRow::switchRow(std::string titleKey, std::shared_ptr<ValueSource<bool>> flag,
                             std::string accessibilityIdentifier, std::string cellIdentifier) {
    TableRow row;
    row.kind = Kind::Switch;
    row.cellIdentifier = std::move(cellIdentifier);
    row.titleKey = std::move(titleKey);
    row.flag = std::move(flag);
    row.accessibilityIdentifier = std::move(accessibilityIdentifier);
    return row;
}

// `chosen` is asked again each time a cell is configured, so the checkmark follows the state
// behind it only once the rows are refreshed or reloaded.
TableRow TableRow::choiceRow(std::string titleKey, std::function<bool()> chosen,
                             std::function<void()> choose) {
    TableRow row;
    row.kind = Kind::Choice;
    row.titleKey = std::move(titleKey);
    row.chosen = std::move(chosen);
    row.perform = std::move(choose);
    return row;
}

TableRow TableRow::actionRow(std::string titleKey, std::function<void()> perform) {
    TableRow row;
    row.kind = Kind::Action;
    row.titleKey = std::move(titleKey);
    row.perform = std::move(perform);
    return row;
}

TableRow TableRow::linkRow(std::string titleKey, std::function<void()> open) {
    // A link is an action row that also gets the disclosure arrow; only the kind differs.
    TableRow row = actionRow(std::move(titleKey), std::move(open));
    row.kind = Kind::Link;
    return row;
}

TableRow TableRow::segueRow(std::string titleKey, std::string segueIdentifier) {
    // With no action of its own, the row leaves the tap to its segue, because a set `perform`
    // would win over it. pushRow relies on the same order.
    TableRow row = linkRow(std::move(titleKey), nullptr);
    row.segue = std::move(segueIdentifier);
    return row;
}

TableSection TableSection::textSection(const std::string& text, double height, double inset,
                                       const std::string& identifier) {
    TableSection section;
    section.headerHeight = height;
    const double width = 375;  // The table's width replaces it.
    section.headerView = ui::create<ui::View>(fnd::Rect(0, 0, width, height));
    section.headerView->setBackgroundColor(cg::Color::clear());
    // The inset is taken from all four sides: with height 60 and inset 10 the label starts at (10,
    // 10) and measures 355 by 40. The flexible mask lets it grow with the header once the table
    // sets the real width.
    section.headerLabel =
        ui::create<ui::Label>(fnd::Rect(inset, inset, width - 2 * inset, height - 2 * inset));
    section.headerLabel->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                             ui::Autoresizing::FlexibleHeight);
    // Zero means no limit, so a long text wraps over as many lines as fit.
    section.headerLabel->setNumberOfLines(0);
    section.headerLabel->setAccessibilityIdentifier(identifier);
    section.headerLabel->setText(text);
    section.headerView->addSubview(section.headerLabel);
    return section;
}

TableRow TableRow::pushRow(std::string titleKey, std::string screenIdentifier) {
    TableRow row = linkRow(std::move(titleKey), nullptr);
    row.pushedScreen = std::move(screenIdentifier);
    return row;
}

// A title key wins over makeTitle, and makeTitle over the fixed title. The key is looked up on
// each call, so a reload after a language change shows the new text.
std::string TableRow::shownTitle() const {
    if (!titleKey.empty()) {
        return localizedText(titleKey);
    }
    return makeTitle ? makeTitle() : title;
}

// Returns null for a path outside the description. The pointer leads into sections_ and is good
// only until the rows are described again.
const TableRow* DescribedTableScreen::rowAt(const ui::IndexPath& path) const {
    if (path.section < 0 || path.row < 0 || static_cast<size_t>(path.section) >= sections_.size()) {
        return nullptr;
    }
    const auto& rows = sections_[static_cast<size_t>(path.section)].rows;
    return static_cast<size_t>(path.row) < rows.size() ? &rows[static_cast<size_t>(path.row)]
                                                       : nullptr;
}

// Searches in table order and returns the first match on either the row's identifier or that of
// its cell. An empty identifier therefore matches the first row that leaves one of the two empty.
std::optional<ui::IndexPath> DescribedTableScreen::pathOfRow(const std::string& identifier) const {
    for (size_t section = 0; section < sections_.size(); ++section) {
        const auto& rows = sections_[section].rows;
        for (size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].accessibilityIdentifier == identifier ||
                rows[row].cellAccessibilityIdentifier == identifier) {
                return ui::IndexPath{static_cast<int64_t>(section), static_cast<int64_t>(row)};
            }
        }
    }
    return std::nullopt;
}

void DescribedTableScreen::loadContent() {
    // A table that is already set is kept as it is, with its own style and place in the hierarchy.
    if (!tableView_) {
        tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
        tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
        view()->addSubview(tableView_);
    }
    // Comes before the kept cells are made, because makeCell dequeues by identifier and needs the
    // registration.
    registerCells(*tableView_);
    // Rows that keep their cells get them now, before anything draws.
    for (size_t section = 0; section < sections_.size(); ++section) {
        auto& rows = sections_[section].rows;
        for (size_t index = 0; index < rows.size(); ++index) {
            // A row that already holds a cell keeps it, so running this again does not replace it.
            if (rows[index].keepsCell && !rows[index].cell) {
                rows[index].cell =
                    makeCell(*tableView_, rows[index], {int64_t(section), int64_t(index)});
            }
        }
    }
    prepareTable(*tableView_);
    auto screen = self<DescribedTableScreen>();
    // Connected last, so the table asks for rows only after the cells are registered and
    // prepareTable has run.
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
}

void DescribedTableScreen::relabel() {
    if (tableView_) {
        tableView_->reloadData();
    }
}

void DescribedTableScreen::forEachShownRow(
    const std::function<void(ui::TableViewCell&, const TableRow&, const ui::IndexPath&)>& dress) {
    if (!tableView_) {
        return;
    }
    for (const auto& cell : tableView_->visibleCells()) {
        const auto path = tableView_->indexPathForCell(*cell);
        // A visible cell may have no path, or one that the description no longer covers; such
        // cells are skipped.
        if (const TableRow* row = path ? rowAt(*path) : nullptr) {
            dress(*cell, *row, *path);
        }
    }
}

// Fills the visible cells again in place, without a reload. The table does not learn of added or
// removed rows this way, and rows off screen are filled when they next come up.
void DescribedTableScreen::refreshRows() {
    forEachShownRow([this](ui::TableViewCell& cell, const TableRow& row,
                           const ui::IndexPath& path) { configureCell(cell, row, path); });
}

// Changes only fonts and colours, leaving texts, switches and accessories alone.
void DescribedTableScreen::restyleRows() {
    forEachShownRow([this](ui::TableViewCell& cell, const TableRow& row, const ui::IndexPath&) {
        styleCell(cell, row);
    });
}

void DescribedTableScreen::switchDidFlip(const ui::IndexPath& path, bool on) {
    const TableRow* row = rowAt(path);
    if (!row || !row->flag) {
        return;
    }
    row->flag->setValue(on);
    // Shows what the flag holds now, which need not be what was asked for.
    auto cell = tableView_ ? tableView_->cellForRowAtIndexPath(path) : nullptr;
    auto control = cell ? switchOfCell(*cell) : nullptr;
    if (control) {
        // If the flag refuses the change and still holds false after a flip to on, the switch goes
        // back to off.
        control->setOn(row->flag->value());
    }
}

// MARK: cells

void DescribedTableScreen::registerCells(ui::TableView& table) {
    for (const auto& section : sections_) {
        for (const auto& row : section.rows) {
            // A row that already holds its cell never dequeues one and needs no registration.
            if (!row.cell && row.registerCell) {
                row.registerCell(table, row.cellIdentifier);
            }
        }
    }
}

ui::TableViewCellPtr DescribedTableScreen::makeCell(ui::TableView& table, const TableRow& row,
                                                    const ui::IndexPath&) {
    // A kept cell is handed out every time and bypasses the reuse pool, so its state stays with
    // its row.
    if (row.cell) {
        return row.cell;
    }
    if (auto cell = table.dequeueReusableCellWithIdentifier(row.cellIdentifier)) {
        return cell;
    }
    // Reached when the pool yields nothing for the identifier; the plain cell carries it too and
    // can be reused under it.
    return ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Default, row.cellIdentifier);
}

void DescribedTableScreen::configureCell(ui::TableViewCell& cell, const TableRow& row,
                                         const ui::IndexPath& path) {
    if (const auto& label = cell.textLabel()) {
        label->setText(row.shownTitle());
    }
    if (const auto& label = cell.detailTextLabel(); label && row.detail) {
        label->setText(row.detail());
    }
    // A reused cell may come from a row of another kind.
    if (row.kind != TableRow::Kind::Switch && switchOfCell(cell)) {
        cell.setAccessoryView(nullptr);
    }
    // Starts from none and is always written, so a reused cell loses the arrow or checkmark of its
    // former row.
    auto accessory = ui::TableViewCellAccessoryType::None;
    if (row.kind == TableRow::Kind::Link) {
        accessory = ui::TableViewCellAccessoryType::DisclosureIndicator;
    } else if (row.kind == TableRow::Kind::Choice && row.chosen && row.chosen()) {
        accessory = ui::TableViewCellAccessoryType::Checkmark;
    }
    cell.setAccessoryType(accessory);
    switch (row.kind) {
        case TableRow::Kind::Switch: {
            auto control = switchOfCell(cell);
            // Only a cell without a switch gets one, so the action is connected once per switch
            // however often the cell is configured again.
            if (!control) {
                control = ui::create<ui::Switch>();
                cell.setAccessoryView(control);
                // The switch goes with its cell to whichever row reuses it: it finds its row
                // when flipped.
                std::weak_ptr<ui::TableViewCell> weakCell = cell.self<ui::TableViewCell>();
                connections().onAction(*control, ui::ControlEvent::ValueChanged, [this, weakCell] {
                    auto owner = weakCell.lock();
                    // The path is looked up at the moment of the flip. If the cell is gone or has
                    // no row in the table, the flip is ignored.
                    auto at =
                        owner && tableView_ ? tableView_->indexPathForCell(*owner) : std::nullopt;
                    auto flipped = owner ? switchOfCell(*owner) : nullptr;
                    if (at && flipped) {
                        switchDidFlip(*at, flipped->isOn());
                    }
                });
            }
            // In a switch row the row's identifier names the switch, and the cell has one of its
            // own; in the other kinds it names the cell itself.
            control->setAccessibilityIdentifier(row.accessibilityIdentifier);
            // A row without a flag shows its switch off.
            control->setOn(row.flag && row.flag->value());
            cell.setAccessibilityIdentifier(row.cellAccessibilityIdentifier);
            break;
        }
        case TableRow::Kind::Choice:
        case TableRow::Kind::Action:
        case TableRow::Kind::Link:
            cell.setAccessibilityIdentifier(row.accessibilityIdentifier);
            break;
    }
    styleCell(cell, row);
    (void)path;
}

// A look that the row does not describe is left as the cell has it. Rows that share a cell
// identifier should therefore describe the same looks, or one row's colour stays on when another
// reuses its cell.
void DescribedTableScreen::styleCell(ui::TableViewCell& cell, const TableRow& row) {
    if (const auto& label = cell.textLabel()) {
        if (row.titleFont) {
            label->setFont(row.titleFont());
        }
        if (row.titleColor) {
            label->setTextColor(row.titleColor());
        }
    }
    if (const auto& label = cell.detailTextLabel(); label && row.detailColor) {
        label->setTextColor(row.detailColor());
    }
    if (row.tintColor) {
        cell.setTintColor(row.tintColor());
    }
}

std::shared_ptr<ui::Switch> DescribedTableScreen::switchOfCell(ui::TableViewCell& cell) {
    // The cast gives null both for a cell without an accessory and for one whose accessory is
    // something else, so callers need a single check.
    return std::dynamic_pointer_cast<ui::Switch>(cell.accessoryView());
}

void DescribedTableScreen::deselectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
}

// The row is deselected before the action runs, so the action may reload the table or leave the
// screen without a highlight staying behind. An empty `perform` only deselects.
void DescribedTableScreen::deselectRowThen(ui::TableView& table, const ui::IndexPath& path,
                                           std::function<void()> perform) {
    deselectRow(table, path);
    if (perform) {
        perform();
    }
}

// MARK: table

int64_t DescribedTableScreen::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int64_t>(sections_.size());
}

int64_t DescribedTableScreen::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    if (section < 0 || static_cast<size_t>(section) >= sections_.size()) {
        return 0;
    }
    return static_cast<int64_t>(sections_[static_cast<size_t>(section)].rows.size());
}

ui::TableViewCellPtr DescribedTableScreen::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const TableRow* row = rowAt(path);
    if (!row) {
        // A path outside the description still gets a blank cell, since the table needs one for
        // every row it asks about.
        return ui::create<ui::TableViewCell>();
    }
    auto cell = makeCell(table, *row, path);
    if (cell) {
        configureCell(*cell, *row, path);
    }
    return cell;
}

std::optional<double> DescribedTableScreen::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                             const ui::IndexPath&) {
    return rowHeight_;
}

std::optional<double> DescribedTableScreen::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                              int64_t section) {
    if (section < 0 || static_cast<size_t>(section) >= sections_.size()) {
        return std::nullopt;
    }
    return sections_[static_cast<size_t>(section)].headerHeight;
}

// Looks for a header in a fixed order: a registered one by identifier, then the section's own
// view, then a clear spacer. The last two need a header height; without one the answer is null
// even if the section has a view.
std::shared_ptr<ui::View> DescribedTableScreen::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    if (section < 0 || static_cast<size_t>(section) >= sections_.size()) {
        return nullptr;
    }
    const auto& described = sections_[static_cast<size_t>(section)];
    if (!described.headerIdentifier.empty()) {
        auto header =
            table.dequeueReusableHeaderFooterViewWithIdentifier(described.headerIdentifier);
        if (header) {
            configureHeader(*header, described, section);
        }
        return header;
    }
    const auto height = tableViewHeightForHeaderInSection(table, section);
    if (!height) {
        return nullptr;
    }
    if (const auto& view = described.headerView) {
        return view;
    }
    // A height of 0 needs no spacer view, while a height of 20 gets a clear view 20 high across
    // the table.
    if (*height <= 0) {
        return nullptr;
    }
    auto header = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().size.width, *height));
    header->setBackgroundColor(cg::Color::clear());
    return header;
}

std::optional<double> DescribedTableScreen::tableViewHeightForFooterInSection(ui::TableView&,
                                                                              int64_t section) {
    if (section < 0 || static_cast<size_t>(section) >= sections_.size()) {
        return std::nullopt;
    }
    return sections_[static_cast<size_t>(section)].footerHeight;
}

void DescribedTableScreen::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                            const ui::IndexPath& path) {
    const TableRow* row = rowAt(path);
    // A copy: the action may describe the rows again.
    std::function<void()> perform;
    // The row's own action comes first, then the segue, then the pushed screen; a row with none of
    // them is just deselected. The row is not touched after this choice, since each branch takes
    // what it needs with it.
    if (row && row->perform) {
        perform = connections().guarded(row->perform);
    } else if (row && !row->segue.empty()) {
        perform = connections().guarded(
            [this, segue = row->segue] { performSegueWithIdentifier(segue, nullptr); });
    } else if (row && !row->pushedScreen.empty()) {
        perform = connections().guarded([this, pushed = row->pushedScreen] {
            auto navigation = navigationController();
            // The screen is made only when the action runs, so each tap gets a new one. Without a
            // registered factory or a navigation controller, nothing is pushed.
            auto screen = ControllerRegistry::instantiate(pushed);
            if (navigation && screen) {
                navigation->pushViewController(screen, true);
            }
        });
    }
    deselectRowThen(table, path, std::move(perform));
}

}  // namespace orv
