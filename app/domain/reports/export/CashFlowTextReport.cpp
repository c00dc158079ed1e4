// The cash-flow and asset pages of a mail body and the period sums behind the cash-flow page.

#include <exception>
#include <set>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/DetailAssetsReportItem.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/HtmlText.h"
#include "app/domain/reports/export/ReportWriters.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/DateFormatter.h"

namespace orv {

namespace cash_flow_text {

using Markup = HtmlText::Value;

// Calendar units of the period types 0 days, 1 weeks, 2 months; 0 for any other type.
uint64_t unitOfPeriodType(int64_t periodType) {
    switch (periodType) {
        case 0:
            return fnd::CalendarUnitDay;
        case 1:
            return fnd::CalendarUnitWeekOfYear;
        case 2:
            return fnd::CalendarUnitMonth;
        default:
            return 0;
    }
}

// Where no end of day can be computed, the date itself is used.
fnd::Date endOfDay(fnd::Date date) {
    return OVDatePeriods::endDayDate(date).value_or(date);
}

std::string text(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// Actual amounts have three colours, with black for exactly 0. Outcomes are passed as they are
// stored, so a positive outcome is green as well.
const char* actualColour(double amount) {
    return amount > 0 ? "green" : amount < 0 ? "#ff2222" : "black";
}
// Planned amounts are never green, which sets them apart from the actual ones printed below them
// in the same cell.
const char* planColour(double amount) {
    return amount < 0 ? "#ee0000" : "black";
}
// Zero falls on the green side here, so an empty total on the asset page is green, not black.
const char* assetColour(double amount) {
    return amount < 0 ? "#FF0000" : "#15760A";
}

// The templates below are filled by position, so a placeholder added or moved needs the same
// change in the list of values passed with it. This one takes nine: the date title, then a title
// and a plan/actual caption for each of four columns.
constexpr const char* kHeader =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width = 100%%><tr style=\"color: "
    "white;background-color: grey;\"><th>%@</th><th>%@<br/>%@</th><th>%@<br/>%@</th><th>%@<br/>"
    "%@</th><th>%@<br/>%@</th></tr>";
// Takes seventeen values: the label, then for each of four columns the plan's colour and text
// followed by the actual colour and text.
constexpr const char* kPlanRow =
    "<tr><td>%@</td><td align=\"right\"><span style=\"color: %@;\">%@</span><br/><span "
    "style=\"color: %@;\">%@</span></td><td align=\"right\"><span style=\"color: "
    "%@;\">%@</span><br/><span style=\"color: %@;\">%@</span></td><td align=\"right\"><span "
    "style=\"color: %@;\">%@</span><br/><span style=\"color: %@;\">%@</span></td><td "
    "align=\"right\"><span style=\"color: %@;\">%@</span><br/><span style=\"color: "
    "%@;\">%@</span></td></tr>";
constexpr const char* kActualRow =
    "<tr><td>%@</td><td align=\"right\"><span style=\"color: %@;\">%@</span></td><td "
    "align=\"right\"><span style=\"color: %@;\">%@</span></td><td align=\"right\"><span "
    "style=\"color: %@;\">%@</span></td><td align=\"right\"><span style=\"color: "
    "%@;\">%@</span></td></tr>";
// Both totals templates also close the table opened by the header. The last cell is blank because
// the running total has no sum of its own.
constexpr const char* kPlanTotals =
    "<tr style=\"color: white;background-color: grey;\"><th align=\"right\">%@:</th><th "
    "align=\"right\">%@<br/>%@</th><th align=\"right\">%@<br/>%@</th><th "
    "align=\"right\">%@<br/>%@</th><th>&nbsp;</th></tr></table>";
constexpr const char* kActualTotals =
    "<tr style=\"color: white;background-color: grey;\"><th align=\"right\">%@:</th><th "
    "align=\"right\">%@</th><th align=\"right\">%@</th><th align=\"right\">%@</th><th>&nbsp;</th>"
    "</tr></table>";
constexpr const char* kCashFlowPage =
    "<html><meta name=\"viewport\" content=\"width=320; initial-scale=0.6;\"/><body "
    "style=\"font-family: Tahoma, sans-serif; font-size: 11pt\"><h2>%@<br>%@</h2><br/>%@</body>"
    "</html>";

constexpr const char* kAssetTableStart =
    "<table %@ border=\"0\" cellspacing=\"0\" cellpadding=\"2\" width = 100%%>";
constexpr const char* kCurrentValueRow =
    "<tr><td style=\"border-bottom: 4px solid black; border-right: 2px solid black;\">%@</td><td "
    "style=\"color:%@; border-bottom: 4px solid black; \" align=right>%@</td></tr>";
constexpr const char* kValuePartRow =
    "<tr><td style=\"border-bottom: 2px solid; border-right: 2px solid;\">%@</td><td "
    "style=\"color:%@; border-bottom: 2px solid black; \" align=right>%@</td></tr>";
// The flow table has three columns: titles span all three, rows begin with an empty cell for the
// indent, and the grand total joins the first two. Inflows and outflows share this one table, so
// it is closed only after the grand total.
constexpr const char* kFlowTableStart =
    "<table %@ border:0px; border-collapse:collapse; cellspacing=\"0\" cellpadding=\"2\" width = "
    "100%%><tr><td style=\"border-bottom: 2px solid black; border-top: 2px solid "
    "black;\"colspan =3>%@</td></tr>";
constexpr const char* kInflowRow =
    "<tr><td></td><td style=\"border-bottom: 2px solid; border-right: 2px solid; border-left: 2px "
    "solid;border-top: 2px solid;\">%@</td><td style=\"color:%@; border-bottom: 2px solid "
    "black;border-top: 2px solid black;\" align=right>%@</td></tr>";
// The only row that sets column widths, 5, 60 and 35 percent, and they hold for the whole table.
// It is written even when there are no inflows.
constexpr const char* kInflowTotal =
    "<tr><td width = 5%%></td><td style=\"border-right: 2px solid; border-left: 2px solid;\" width "
    "= 60%%><b>%@</b></td><td style=\"color:%@;\" align=right width = 35%%>%@</td></tr>";
constexpr const char* kOutflowTitle =
    "<tr><td style=\"border-bottom: 2px solid; border-top: 2px solid;\" colspan =3>%@</td></tr>";
constexpr const char* kOutflowRow =
    "<tr><td></td><td style=\"border-right: 2px solid; border-left: 2px solid;\">%@</td><td "
    "style=\"color:%@;\" align=right>%@</td></tr>";
constexpr const char* kOutflowTotal =
    "<tr><td></td><td style=\"border-right: 2px solid; border-left: 2px "
    "solid;\"><b>%@</b></td><td style=\"color:%@;\" align=right>%@</td></tr>";
constexpr const char* kGrandTotal =
    "<tr><td style=\"border-bottom: 2px solid; border-top: 2px solid;\" colspan =2><b>%@</b></td>"
    "<td style=\"color:%@; border-bottom: 2px solid black; border-top: 2px solid black;\" "
    "align=right ><b>%@</b></td></tr>";
constexpr const char* kAssetPage =
    "<html><body style=\"font-family: Tahoma, sans-serif\"><p %@><b>%@ <br/>%@</b><p/>%@<br/><p "
    "%@><b>%@</b></p><br/>%@</body></html>";

}  // namespace cash_flow_text

// MARK: Period sums

ReportWriters::PeriodRows ReportWriters::createCashFlowTextReportItemsWithData(
    const CategoryList& categories, int64_t periodType) {
    using namespace cash_flow_text;
    // Returns one row for each day, week or month of the saved report period, with planned and
    // actual sums. The result is empty when settings, provider or engine are missing, the period
    // type is unknown, a report date is unset or the dates are reversed.
    PeriodRows rows;
    auto profileSettings = settings();
    auto owner = provider();
    const uint64_t unit = unitOfPeriodType(periodType);
    if (!profileSettings || !owner || !engine_ || unit == 0) {
        return rows;
    }
    const auto begin = profileSettings->savedReportBeginDate();
    const auto end = profileSettings->savedReportEndDate();
    if (!begin || !end || *begin > *end) {
        return rows;
    }

    // The categories counted: each given one and its subcategories.
    std::set<std::string> counted;
    // Only direct subcategories are added; deeper levels have to be given by the caller. As a set,
    // it counts a subcategory once even if it is given next to its parent.
    for (const auto& category : categories) {
        if (!category) {
            continue;
        }
        counted.insert(category->primaryKey());
        for (const auto& child : category->categoryArray()) {
            if (child) {
                counted.insert(child->primaryKey());
            }
        }
    }
    // The actual lines of the whole period in one read, oldest first, shared out below.
    auto transactions = engine_->dataTransactions();
    // The engine lists the newest first. The walk below relies on ascending dates, since it goes
    // through the list once for all periods together.
    std::reverse(transactions.begin(), transactions.end());
    auto nextTransaction = transactions.begin();
    auto plans = owner->getLogic<CategoryLogic>();

    // Weeks and months are cut at the report's end, so a last month running past a report that
    // ends on the 20th stops at the end of the 20th. A day needs no cut, as the loop starts none
    // after the report's end.
    const auto periodEnd = [&](fnd::Date start) {
        if (unit == fnd::CalendarUnitDay) {
            return endOfDay(start);
        }
        return endOfDay(std::min(OVDatePeriods::endPeriodDateFor(start, unit), *end));
    };
    for (fnd::Date start = *begin; start <= *end;
         start = OVDatePeriods::nextPeriodDate(start, unit)) {
        const fnd::Date last = periodEnd(start);
        // The row keeps just its start. The page works out the end of each period from the start
        // of the next row, so rows stay in the list even when all their sums are 0.
        auto row = std::make_shared<BudgetReportItem>();
        row->setDate(start);
        double planIncome = 0, planOutcome = 0, factIncome = 0, factOutcome = 0;
        // Without the category logic the planned sums stay 0 and the actual ones are still
        // computed.
        if (plans) {
            for (const auto& plan : plans->getPlanArrayFrom(start, last)) {
                // A plan is matched by its parent key, which must be one of the counted
                // categories. Its amount is asked for this period alone, so a plan that spans
                // several periods is asked again in each.
                if (!plan || !counted.count(plan->parentPrimaryKey())) {
                    continue;
                }
                (plan->isIncome() ? planIncome : planOutcome) +=
                    plan->defaultCurrencySumForPeriodFrom(start, last);
            }
        }
        // The iterator lives outside the period loop, so each period goes on where the one before
        // stopped and no transaction is added twice.
        for (; nextTransaction != transactions.end(); ++nextTransaction) {
            const auto& t = *nextTransaction;
            // A transaction without a date is taken as Date(0), which periods starting later pass
            // over.
            const fnd::Date date = t->date().value_or(fnd::Date(0));
            if (date < start) {
                continue;
            }
            // Leaves the iterator on this transaction, so the next period looks at it first.
            if (date > last) {
                break;
            }
            // Everything that is not income counts as outcome, whatever its type, provided that
            // one of its lines has a counted category.
            const bool income = t->transactionTypeIdentifier() == Transaction::kIncome;
            // Sums go by line, not by transaction: with lines of 30 in a counted category and 20
            // in another, 30 is added. Missing lines and lines without a category add nothing.
            for (const auto& line : t->splitArray()) {
                const std::string key = line ? line->categoryPrimaryKey().value_or("") : "";
                if (!key.empty() && counted.count(key)) {
                    (income ? factIncome : factOutcome) += t->defaultCurrencySplitSum(line);
                }
            }
        }
        // Outcome sums keep the sign they were added with; the page subtracts them from income to
        // get the difference.
        row->setPlanIncomeSum(planIncome);
        row->setPlanOutcomeSum(planOutcome);
        row->setFactIncomeSum(factIncome);
        row->setFactOutcomeSum(factOutcome);
        rows.push_back(row);
        // Tested after the row is stored, so the period that stops the loop is still reported.
        if (start >= last) {
            break;  // a unit that does not advance would never end
        }
    }
    return rows;
}

// MARK: Cash-flow page

std::string ReportWriters::createReportStringCashFlowTextReport(const PeriodRows& rows,
                                                                bool showPlan, int64_t periodType) {
    using namespace cash_flow_text;
    // The rows are expected in date order, made with the same period type as passed here, because
    // the labels are derived from neighbouring rows and from that type.
    auto profileSettings = settings();
    const auto currency = defaultCurrency();
    const auto money = [&](double amount) {
        return RoundingMethods::bankingRoundingString(amount, currency.get());
    };
    // Only an exact 0 becomes a dash; a tiny amount that rounds to zero is still printed as money.
    const auto dashed = [&](double amount) {
        return amount == 0 ? std::string("-") : money(amount);
    };

    // The caption under each column title tells whether its cells hold plan and actual amounts or
    // actual ones alone.
    const std::string q = showPlan ? "(" + text("PlanTitle") + "/" + text("FactTitle") + ")"
                                   : "(" + text("FactTitle") + ")";
    std::string table =
        HtmlText::filled(kHeader, {text("DateItem"), text("CashFlowSubItemIncome"), q,
                                   text("CashFlowSubItemOutcome"), q, text("InOutcomeTotalTitle"),
                                   q, text("CashFlowSubItemCompoundedTotal"), q});

    const auto savedEnd = profileSettings ? profileSettings->savedReportEndDate() : std::nullopt;
    fnd::DateFormatter mediumDate;
    mediumDate.setDateStyle(fnd::DateFormatterStyle::Medium);
    mediumDate.setTimeStyle(fnd::DateFormatterStyle::None);
    const auto calendar = fnd::Calendar::currentCalendar();
    // A period ends on the day before the next row starts: with weekly rows of 1 and 8 January the
    // first label runs from 1 to 7 January. The last row ends at the saved report end, or at its
    // own start if none is saved. The next row sets the end even when it is itself not printed, so
    // labels do not stretch over skipped periods.
    const auto label = [&](size_t index) {
        const fnd::Date start = rows[index]->date();
        if (periodType == 0) {
            return mediumDate.stringFromDate(start);
        }
        fnd::Date last = savedEnd.value_or(start);
        if (index + 1 < rows.size()) {
            last = calendar->dateByAddingUnit(fnd::CalendarUnitDay, -1, rows[index + 1]->date())
                       .value_or(rows[index + 1]->date());
        }
        return periodText(start, last, 300);
    };

    double planCumulative = 0, factCumulative = 0;
    double planIncomeTotal = 0, planOutcomeTotal = 0, factIncomeTotal = 0, factOutcomeTotal = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (!row) {
            continue;
        }
        const double pi = row->planIncomeSum(), po = row->planOutcomeSum();
        const double fi = row->factIncomeSum(), fo = row->factOutcomeSum();
        // Totals are added up before a row can be skipped, so in the view without plans the
        // planned sums of unprinted rows are still counted, though not shown.
        planCumulative += pi - po;
        factCumulative += fi - fo;
        planIncomeTotal += pi;
        planOutcomeTotal += po;
        factIncomeTotal += fi;
        factOutcomeTotal += fo;
        const bool planEmpty = pi == 0 && po == 0;
        const bool factEmpty = fi == 0 && fo == 0;
        // A dash means that nothing happened, not that the result is 0: income 50 and outcome 50
        // print a zero amount, while two zero sums print a dash.
        const std::string planDifference = planEmpty ? "-" : money(pi - po);
        const std::string factDifference = factEmpty ? "-" : money(fi - fo);
        // The running total is a dash only while it is 0 and the period adds nothing. After a plan
        // of +50, a following period with actual sums but no plan shows 50 again.
        const std::string planRunning =
            planEmpty && planCumulative == 0 ? "-" : money(planCumulative);
        const std::string factRunning =
            factEmpty && factCumulative == 0 ? "-" : money(factCumulative);
        if (showPlan) {
            // With plans shown, one side is enough to print the row, and the empty side then
            // appears as dashes.
            if (planEmpty && factEmpty) {
                continue;
            }
            table += HtmlText::filled(
                kPlanRow,
                {label(i), planColour(pi), dashed(pi), actualColour(fi), dashed(fi), planColour(po),
                 dashed(po), actualColour(fo), dashed(fo), planColour(pi - po), planDifference,
                 actualColour(fi - fo), factDifference, planColour(planCumulative), planRunning,
                 actualColour(factCumulative), factRunning});
        } else {
            // Without plans, a period that has only planned amounts is left out.
            if (factEmpty) {
                continue;
            }
            table += HtmlText::filled(
                kActualRow,
                {label(i), actualColour(fi), dashed(fi), actualColour(fo), dashed(fo),
                 actualColour(fi - fo), factDifference, actualColour(factCumulative), factRunning});
        }
    }

