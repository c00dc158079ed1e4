/*
 * Fills and styles a table footer of up to two lines, each a caption with a sum. Loading from the
 * layout sets the colours, subscribes to theme changes and mirrors the text alignment for
 * right-to-left languages. After that, configureWithTotal may run many times on the same reused
 * view: it assigns totals to lines, then swaps two sets of layout constraints to match. Label,
 * separator and inset outlets are tested before use, so a layout may leave them out, while the
 * entries of the two constraint lists must not be null.
 */
#include "app/kit/ledger/rows/BillsSectionFooterView.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

std::string caption(const char* key) {
    // The colon is added after the uppercasing, giving captions such as "TOTAL INCOME:".
    return fnd::UnicodeString::uppercase(localizedText(key)) + ":";
}

}  // namespace

BillsSectionFooterView::~BillsSectionFooterView() = default;

void BillsSectionFooterView::awakeFromNib() {
    ui::HeaderFooterView::awakeFromNib();
    // The call names ui::View because this class overrides setBackgroundColor with an empty body;
    // an unqualified call would leave the background as it was.
    ui::View::setBackgroundColor(cg::Color::clear());
    applyTheme();
    UIViewThemeTarget::addThemeTarget(*this);
    UIViewConstraints::updateRTLConstraintsIsNeed(*this);
    // Mirrored rows keep titles and sums at opposite outer edges, so each group takes the
    // alignment of the other side.
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        for (const auto& label : {total1TitleLabel, total2TitleLabel}) {
            if (label) {
                label->setTextAlignment(fnd::TextAlignment::Right);
            }
        }
        for (const auto& label : {total1SumLabel, total2SumLabel}) {
            if (label) {
                label->setTextAlignment(fnd::TextAlignment::Left);
            }
        }
    }
}

void BillsSectionFooterView::applyTheme() {
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    for (const auto& label : {total1TitleLabel, total1SumLabel, total2TitleLabel, total2SumLabel}) {
        if (label) {
            label->setTextColor(tint);
            label->setFont(UIFontOrvane::detailTitleCellFont());
        }
    }
    if (separatorView) {
        separatorView->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    }
}

std::string BillsSectionFooterView::stringForSum(double sum) {
    // The local shared pointer keeps the currency alive while the rounding call works with the raw
    // pointer.
    const auto currency =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    return RoundingMethods::bankingRoundingString(
        sum, currency.get(), AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
}

void BillsSectionFooterView::setSeparatorInset(const cg::EdgeInsets& insets) {
    // All four values are kept for the getter, but just left and right reach the constraints.
    separatorInset_ = insets;
    if (separatorViewLeftConstraint) {
        separatorViewLeftConstraint->setConstant(insets.left);
    }
    if (separatorViewRightConstraint) {
        separatorViewRightConstraint->setConstant(insets.right);
    }
    setNeedsLayout();
}

void BillsSectionFooterView::configureWithTotal(const std::map<int64_t, double>& total) {
    const auto expense = total.find(kExpenseKey);
    const auto income = total.find(kIncomeKey);
    const auto setLine = [](const std::shared_ptr<ui::Label>& title,
                            const std::shared_ptr<ui::Label>& sum, const char* key, double value) {
        // Showing the label again matters on a reused footer, whose second line may have been
        // hidden by an earlier single total.
        if (title) {
            title->setText(caption(key));
            title->setHidden(false);
        }
        if (sum) {
            sum->setText(stringForSum(value));
            sum->setHidden(false);
        }
    };
    // With {1: 1200, 2: 45.5} the first line gets expenses 45.5 and the second income 1200; with
    // {1: 1200} alone, income moves up to the first line.
    if (expense != total.end() && income != total.end()) {
        setLine(total1TitleLabel, total1SumLabel, "TotalExpensesTitle", expense->second);
        setLine(total2TitleLabel, total2SumLabel, "TotalIncomeTitle", income->second);
    } else if (expense != total.end()) {
        setLine(total1TitleLabel, total1SumLabel, "TotalExpensesTitle", expense->second);
    } else if (income != total.end()) {
        setLine(total1TitleLabel, total1SumLabel, "TotalIncomeTitle", income->second);
    }
    // An empty map matches none of the branches above, so the texts stay as they were and the
    // two-line layout is chosen.
    const bool oneLine = total.size() == 1;
    if (oneLine) {
        for (const auto& label : {total2TitleLabel, total2SumLabel}) {
            if (label) {
                label->setText(std::string());
                label->setHidden(true);
            }
        }
    }
    // Deactivate before activating, so that the two layouts never hold at once.
    for (const auto& constraint : oneLine ? twoLinesConstraints : oneLineConstraints) {
        constraint->setActive(false);
    }
    for (const auto& constraint : oneLine ? oneLineConstraints : twoLinesConstraints) {
        constraint->setActive(true);
    }
    setNeedsLayout();
}

}  // namespace orv
