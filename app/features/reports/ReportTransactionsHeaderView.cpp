/*
 * Builds the strip of column titles and places its four labels by hand. The builder creates labels
 * and width constraints, awakeFromNib() fills in texts and colours, and setDateColumnWidth() then
 * writes the real widths into the constraints' constants. layoutSubviews() reads those constants
 * back as plain numbers and computes the frames from them, mirroring them for right-to-left
 * languages. Margins and gaps come from the row cell class, so that titles and rows share the same
 * columns.
 */
#include "app/features/reports/ReportTransactionsHeaderView.h"

#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/reports/ReportTransactionsTableViewCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

constexpr const char* kColumnDateTitle = "DateItem";
constexpr const char* kColumnCategoryTitle = "CategoryTypeName";
constexpr const char* kColumnAccountTitle = "CashFlowCellName";
constexpr const char* kColumnAmountTitle = "SumCellTitle";

// Measures the title in the font that applyLabelAppearance() sets, so the two must stay the same.
// Rounding up keeps a fractional width from cutting the last letter: 41.2 gives 42.
double transactionsTitleWidth(const char* key) {
    const double width = fnd::TextMeasurer::shared()->widthOfString(
        localizedText(key), UIFontOrvane::reportTransactionHeaderFont());
    return std::ceil(width);
}

}  // namespace

// A friend of the view, because it fills the private label and constraint pointers. Those pointers
// are weak, so the accessors can return null and their callers test the result.
struct ReportTransactionsHeaderLayout {
    static std::shared_ptr<ReportTransactionsHeaderView> buildStrip(ui::LayoutContext& context) {
        auto strip = context.make<ReportTransactionsHeaderView>();
        strip->setFrame(fnd::Rect(0, 0, 320, ReportTransactionsHeaderView::kColumnHeaderHeight));
        auto date = context.make<ui::Label>();
        auto category = context.make<ui::Label>();
        auto account = context.make<ui::Label>();
        auto amount = context.make<ui::Label>();
        amount->setTextAlignment(fnd::TextAlignment::Right);
        date->setAccessibilityIdentifier("reportHeader.date");
        category->setAccessibilityIdentifier("reportHeader.category");
        account->setAccessibilityIdentifier("reportHeader.account");
        amount->setAccessibilityIdentifier("reportHeader.amount");
        for (const auto& label : {date, category, account, amount}) {
            strip->addSubview(label);
        }
        // The widths of 60 are starting values that hold until setDateColumnWidth() replaces them.
        // The category has no constraint, as its width is worked out in layoutSubviews().
        auto dateColumn = date->widthAnchor().constraintEqualToConstant(60);
        auto accountColumn = account->widthAnchor().constraintEqualToConstant(60);
        auto amountColumn = amount->widthAnchor().constraintEqualToConstant(60);
        auto columnHeader = strip->heightAnchor().constraintEqualToConstant(
            ReportTransactionsHeaderView::kColumnHeaderHeight);
        // The two margins are written in opposite directions, strip to date and amount to strip,
        // so both constants are positive distances inward. layoutSubviews() relies on this when it
        // subtracts the trailing one from the width.
        auto leading = date->leadingAnchor().constraintEqualToAnchor(
            strip->leadingAnchor(), ReportTransactionsTableViewCell::margin());
        auto trailing = strip->trailingAnchor().constraintEqualToAnchor(
            amount->trailingAnchor(), ReportTransactionsTableViewCell::margin());
        strip->dateLabel_ = date;
        strip->categoryLabel_ = category;
        strip->accountLabel_ = account;
        strip->amountLabel_ = amount;
        strip->dateColumn_ = dateColumn;
        strip->accountColumn_ = accountColumn;
        strip->amountColumn_ = amountColumn;
        strip->columnHeader_ = columnHeader;
        strip->dateLeading_ = leading;
        strip->amountTrailing_ = trailing;
        // The strip's own strong hold on its constraints. The named members are weak, and once one
        // of them expired layoutSubviews() would return before placing the labels.
        strip->keepConstraints_ = {dateColumn, accountColumn, amountColumn,
                                   columnHeader, leading,      trailing};
        return strip;
    }
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        return {buildStrip(context)};
    }
};

// Finds the layout by class name, so registerLayout() must have run before the first call.
std::shared_ptr<ReportTransactionsHeaderView> ReportTransactionsHeaderView::make() {
    return ui::Layouts::firstOfClass<ReportTransactionsHeaderView>(kClassName);
}

void ReportTransactionsHeaderView::registerLayout() {
    ui::Layouts::add(kClassName, &ReportTransactionsHeaderLayout::build);
}

double ReportTransactionsHeaderView::defaultDateColumnWidth() { return transactionsTitleWidth(kColumnDateTitle); }
double ReportTransactionsHeaderView::defaultCategoryColumnWidth() {
    return transactionsTitleWidth(kColumnCategoryTitle);
}
double ReportTransactionsHeaderView::defaultAccountColumnWidth() {
    return transactionsTitleWidth(kColumnAccountTitle);
}
double ReportTransactionsHeaderView::defaultAmountColumnWidth() { return transactionsTitleWidth(kColumnAmountTitle); }

