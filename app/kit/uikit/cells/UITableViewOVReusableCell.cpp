/*
 * Runs a form table from an array of sections, each a list of cell identifiers, and adds keyboard
 * handling, rounded row backgrounds and edge fading. State hangs on the table itself, so the
 * static methods share it through formState(). Edits go to the array first and then to the table
 * as row or section changes, and the two must stay in step. Keyboard notifications find the row
 * being edited and adjust the insets. The fading pass derives alphas from the current scroll
 * position, so it has to run again after scrolling or reloading.
 */
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"

#include <algorithm>
#include <cmath>

#include "app/kit/uikit/cells/OVOpenablePanelCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewController.h"

namespace orv {

namespace {

// What a form table keeps on itself.
struct FormTableState {
    FormCellArray cells;
    // Tells an array that was made and is empty from one that was never made, so an empty form is
    // not filled again on each access.
    bool cellsMade = false;
    UITableViewOVReusableCell::FillHandler fillHandler;
    // Where the open inline picker was inserted; empty when none is open. Row changes made
    // elsewhere do not adjust it.
    std::optional<ui::IndexPath> pickerIndexPath;
    // Found when the keyboard is about to show and cleared as soon as it is about to hide.
    std::optional<ui::IndexPath> firstResponderIndexPath;
    UITableViewOVReusableCell::Handler showKeyboardHandler;
    UITableViewOVReusableCell::Handler hideKeyboardHandler;
    std::optional<ui::IndexPath> movingIndexPath;
    // Shares ownership of the open panel's object, keeping it alive across the reload and until
    // the next reloadDataAndCheckOpened().
    std::shared_ptr<void> openedObject;
    double topTransparentOffset = 0;
    double bottomTransparentOffset = 0;
    std::vector<fnd::NotificationObserverToken> keyboardObservers;
    // Held by the fading passes, so that two never interleave on one table.
    std::recursive_mutex fadingLock;
};

// Methods keep this reference while calling others that fetch the state again, so both must reach
// the same object for a given table.
FormTableState& formState(ui::TableView& table) {
    return table.attached<FormTableState>();
}

// Small enough to mean equality: floats near 0.8 lie about 6e-8 apart, so the ratio test in the
// fading pass matches only 0.8f itself.
constexpr double kFormEpsilon = 2.2e-16;

// The section is checked before the row because the row check indexes the array with it.
bool formPathInRange(const FormCellArray& cells, const ui::IndexPath& path) {
    return path.section >= 0 && size_t(path.section) < cells.size() && path.row >= 0 &&
           size_t(path.row) < cells[size_t(path.section)].size();
}

// The view and its shape take the cell's bounds at the time of the call and the path is not
// rebuilt later. A cell whose size changes has to be rounded again.
std::shared_ptr<ui::View> roundedFormBackground(ui::TableView& table, ui::TableViewCell& cell,
                                                const cg::Color& color, const ui::IndexPath& path,
                                                double opacity) {
    auto background = ui::create<ui::View>(cell.bounds());
    background->setBackgroundColor(cg::Color::clear());
    auto layer = UITableViewOVReusableCell::roundedLayerForCell(table, cell, color, path);
    layer->setOpacity(opacity);
    background->layer()->insertSublayer(layer, 0);
    return background;
}

void roundFormCell(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& path,
                   double opacity) {
    // The cell's own colour has to be clear, or it would fill the square corners behind the
    // rounded shape.
    cell.setBackgroundColor(cg::Color::clear());
    // The platform's tertiary system background (white in the light
    // appearance); systems before 13 are not supported, so the older fixed
    // fills are never used.
    const cg::Color fill = cg::Color::white();
    cell.setBackgroundView(roundedFormBackground(table, cell, fill, path, opacity));
    // The selection is grey at 20 percent and its layer stays at opacity 1; the opacity argument
    // affects only the normal background.
    cell.setSelectedBackgroundView(roundedFormBackground(
        table, cell, cg::Color(0.5, 0.5, 0.5, 1).colorWithAlphaComponent(0.2), path, 1));
}

}  // namespace

// MARK: the form

FormCellArray& UITableViewOVReusableCell::cellArray(ui::TableView& table) {
    auto& state = formState(table);
    if (!state.cellsMade) {
        // Set before the handler runs, so a handler that itself asks for the cell array gets the
        // array instead of starting the fill again.
        state.cellsMade = true;
        if (state.fillHandler) {
            state.fillHandler(state.cells);
        }
    }
    return state.cells;
}

void UITableViewOVReusableCell::setCellArray(ui::TableView& table, FormCellArray cells) {
    auto& state = formState(table);
    // Counts as made, so the fill handler will not run later and overwrite these cells. The table
    // is not reloaded here.
    state.cellsMade = true;
    state.cells = std::move(cells);
}

// Must be installed before the first access to the array. Once the array is marked as made, even
// empty, a new handler is not called.
void UITableViewOVReusableCell::setFillCellArrayHandler(ui::TableView& table, FillHandler handler) {
    formState(table).fillHandler = std::move(handler);
}

std::optional<ui::IndexPath> UITableViewOVReusableCell::indexPathForIdentifier(
    ui::TableView& table, const std::string& identifier) {
    auto paths = arrayIndexPathsForIdentifier(table, identifier);
    if (paths.empty()) {
        return std::nullopt;
    }
    // The scan goes section by section and row by row, so with duplicate identifiers the topmost
    // one is returned.
    return paths.front();
}

std::vector<ui::IndexPath> UITableViewOVReusableCell::arrayIndexPathsForIdentifier(
    ui::TableView& table, const std::string& identifier) {
    std::vector<ui::IndexPath> paths;
    const auto& cells = cellArray(table);
    for (size_t section = 0; section < cells.size(); ++section) {
        for (size_t row = 0; row < cells[section].size(); ++row) {
            if (cells[section][row] == identifier) {
                paths.push_back(ui::IndexPath::forRow(int64_t(row), int64_t(section)));
            }
        }
    }
    return paths;
}

std::optional<std::string> UITableViewOVReusableCell::cellIdentifierForIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const auto& cells = cellArray(table);
    if (!formPathInRange(cells, path)) {
        return std::nullopt;
    }
    return cells[size_t(path.section)][size_t(path.row)];
}

