/*
 * Shows the items of one report level as a pie with a legend or as a table of bars, and opens an
 * item's own items in a nested chart. setRootItem derives the scale and column width, then queues
 * a reload; the table and pie callbacks read rows by index from the same root item. Switching
 * forms animates copies of the labels and shapes, while nested charts slide on a phone and
 * cross-fade on a pad. isAnimated_ holds back ordinary reloads, and pieChartEmpty_ makes the pie
 * report no slices so that it can be emptied and refilled.
 */
#include "app/kit/charts/BalanceChartView.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Money.h"
#include "app/kit/charts/BalanceChartRows.h"
#include "app/kit/charts/LabelLook.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/domain/reports/engine/ReportItem.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {
namespace {

constexpr double kHeaderHeight = 44;
constexpr double kSlideDuration = 0.25;
constexpr double kCrossFade = 0.5;
// How long isAnimated_ stays set after a form switch has reloaded the pie, so that a layout pass
// in that time does not replace the reload with an unanimated one.
constexpr double kAnimatedTail = 0.25;
const cg::Color kBadgeFill(72 / 255.0, 101 / 255.0, 111 / 255.0);
// The layout's backdrop: the chart's texts are white.
const cg::Color kChartBackground(0.2, 0.29, 0.33);

bool isPadIdiom() {
    return ui::Environment::current().isPad();
}

// A main screen 568 high counts as tall, one 480 high does not. The row heights and the table's
// insets depend on this.
bool isTallPhone() {
    return UIScreenExtension::customMainScreen()->bounds().height() > 500;
}

std::shared_ptr<Currency> profileCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

// The list keeps a strong reference to the constraint, so its life does not depend on the named
// field that may also refer to it.
void activate(const std::shared_ptr<ui::LayoutConstraint>& constraint,
              std::vector<std::shared_ptr<ui::LayoutConstraint>>& owned) {
    constraint->setActive(true);
    owned.push_back(constraint);
}

// Copies the look and text but not the alpha, which callers set themselves when they need a fade.
// `frame` must be in the coordinates of the view the copy is going to be added to.
std::shared_ptr<ui::Label> copyOfLabel(const ui::Label& source, const fnd::Rect& frame) {
    auto copy = ui::create<ui::Label>(frame);
    copy->setBackgroundColor(source.backgroundColor());
    copy->setFont(source.font());
    copy->setText(source.text());
    copy->setTextColor(source.textColor());
    copy->setTextAlignment(source.textAlignment());
    return copy;
}

// The form switch's pictures take the button's tint.
std::shared_ptr<cg::Image> switchImage(const char* name) {
    auto image = cg::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : image;
}


}  // namespace

// Builds the "BalanceChartView" layout: a content view moved by the two chart constraints,
// holding the header (back and close buttons at the left, the title, the form switch at the
// right, the tap area behind them and the separator), the bar table and the pie form (the pie,
// its badge and the legend, placed by the named constraints).
struct BalanceChartLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        const fnd::Rect frame(0, 0, 375, 560);
        const double W = frame.width();
        const double H = frame.height();
        auto chart = context.make<BalanceChartView>(frame);
        chart->setBackgroundColor(kChartBackground);
        auto& owned = chart->ownedConstraints_;

        auto content = context.make<ui::View>(frame);
        content->setTranslatesAutoresizingMaskIntoConstraints(false);
        chart->addSubview(content);
        chart->contentView_ = content;
        // The two side constraints are written in opposite directions: content left = chart left +
        // constant, but chart right = content right + constant. Constants of -375 and 375 thus
        // move both edges 375 to the left and keep the width, which is how the content slides out.
        auto left = content->leftAnchor().constraintEqualToAnchor(chart->leftAnchor());
        auto right = chart->rightAnchor().constraintEqualToAnchor(content->rightAnchor());
        activate(left, owned);
        activate(right, owned);
        activate(content->topAnchor().constraintEqualToAnchor(chart->topAnchor()), owned);
        activate(content->bottomAnchor().constraintEqualToAnchor(chart->bottomAnchor()), owned);
        chart->chartLeftConstraint_ = left;
        chart->chartRightConstraint_ = right;

        // Added before the buttons so that they lie above it and take their own taps; the rest of
        // the header falls to this view.
        auto touch = context.make<ui::View>(fnd::Rect(0, 0, W, kHeaderHeight));
        touch->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        touch->setAccessibilityIdentifier("balanceChart.header");
        content->addSubview(touch);
        chart->touchView_ = touch;

        auto title = context.make<ui::Label>(fnd::Rect(100, 0, W - 200, kHeaderHeight));
        title->setTextColor(cg::Color::white());
        title->setFont(fnd::Font::boldSystemFontOfSize(17));
        title->setTextAlignment(fnd::TextAlignment::Center);
        content->addSubview(title);
        chart->titleLabel_ = title;

        auto back = context.make<ui::Button>(fnd::Rect(0, 0, 90, kHeaderHeight));
        back->setImage(cg::Image::imageNamed("arrow_nav"), ui::ControlStates::Normal);
        back->setTitle(InterfaceLanguage::localizedString("BackButtonTitle"),
                       ui::ControlStates::Normal);
        back->setHidden(true);
        back->setAccessibilityIdentifier("balanceChart.back");
        content->addSubview(back);
        chart->backButton_ = back;

        auto close = context.make<ui::Button>(fnd::Rect(8, 0, 80, kHeaderHeight));
        close->setAccessibilityIdentifier("balanceChart.close");
        content->addSubview(close);
        chart->closeButton_ = close;

        auto form = context.make<ui::Button>(fnd::Rect(W - 52, 0, 44, kHeaderHeight));
        form->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        form->setAccessibilityIdentifier("balanceChart.form");
        form->setTintColor(cg::Color::white());
        content->addSubview(form);
        chart->barChartButton_ = form;

        auto separator = context.make<ui::ImageView>(fnd::Rect(0, kHeaderHeight, W, 1));
        separator->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        separator->setBackgroundColor(cg::Color::white().colorWithAlphaComponent(0.25));
        content->addSubview(separator);
        chart->separatorView_ = separator;

        // For the 375 by 560 frame this is y 45 and height 515. The bar table and the pie's
        // placeholder fill the same rectangle, and setShowPieChart hides one of them.
        const fnd::Rect body(0, kHeaderHeight + 1, W, H - kHeaderHeight - 1);
        auto bars = context.make<CustomTableView>(body);
        bars->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  ui::Autoresizing::FlexibleHeight);
        content->addSubview(bars);
        chart->tableView_ = bars;

        auto placeholder = context.make<ui::View>(body);
        placeholder->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                         ui::Autoresizing::FlexibleHeight);
        content->addSubview(placeholder);
        chart->pieChartPlaceholder_ = placeholder;

        auto pie = context.make<XYPieChart>(fnd::Rect(0, 16, W, W));
        pie->setTranslatesAutoresizingMaskIntoConstraints(false);
        placeholder->addSubview(pie);
        chart->pieChartView_ = pie;
        auto pieTop = pie->topAnchor().constraintEqualToAnchor(placeholder->topAnchor(), 16);
        auto pieLeft = pie->leftAnchor().constraintEqualToAnchor(placeholder->leftAnchor());
        // Written from the placeholder's side, so that a positive constant is an inset, as on the
        // left. Equal constants centre the pie.
        auto pieRight = placeholder->rightAnchor().constraintEqualToAnchor(pie->rightAnchor());
        for (const auto& c : {pieTop, pieLeft, pieRight}) {
            activate(c, owned);
        }
        // The height follows the width, so the side insets alone set the pie's size: in a width of
        // 375, insets of 40 give a pie of 295 by 295.
        activate(pie->heightAnchor().constraintEqualToAnchor(pie->widthAnchor()), owned);
        chart->pieChartTopConstraint_ = pieTop;
        chart->pieChartLeftConstraint_ = pieLeft;
        chart->pieChartRightConstraint_ = pieRight;

        auto badge = context.make<ui::View>(fnd::Rect(0, 0, 110, 110));
        badge->setTranslatesAutoresizingMaskIntoConstraints(false);
        badge->setUserInteractionEnabled(false);
        placeholder->addSubview(badge);
        chart->pieChartTotalPlaceholder_ = badge;
        // The badge follows the pie's centre, so moving or resizing the pie needs no change here.
        // Its own size is two constants that fitBadgeToPie updates.
        activate(badge->centerXAnchor().constraintEqualToAnchor(pie->centerXAnchor()), owned);
        activate(badge->centerYAnchor().constraintEqualToAnchor(pie->centerYAnchor()), owned);
        auto badgeWidth = badge->widthAnchor().constraintEqualToConstant(110);
        auto badgeHeight = badge->heightAnchor().constraintEqualToConstant(110);
        activate(badgeWidth, owned);
        activate(badgeHeight, owned);
        chart->totalPlaceholderWidthConstraint_ = badgeWidth;
        chart->totalPlaceholderHeightConstraint_ = badgeHeight;

        auto totalTitle = context.make<ui::Label>(fnd::Rect(10, 33, 90, 20));
        auto totalValue = context.make<ui::Label>(fnd::Rect(10, 57, 90, 20));
        for (const auto& label : {totalTitle, totalValue}) {
            label->setTextColor(cg::Color::white());
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                       ui::Autoresizing::FlexibleTopMargin |
                                       ui::Autoresizing::FlexibleBottomMargin);
            badge->addSubview(label);
        }
        totalTitle->setFont(fnd::Font::systemFontOfSize(12));
        totalValue->setFont(fnd::Font::boldSystemFontOfSize(14));
        totalValue->setAdjustsFontSizeToFitWidth(true);
        totalValue->setMinimumScaleFactor(0.6);
        chart->pieChartTotalTitleLabel_ = totalTitle;
        chart->pieChartTotalValueLabel_ = totalValue;

        auto legend = context.make<CustomTableView>(fnd::Rect(16, W + 32, W - 32, 100));
        legend->setTranslatesAutoresizingMaskIntoConstraints(false);
        legend->setContentInset({8, 0, 8, 0});
        placeholder->addSubview(legend);
        chart->pieChartLegend_ = legend;
        // Tied to the pie's bottom and not to the placeholder, so the legend moves with the pie. A
        // negative constant lifts it above the pie's bottom edge, which the wide pad layout uses
        // to put it beside the pie.
        auto legendTop = legend->topAnchor().constraintEqualToAnchor(pie->bottomAnchor(), 8);
        auto legendLeft =
            legend->leftAnchor().constraintEqualToAnchor(placeholder->leftAnchor(), 16);
        auto legendRight =
            placeholder->rightAnchor().constraintEqualToAnchor(legend->rightAnchor(), 16);
        for (const auto& c : {legendTop, legendLeft, legendRight}) {
            activate(c, owned);
        }
        activate(legend->bottomAnchor().constraintEqualToAnchor(placeholder->bottomAnchor()),
                 owned);
        chart->topLegendConstraint_ = legendTop;
        chart->leftLegendConstraint_ = legendLeft;
        chart->rightLegendConstraint_ = legendRight;
        return {chart};
    }
};

