#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

namespace orv {

class BudgetPeriod;

// The rows the budget period settings screen and the drop-down title share:
// row 0 the date-range button, row 1 the begin-date picker while it is open,
// then one row per periodicity title with a check mark on the period's type.
class BudgetPeriodRows {
public:
    static constexpr const char* kButtonCell = "buttonCell";
    static constexpr const char* kPickerCell = "pickerCell";
    static constexpr const char* kCell = "Cell";
    static constexpr double kPickerRowHeight = 180;

    // Registers the three kinds of rows on the table.
    static void registerCells(ui::TableView& table);
    static int64_t rowCount(size_t titles, bool pickerOpen) {
        return static_cast<int64_t>(titles) + 1 + (pickerOpen ? 1 : 0);
    }
    static bool isPickerRow(int64_t row, bool pickerOpen) { return pickerOpen && row == 1; }
    // The title a periodicity row shows, or none for the button and picker
    // rows and past the titles.
    static std::optional<std::string> titleForRow(const std::vector<std::string>& titles,
                                                  int64_t row, bool pickerOpen);
    // The periodicity type of a row, or none.
    static std::optional<int64_t> typeForRow(const std::vector<std::string>& titles, int64_t row,
                                             bool pickerOpen);
    // The row of the type's title, or none.
    static std::optional<ui::IndexPath> indexPathForPeriodicityType(
        const std::vector<std::string>& titles, int64_t type, bool pickerOpen);
    // The open picker row 180, row 0 the form row height minus 10, the others
    // the form row height.
    static double heightForRow(int64_t row, bool pickerOpen);

    struct Actions {
        // The date-range button's tap (not called for periodicity 1).
        std::function<void()> toggleDatePicker;
        // A begin date picked in the picker row.
        std::function<void(fnd::Date start)> pickStartDate;
    };
    // A configured cell for the row, drawn in the theme tint.
    static ui::TableViewCellPtr cellForRow(ui::TableView& table, int64_t row, bool pickerOpen,
                                           BudgetPeriod& period,
                                           const std::vector<std::string>& titles,
                                           const Actions& actions, bool separatorOnLastRow);
    // The periodicity titles in the order rows show them.
    static std::vector<std::string> periodicityTitles();
};

}  // namespace orv
