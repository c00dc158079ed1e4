#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {
class TableView;
class TableViewCell;
class View;
}  // namespace ui

namespace orv {

// The rate row of the currency editor: the transaction editor's amount row when that library
// registered a maker for it, else the list's own decimal text-field row. Reports the entered
// value on every change, 0 when the field is cleared, and again when editing ends.
class CurrencyRateRow {
public:
    using DoubleHandler = std::function<void(double value)>;
    using Handler = std::function<void()>;

    virtual ~CurrencyRateRow() = default;
    virtual std::shared_ptr<ui::TableViewCell> rowCell() = 0;
    virtual void setRowTitle(const std::string& title) = 0;
    virtual void setValue(double value) = 0;
    // The most fraction digits that may be typed.
    virtual void setDecimalPlaces(int64_t places) = 0;
    virtual void setDisableKeyboard(bool disable) = 0;
    virtual void setReturnDoubleHandler(DoubleHandler handler) = 0;
    virtual void setReturnCloseHandler(Handler handler) = 0;
    // The view at whose bottom a tablet's keypad docks.
    virtual void setContainerForKeyboardView(const std::shared_ptr<ui::View>& view) = 0;
    virtual void resignRow() = 0;
};

// The help screen the currency list opens ("ReportHelpViewController" of the controller
// registry, from the report screens).
class ReportHelpShowing {
public:
    static constexpr const char* kControllerID = "ReportHelpViewController";
    virtual ~ReportHelpShowing() = default;
    virtual void setShowForCurrency(bool show) = 0;
};

// What the currency screens reach of later libraries, registered by the application entry.
struct CurrencyScreensHooks {
    // The status bar's network indicator (the shell's).
    std::function<void()> showNetworkActivityIndicator;
    std::function<void()> hideNetworkActivityIndicator;
    // Makes the rate row for the table; unset: the list's own decimal row.
    std::function<std::shared_ptr<CurrencyRateRow>(ui::TableView& table)> makeRateRow;

    static CurrencyScreensHooks current();
    static void setCurrent(CurrencyScreensHooks hooks);
};

}  // namespace orv