// Makes sure a row with this identifier is present and returns its path. If it is already
// somewhere in the form, that row is reloaded where it stands, even if it is not below the given
// path. Without a path, or with a section out of range when a new row is needed, nothing is
// inserted and the result is empty.
std::optional<ui::IndexPath> UITableViewOVReusableCell::showCellWithIdentifier(
    ui::TableView& table, const std::string& identifier,
    const std::optional<ui::IndexPath>& after) {
    if (!after) {
        return std::nullopt;
    }
    if (auto existing = indexPathForIdentifier(table, identifier)) {
        table.reloadRowsAtIndexPaths({*existing}, ui::TableViewRowAnimation::Fade);
        return existing;
    }
    auto& cells = cellArray(table);
    if (after->section < 0 || size_t(after->section) >= cells.size()) {
        return std::nullopt;
    }
    auto& section = cells[size_t(after->section)];
    // Clamps the position into the section. With three rows, inserting after row 1 gives 2, after
    // row 9 gives 3 (the end), and after row -1 gives 0.
    size_t row = std::min(size_t(std::max<int64_t>(after->row + 1, 0)), section.size());
    section.insert(section.begin() + std::ptrdiff_t(row), identifier);
    table.insertRowsAtIndexPaths({ui::IndexPath::forRow(int64_t(row), after->section)},
                                 ui::TableViewRowAnimation::Fade);
    return indexPathForIdentifier(table, identifier);
}

void UITableViewOVReusableCell::deleteCellIdentifierAtIndexPath(
    ui::TableView& table, const std::optional<ui::IndexPath>& path,
    ui::TableViewRowAnimation animation) {
    auto& cells = cellArray(table);
    if (!path || !formPathInRange(cells, *path)) {
        return;
    }
    auto& section = cells[size_t(path->section)];
    // The array changes before the table is told, so the row count already matches when the table
    // asks for it.
    section.erase(section.begin() + std::ptrdiff_t(path->row));
    table.deleteRowsAtIndexPaths({*path}, animation);
}