void BalanceChartView::registerLayouts() {
    ui::Layouts::add(kClassName, &BalanceChartLayout::build);
}

std::shared_ptr<BalanceChartView> BalanceChartView::loadFromNib() {
    return ui::Layouts::firstOfClass<BalanceChartView>(kClassName);
}

BalanceChartView::~BalanceChartView() = default;

// MARK: Set-up

double BalanceChartView::legendRowHeight() const {
    if (isPadIdiom()) {
        return 30;
    }
    return isTallPhone() ? 29 : 27;
}

double BalanceChartView::barRowHeight() const {
    if (isPadIdiom()) {
        return 68;
    }
    return isTallPhone() ? 72 : 70;
}

// Connects the subviews stored by the layout builder to this chart: actions, data sources,
// delegates, row layouts and colours. Each subview is checked first, so a layout without one of
// them still works for the rest.
void BalanceChartView::awakeFromNib() {
    ui::View::awakeFromNib();
    setShowPieChart(true);
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::white());
    if (auto back = backButton()) {
        auto image =
            std::const_pointer_cast<cg::Image>(back->imageForState(ui::ControlStates::Normal));
        if (image) {
            back->setImage(UIImageExtensions::imageWithOverlayColor(image, tint),
                           ui::ControlStates::Normal);
        }
        back->setTitleEdgeInsets({0, 8, 0, 0});
        back->titleLabel()->setFont(fnd::Font::systemFontOfSize(17));
        // Captured weakly because the chart's view tree holds the button and the button holds the
        // action; a strong capture would close the circle and keep the chart alive.
        std::weak_ptr<BalanceChartView> weak = self<BalanceChartView>();
        back->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto chart = weak.lock()) {
                chart->backButtonClick();
            }
        });
    }
    std::weak_ptr<BalanceChartView> weak = self<BalanceChartView>();
    if (auto close = closeButton()) {
        close->setTitle(InterfaceLanguage::localizedString("CloseButtonTitle"),
                        ui::ControlStates::Normal);
        close->titleLabel()->setFont(fnd::Font::systemFontOfSize(17));
        close->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto chart = weak.lock()) {
                chart->closeButtonClick();
            }
        });
    }
    if (auto form = barChartButton()) {
        form->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto chart = weak.lock()) {
                chart->barChartButtonClick();
            }
        });
    }
    subCharts_.clear();
    // Read once for each chart, so a pair registered later affects charts made after that and not
    // this one.
    const BalanceChartRows rows = BalanceChartRows::current();
    auto legend = pieChartLegend();
    auto bars = tableView();
    for (const auto& table : {legend, bars}) {
        if (table) {
            table->setDataSource(self<BalanceChartView>());
            table->setDelegate(self<BalanceChartView>());
        }
    }
    if (legend) {
        legend->registerCellLayout(rows.legendLayout, "Cell");
        // The indicator takes over the layout's content inset of 8 above and below, so this must
        // come before the next line clears that inset.
        legend->setScrollIndicatorInsets(legend->contentInset());
        legend->setContentInset({});
        legend->setRowHeight(legendRowHeight());
    }
    if (bars) {
        bars->registerCellLayout(rows.barLayout, "Cell");
        bars->setRowHeight(barRowHeight());
        if (isPadIdiom()) {
            bars->setContentInset({12, 0, 12, 0});
        } else if (isTallPhone()) {
            bars->setContentInset({12, 0, 12, 0});
        } else {
            bars->setContentInset({9, 0, 8, 0});
        }
    }
    if (auto pie = pieChartView()) {
        // The pie, the legend and the bars all take their data from this object. They use the same
        // indexes, so slice 2 and row 2 stand for the same item.
        pie->setDataSource(self<BalanceChartView>());
        pie->setDelegate(self<BalanceChartView>());
        pie->setShowPercentage(true);
        pie->setLabelColor(UIColorOrvane::sumTextColor());
        pie->setLabelFont(UIFontOrvane::pieChartLabelFont());
        if (isPadIdiom()) {
            pie->setSelectedSliceStroke(2);
        }
    }
    if (auto badge = pieChartTotalPlaceholder()) {
        badge->layer()->setBorderColor(UIColorOrvane::pieChartTotalBorderColor());
        badge->layer()->setBorderWidth(4);
        badge->setBackgroundColor(kBadgeFill);
        // Half the width makes the square badge round, 55 for a width of 110. fitBadgeToPie sets
        // it again when the size changes.
        badge->layer()->setCornerRadius(badge->frame().width() / 2);
    }
    if (auto touch = touchView()) {
        auto tap = ui::create<ui::TapGestureRecognizer>();
        tap->addAction([weak](ui::GestureRecognizer&) {
            if (auto chart = weak.lock()) {
                chart->closeClick();
            }
        });
        touch->addGestureRecognizer(tap);
    }
    if (isPadIdiom()) {
        if (auto separator = separatorView()) {
            separator->setImage(nullptr);
            separator->setBackgroundColor(cg::Color::white());
        }
    }
}