    // With no rows there is no totals line to close the table, so it is closed here and the page
    // shows the header alone.
    if (rows.empty()) {
        table += "</table>";
    } else if (showPlan) {
        // The third totals column reuses the running totals: after the last row they equal all
        // income minus all outcome. Income of 100 and 50 with outcomes of 30 and 40 gives 70, then
        // 80. It is a dash only if both sums of its side are 0.
        const bool planTotalsEmpty = planIncomeTotal == 0 && planOutcomeTotal == 0;
        const bool factTotalsEmpty = factIncomeTotal == 0 && factOutcomeTotal == 0;
        table += HtmlText::filled(
            kPlanTotals, {text("InOutcomeTotalTitle"), dashed(planIncomeTotal),
                          dashed(factIncomeTotal), dashed(planOutcomeTotal),
                          dashed(factOutcomeTotal), planTotalsEmpty ? "-" : money(planCumulative),
                          factTotalsEmpty ? "-" : money(factCumulative)});
    } else {
        const bool factTotalsEmpty = factIncomeTotal == 0 && factOutcomeTotal == 0;
        table += HtmlText::filled(kActualTotals, {text("InOutcomeTotalTitle"),
                                                  dashed(factIncomeTotal), dashed(factOutcomeTotal),
                                                  factTotalsEmpty ? "-" : money(factCumulative)});
    }