// Keeps the first count sections and drops the rest: with five sections and a count of 2, sections
// 2, 3 and 4 go. The indices are gathered before the resize, while the old size is still known.
void UITableViewOVReusableCell::removeAllSectionAfterIndex(ui::TableView& table, size_t count) {
    auto& cells = cellArray(table);
    if (cells.size() <= count) {
        return;
    }
    ui::IndexSet removed;
    for (size_t section = count; section < cells.size(); ++section) {
        removed.insert(int64_t(section));
    }
    cells.resize(count);
    table.deleteSections(removed, ui::TableViewRowAnimation::Fade);
}

// MARK: inline pickers

void UITableViewOVReusableCell::displayInlinePickerForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& owner, const std::string& pickerIdentifier) {
    auto& state = formState(table);
    // Closing and opening share one batch, so the table animates them as a single change.
    table.beginUpdates();
    bool sameClosed = false;
    ui::IndexPath target = owner;
    if (state.pickerIndexPath) {
        ui::IndexPath closed = *state.pickerIndexPath;
        sameClosed = cellIdentifierForIndexPath(table, closed) == pickerIdentifier;
        deleteCellIdentifierAtIndexPath(table, closed, ui::TableViewRowAnimation::Fade);
        state.pickerIndexPath.reset();
        // A picker that lay above the owner moved the owner up by one row.
        if (closed.section == owner.section && closed.row < owner.row) {
            // For example, with a picker at row 1 and the owner at row 3, the deletion leaves the
            // owner at row 2, and the new picker is inserted at row 3.
            target.row -= 1;
        }
    }
    if (!sameClosed) {
        state.pickerIndexPath = showCellWithIdentifier(table, pickerIdentifier, target);
    }
    table.endUpdates();
    // Scrolling waits until the batch has ended, because the stored path counts rows as they are
    // after the update.
    if (state.pickerIndexPath) {
        table.scrollToRowAtIndexPath(*state.pickerIndexPath, ui::TableViewScrollPosition::Bottom,
                                     true);
    }
}

void UITableViewOVReusableCell::hideInlinePicker(ui::TableView& table,
                                                 const std::string& pickerIdentifier) {
    // Looks the picker up by identifier, not by the recorded path, so it also removes one that was
    // inserted by other means. The recorded path is cleared only if it pointed at the removed row.
    auto path = indexPathForIdentifier(table, pickerIdentifier);
    if (!path) {
        return;
    }
    deleteCellIdentifierAtIndexPath(table, path, ui::TableViewRowAnimation::Fade);
    auto& state = formState(table);
    if (state.pickerIndexPath == path) {
        state.pickerIndexPath.reset();
    }
}

bool UITableViewOVReusableCell::hasInlineAccountPicker(ui::TableView& table) {
    return formState(table).pickerIndexPath.has_value();
}

std::optional<ui::IndexPath> UITableViewOVReusableCell::pickerIndexPath(ui::TableView& table) {
    return formState(table).pickerIndexPath;
}

std::optional<ui::IndexPath> UITableViewOVReusableCell::firstResponderIndexPath(
    ui::TableView& table) {
    return formState(table).firstResponderIndexPath;
}

// MARK: keyboard

void UITableViewOVReusableCell::addKeyboardObserver(ui::TableView& table) {
    auto& state = formState(table);
    // Repeated calls must not register twice, or each notification would be handled twice.
    if (!state.keyboardObservers.empty()) {
        return;
    }
    // The observers hold the table weakly: their tokens live in the table's own state, and a
    // strong reference would keep the table alive through them.
    std::weak_ptr<ui::TableView> weakTable = table.self<ui::TableView>();
    auto& center = fnd::NotificationCenter::defaultCenter();
    state.keyboardObservers.push_back(center.addObserver(ui::kKeyboardWillShowNotification,
                                                         [weakTable](const fnd::Notification& n) {
                                                             if (auto table = weakTable.lock()) {
                                                                 keyboardWillShow(*table, n);
                                                             }
                                                         }));
    state.keyboardObservers.push_back(center.addObserver(ui::kKeyboardWillHideNotification,
                                                         [weakTable](const fnd::Notification& n) {
                                                             if (auto table = weakTable.lock()) {
                                                                 keyboardWillHide(*table, n);
                                                             }
                                                         }));
}

