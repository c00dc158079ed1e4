/*
 * Builds and lays out one transaction row, in a plain form and a transfer form that shows two
 * accounts and two amounts, one above the other. Both forms have the same labels and differ in a
 * flag that the layout pass reads. setDateColumnWidth() stores the column widths in constraint
 * constants, and layoutSubviews() turns them into frames, mirrored for right-to-left languages.
 * Text colour depends on the theme and on whether the row lies on the band, so each change of
 * either goes through applyLabelAppearance().
 */
#include "app/features/reports/ReportTransactionsTableViewCell.h"

#include <algorithm>

#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// No line limit and breaks at any character, so a long amount or a name without spaces wraps
// inside its narrow column instead of being cut.
std::shared_ptr<ui::Label> makeTransactionsColumnLabel(ui::LayoutContext& context, fnd::TextAlignment alignment) {
    auto label = context.make<ui::Label>();
    label->setNumberOfLines(0);
    label->setLineBreakMode(fnd::LineBreakMode::CharWrapping);
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

struct ReportTransactionsCellLayout {
    // Shared by both row forms. The plain one also gets the second account and amount labels,
    // which layoutSubviews() then gives no height, so the other methods need not tell the forms
    // apart.
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context, bool transfer) {
        auto cell = context.make<ReportTransactionsTableViewCell>(ui::TableViewCellStyle::Default,
                                                                  transfer ? "TransferCell" : "Cell");
        cell->transfer_ = transfer;
        cell->setFrame(fnd::Rect(0, 0, 320, 44));
        auto content = cell->contentView();
        auto date = makeTransactionsColumnLabel(context, fnd::TextAlignment::Left);
        auto category = makeTransactionsColumnLabel(context, fnd::TextAlignment::Left);
        auto account = makeTransactionsColumnLabel(context, fnd::TextAlignment::Left);
        auto secondAccount = makeTransactionsColumnLabel(context, fnd::TextAlignment::Left);
        auto amount = makeTransactionsColumnLabel(context, fnd::TextAlignment::Right);
        auto secondAmount = makeTransactionsColumnLabel(context, fnd::TextAlignment::Right);
        auto separator = context.make<ui::View>();
        date->setAccessibilityIdentifier("reportRow.date");
        category->setAccessibilityIdentifier("reportRow.category");
        account->setAccessibilityIdentifier("reportRow.account");
        secondAccount->setAccessibilityIdentifier("reportRow.secondAccount");
        amount->setAccessibilityIdentifier("reportRow.amount");
        secondAmount->setAccessibilityIdentifier("reportRow.secondAmount");
        for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
                 date, category, account, secondAccount, amount, secondAmount, separator}) {
            content->addSubview(view);
        }
        // The widths and the two margins are constants the row's layout pass reads.
        auto dateColumn = date->widthAnchor().constraintEqualToConstant(60);
        // Unlike the title strip, the row has a constraint for the category: its width is passed
        // in, not derived from what the others leave. All four numbers are starting values until
        // setDateColumnWidth() is called.
        auto categoryColumn = category->widthAnchor().constraintEqualToConstant(100);
        auto accountColumn = account->widthAnchor().constraintEqualToConstant(60);
        auto amountColumn = amount->widthAnchor().constraintEqualToConstant(60);
        auto leading = date->leadingAnchor().constraintEqualToAnchor(
            content->leadingAnchor(), ReportTransactionsTableViewCell::margin());
        auto trailing = content->trailingAnchor().constraintEqualToAnchor(
            amount->trailingAnchor(), ReportTransactionsTableViewCell::margin());
        cell->dateLabel_ = date;
        cell->categoryLabel_ = category;
        cell->accountLabel_ = account;
        cell->secondAccountLabel_ = secondAccount;
        cell->amountLabel_ = amount;
        cell->secondAmountLabel_ = secondAmount;
        cell->separator_ = separator;
        cell->dateColumn_ = dateColumn;
        cell->categoryColumn_ = categoryColumn;
        cell->accountColumn_ = accountColumn;
        cell->amountColumn_ = amountColumn;
        cell->dateLeading_ = leading;
        cell->amountTrailing_ = trailing;
        // The row's strong hold on its constraints, as the named members are weak. If one were
        // gone, layoutSubviews() would stop before placing anything.
        cell->keepConstraints_ = {dateColumn, categoryColumn, accountColumn,
                                  amountColumn, leading,        trailing};
        return {cell};
    }
    // A registered builder receives only the context, so these two wrappers fix the transfer flag.
    static ui::Layouts::TopLevelObjects buildCell(ui::LayoutContext& context) {
        return build(context, false);
    }
    static ui::Layouts::TopLevelObjects buildTransferCell(ui::LayoutContext& context) {
        return build(context, true);
    }
};