    const auto savedBegin =
        profileSettings ? profileSettings->savedReportBeginDate() : std::nullopt;
    // The line under the heading stays empty unless both report dates are saved.
    const std::string period =
        savedBegin && savedEnd ? periodText(*savedBegin, *savedEnd, 300) : std::string();
    // The table is already finished HTML, so it is passed as markup, unlike the heading and the
    // period, which are plain text.
    return HtmlText::filled(kCashFlowPage,
                            {text("CashFlowReportMailHeader"), period, Markup::markup(table)});
}

// MARK: Asset page

std::string ReportWriters::createAssetsCashFlowReportString(
    bool largeType, const DetailAssetsReportItem& detailAssets) {
    using namespace cash_flow_text;
    // The page is built in local strings and returned whole; a standard exception on the way gives
    // an empty string, not half a page.
    try {
        const auto currency = defaultCurrency();
        const auto money = [&](double amount) {
            return RoundingMethods::bankingRoundingString(amount, currency.get());
        };
        // This is a piece of a tag, not text for the reader, so it goes in as markup. The small
        // type leaves it empty and the table keeps its default size.
        const auto typeStyle = Markup::markup(largeType ? "style=\"font-size:30pt;\"" : "");

        // The first table holds three ready figures of the report item: current value, debt and
        // equity. They are printed as given; equity is not worked out here from the other two.
        std::string values = HtmlText::filled(kAssetTableStart, {typeStyle});
        values += HtmlText::filled(kCurrentValueRow,
                                   {text("CurrentValue"), assetColour(detailAssets.currentValue),
                                    money(detailAssets.currentValue)});
        values += HtmlText::filled(kValuePartRow, {text("CreditCardSumCellTitle"),
                                                   assetColour(detailAssets.currentValueDebt),
                                                   money(detailAssets.currentValueDebt)});
        values += HtmlText::filled(kValuePartRow,
                                   {text("Equity"), assetColour(detailAssets.currentValueEquity),
                                    money(detailAssets.currentValueEquity)});
        values += "</table>";

        std::string flows = HtmlText::filled(kFlowTableStart, {typeStyle, text("Inflows")});
        double inflows = 0;
        // The total grows with the rows printed, so a missing entry is absent from both. With no
        // entries the total row still appears, as a zero amount.
        for (const auto& entry : detailAssets.incomeArray) {
            if (!entry) {
                continue;
            }
            inflows += entry->sum;
            flows += HtmlText::filled(kInflowRow,
                                      {entry->name, assetColour(entry->sum), money(entry->sum)});
        }
        flows += HtmlText::filled(
            kInflowTotal, {text("InOutcomeTotalTitle"), assetColour(inflows), money(inflows)});
        // Goes on in the table of the inflows; only a new title row separates the two lists.
        flows += HtmlText::filled(kOutflowTitle, {text("Outflows")});
        double outflows = 0;
        for (const auto& entry : detailAssets.outcomeArray) {
            if (!entry) {
                continue;
            }
            outflows += entry->sum;
            flows += HtmlText::filled(kOutflowRow,
                                      {entry->name, assetColour(entry->sum), money(entry->sum)});
        }
        flows += HtmlText::filled(
            kOutflowTotal, {text("InOutcomeTotalTitle"), assetColour(outflows), money(outflows)});
        // Added, not subtracted as on the cash-flow page, so outflow entries have to be negative
        // to lower the total: 300 in and -120 out give 180.
        const double overall = inflows + outflows;
        flows += HtmlText::filled(kGrandTotal,
                                  {text("OverAllTotal"), assetColour(overall), money(overall)});
        flows += "</table>";

        auto profileSettings = settings();
        const auto begin = profileSettings ? profileSettings->savedReportBeginDate() : std::nullopt;
        const auto end = profileSettings ? profileSettings->savedReportEndDate() : std::nullopt;
        // As on the cash-flow page, one missing report date leaves the period empty, and the page
        // is still produced.
        const std::string period = begin && end ? periodText(*begin, *end, 300) : std::string();
        // The seven values follow the template: heading style, item name, period and value table,
        // then title style, title and flow table. The two tables and the styles are markup; the
        // names are passed as plain text.
        return HtmlText::filled(
            kAssetPage,
            {Markup::markup(largeType ? "style=\"font-size:40pt;\""
                                      : "style=\"text-align:center;\""),
             detailAssets.itemName, period, Markup::markup(values),
             Markup::markup(largeType ? "style=\"font-size:40pt;\"" : "style=\"align=center;\""),
             text("ReportTypeBudgetName"), Markup::markup(flows)});
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace orv