void UITableViewOVReusableCell::removeKeyboardObserver(ui::TableView& table) {
    auto& state = formState(table);
    for (const auto& token : state.keyboardObservers) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
    // Emptying the list is what lets addKeyboardObserver() register again.
    state.keyboardObservers.clear();
}

// Finds the row that holds the first responder, calls the show handler, then animates the bottom
// inset and scrolls to that row. The path is stored before the handler runs, so the handler can
// read it through firstResponderIndexPath().
void UITableViewOVReusableCell::keyboardWillShow(ui::TableView& table,
                                                 const fnd::Notification& notification) {
    auto& state = formState(table);
    state.firstResponderIndexPath.reset();
    const auto& cells = cellArray(table);
    for (size_t section = 0; section < cells.size() && !state.firstResponderIndexPath; ++section) {
        for (size_t row = 0; row < cells[section].size(); ++row) {
            auto path = ui::IndexPath::forRow(int64_t(row), int64_t(section));
            auto cell = table.cellForRowAtIndexPath(path);
            // The table has no cell for a row that is not loaded, so such rows are passed over.
            if (!cell) {
                continue;
            }
            // Only direct subviews of the content view are asked; a text field nested deeper does
            // not mark its row.
            const auto& subviews = cell->contentView()->subviews();
            if (std::any_of(subviews.begin(), subviews.end(),
                            [](const auto& view) { return view->isFirstResponder(); })) {
                state.firstResponderIndexPath = path;
                break;
            }
        }
    }
    if (state.showKeyboardHandler) {
        state.showKeyboardHandler();
    }
    const auto& info = notification.userInfo;
    double bottom = 0;
    if (auto frame = ui::keyboardFrameFromValue(info[ui::kKeyboardFrameEndUserInfoKey])) {
        bottom = frame->height();
    }
    // On the pad the keyboard's height is not used: the inset is 5 whatever the frame says.
    if (ui::Environment::current().isPad()) {
        bottom = 5;
    }
    double duration = info[ui::kKeyboardAnimationDurationUserInfoKey].doubleValue();
    std::weak_ptr<ui::TableView> weakTable = table.self<ui::TableView>();
    // The path is copied into the animation, so a later change to the shared state does not affect
    // this scroll.
    auto responderPath = state.firstResponderIndexPath;
    ui::View::animateWithDuration(duration, [weakTable, bottom, responderPath] {
        auto table = weakTable.lock();
        if (!table) {
            return;
        }
        // This replaces all four insets, so any top, left or right inset set earlier becomes zero.
        cg::EdgeInsets insets{0, 0, bottom, 0};
        table->setContentInset(insets);
        table->setScrollIndicatorInsets(insets);
        if (responderPath) {
            table->scrollToRowAtIndexPath(*responderPath, ui::TableViewScrollPosition::None, true);
        }
    });
}

// The responder path is cleared at once, but the hide handler waits for the animation to end, when
// the insets are already back to zero. It runs whether or not the animation finished.
void UITableViewOVReusableCell::keyboardWillHide(ui::TableView& table,
                                                 const fnd::Notification& notification) {
    formState(table).firstResponderIndexPath.reset();
    double duration =
        notification.userInfo[ui::kKeyboardAnimationDurationUserInfoKey].doubleValue();
    std::weak_ptr<ui::TableView> weakTable = table.self<ui::TableView>();
    ui::View::animateWithDuration(
        duration,
        [weakTable] {
            if (auto table = weakTable.lock()) {
                table->setContentInset({});
                table->setScrollIndicatorInsets({});
            }
        },
        [weakTable](bool) {
            auto table = weakTable.lock();
            if (!table) {
                return;
            }
            auto& state = formState(*table);
            if (state.hideKeyboardHandler) {
                state.hideKeyboardHandler();
            }
        });
}

