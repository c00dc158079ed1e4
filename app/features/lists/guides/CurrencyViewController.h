#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Result.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class TextView;
}  // namespace ui

namespace orv {

class Currency;
class CurrencyLogic;
class CurrencyRateRow;
class CustomImageItemCell;
class SwitchCell;
class TextFieldCell;
class TitleTextCell;

// The editor of one currency: its name, its rate (shown and typed as base-currency units worth
// one unit of it), its favourite flag and whether it is the base currency. It edits a copy;
// Save writes it through the currency logic, Cancel leaves the record as it was.
class CurrencyViewController : public BaseListViewController, public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CurrencyViewController";
    static constexpr const char* kKeyCell = "keyCell";
    static constexpr const char* kNameCell = "nameCell";
    static constexpr const char* kRateCell = "rateCell";
    static constexpr const char* kFavoriteCell = "favoriteCell";
    static constexpr const char* kMainCell = "mainCellID";
    static constexpr int64_t kRateDecimalPlaces = 100;
    static constexpr double kFormHeaderHeight = 0.00001;

    using BaseListViewController::BaseListViewController;

    // Writes `values` into the stored currency `item` through the logic: the base-currency
    // switch first when `switchDefault`, then the row. When the switch fails, the record gets
    // its earlier values back; when the row's write fails after a switch, the record is read
    // back from its row. The error of the failed step.
    static fnd::Status writeCurrency(CurrencyLogic& logic, const std::shared_ptr<Currency>& item,
                                     const Currency& values, bool switchDefault);

    std::shared_ptr<Currency> item() const { return item_.lock(); }
    // Stores the currency and makes the working copy.
    void setItem(const std::shared_ptr<Currency>& currency);
    const std::shared_ptr<Currency>& itemEditing() const { return itemEditing_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelBarButtonItem() const { return cancelItem_; }
    const std::shared_ptr<ui::BarButtonItem>& saveBarButtonItem() const { return saveItem_; }
    const std::shared_ptr<ui::View>& footterView() const { return footterView_; }
    void setFootterView(std::shared_ptr<ui::View> view) { footterView_ = std::move(view); }
    std::shared_ptr<ui::TextView> textView() const { return textView_.lock(); }
    void setTextView(const std::shared_ptr<ui::TextView>& view) { textView_ = view; }
    const std::shared_ptr<CurrencyRateRow>& rateRow() const { return rateRow_; }
    // The rate row's title: "1 <symbol> / 1 <base symbol>:".
    std::string rateTitle() const;

    void saveButtonTap();
    void cancelButtonTap();
    // The rate row reported a value (base units per unit of this currency).
    void rateChanged(double value);

    void viewDidLoad() override;
    void applyTheme() override;

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

    std::string className() const override { return kClassName; }

private:
    std::shared_ptr<CurrencyLogic> logic() const;
    void configureRateRow();
    void separate(ui::TableViewCell& cell, const ui::IndexPath& path);
    void close();

    std::weak_ptr<Currency> item_;
    std::shared_ptr<Currency> itemEditing_;
    std::shared_ptr<CurrencyRateRow> rateRow_;
    bool rateValid_ = true;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::BarButtonItem> saveItem_;
    std::shared_ptr<ui::View> footterView_;
    std::weak_ptr<ui::TextView> textView_;
    ScreenConnections connections_;
};

}  // namespace orv