// MARK: Rows

BalanceChartView::ReportItems BalanceChartView::sortReportItems(
    const ReportItems& items, const std::vector<cg::Color>& colors) {
    // Copies the list but not the items it points to, so the colours set below are also seen by
    // whoever else holds those items. The list must not contain null pointers.
    ReportItems sorted = items;
    // Largest first. The stable sort leaves items of equal value in the order they came in, so
    // their colours do not change places between calls.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->value() > b->value(); });
    ReportItems kept;
    // Zero and negative values are dropped before colours are given out, so they use up none.
    for (const auto& item : sorted) {
        if (item->value() > 0) {
            kept.push_back(item);
        }
    }
    // With no colours the items keep the ones they have; this also keeps the remainder below from
    // dividing by zero.
    if (colors.empty()) {
        return kept;
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        // Colours repeat when there are more items than colours: with three colours, the fourth
        // item gets the first one again.
        kept[i]->setColor(colors[i % colors.size()]);
    }
    return kept;
}

// The one place where an index becomes an item. It gives null when there is no root, when the
// index is out of range or when the entry is not a ReportItem, so callers must test the result.
// The sign is checked before the cast, which would turn a negative index into a huge one.
std::shared_ptr<ReportItem> BalanceChartView::subItemAt(int64_t index) const {
    if (!rootItem_ || index < 0 || index >= static_cast<int64_t>(rootItem_->items().size())) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ReportItem>(rootItem_->items()[static_cast<size_t>(index)]);
}

// Formats with a fresh currency that takes just the number of decimal places from the profile's,
// so the profile's symbol is not carried over. setRootItem measures this same text, which is why
// the column width fits what the rows show.
std::string BalanceChartView::legendAmount(double value) const {
    auto bare = Currency::create();
    if (auto currency = profileCurrency()) {
        bare->setDecimalPlaces(currency->decimalPlaces());
    }
    return CurrencyFormatter::stringFromDouble(value, bare.get());
}

void BalanceChartView::setRootItem(std::shared_ptr<ReportItem> item) {
    rootItem_ = std::move(item);
    // Starting from 0 means that a list without positive values leaves maxValue_ at 0, and its
    // bars then get a share of 0.
    double largest = 0;
    float widest = 0;
    const fnd::Font font = UIFontOrvane::pieChartLegendValueFont();
    const int64_t count = rootItem_ ? static_cast<int64_t>(rootItem_->items().size()) : 0;
    for (int64_t i = 0; i < count; ++i) {
        auto row = subItemAt(i);
        // Amounts that count as zero do not affect the scale or the column width, though they
        // still have a row.
        if (!row || std::abs(row->value()) < kZeroAmount) {
            continue;
        }
        largest = std::max(largest, row->value());
        const double width =
            fnd::TextMeasurer::shared()->sizeOfString(legendAmount(row->value()), font).width;
        // Rounded up with one point to spare, so the text is not cut by a fraction: a measured
        // 41.3 becomes 42 + 1 = 43.
        widest = std::max(widest, std::ceil(static_cast<float>(width)) + 1.0f);
    }
    maxValue_ = largest;
    legendMaxValueWidth_ = widest;
    if (auto label = pieChartTotalTitleLabel()) {
        label->setText(rootItem_ ? fnd::UnicodeString::uppercase(rootItem_->name()) : "");
    }
    if (auto label = pieChartTotalValueLabel()) {
        auto currency = profileCurrency();
        const auto formatter = CurrencyFormatter::numberFormatterWithCurrencySymbol(
            currency ? currency->symbol() : std::string(), 2);
        label->setText(rootItem_ ? formatter->stringFromNumber(rootItem_->value()) : "");
    }
    std::weak_ptr<BalanceChartView> weak = self<BalanceChartView>();
    // The reload waits until the caller has finished, so showDetailsForItem can still set the
    // frame, form and pie width first. isAnimated_ is read when the block runs, not when it is
    // queued, so a transition begun in between is left undisturbed.
    dispatchAsyncOnMainQueue([weak] {
        auto chart = weak.lock();
        if (!chart || chart->isAnimated_) {
            return;
        }
        chart->reloadEverything();
    });
}

void BalanceChartView::reloadEverything() {
    if (auto bars = tableView()) {
        bars->reloadData();
    }
    if (auto pie = pieChartView()) {
        pie->reloadDataWithoutAnimation();
    }
    if (auto legend = pieChartLegend()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*legend);
    }
}

void BalanceChartView::refreshTransparency(ui::TableView& table) {
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(table);
}

// Both tables get the same count, so an index path names the same item in each. The form switch
// relies on this when it pairs rows.
int64_t BalanceChartView::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                         int64_t /*section*/) {
    return rootItem_ ? static_cast<int64_t>(rootItem_->items().size()) : 0;
}

ui::TableViewCellPtr BalanceChartView::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    auto row = subItemAt(indexPath.row);
    // An index without an item gives back the cell unfilled.
    if (!row || !cell) {
        return cell;
    }
    // An item without a colour gets the clear one. Its alpha is below 1, so setBarColor leaves the
    // text colours as they are.
    const cg::Color color = row->color().value_or(cg::Color::clear());
    // One data source serves both tables, so the table's address decides which kind of row to
    // fill.
    if (&table == pieChartLegend().get()) {
        // The cast is to the interface and not to a cell class, because the row layout can be
        // replaced through BalanceChartRows.
        if (auto legend = std::dynamic_pointer_cast<PieChartLegendRow>(cell)) {
            legend->setValueLabelWith(legendMaxValueWidth_);
            legend->setColor(color, row->name(), legendAmount(row->value()));
        }
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    if (auto bar = std::dynamic_pointer_cast<ReportFactRow>(cell)) {
        bar->setName(row->name());
        bar->setSumString(
            CurrencyFormatter::stringFromDouble(row->value(), profileCurrency().get()));
        // The largest value fills the row: with a maximum of 200, a value of 50 gets 0.25. A
        // maximum that counts as zero gives 0 and avoids the division.
        bar->setFactPercent(std::abs(maxValue_) < kZeroAmount ? 0 : row->value() / maxValue_);
        bar->setBarColor(color);
    }
    if (auto base = std::dynamic_pointer_cast<BaseTableCell>(cell)) {
        base->setUseCustomSelection(false);
    }
    return cell;
}