void ReportTransactionsTableViewCell::registerLayout() {
    ui::Layouts::add(kCellLayout, &ReportTransactionsCellLayout::buildCell);
    ui::Layouts::add(kTransferCellLayout, &ReportTransactionsCellLayout::buildTransferCell);
}

// Read again in each layout pass of both the row and the title strip. A gap changed in only one of
// them would shift the columns against their titles.
double ReportTransactionsTableViewCell::columnGap() {
    return ui::Environment::current().isPad() ? kPadGap : kPhoneGap;
}

// Read when a row or strip is built and then kept in its two margin constraints. On an iPad Pro
// setDateColumnWidth() overwrites them with kPadProMargin.
double ReportTransactionsTableViewCell::margin() {
    return ui::Environment::current().isPad() ? kPadMargin : kPhoneMargin;
}

void ReportTransactionsTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setUseCustomSelection(true);
    applyLabelAppearance();
    if (auto line = separator()) {
        line->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    }
}

// The base class goes first, so that the label and separator colours set here are the ones that
// remain.
void ReportTransactionsTableViewCell::applyTheme() {
    BaseTableCell::applyTheme();
    applyLabelAppearance();
    if (auto line = separator()) {
        line->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    }
}

void ReportTransactionsTableViewCell::applyLabelAppearance() {
    // Digits of equal width keep the figures of successive rows under each other.
    const fnd::Font font = UIFontOrvane::monospacedDigitFont(UIFontOrvane::reportTransactionCellFont());
    const cg::Color color = onBand_ ? UIColorOrvane::dateRangeTextColor()
                                    : UIColorOrvane::tintColor().value_or(cg::Color::black());
    for (const auto& label : {dateLabel(), categoryLabel(), accountLabel(), secondAccountLabel(),
                              amountLabel(), secondAmountLabel()}) {
        if (label) {
            label->setFont(font);
            label->setTextColor(color);
            // The cell class's label colour, applied when the row first joins a window, would
            // put the tint back on a row of the band.
            ui::Appearance::noteExplicitValue(*label, "textColor");
        }
    }
}

// The flag is stored, not just applied, so that a later applyTheme() picks the band colour again.
// It holds until the next call, so a row that leaves the band must be told false.
void ReportTransactionsTableViewCell::setOnBand(bool onBand) {
    onBand_ = onBand;
    applyLabelAppearance();
}