void UITableViewOVReusableCell::setShowKeyboardHandler(ui::TableView& table, Handler handler) {
    formState(table).showKeyboardHandler = std::move(handler);
}

void UITableViewOVReusableCell::setHideKeyboardHandler(ui::TableView& table, Handler handler) {
    formState(table).hideKeyboardHandler = std::move(handler);
}

// MARK: rounded cells

void UITableViewOVReusableCell::roundCell(ui::TableView& table, ui::TableViewCell& cell,
                                          const ui::IndexPath& path) {
    roundFormCell(table, cell, path, 1);
}

void UITableViewOVReusableCell::roundActionSheetCell(ui::TableView& table, ui::TableViewCell& cell,
                                                     const ui::IndexPath& path) {
    roundFormCell(table, cell, path, 0.975);
}

// Picks the shape from the row's position in its section, so when an insertion or deletion changes
// which row is first or last, the neighbours need rounding again. The shape is inset by 10 on both
// sides: a 320-point cell gets a 300-point shape starting at x 10.
std::shared_ptr<ui::ShapeLayer> UITableViewOVReusableCell::roundedLayerForCell(
    ui::TableView& table, const ui::TableViewCell& cell, const cg::Color& color,
    const ui::IndexPath& path) {
    fnd::Rect bounds = cell.bounds();
    fnd::Rect inset(bounds.origin.x + 10, bounds.origin.y, bounds.size.width - 20,
                    bounds.size.height);
    const fnd::Size radii{15, 15};
    int64_t rows = table.numberOfRowsInSection(path.section);
    cg::Path shape;
    // A lone row gets all four corners. It has to be tested first, since row 0 is then also the
    // last row.
    if (rows <= 1) {
        shape = cg::Path::roundedRect(inset, cg::kRectCornerAll, radii);
    } else if (path.row == 0) {
        fnd::Rect top = inset;
        // First and middle rows stop 0.6 short, leaving a thin gap above the next row: a 50-point
        // row is filled to 49.4. The last row needs no gap.
        top.size.height -= 0.6;
        shape = cg::Path::roundedRect(top, cg::kRectCornerTopLeft | cg::kRectCornerTopRight, radii);
    } else if (path.row == rows - 1) {
        shape = cg::Path::roundedRect(inset, cg::kRectCornerBottomLeft | cg::kRectCornerBottomRight,
                                      radii);
    } else {
        fnd::Rect middle = inset;
        middle.size.height -= 0.6;
        shape = cg::Path::rect(middle);
    }
    auto layer = ui::create<ui::ShapeLayer>();
    layer->setFrame(bounds);
    layer->setPath(shape);
    layer->setFillColor(color);
    return layer;
}

// MARK: fading

void UITableViewOVReusableCell::setMovingIndexPath(ui::TableView& table,
                                                   std::optional<ui::IndexPath> path) {
    formState(table).movingIndexPath = path;
}

void UITableViewOVReusableCell::setTopTransparentOffset(ui::TableView& table, double offset) {
    formState(table).topTransparentOffset = offset;
}

void UITableViewOVReusableCell::setBottomTransparentOffset(ui::TableView& table, double offset) {
    formState(table).bottomTransparentOffset = offset;
}

double UITableViewOVReusableCell::topTransparentOffset(ui::TableView& table) {
    return formState(table).topTransparentOffset;
}

double UITableViewOVReusableCell::bottomTransparentOffset(ui::TableView& table) {
    return formState(table).bottomTransparentOffset;
}