std::optional<double> BalanceChartView::tableViewHeightForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& /*path*/) {
    return &table == pieChartLegend().get() ? legendRowHeight() : barRowHeight();
}

void BalanceChartView::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    openDetailsLater(subItemAt(indexPath.row));
}

void BalanceChartView::openDetailsLater(const std::shared_ptr<ReportItem>& item) {
    // An item without items of its own has nothing to open, so a tap on it does nothing.
    if (!item || item->items().empty()) {
        return;
    }
    std::weak_ptr<BalanceChartView> weak = self<BalanceChartView>();
    // Waits for the next turn of the main queue, so the table or pie that reported the tap returns
    // from its callback before the views change. The item is held strongly until then, the chart
    // weakly.
    dispatchAsyncOnMainQueue([weak, item] {
        if (auto chart = weak.lock()) {
            chart->showDetailsForItem(item);
        }
    });
}

// MARK: Pie

uint64_t BalanceChartView::numberOfSlicesInPieChart(XYPieChart& /*pieChart*/) {
    // The pie is also empty while the bars are shown, so reloading it in that state draws no
    // slices.
    if (!showPieChart_ || pieChartEmpty_ || !rootItem_) {
        return 0;
    }
    return rootItem_->items().size();
}

// A negative value becomes 0 instead of being left out, which keeps the slice indexes in step with
// the rows.
double BalanceChartView::valueForSliceAtIndex(XYPieChart& /*pieChart*/, uint64_t index) {
    auto row = subItemAt(static_cast<int64_t>(index));
    return row && row->value() > 0 ? row->value() : 0;
}

std::optional<cg::Color> BalanceChartView::colorForSliceAtIndex(XYPieChart& /*pieChart*/,
                                                                uint64_t index) {
    auto row = subItemAt(static_cast<int64_t>(index));
    return row ? row->color() : std::nullopt;
}

void BalanceChartView::didSelectSliceAtIndex(XYPieChart& pieChart, uint64_t index) {
    // The selection is undone at once because a tap on a slice serves to open its item, not to
    // mark it.
    pieChart.setSliceDeselectedAtIndex(static_cast<int64_t>(index));
    openDetailsLater(subItemAt(static_cast<int64_t>(index)));
}

// MARK: Forms and texts

void BalanceChartView::setShowPieChart(bool show) {
    showPieChart_ = show;
    if (auto form = barChartButton()) {
        form->setImage(switchImage(show ? "barchart" : "piechart"), ui::ControlStates::Normal);
    }
    if (auto bars = tableView()) {
        bars->setHidden(show);
    }
    if (auto placeholder = pieChartPlaceholder()) {
        placeholder->setHidden(!show);
    }
}

void BalanceChartView::setPieChartWidth(float width) {
    pieChartWidth_ = width;
    // In bounds 375 wide, a pie of 295 gets (375 - 295) / 2 = 40 on each side. On a pad,
    // layoutSubviews works out the constraints again from the stored width.
    const double side =
        std::round(static_cast<float>((static_cast<float>(bounds().width()) - width) / 2));
    if (auto left = pieChartLeftConstraint()) {
        left->setConstant(side);
    }
    if (auto right = pieChartRightConstraint()) {
        right->setConstant(side);
    }
    // Laid out at once only inside a superview, so a transition must insert the chart before
    // calling this if it is to read the new pie size straight away.
    if (superview()) {
        layoutIfNeeded();
    }
    if (auto legend = pieChartLegend()) {
        legend->reloadData();
        refreshTransparency(*legend);
    }
}

void BalanceChartView::setTitle(const std::string& title) {
    auto label = titleLabel();
    if (!label) {
        return;
    }
    label->setText(title);
    // Gives the label its natural size, from which the width below is taken.
    label->sizeToFit();
    const double closeRight = closeButton() ? cg::maxX(closeButton()->frame()) : 0;
    // In bounds 375 wide with a close button ending at 88, the title may be at most 375 - 88 - 10
    // = 277 wide. A natural width of 120 is kept and starts at (375 - 120) / 2 = 127.5.
    const float room = static_cast<float>(bounds().width() - closeRight - 10);
    const double width = std::min(static_cast<float>(label->frame().width()), room);
    fnd::Rect frame = label->frame();
    // In a very narrow chart the room can be negative, and the width then stops at 0.
    frame.size.width = std::max(0.0, width);
    frame.origin.x = (bounds().width() - frame.width()) / 2;
    frame.size.height = kHeaderHeight;
    frame.origin.y = 0;
    label->setFrame(frame);
}

void BalanceChartView::setTextHidden(bool hidden) {
    for (const auto& label : {pieChartTotalTitleLabel(), pieChartTotalValueLabel()}) {
        if (label) {
            label->setHidden(hidden);
        }
    }
    if (auto pie = pieChartView()) {
        pie->setShowLabel(!hidden);
        pie->reloadDataWithoutAnimation();
    }
}

// MARK: Actions

void BalanceChartView::barChartButtonClick() {
    animatedSwitchWithDuration(1.0f, nullptr);
}

// Handles a tap on the header. A nested chart has its close button hidden by showDetailsForItem,
// so there the tap goes back one level; otherwise it closes the chart.
void BalanceChartView::closeClick() {
    auto close = closeButton();
    if (!close || close->isHidden()) {
        backButtonClick();
    } else {
        closeButtonClick();
    }
}

void BalanceChartView::closeButtonClick() {
    if (showPieChart_) {
        std::weak_ptr<BalanceChartView> weak = self<BalanceChartView>();
        // From the pie, the chart first turns into bars and the handler runs when that is over.
        // With a duration of 0.5 the animations end after about 0.32 seconds and the tail adds
        // 0.25. The bar form closes at once.
        animatedSwitchWithDuration(0.5f, [weak] {
            auto chart = weak.lock();
            if (chart && chart->closeHandler_) {
                chart->closeHandler_();
            }
        });
        return;
    }
    if (closeHandler_) {
        closeHandler_();
    }
}

void BalanceChartView::backButtonClick() {
    auto parent = rootView();
    if (!parent) {
        return;
    }
    // The parent takes over the form in use here before it is shown, so going back does not jump
    // between pie and bars. On a pad this must come first, since both charts choose their
    // transition steps by this flag.
    parent->setShowPieChart(showPieChart_);
    parent->hideTopSubview();
}