void ReportTransactionsHeaderView::awakeFromNib() {
    ui::View::awakeFromNib();
    setBackgroundColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    if (auto label = dateLabel()) {
        label->setText(localizedText(kColumnDateTitle));
    }
    if (auto label = categoryLabel()) {
        label->setText(localizedText(kColumnCategoryTitle));
    }
    if (auto label = accountLabel()) {
        label->setText(localizedText(kColumnAccountTitle));
    }
    if (auto label = amountLabel()) {
        label->setText(localizedText(kColumnAmountTitle));
    }
    // The amount is aligned opposite to the other three titles. Both sides swap in right-to-left
    // languages, to match the frames that layoutSubviews() mirrors.
    const bool rtl = ui::Environment::current().isRightToLeft();
    for (const auto& label : {dateLabel(), categoryLabel(), accountLabel()}) {
        if (label) {
            label->setTextAlignment(rtl ? fnd::TextAlignment::Right : fnd::TextAlignment::Left);
        }
    }
    if (auto label = amountLabel()) {
        label->setTextAlignment(rtl ? fnd::TextAlignment::Left : fnd::TextAlignment::Right);
    }
    applyLabelAppearance();
    UIViewThemeTarget::addThemeTarget(*this);
}

// Renews colours and font only. The column widths stay as last set, so a theme with a wider title
// font needs a new call to setDateColumnWidth().
void ReportTransactionsHeaderView::applyTheme() {
    setBackgroundColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    applyLabelAppearance();
}

void ReportTransactionsHeaderView::applyLabelAppearance() {
    const fnd::Font font = UIFontOrvane::reportTransactionHeaderFont();
    const cg::Color color = UIColorOrvane::dateRangeFocusedTextColor();
    for (const auto& label : {dateLabel(), categoryLabel(), accountLabel(), amountLabel()}) {
        if (label) {
            label->setFont(font);
            label->setTextColor(color);
        }
    }
}

void ReportTransactionsHeaderView::localize() {
    if (auto label = dateLabel()) {
        label->setText(localizedText(kColumnDateTitle));
    }
    if (auto label = accountLabel()) {
        label->setText(localizedText(kColumnAccountTitle));
    }
    if (auto label = amountLabel()) {
        label->setText(localizedText(kColumnAmountTitle));
    }
    // An empty text is the mark of a hidden category column, left by setDateColumnWidth(). Filling
    // it here regardless would give a title to a column that has no width.
    if (auto label = categoryLabel(); label && !label->text().empty()) {
        label->setText(localizedText(kColumnCategoryTitle));
    }
}

// The category value works as a switch rather than a size: zero empties the title and closes the
// column, while 80 and 100 lead to the same layout. The other three values are used as given.
void ReportTransactionsHeaderView::setDateColumnWidth(double date, double category,
                                                      double account, double amount) {
    categoryWidth_ = category;
    if (auto label = categoryLabel()) {
        label->setText(category != 0 ? localizedText(kColumnCategoryTitle) : std::string());
    }
    const std::pair<std::shared_ptr<ui::LayoutConstraint>, double> widths[] = {
        {dateColumnLayoutConstaraint(), date},
        {accountColumnLayoutConstaraint(), account},
        {amountColumnConstraint(), amount}};
    for (const auto& [constraint, width] : widths) {
        if (constraint) {
            constraint->setConstant(width);
        }
    }
    applyLabelAppearance();
    // The builder used the general pad margin, so on an iPad Pro the wider one takes effect with
    // the first call of this method. The row cell does the same, which keeps both in line.
    if (UIViewControllerOrvane::isiPadPro()) {
        for (const auto& constraint : {dateLeadingConstraint(), amountTrainingConstraint()}) {
            if (constraint) {
                constraint->setConstant(ReportTransactionsTableViewCell::kPadProMargin);
            }
        }
    }
    // Changed constants alone are not relied on to start a pass, so one is requested and then run
    // at once. The frames are up to date when the method returns.
    setNeedsLayout();
    layoutIfNeeded();
}

void ReportTransactionsHeaderView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Only the constant changes here; the label heights below come from bounds().
    if (auto header = columnHeaderConstraint(); header && UIViewControllerOrvane::isiPadPro()) {
        header->setConstant(kPadProColumnHeaderHeight);
    }
    auto dateColumn = dateColumnLayoutConstaraint();
    auto accountColumn = accountColumnLayoutConstaraint();
    auto amountColumn = amountColumnConstraint();
    auto leading = dateLeadingConstraint();
    auto trailing = amountTrainingConstraint();
    if (!dateColumn || !accountColumn || !amountColumn || !leading || !trailing) {
        return;
    }
    const fnd::Rect box = bounds();
    const bool rtl = ui::Environment::current().isRightToLeft();
    auto place = [&](const std::shared_ptr<ui::Label>& label, fnd::Rect frame) {
        if (!label) {
            return;
        }
        // Frames are computed left to right and flipped here. In a strip 320 wide, a label at 10
        // with width 60 moves to 320 - 10 - 60 = 250.
        if (rtl) {
            frame.origin.x = box.width() - frame.origin.x - frame.width();
        }
        label->setFrame(frame);
    };
    const double gap = ReportTransactionsTableViewCell::columnGap();
    // Measured back from the trailing edge, so the amount stays there whatever the other columns
    // do.
    const double amountX = box.width() - trailing->constant() - amountColumn->constant();
    double x = leading->constant();
    place(dateLabel(), fnd::Rect(x, 0, dateColumn->constant(), box.height()));
    x += dateColumn->constant() + gap;
    // The category takes what the other three leave.
    const double categoryWidth =
        categoryWidth_ > 0
            ? std::max(0.0, amountX - gap - accountColumn->constant() - gap - x)
            : 0;
    place(categoryLabel(), fnd::Rect(x, 0, categoryWidth, box.height()));
    // A closed column takes no gap either, so the account title follows the date directly, as it
    // does in the rows.
    if (categoryWidth > 0) {
        x += categoryWidth + gap;
    }
    place(accountLabel(), fnd::Rect(x, 0, accountColumn->constant(), box.height()));
    place(amountLabel(), fnd::Rect(amountX, 0, amountColumn->constant(), box.height()));
}

}  // namespace orv