// Sets the alpha of visible rows and of section headers by how much of them shows between the
// section header and the faded bottom edge. Rows are handled in table coordinates, headers in
// content coordinates.
void UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(ui::TableView& table) {
    auto& state = formState(table);
    std::lock_guard lock(state.fadingLock);
    const fnd::Point offset = table.contentOffset();
    const double tableHeight = table.frame().height();
    const double top = state.topTransparentOffset;
    const double bottom = state.bottomTransparentOffset;
    for (const auto& cell : table.visibleCells()) {
        auto path = table.indexPathForCell(*cell);
        if (!path) {
            continue;
        }
        // The row being dragged has a fixed alpha of 0.8, which also serves as its mark in the
        // next check.
        if (state.movingIndexPath == path) {
            cell->setAlpha(0.8);
            continue;
        }
        // While editing, a row that already has the moving alpha is left alone, even if the stored
        // path no longer points at it.
        if (table.isEditing() && std::fabs(cell->alpha() - 0.8) < kFormEpsilon) {
            continue;
        }
        fnd::Rect moved = cell->frame();
        // Subtracting the content offset turns the content position into a position within the
        // table's frame.
        moved.origin.x -= offset.x;
        moved.origin.y -= offset.y;
        double visible = moved.height();
        double headerHeight = table.rectForHeaderInSection(path->section).height();
        double movedBottom = moved.origin.y + moved.height();
        if (headerHeight > moved.origin.y) {
            // A row at the top of the content, with the table scrolled to its resting position,
            // keeps its full share although the header test caught it.
            bool resting = cell->frame().origin.y == 0 && table.contentInset().top == -offset.y;
            if (!resting) {
                // With a header of 30, a 50-point row at y 10 and no top offset, 20 points are
                // covered, so 30 remain and the ratio is 0.6. A top offset takes away that much
                // more.
                visible -= headerHeight - moved.origin.y + top;
            }
        } else if (movedBottom > tableHeight - bottom) {
            // With a table height of 600 and a bottom offset of 50, a 50-point row ending at 580
            // reaches 30 past the limit of 550; 20 points remain and the ratio is 0.4.
            visible -= movedBottom - tableHeight + bottom;
        }
        float ratio = float(visible) / float(moved.height());
        // 0.8 is the moving row's alpha: keep other rows apart from it.
        if (std::fabs(ratio - 0.8f) < kFormEpsilon) {
            ratio = 0.81f;
        }
        // The cell's own alpha scales the ratio instead of being overwritten: a custom 0.4 on a
        // half-visible row gives 0.2.
        cell->setAlpha(UITableViewCellExtensions::customAlpaValue(*cell) * ratio);
    }
    const fnd::Rect bounds = table.bounds();
    const fnd::Rect visibleRect(offset.x, offset.y, bounds.width(), bounds.height() - bottom);
    for (int64_t section = 0; section < table.numberOfSections(); ++section) {
        auto header = table.headerViewForSection(section);
        if (!header) {
            continue;
        }
        fnd::Rect frame = header->frame();
        double headerHeight = frame.height();
        // The height is the divisor below, so empty headers are skipped.
        if (headerHeight <= 0) {
            continue;
        }
        double overlapTop = std::max(frame.origin.y, visibleRect.origin.y);
        double overlapBottom =
            std::min(frame.origin.y + frame.height(), visibleRect.origin.y + visibleRect.height());
        double shown = std::max(0.0, overlapBottom - overlapTop);
        // The top offset counts only once a header is partly hidden. With a height of 40 and an
        // offset of 10, a full header gets 1, while one showing 30 points gets (30 - 10) / 40 =
        // 0.5.
        double t = std::fabs(shown - headerHeight) < kFormEpsilon ? 0 : top;
        header->setAlpha((shown - t) / headerHeight);
    }
}

void UITableViewOVReusableCell::reloadDataAndCellsTransparent(ui::TableView& table) {
    // The pass called below takes the same lock again on this thread, which is why the mutex has
    // to be recursive.
    std::lock_guard lock(formState(table).fadingLock);
    table.reloadData();
    reloadCellsAndSectionsTransparent(table);
}

// MARK: reloads, deselection, batches

void UITableViewOVReusableCell::reloadDataAndCheckOpened(ui::TableView& table) {
    auto& state = formState(table);
    // Cleared first, so that a reload with no open panel does not leave the previous object
    // behind. The search stops at the first open panel among the visible cells.
    state.openedObject.reset();
    for (const auto& cell : table.visibleCells()) {
        auto openable = std::dynamic_pointer_cast<OVOpenablePanelCell>(cell);
        if (openable && openable->isPanelOpened()) {
            state.openedObject = openable->object();
            break;
        }
    }
    // The reload comes last because it may replace the cells whose open state was just read.
    table.reloadData();
}