void BalanceChartView::showDetailsForItem(const std::shared_ptr<ReportItem>& item) {
    auto chart = loadFromNib();
    if (!chart || !item) {
        return;
    }
    const double W = bounds().width();
    const double H = bounds().height();
    chart->setRootItem(item);
    // The new chart starts just beyond the right edge. The frame must be set before the title and
    // the pie width, because both are computed from the chart's bounds.
    chart->setFrame(fnd::Rect(W, 0, W, H));
    chart->setRootView(self<BalanceChartView>());
    chart->closeButton()->setHidden(true);
    chart->backButton()->setHidden(false);
    chart->setTitle(item->name());
    chart->setShowPieChart(showPieChart_);
    chart->setPieChartWidth(pieChartWidth_);
    // Keeps the nested chart alive and makes it the one that hideTopSubview closes.
    subCharts_.push_back(chart);
    // On a pad the nested chart replaces this one in the same superview instead of becoming its
    // subview.
    if (isPadIdiom()) {
        changeViewAnimation(chart, true);
        return;
    }
    // Added to the chart itself and not to its content view, so the constants below, which move
    // the content away, do not carry the new chart along.
    addSubview(chart);
    chart->backButton()->setAlpha(0);
    // Setting the constants moves nothing yet. The layoutIfNeeded inside the animation applies
    // them, so the content slides out to the left while the nested chart slides in from the right.
    chartLeftConstraint()->setConstant(-W);
    chartRightConstraint()->setConstant(W);
    std::weak_ptr<BalanceChartView> weak = self<BalanceChartView>();
    ui::View::animateWithDuration(
        kSlideDuration, 0, ui::AnimationOption::CurveEaseInOut,
        [weak, chart] {
            if (auto parent = weak.lock()) {
                parent->layoutIfNeeded();
            }
            fnd::Rect frame = chart->frame();
            frame.origin = {0, 0};
            chart->setFrame(frame);
            chart->backButton()->setAlpha(1);
        },
        nullptr);
}

void BalanceChartView::hideTopSubview() {
    if (subCharts_.empty()) {
        return;
    }
    auto top = subCharts_.back();
    if (isPadIdiom()) {
        // The roles are turned round: the nested chart is the one leaving and this one the one
        // returning. The nested chart can be dropped from the list at once, because the animation
        // blocks hold it until they finish.
        top->changeViewAnimation(self<BalanceChartView>(), false);
        subCharts_.pop_back();
        return;
    }
    // Zero on both sides brings the content back over the chart's full width, again applied by the
    // layout inside the animation.
    chartLeftConstraint()->setConstant(0);
    chartRightConstraint()->setConstant(0);
    const double W = bounds().width();
    std::weak_ptr<BalanceChartView> weak = self<BalanceChartView>();
    ui::View::animateWithDuration(
        kSlideDuration, 0, ui::AnimationOption::CurveEaseInOut,
        [weak, top, W] {
            if (auto parent = weak.lock()) {
                parent->layoutIfNeeded();
            }
            fnd::Rect frame = top->frame();
            frame.origin.x = W;
            top->setFrame(frame);
            top->backButton()->setAlpha(0);
        },
        [weak, top](bool) {
            // Removed only when the slide is over, so that it stays visible while moving. It is
            // looked up by pointer in the list, so its position there does not matter.
            top->removeFromSuperview();
            if (auto parent = weak.lock()) {
                auto& charts = parent->subCharts_;
                charts.erase(std::remove(charts.begin(), charts.end(), top), charts.end());
            }
        });
}

// MARK: Layout and scrolling

void BalanceChartView::layoutSubviews() {
    if (isPadIdiom()) {
        const double W = bounds().width();
        const double H = bounds().height();
        const double pie = pieChartWidth_;
        auto set = [](const std::shared_ptr<ui::LayoutConstraint>& c, double value) {
            if (c) {
                c->setConstant(value);
            }
        };
        // Pie and legend stand side by side. With W 1000 and a pie of 500, the pie spans 8 to 508
        // because the right inset is 492, and the legend starts at 518. The top constant of -288
        // lifts the legend to 288 above the pie's bottom edge.
        if (W > 800) {
            set(pieChartLeftConstraint(), 8);
            set(pieChartRightConstraint(), W - pie - 8);
            set(pieChartTopConstraint(), (H - pie) / 2);
            set(topLegendConstraint(), -288);
            set(leftLegendConstraint(), 8 + 10 + pie);
            set(rightLegendConstraint(), 34);
        } else {
            // In a narrower pad view the legend goes below the pie. With W 768 and a pie of 500
            // the side is 134, and the legend is inset by 144 on both sides.
            const double side = std::round(static_cast<float>((W - pie) / 2));
            set(pieChartLeftConstraint(), side);
            set(pieChartRightConstraint(), side);
            set(pieChartTopConstraint(), 68);
            set(topLegendConstraint(), -8);
            set(leftLegendConstraint(), side + 10);
            set(rightLegendConstraint(), side + 10);
        }
    }
    // Called after the constants are set, so the base pass already finds the new ones.
    ui::View::layoutSubviews();
    // The reloads below would rebuild the pie and the rows in the middle of a transition, so they
    // wait for a layout pass after it.
    if (isAnimated_) {
        return;
    }
    if (auto pie = pieChartView()) {
        pie->reloadDataWithoutAnimation();
    }
    if (auto legend = pieChartLegend()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*legend);
    }
    if (auto bars = tableView()) {
        bars->reloadData();
    }
}

void BalanceChartView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (auto table = dynamic_cast<ui::TableView*>(&scrollView)) {
        refreshTransparency(*table);
    }
}

// Makes a drag on a phone come to rest on a row boundary by changing the offset the table is
// heading for. Pads and empty tables scroll freely.
void BalanceChartView::scrollViewWillEndDragging(ui::ScrollView& scrollView,
                                                 const fnd::Point& /*velocity*/,
                                                 fnd::Point& targetContentOffset) {
    auto table = dynamic_cast<ui::TableView*>(&scrollView);
    if (isPadIdiom() || !table || table->numberOfRowsInSection(0) == 0) {
        return;
    }
    // The first row stands for all of them, since rows within a table have one height. A height of
    // 0 would make the division below meaningless.
    const double h = table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height();
    if (h <= 0) {
        return;
    }
    const double top = table->contentInset().top;
    const double limit = table->contentSize().height - table->bounds().height() - top;
    // With rows of 72 and a top inset of 12, a target of 100 rounds to one row, 72, and the offset
    // becomes 72 - 12 = 60.
    const double s = static_cast<float>(std::round(targetContentOffset.y / h) * h);
    // Near the end the limit wins. With content 720 high, a table of 500 and an inset of 12 the
    // limit is 208; a target of 190 rounds to 216, so the table stops at 208.
    targetContentOffset.y = limit <= s ? limit : s - top;
}

void BalanceChartView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    // When the table goes on moving, scrollViewDidEndDecelerating does this work at its end.
    if (willDecelerate) {
        return;
    }
    if (auto table = dynamic_cast<ui::TableView*>(&scrollView)) {
        refreshTransparency(*table);
    }
}

void BalanceChartView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (auto table = dynamic_cast<ui::TableView*>(&scrollView)) {
        refreshTransparency(*table);
    }
}

// MARK: Switching forms