// Takes the same four values as the title strip and must get the same ones for the columns to
// match. A category of zero or less hides its label, and a later positive width shows it again.
// Unlike the strip, the row only requests a layout pass, so its frames are still the old ones on
// return.
void ReportTransactionsTableViewCell::setDateColumnWidth(double date, double category,
                                                         double account, double amount) {
    const std::pair<std::shared_ptr<ui::LayoutConstraint>, double> widths[] = {
        {dateColumnLayoutConstaraint(), date},
        {categoryColumnLayoutConstaraint(), category},
        {accountColumnLayoutConstaraint(), account},
        {amountColumnConstraint(), amount}};
    for (const auto& [constraint, width] : widths) {
        if (constraint) {
            constraint->setConstant(width);
        }
    }
    // The transfer section has no category column: its text must not spill over the others.
    if (auto label = categoryLabel()) {
        label->setHidden(category <= 0);
    }
    // The builder aligned the labels for left-to-right text. The direction is applied here on each
    // call, so a right-to-left row has its proper alignment only after the first one.
    const bool rtl = ui::Environment::current().isRightToLeft();
    for (const auto& label : {dateLabel(), categoryLabel(), accountLabel(), secondAccountLabel()}) {
        if (label) {
            label->setTextAlignment(rtl ? fnd::TextAlignment::Right : fnd::TextAlignment::Left);
        }
    }
    for (const auto& label : {amountLabel(), secondAmountLabel()}) {
        if (label) {
            label->setTextAlignment(rtl ? fnd::TextAlignment::Left : fnd::TextAlignment::Right);
        }
    }
    if (UIViewControllerOrvane::isiPadPro()) {
        for (const auto& constraint : {dateLeadingConstraint(), amountTrainingConstraint()}) {
            if (constraint) {
                constraint->setConstant(kPadProMargin);
            }
        }
    }
    setNeedsLayout();
}

// For a content width of 320, margins of 10, a gap of 5 and columns of 60, 105, 60 and 60, the
// date starts at 10, the category at 75, the account at 185 and the amount at 250. The account
// ends at 245, one gap before the amount.
void ReportTransactionsTableViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    auto dateColumn = dateColumnLayoutConstaraint();
    auto categoryColumn = categoryColumnLayoutConstaraint();
    auto accountColumn = accountColumnLayoutConstaraint();
    auto amountColumn = amountColumnConstraint();
    auto leading = dateLeadingConstraint();
    auto trailing = amountTrainingConstraint();
    // A row without its full set of constraints keeps the frames it has, the separator included.
    if (!dateColumn || !categoryColumn || !accountColumn || !amountColumn || !leading || !trailing) {
        return;
    }
    const fnd::Rect content = contentView()->bounds();
    const bool rtl = ui::Environment::current().isRightToLeft();
    auto place = [&](const std::shared_ptr<ui::Label>& label, fnd::Rect frame) {
        if (!label) {
            return;
        }
        // The same flip as in the title strip, but within the content view, whose width must equal
        // the strip's for the mirrored columns to meet.
        if (rtl) {
            frame.origin.x = content.width() - frame.origin.x - frame.width();
        }
        label->setFrame(frame);
    };
    const double gap = columnGap();
    const double height = content.height();
    const bool split = transfer_;
    // In a transfer row 44 high each account and amount gets 22, the second pair starting at 22.
    // In a plain row the first pair takes all 44, and the second starts at 44 with height 0.
    const double half = split ? height / 2 : height;
    double x = leading->constant();
    place(dateLabel(), fnd::Rect(x, 0, dateColumn->constant(), height));
    x += dateColumn->constant() + gap;
    place(categoryLabel(), fnd::Rect(x, 0, categoryColumn->constant(), height));
    // Without a category its gap is dropped too, so the account starts right after the date's gap.
    // Adding it anyway would push the account one gap past its title.
    if (categoryColumn->constant() > 0) {
        x += categoryColumn->constant() + gap;
    }
    place(accountLabel(), fnd::Rect(x, 0, accountColumn->constant(), half));
    place(secondAccountLabel(), fnd::Rect(x, half, accountColumn->constant(), split ? half : 0));
    // Counted from the trailing edge by the same formula as the title strip, so amounts stay under
    // their title even when the other columns leave space over.
    const double amountX = content.width() - trailing->constant() - amountColumn->constant();
    place(amountLabel(), fnd::Rect(amountX, 0, amountColumn->constant(), half));
    place(secondAmountLabel(), fnd::Rect(amountX, half, amountColumn->constant(), split ? half : 0));
    if (auto line = separator()) {
        // Covers the last half point of the row, from 43.5 to 44 in a row 44 high. It spans the
        // full width, so it needs no mirroring.
        line->setFrame(fnd::Rect(0, height - 0.5, content.width(), 0.5));
    }
}

}  // namespace orv