std::shared_ptr<void> UITableViewOVReusableCell::openedObject(ui::TableView& table) {
    return formState(table).openedObject;
}

// Blocks touches on the table for 0.15 seconds while the row fades, so a second tap cannot select
// another row before the completion runs. The completion is called even if the table is gone by
// then.
void UITableViewOVReusableCell::animationDeselectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path,
                                                                Handler completion) {
    table.deselectRowAtIndexPath(path, true);
    table.setUserInteractionEnabled(false);
    std::weak_ptr<ui::TableView> weakTable = table.self<ui::TableView>();
    fnd::DispatchQueue::main().asyncAfter(0.15, [weakTable, completion = std::move(completion)] {
        if (auto table = weakTable.lock()) {
            table->setUserInteractionEnabled(true);
        }
        if (completion) {
            completion();
        }
    });
}

// Blocks the whole navigation view as well as the table. The completion runs only if the screen
// still belongs to the same navigation controller after the delay; with no screen, or one outside
// a navigation controller, the row is deselected but the completion is never called.
void UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path,
    const std::shared_ptr<ui::ViewController>& screen, Handler completion) {
    auto navigation = screen ? screen->navigationController() : nullptr;
    std::shared_ptr<ui::View> navigationView = navigation ? navigation->view() : nullptr;
    if (navigationView) {
        navigationView->setUserInteractionEnabled(false);
    }
    std::weak_ptr<ui::ViewController> weakScreen = screen;
    std::weak_ptr<ui::NavigationController> weakNavigation = navigation;
    std::weak_ptr<ui::View> weakView = navigationView;
    animationDeselectRowAtIndexPath(
        table, path, [weakScreen, weakNavigation, weakView, completion = std::move(completion)] {
            // Touches are restored before the screen is checked, so the early return below cannot
            // leave the navigation view disabled.
            if (auto view = weakView.lock()) {
                view->setUserInteractionEnabled(true);
            }
            auto screen = weakScreen.lock();
            auto navigation = weakNavigation.lock();
            if (!screen || !navigation || screen->navigationController() != navigation) {
                return;
            }
            if (completion) {
                completion();
            }
        });
}

void UITableViewOVReusableCell::update(ui::TableView& table,
                                       const std::function<void(ui::TableView&)>& updates,
                                       Handler completion) {
    ui::View::beginAnimations("myAnimationId");
    ui::Transaction::begin();
    // Set before the table's batch opens, so the transaction already has its completion when the
    // row changes are made. The calls after the updates close the three levels in reverse order.
    ui::Transaction::setCompletionBlock([completion = std::move(completion)] {
        if (completion) {
            completion();
        }
    });
    table.beginUpdates();
    // An empty function is allowed: the batch is then empty, and the completion is still attached.
    if (updates) {
        updates(table);
    }
    table.endUpdates();
    ui::Transaction::commit();
    ui::View::commitAnimations();
}

// Moves the origin by the left and top insets and keeps the size. A table resting at offset -64
// with a top inset of 64 gives an origin y of 0.
fnd::Rect UITableViewOVReusableCell::clearedBounds(const ui::TableView& table) {
    fnd::Rect bounds = table.bounds();
    bounds.origin.x += table.contentInset().left;
    bounds.origin.y += table.contentInset().top;
    return bounds;
}

void UITableViewOVReusableCell::applyTheme(ui::TableView& table) {
    for (const auto& cell : table.visibleCells()) {
        UIViewThemeTarget::applyTheme(*cell);
    }
    for (int64_t section = 0; section < table.numberOfSections(); ++section) {
        if (auto header = table.headerViewForSection(section)) {
            UIViewThemeTarget::applyTheme(*header);
        }
        if (auto footer = table.footerViewForSection(section)) {
            UIViewThemeTarget::applyTheme(*footer);
        }
    }
    // The reload may bring in fresh cells, so the alphas are worked out again after it.
    reloadDataAndCellsTransparent(table);
}

}  // namespace orv