void BalanceChartView::addMorphOfRow(const ui::IndexPath& path, bool fromPie) {
    auto legend = pieChartLegend();
    auto bars = tableView();
    auto legendCell = legend->cellForRowAtIndexPath(path);
    auto barCell = bars->cellForRowAtIndexPath(path);
    auto legendRow = std::dynamic_pointer_cast<PieChartLegendRow>(legendCell);
    auto barRow = std::dynamic_pointer_cast<ReportFactRow>(barCell);
    // The row needs a cell in both tables, since one gives the start and the other the end.
    // Without either, it simply does not take part.
    if (!legendRow || !barRow) {
        return;
    }
    if (fromPie) {
        const auto visible = cg::intersection(legendCell->frame(),
                                              UITableViewOVReusableCell::clearedBounds(*legend));
        // A legend row showing less than a quarter of its height is left out; at 29 high the
        // threshold is 7.25. From the bars, any overlap with the visible part is enough.
        if (!visible || visible->height() < legendRowHeight() / 4) {
            return;
        }
    } else if (!cg::intersects(barCell->frame(), UITableViewOVReusableCell::clearedBounds(*bars))) {
        return;
    }
    // The two tables lie in different places and are scrolled differently, so every rectangle is
    // brought into the chart's coordinates, where the copies live.
    auto inChart = [this](const std::shared_ptr<ui::View>& view) {
        return convertRectFromView(view->bounds(), view.get());
    };
    // Source and destination of each role.
    const std::shared_ptr<ui::View> sourceShape =
        fromPie ? legendRow->colorView() : barRow->barView();
    const std::shared_ptr<ui::View> targetShape =
        fromPie ? barRow->barView() : legendRow->colorView();
    const auto sourceLabel = fromPie ? legendRow->titleLabel() : barRow->nameBackgroundLabel();
    const auto targetLabel = fromPie ? barRow->nameBackgroundLabel() : legendRow->titleLabel();
    // A legend row has a single title, which therefore stands for both the label beneath and the
    // one riding. A bar row has a separate label for each.
    const auto sourceRiding = fromPie ? legendRow->titleLabel() : barRow->nameLabel();
    const auto targetRiding = fromPie ? barRow->nameLabel() : legendRow->titleLabel();
    if (!sourceShape || !targetShape || !sourceLabel || !targetLabel || !sourceRiding ||
        !targetRiding) {
        return;
    }
    // "Beneath" labels go into the chart under the moving shape, "riding" ones inside it. The
    // amounts do not travel: the old one fades out in its place and the new one fades in at its
    // own.
    std::vector<std::shared_ptr<ui::Label>> outgoingBeneath;
    std::vector<std::shared_ptr<ui::Label>> outgoingRiding;
    std::vector<std::shared_ptr<ui::Label>> incomingBeneath;
    std::vector<std::shared_ptr<ui::Label>> incomingRiding;
    if (fromPie) {
        outgoingBeneath.push_back(legendRow->valueLabel());
        incomingBeneath.push_back(barRow->sumBackgroundLabel());
        incomingRiding.push_back(barRow->sumLabel());
    } else {
        outgoingBeneath.push_back(barRow->sumBackgroundLabel());
        outgoingRiding.push_back(barRow->sumLabel());
        incomingBeneath.push_back(legendRow->valueLabel());
    }

    auto label1 = copyOfLabel(*sourceLabel, inChart(sourceLabel));
    // The copies beneath are added before the clipping view, so the growing shape covers them just
    // as the bar covers its background labels.
    addSubview(label1);
    morphViews_.push_back(label1);
    // The end frame and look are read now, while both tables are laid out, and stored by value.
    // The step then no longer depends on the cells, which may be reused before it runs.
    const fnd::Rect label1Target = inChart(targetLabel);
    const LabelLook label1Look = LabelLook::of(*targetLabel);
    morphSteps_.morph.push_back([label1, label1Look, label1Target] {
        label1Look.applyTo(*label1, true);
        label1->setFrame(label1Target);
    });

    // A copy of `source` fading from `from` to `to`, beneath the shape in the chart.
    auto fadingBeneath = [&](const std::shared_ptr<ui::Label>& source, double from, double to,
                             std::vector<std::function<void()>>& steps) {
        if (!source) {
            return;
        }
        auto copy = copyOfLabel(*source, inChart(source));
        copy->setAlpha(from);
        addSubview(copy);
        morphViews_.push_back(copy);
        steps.push_back([copy, to] { copy->setAlpha(to); });
    };
    for (const auto& label : outgoingBeneath) {
        fadingBeneath(label, 1, 0, morphSteps_.fadeOut);
    }
    for (const auto& label : incomingBeneath) {
        fadingBeneath(label, 0, 1, morphSteps_.fadeIn);
    }

    // Stands for the colour mark or the bar and turns one into the other by changing frame, colour
    // and corner radius. It clips, so text riding on it appears only as far as the shape has
    // grown.
    auto clip = ui::create<ui::View>(inChart(sourceShape));
    clip->setClipsToBounds(true);
    clip->setBackgroundColor(sourceShape->backgroundColor());
    clip->layer()->setCornerRadius(sourceShape->layer()->cornerRadius());
    addSubview(clip);
    morphViews_.push_back(clip);
    const fnd::Rect clipTarget = inChart(targetShape);
    const auto targetColor = targetShape->backgroundColor();
    const double targetCorner = targetShape->layer()->cornerRadius();
    morphSteps_.morph.push_back([clip, clipTarget, targetColor, targetCorner] {
        clip->setBackgroundColor(targetColor);
        clip->layer()->setCornerRadius(targetCorner);
        clip->setFrame(clipTarget);
    });

    auto riding = copyOfLabel(*sourceRiding, sourceShape->convertRectFromView(
                                                 sourceRiding->bounds(), sourceRiding.get()));
    clip->addSubview(riding);
    // Measured against the target shape, since that is where the clipping view will be when the
    // step ends.
    const fnd::Rect ridingTarget =
        targetShape->convertRectFromView(targetRiding->bounds(), targetRiding.get());
    const bool ridingColor = fromPie;
    const LabelLook ridingLook = LabelLook::of(*targetRiding);
    morphSteps_.morph.push_back([riding, ridingLook, ridingTarget, ridingColor] {
        ridingLook.applyTo(*riding, ridingColor);
        riding->setFrame(ridingTarget);
    });
    // Riding copies sit in the clipping view where they sit in their own shape.
    auto fadingRiding = [&](const std::shared_ptr<ui::Label>& source,
                            const std::shared_ptr<ui::View>& shape, double from, double to,
                            std::vector<std::function<void()>>& steps) {
        if (!source) {
            return;
        }
        auto copy =
            copyOfLabel(*source, shape->convertRectFromView(source->bounds(), source.get()));
        copy->setAlpha(from);
        // Not added to morphViews_: the copy belongs to the clipping view and disappears when that
        // is removed.
        clip->addSubview(copy);
        steps.push_back([copy, to] { copy->setAlpha(to); });
    };
    for (const auto& label : outgoingRiding) {
        fadingRiding(label, sourceShape, 1, 0, morphSteps_.fadeOut);
    }
    for (const auto& label : incomingRiding) {
        fadingRiding(label, targetShape, 0, 1, morphSteps_.fadeIn);
    }
}

