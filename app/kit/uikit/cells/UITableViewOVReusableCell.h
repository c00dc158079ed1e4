#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TableView.h"

namespace ui {
class ViewController;
}

namespace orv {

// A form: one list of row identifiers per section, in order.
using FormCellArray = std::vector<std::vector<std::string>>;

// Form tables: a table keeps, on itself, its rows as identifiers and
// answers its data source from them. Rows come and go by inserting and
// removing identifiers (inline pickers open under the row that owns them),
// and the table avoids the keyboard, rounds grouped cells, fades rows under
// translucent bars, keeps an open swipe panel across reloads, and registers
// the kit's cell classes. Identifiers compare by string equality; the same
// one may stand in several rows. Main thread only; the fading passes of one
// table hold that table's recursive lock.
class UITableViewOVReusableCell {
public:
    using FillHandler = std::function<void(FormCellArray& cells)>;
    using Handler = std::function<void()>;

    // The standard row height of form tables.
    static double defaultRowHeight() { return 50; }

    // The form, made empty on first use and then passed once to the fill
    // handler when one is set.
    static FormCellArray& cellArray(ui::TableView& table);
    static void setCellArray(ui::TableView& table, FormCellArray cells);
    static void setFillCellArrayHandler(ui::TableView& table, FillHandler handler);

    static std::optional<ui::IndexPath> indexPathForIdentifier(ui::TableView& table,
                                                               const std::string& identifier);
    static std::vector<ui::IndexPath> arrayIndexPathsForIdentifier(ui::TableView& table,
                                                                   const std::string& identifier);
    static std::optional<std::string> cellIdentifierForIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& path);

    // Reloads the identifier's first row when it is present, else inserts it
    // right after `after`; answers its index path (none without `after`).
    static std::optional<ui::IndexPath> showCellWithIdentifier(
        ui::TableView& table, const std::string& identifier,
        const std::optional<ui::IndexPath>& after);
    // Removes the row from the form and the table; none or out of range
    // changes nothing.
    static void deleteCellIdentifierAtIndexPath(ui::TableView& table,
                                                const std::optional<ui::IndexPath>& path,
                                                ui::TableViewRowAnimation animation);
    // Removes every section from index `count` on.
    static void removeAllSectionAfterIndex(ui::TableView& table, size_t count);

    // Opens the picker under the owner row, moves it there from another row,
    // or (asked for the picker already open) closes it.
    static void displayInlinePickerForRowAtIndexPath(ui::TableView& table,
                                                     const ui::IndexPath& owner,
                                                     const std::string& pickerIdentifier);
    static void hideInlinePicker(ui::TableView& table, const std::string& pickerIdentifier);
    static bool hasInlineAccountPicker(ui::TableView& table);
    static std::optional<ui::IndexPath> pickerIndexPath(ui::TableView& table);
    static std::optional<ui::IndexPath> firstResponderIndexPath(ui::TableView& table);

    // Keyboard avoidance.
    static void addKeyboardObserver(ui::TableView& table);
    static void removeKeyboardObserver(ui::TableView& table);
    static void keyboardWillShow(ui::TableView& table, const fnd::Notification& notification);
    static void keyboardWillHide(ui::TableView& table, const fnd::Notification& notification);
    static void setShowKeyboardHandler(ui::TableView& table, Handler handler);
    static void setHideKeyboardHandler(ui::TableView& table, Handler handler);

    // Rounded grouped backgrounds.
    static void roundCell(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& path);
    static void roundActionSheetCell(ui::TableView& table, ui::TableViewCell& cell,
                                     const ui::IndexPath& path);
    static std::shared_ptr<ui::ShapeLayer> roundedLayerForCell(ui::TableView& table,
                                                               const ui::TableViewCell& cell,
                                                               const cg::Color& color,
                                                               const ui::IndexPath& path);

    // Fading under translucent bars.
    static void setMovingIndexPath(ui::TableView& table, std::optional<ui::IndexPath> path);
    static void setTopTransparentOffset(ui::TableView& table, double offset);
    static void setBottomTransparentOffset(ui::TableView& table, double offset);
    static double topTransparentOffset(ui::TableView& table);
    static double bottomTransparentOffset(ui::TableView& table);
    static void reloadCellsAndSectionsTransparent(ui::TableView& table);
    static void reloadDataAndCellsTransparent(ui::TableView& table);

    // A full reload that notes the object of the first open swipe panel.
    static void reloadDataAndCheckOpened(ui::TableView& table);
    static std::shared_ptr<void> openedObject(ui::TableView& table);

    // Animated deselection with a short pause of input.
    static void animationDeselectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path,
                                                Handler completion);
    static void animationDeselectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path,
                                                const std::shared_ptr<ui::ViewController>& screen,
                                                Handler completion);

    // One animated batch update; the completion runs after its animations.
    static void update(ui::TableView& table, const std::function<void(ui::TableView&)>& updates,
                       Handler completion);

    static fnd::Rect clearedBounds(const ui::TableView& table);
    static void applyTheme(ui::TableView& table);

    // Registers a class of the kit's cells (by its layout when it has one);
    // failures are logged.
    template <typename T>
    static void ov_registerReusableCellClass(ui::TableView& table) {
        ov_registerReusableCellClass<T>(table, OVReusableCell::cellReuseIdentifier<T>());
    }
    template <typename T>
    static void ov_registerReusableCellClass(ui::TableView& table, const std::string& identifier) {
        if constexpr (std::is_base_of_v<OVReusableCell, T>) {
            try {
                std::string layout = OVReusableCell::nibName<T>();
                if (!layout.empty() && ui::Layouts::contains(layout)) {
                    table.registerCellLayout(layout, identifier);
                } else {
                    table.registerCellClass<T>(identifier);
                }
            } catch (const std::exception&) {
                OV_LOG_ERROR("UITableView: Failed to register reusable cell class '" +
                             std::string(T::kClassName) + "' with reuseIdentifier '" + identifier +
                             "'");
            }
        }
    }
};

}  // namespace orv
