/*
 * Draws two totals as a table of two bar rows that share one scale. The owner sets the totals and
 * calls reloadData, and the table then asks this object for its rows, which read the totals and
 * the theme's colours at that moment. Setting a total alone changes nothing on screen. The table
 * has to be set before awakeFromNib, which connects it to this object as data source and delegate.
 */
#include "app/features/accounts/tab/BalanceHorizontalWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Money.h"
#include "app/core/model/RoundingMethods.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/WidgetReportFactTableViewCell.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/Environment.h"

namespace orv {

// The result is not limited to 0 through 1: a value of -50 with totals of -50 and 100 gives -0.5.
// When both totals are negative the larger one counts as 0, and so does the result.
double BalanceHorizontalWidget::fractionForValue(double value, double totalAssets,
                                                 double totalLiabilities) {
    const double larger = std::max(0.0, std::max(totalAssets, totalLiabilities));
    // Testing as Money also treats a remainder too small to be an amount, such as 1e-20, as zero.
    // This keeps the division below from running on zero.
    if (Money(larger).isZero()) {
        return 0;
    }
    return value / larger;
}

void BalanceHorizontalWidget::awakeFromNib() {
    ui::View::awakeFromNib();
    if (auto table = tableView()) {
        table->registerCellLayout(WidgetReportFactTableViewCell::kClassName, kCellIdentifier);
        // The rows take no touches, which belong to the button over the table.
        table->setUserInteractionEnabled(false);
        auto me = self<BalanceHorizontalWidget>();
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    }
}

void BalanceHorizontalWidget::reloadData() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void BalanceHorizontalWidget::layoutSubviews() {
    ui::View::layoutSubviews();
    // The bars follow the width.
    if (!ui::Environment::current().isPad()) {
        reloadData();
    }
}

void BalanceHorizontalWidget::applyTheme() {
    if (auto table = tableView()) {
        table->setBackgroundColor(cg::Color::clear());
        UIViewThemeTarget::applyTheme(*table);
        // The rows take the bar and text colours of the theme when they are made.
        table->reloadData();
    }
}

int64_t BalanceHorizontalWidget::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    // Row 0 holds the assets and row 1 the liabilities, an order the cell method relies on.
    return 2;
}

std::optional<double> BalanceHorizontalWidget::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

ui::TableViewCellPtr BalanceHorizontalWidget::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto row = std::dynamic_pointer_cast<WidgetReportFactTableViewCell>(cell);
    // A cell of another class goes back unfilled, since the setters below need the fact row.
    if (!row) {
        return cell;
    }
    const bool assets = path.row == 0;
    const double value = assets ? totalAssets_ : totalLiabilities_;
    auto currency = std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    row->setName("");
    row->setSumString(RoundingMethods::bankingRoundingString(
        value, currency.get(), AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance()));
    // Both rows are measured against the same larger total. With assets of 1000 and liabilities of
    // 250 the shares are 1 and 0.25.
    row->setFactPercent(fractionForValue(value, totalAssets_, totalLiabilities_));
    row->setBarColor(assets ? UIColorOrvane::positiveValueColor()
                            : UIColorOrvane::negativeValueColor());
    // Beside the bar the texts are in the theme's tint, which stands out from its background.
    row->setBackgroundTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    // A tap on the header opens the assets and liabilities report, when there is one to open.
    row->setShowsDisclosureArrow(AccountsScreenHooks::shared()->canOpenAssetsLiabilitiesReport());
    row->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    row->setBackgroundColor(cg::Color::clear());
    row->setAccessibilityIdentifier(assets ? "accounts.header.assets"
                                           : "accounts.header.liabilities");
    return row;
}

}  // namespace orv