// Switches between the forms in overlapping stages. For a duration of 1 the old parts fade out
// from 0 to 0.2 seconds, shapes and names move from 0.14 to 0.44 and the new parts fade in from
// 0.44 to 0.64; a fixed tail of 0.25 follows. The handler runs after the tail.
void BalanceChartView::animatedSwitchWithDuration(float duration, Handler handler) {
    auto legend = pieChartLegend();
    auto bars = tableView();
    auto pie = pieChartView();
    auto badge = pieChartTotalPlaceholder();
    auto form = barChartButton();
    // If one of these views is missing, nothing is switched and the handler is not called.
    if (!legend || !bars || !pie || !badge || !form) {
        return;
    }
    // Remembered here because showPieChart_ changes in the last completion, while the blocks below
    // need the form that was left.
    const bool fromPie = showPieChart_;
    const double d = duration;
    form->setImage(switchImage(fromPie ? "piechart" : "barchart"), ui::ControlStates::Normal);
    // Coming from the bars, the pie is emptied first, so that it fades in without slices and is
    // filled by the reload at the end.
    if (!fromPie) {
        pieChartEmpty_ = true;
        pie->reloadData();
    }
    // Stays disabled until the tail is over, so this button cannot start a second switch over the
    // first.
    form->setEnabled(false);
    // Both tables are reloaded and laid out now because the morph needs real cells with final
    // frames on both sides, including the table that was hidden.
    for (const auto& table : {legend, bars}) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
        table->layoutIfNeeded();
    }

    // The other table first shows the rows the shown one shows.
    const auto& shown = fromPie ? legend : bars;
    const auto& other = fromPie ? bars : legend;
    const cg::EdgeInsets inset = shown->contentInset();
    const fnd::Point offset = shown->contentOffset();
    // Looks one point below the top inset to find the first row in view: an offset of 60 with an
    // inset of 12 gives y 73, which is row 1 when rows are 72 high.
    const auto topRow = shown->indexPathForRowAtPoint({offset.x, offset.y + inset.top + 1});
    const double visible = shown->frame().height() - inset.top - inset.bottom;
    const auto bottomRow =
        shown->indexPathForRowAtPoint({offset.x, offset.y + visible - inset.bottom - 1});
    // When the last row is in view, the other table is aligned to its end, otherwise to the first
    // visible row. Rows then have a counterpart in view as often as the different heights allow.
    if (bottomRow && bottomRow->row + 1 == shown->numberOfRowsInSection(bottomRow->section)) {
        other->scrollToRowAtIndexPath(*bottomRow, ui::TableViewScrollPosition::Bottom, false);
    } else if (topRow) {
        other->scrollToRowAtIndexPath(*topRow, ui::TableViewScrollPosition::Top, false);
    }
    // Scrolling changes which rows have cells, so the other table is laid out again before cells
    // are looked up by path.
    other->layoutIfNeeded();

    morphSteps_ = {};
    // Runs before the tables are hidden, while the bar table's visible rows give the paths to
    // pair.
    for (const auto& path : bars->indexPathsForVisibleRows()) {
        addMorphOfRow(path, fromPie);
    }
    legend->setHidden(true);
    bars->setHidden(true);
    if (auto placeholder = pieChartPlaceholder()) {
        // The placeholder holds the pie and the badge as well as the legend, so it has to be
        // visible for them to fade. The legend inside it was hidden by itself above.
        placeholder->setHidden(false);
    }
    pie->setHidden(false);
    badge->setHidden(false);
    pie->setAlpha(fromPie ? 1 : 0);
    badge->setAlpha(fromPie ? 1 : 0);

    // The three animations share one set of steps, and the pointer keeps it alive until the last
    // block is gone. The member is emptied for the next switch.
    const auto steps = std::make_shared<MorphSteps>(std::move(morphSteps_));
    morphSteps_ = {};
    std::weak_ptr<BalanceChartView> weak = self<BalanceChartView>();
    ui::View::animateWithDuration(
        0.2 * d, 0, ui::AnimationOption::CurveEaseOut,
        [steps, pie, badge, fromPie] {
            for (const auto& step : steps->fadeOut) {
                step();
            }
            if (fromPie) {
                pie->setAlpha(0);
                badge->setAlpha(0);
            }
        },
        [pie, badge, fromPie](bool) {
            if (fromPie) {
                // Once faded out, the pie and badge are hidden and get their alpha back, so that
                // showing them later needs no more than unhiding.
                pie->setHidden(true);
                badge->setHidden(true);
                pie->setAlpha(1);
                badge->setAlpha(1);
            }
        });
    ui::View::animateWithDuration(
        0.3 * d, 0.14 * d, ui::AnimationOption::CurveEaseOut,
        [steps] {
            for (const auto& step : steps->morph) {
                step();
            }
        },
        nullptr);
    ui::View::animateWithDuration(
        0.2 * d, 0.44 * d, ui::AnimationOption::CurveEaseOut,
        [steps, pie, badge, fromPie] {
            for (const auto& step : steps->fadeIn) {
                step();
            }
            if (!fromPie) {
                pie->setAlpha(1);
                badge->setAlpha(1);
            }
        },
        [weak, fromPie, handler](bool) {
            auto chart = weak.lock();
            if (!chart) {
                return;
            }
            // Before the copies are removed, the real form takes their place, so there is no
            // moment with neither on screen.
            chart->setShowPieChart(!fromPie);
            // These were hidden one by one during the switch. From here on the placeholder alone
            // decides whether they are seen, as setShowPieChart expects.
            for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
                     chart->pieChartLegend(), chart->pieChartView(),
                     chart->pieChartTotalPlaceholder()}) {
                if (view) {
                    view->setHidden(false);
                }
            }
            for (const auto& view : chart->morphViews_) {
                view->removeFromSuperview();
            }
            chart->morphViews_.clear();
            // Set before the reload, so that layout passes during the tail do not call
            // reloadDataWithoutAnimation on top of it. The block below clears it.
            chart->isAnimated_ = true;
            chart->pieChartEmpty_ = false;
            if (auto pie = chart->pieChartView()) {
                pie->reloadData();
            }
            fnd::DispatchQueue::main().asyncAfter(kAnimatedTail, [weak, handler] {
                auto chart = weak.lock();
                if (!chart) {
                    return;
                }
                chart->isAnimated_ = false;
                if (auto form = chart->barChartButton()) {
                    form->setEnabled(true);
                }
                // Last, when the flag and the button are back to normal, so the handler may close
                // the chart or start another switch.
                if (handler) {
                    handler();
                }
            });
        });
}

// MARK: Cross-fade

void BalanceChartView::fitBadgeToPie() {
    auto pie = pieChartView();
    auto badge = pieChartTotalPlaceholder();
    if (!pie || !badge) {
        return;
    }
    // Must come before the radius is read, so that the badge is measured against the pie's current
    // size.
    pie->reloadSize();
    // The badge takes 80 percent of the inner diameter: a radius of 150 and a ratio of 0.5 give
    // 150 * 0.5 * 2 * 0.8 = 120, with a corner radius of 60 to keep it round.
    const double side = pie->pieRadius() * pie->pieInnerRadiusRatio() * 2 * 0.8;
    if (auto width = totalPlaceholderWidthConstraint()) {
        width->setConstant(side);
    }
    if (auto height = totalPlaceholderHeightConstraint()) {
        height->setConstant(side);
    }
    badge->layer()->setCornerRadius(side / 2);
    setNeedsDisplay();
}

// Replaces this chart by `other` in the same superview; nothing happens when this chart has none.
// `isOpen` is true on the way into a nested chart and false on the way back. The blocks hold both
// charts strongly, so the leaving one survives its removal from the view tree until it has been
// restored.
void BalanceChartView::changeViewAnimation(const std::shared_ptr<BalanceChartView>& other,
                                           bool isOpen) {
    auto container = superview();
    if (!other || !container) {
        return;
    }
    auto shown = self<BalanceChartView>();
    // Both flags go up before the frames change, because the layout passes this causes would
    // otherwise reload the tables and pies.
    isAnimated_ = true;
    other->isAnimated_ = true;
    other->setAlpha(0);
    if (other->frame() != frame()) {
        other->setFrame(frame());
        other->layoutIfNeeded();
    }
    // The nested chart lies on top in both directions: it is inserted above its parent when
    // opening, and the parent goes below it when returning.
    if (isOpen) {
        container->insertSubviewAbove(other, this);
    } else {
        container->insertSubviewBelow(other, this);
    }
    // Done after the insertion, because setPieChartWidth lays the chart out only when it has a
    // superview, and the badge is then measured on the finished pie.
    other->setPieChartWidth(pieChartWidth_);
    other->fitBadgeToPie();

    // Both charts are brought to their starting state while `other` is still fully transparent, so
    // its preparation is not seen.
    prepareFromTransition();
    other->prepareToTransition();
    auto finish = [shown, other] {
        shown->performAfterFromTransition();
        other->performAfterToTransition();
        shown->isAnimated_ = false;
        other->isAnimated_ = false;
    };
    // With pies, both charts change together: the fade starts 0.5 seconds after the pies were
    // emptied and ends at 1 second. The new pie is filled in the completion.
    if (showPieChart_) {
        ui::View::animateWithDuration(
            kCrossFade, kCrossFade, ui::AnimationOption::CurveEaseOut,
            [shown, other] {
                shown->animationBlockFromTransition();
                other->animationBlockToTransition();
                other->setAlpha(1);
                shown->setAlpha(0);
            },
            [shown, other](bool) {
                shown->performAfterFromTransition();
                shown->removeFromSuperview();
                // The alpha was faded to 0. It is reset after the removal, unseen, so the chart is
                // visible when it is inserted again.
                shown->setAlpha(1);
                other->performAfterToTransition();
                shown->isAnimated_ = false;
                other->isAnimated_ = false;
            });
        return;
    }
    // With bars, two animations follow each other. First this chart's bars shrink to nothing, then
    // the charts are exchanged at once while both show empty bars, and then the bars of `other`
    // grow for another 0.5 seconds.
    ui::View::animateWithDuration(
        kCrossFade, 0, ui::AnimationOption::CurveEaseOut,
        [shown] { shown->animationBlockFromTransition(); },
        [shown, other, finish](bool) {
            other->setAlpha(1);
            shown->removeFromSuperview();
            shown->setAlpha(1);
            ui::View::animateWithDuration(
                kCrossFade, 0, ui::AnimationOption::CurveEaseOut,
                [other] { other->animationBlockToTransition(); }, [finish](bool) { finish(); });
        });
}

// MARK: Transition steps

void BalanceChartView::setChromeAlpha(double alpha) {
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             titleLabel(), backButton(), closeButton()}) {
        if (view) {
            view->setAlpha(alpha);
        }
    }
}

// Shrinks the visible bars to 0 and hides their texts. With `save`, their widths are first stored
// in the order of the visible cells, which is how restoreBars finds them again. Inside an
// animation block the shrinking is animated, otherwise it is immediate.
void BalanceChartView::collapseBars(bool save) {
    auto bars = tableView();
    if (!bars) {
        return;
    }
    if (save) {
        cellBarViewWidths_.clear();
    }
    for (const auto& cell : bars->visibleCells()) {
        auto row = std::dynamic_pointer_cast<ReportFactRow>(cell);
        // restoreBars skips cells by this same test. The two must stay alike, or the saved widths
        // would go to the wrong rows.
        if (!row || !row->barViewWidthConstraint()) {
            continue;
        }
        if (save) {
            cellBarViewWidths_.push_back(row->barViewWidthConstraint()->constant());
        }
        for (const auto& label : {row->nameLabel(), row->nameBackgroundLabel(), row->sumLabel(),
                                  row->sumBackgroundLabel()}) {
            if (label) {
                label->setAlpha(0);
            }
        }
        // Written straight to the constraint, past setFactPercent, which would stop at 1 and
        // forget the real share. The cell must then be laid out by hand for the bar to follow.
        row->barViewWidthConstraint()->setConstant(0);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
    }
}

void BalanceChartView::restoreBars() {
    auto bars = tableView();
    if (!bars) {
        return;
    }
    size_t position = 0;
    for (const auto& cell : bars->visibleCells()) {
        auto row = std::dynamic_pointer_cast<ReportFactRow>(cell);
        if (!row || !row->barViewWidthConstraint()) {
            continue;
        }
        for (const auto& label : {row->nameLabel(), row->nameBackgroundLabel(), row->sumLabel(),
                                  row->sumBackgroundLabel()}) {
            if (label) {
                label->setAlpha(1);
            }
        }
        // Widths are matched by position, so the visible rows should be the same as when they were
        // saved. A row beyond the saved ones keeps the width it has.
        if (position < cellBarViewWidths_.size()) {
            row->barViewWidthConstraint()->setConstant(cellBarViewWidths_[position]);
        }
        ++position;
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
    }
}

// A leaving pie is emptied before the fade begins. Bars need nothing here, because their shrinking
// is itself part of the animation.
void BalanceChartView::prepareFromTransition() {
    if (showPieChart_) {
        pieChartEmpty_ = true;
        if (auto pie = pieChartView()) {
            pie->reloadData();
        }
    }
}

void BalanceChartView::animationBlockFromTransition() {
    if (!showPieChart_) {
        collapseBars(true);
    }
    setChromeAlpha(0);
}

// Undoes the leaving state once the chart is out of sight, so that it is complete when shown
// again. For a pie only the flag is cleared; a later reload brings the slices back.
void BalanceChartView::performAfterFromTransition() {
    if (!showPieChart_) {
        restoreBars();
    }
    pieChartEmpty_ = false;
    setChromeAlpha(1);
}

void BalanceChartView::prepareToTransition() {
    if (showPieChart_) {
        pieChartEmpty_ = true;
        if (auto pie = pieChartView()) {
            pie->reloadData();
        }
    } else {
        // Collapsed at once, outside an animation, so that the arriving bars can grow from 0. The
        // saved widths are what animationBlockToTransition grows them to.
        collapseBars(true);
    }
    setChromeAlpha(0);
}

void BalanceChartView::animationBlockToTransition() {
    if (showPieChart_) {
        // Only allows slices again; the pie stays empty during the fade until
        // performAfterToTransition reloads it.
        pieChartEmpty_ = false;
    } else {
        restoreBars();
    }
    setChromeAlpha(1);
}

// The last step for the arriving chart. Bars have already grown back by now, so just the pie still
// needs its slices.
void BalanceChartView::performAfterToTransition() {
    pieChartEmpty_ = false;
    if (showPieChart_) {
        if (auto pie = pieChartView()) {
            pie->reloadData();
        }
    }
}

}  // namespace orv
