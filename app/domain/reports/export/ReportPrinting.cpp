#include "app/domain/reports/export/ReportPrinting.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <system_error>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Formatters.h"
#include "app/core/model/Money.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/ReportTransactionsPdf.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/PrintInteractionController.h"

namespace orv {

namespace report_printing {

constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kBottomMargin = 30;
constexpr double kMinimumRowHeight = 30;
constexpr double kDegree = std::numbers::pi / 180;

const cg::PangoTextMeasurer& measurer() {
    static const cg::PangoTextMeasurer shared;
    return shared;
}

std::string text(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

fnd::Font regular(double size) {
    return fnd::Font("HelveticaNeue", size);
}
fnd::Font bold(double size) {
    return fnd::Font("HelveticaNeue-Bold", size);
}

fnd::TextAttributes attributesOf(const fnd::Font& font, fnd::TextAlignment alignment,
                                 fnd::LineBreakMode lineBreak = fnd::LineBreakMode::WordWrapping,
                                 cg::Color color = cg::Color(0, 0, 0, 1)) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color.rgba();
    fnd::ParagraphStyle style;
    style.alignment = alignment;
    style.lineBreakMode = lineBreak;
    attributes.paragraphStyle = style;
    return attributes;
}

// The size of a text wrapped at `width` with unbounded height.
fnd::Size sizeString(const std::string& value, const fnd::TextAttributes& attributes,
                     double width) {
    if (value.empty()) {
        return {};
    }
    const fnd::Rect r = measurer().boundingRectWithSize(
        value, {width, 0}, fnd::kStringDrawingUsesLineFragmentOrigin, attributes);
    return {std::ceil(r.width()), std::ceil(r.height())};
}

std::string accountNameOf(const std::shared_ptr<Balance>& account) {
    return account ? account->name() : std::string();
}

}  // namespace report_printing

// The context of one document and its current page.
struct ReportPrinting::Drawing {
    std::shared_ptr<cg::Context> context;

    int pages = 1;

    void newPage() {
        context->beginPDFPage({report_printing::kPageWidth, report_printing::kPageHeight});
        ++pages;
    }
    void text(const std::string& value, const fnd::Rect& rect,
              const fnd::TextAttributes& attributes) {
        if (!value.empty() && rect.width() > 0 && rect.height() > 0) {
            context->drawText(value, rect, attributes);
        }
    }
    // A text on one line whose top centre is at (x, y).
    void centred(const std::string& value, double x, double y, const fnd::Font& font) {
        const auto attributes = report_printing::attributesOf(font, fnd::TextAlignment::Left);
        const fnd::Size size = report_printing::measurer().sizeOfString(value, font);
        context->drawText(value, {x - size.width / 2, y}, attributes);
    }
    void line(double x1, double y1, double x2, double y2, const cg::Color& color) {
        context->saveGState();
        context->setStrokeColor(color);
        context->setLineWidth(1);
        context->beginPath();
        context->moveToPoint(x1, y1);
        context->addLineToPoint(x2, y2);
        context->strokePath();
        context->restoreGState();
    }
};

ReportPrinting::ReportPrinting(std::shared_ptr<DiagramReportItemLogic> engine)
    : engine_(std::move(engine)) {}

ReportPrinting::~ReportPrinting() = default;

std::shared_ptr<DatabaseProvider> ReportPrinting::provider() const {
    return engine_ ? std::dynamic_pointer_cast<DatabaseProvider>(engine_->provider()) : nullptr;
}

std::shared_ptr<SettingsHandler> ReportPrinting::settings() const {
    auto owner = provider();
    return owner ? std::dynamic_pointer_cast<SettingsHandler>(owner->settingsHandler()) : nullptr;
}

std::shared_ptr<Currency> ReportPrinting::defaultCurrency() const {
    auto owner = provider();
    auto currencies = owner ? owner->getLogic<CurrencyLogic>() : nullptr;
    return currencies ? currencies->getDefaultCurrency() : nullptr;
}

// MARK: - The print file

std::filesystem::path ReportPrinting::pdfPrintFileName() const {
    auto owner = provider();
    const auto folder = owner ? owner->accountPath() : std::nullopt;
    const std::string displayName =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName").stringOr("");
    const std::string name =
        displayName + " - " + report_printing::text("TransactionsPageTitle") + ".pdf";
    return folder ? *folder / name : std::filesystem::path(name);
}

bool ReportPrinting::createPdf(int64_t mode) {
    auto handler = settings();
    if (!handler) {
        return false;
    }
    return createPdf(mode, ReportParameters::fromSettings(*handler));
}

bool ReportPrinting::createPdf(int64_t mode, const ReportParameters& filters) {
    return createPdf(mode, filters, std::nullopt);
}

bool ReportPrinting::createPdf(int64_t mode, const ReportParameters& filters,
                               const std::optional<std::pair<fnd::Date, fnd::Date>>& chartsPeriod) {
    const auto path = pdfPrintFileName();
    if (mode == kTransactionsReport) {
        return writeTransactionsReport(filters, path);
    }
    return writeChartsAndTransactions(mode, filters, chartsPeriod, path);
}

std::shared_ptr<ui::PrintInteractionController> ReportPrinting::printReport(int64_t mode) {
    if (!createPdf(mode)) {
        return nullptr;
    }
    const auto path = pdfPrintFileName();
    if (!ui::PrintInteractionController::canPrintURL(path)) {
        return nullptr;
    }
    auto controller = ui::PrintInteractionController::sharedPrintController();
    ui::PrintInfo info;
    info.outputType = ui::PrintInfo::OutputType::General;
    info.jobName = kPrintJobName;
    info.duplex = ui::PrintInfo::Duplex::None;
    controller->setPrintInfo(info);
    controller->setPrintingItem(path);
    return controller;
}

void ReportPrinting::completePrint() {
    std::error_code ignored;
    std::filesystem::remove(pdfPrintFileName(), ignored);
}

std::optional<std::filesystem::path> ReportPrinting::fileNameExportPdf(int64_t mode) {
    auto handler = settings();
    if (!handler) {
        return std::nullopt;
    }
    return fileNameExportPdf(mode, ReportParameters::exportFromSettings(*handler), std::nullopt);
}

std::optional<std::filesystem::path> ReportPrinting::fileNameExportPdf(
    int64_t mode, const ReportParameters& filters,
    const std::optional<std::pair<fnd::Date, fnd::Date>>& chartsPeriod) {
    if (!createPdf(mode, filters, chartsPeriod)) {
        return std::nullopt;
    }
    return pdfPrintFileName();
}

bool ReportPrinting::writeTransactionsReport(const ReportParameters& filters,
                                             const std::filesystem::path& path) {
    if (!engine_ || !filters.beginDate || !filters.endDate) {
        return false;
    }
    ReportTransactionsPdf pdf(engine_->dataTransactions(filters), *filters.beginDate,
                              *filters.endDate, provider());
    pdf.setCategorySelection(filters.lists.categories);
    return pdf.generatePdfAtPath(path.string());
}

// MARK: - Rings and transactions

bool ReportPrinting::writeChartsAndTransactions(
    int64_t mode, const ReportParameters& filters,
    const std::optional<std::pair<fnd::Date, fnd::Date>>& chartsPeriod,
    const std::filesystem::path& path) {
    using namespace report_printing;
    auto handler = settings();
    if (!engine_ || !handler) {
        return false;
    }
    const fnd::Date begin = chartsPeriod ? chartsPeriod->first : handler->exportBeginDate();
    const fnd::Date end = chartsPeriod ? chartsPeriod->second : handler->exportEndDate();
    ReportParameters period = filters;
    period.beginDate = begin;
    period.endDate = end;
    const Transactions transactions = engine_->dataTransactions(period);

    Drawing d;
    d.context = cg::Context::createPDF({kPageWidth, kPageHeight});
    if (!d.context) {
        OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Error creating PDF");
        return false;
    }

    // The heading: the period in full dates.
    fnd::DateFormatter dates;
    dates.setDateStyle(fnd::DateFormatterStyle::Full);
    dates.setTimeStyle(fnd::DateFormatterStyle::None);
    d.centred(dates.stringFromDate(begin) + " - " + dates.stringFromDate(end), kPageWidth / 2,
              30, regular(10));

    double y = 60;
    if (mode == kChartsAndTransactions) {
        const auto roots = engine_->dataPlanActual(begin, end);
        auto itemsOf = [&](size_t index) {
            Items items;
            if (index < roots.size() && roots[index]) {
                for (const auto& item : roots[index]->items()) {
                    if (auto row = std::dynamic_pointer_cast<DiagramReportItem>(item)) {
                        items.push_back(row);
                    }
                }
            }
            return items;
        };
        const Items incomes = itemsOf(0);
        const Items expenses = itemsOf(1);
        // Which sides the report filter's kinds (transfers aside) ask for.
        bool anyIncome = false;
        bool anyExpense = false;
        bool typesChosen = false;
        for (const auto& type : filters.lists.transactionTypes) {
            if (!type || type->identifier() == Transaction::kTransfer) {
                continue;
            }
            typesChosen = true;
            (type->isIncome() ? anyIncome : anyExpense) = true;
        }
        y = 30;
        const double expenseTotal = getTotal(expenses);
        if (!(typesChosen && !anyExpense) && !Money(expenseTotal).isZero()) {
            y = drawRect(d, {0, 30, kPageWidth, kPageHeight}, expenses, false) + 30;
        }
        const double incomeTotal = getTotal(incomes);
        if ((anyIncome || !typesChosen) && !Money(incomeTotal).isZero()) {
            const double reserve = std::max(35.0, std::min(kPageWidth, kPageHeight) / 2);
            if (kPageHeight < y + reserve) {
                d.newPage();
                y = 0;
            }
            y += drawRect(d, {0, y, kPageWidth, kPageHeight}, incomes, true);
        }
    }
    if (!transactions.empty()) {
        if (kPageHeight < y + 150) {
            d.newPage();
            y = 30;
        }
        drawPdfTransactionArray(d, transactions, {30, 0, kPageWidth - 60, kPageHeight}, y);
    }

    const fnd::Data document = d.context->finishPDF();
    d.context.reset();
    if (document.empty()) {
        OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Error creating PDF");
        return false;
    }
    const bool written = !OVFilesUtils::writePrivateFile(
        path, std::string_view(reinterpret_cast<const char*>(document.bytes()), document.length()));
    if (!written) {
        OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Error creating PDF");
    }
    return written;
}

double ReportPrinting::getTotal(const Items& items) {
    double total = 0;
    for (const auto& item : items) {
        total += item ? item->factValue() : 0;
    }
    return total;
}

std::vector<ReportPrinting::Slice> ReportPrinting::slices(const Items& items) {
    std::vector<Slice> out;
    const double total = getTotal(items);
    if (!(total > 0)) {
        return out;
    }
    double angle = 0;
    bool gapped = true;
    for (const auto& item : items) {
        if (!item || !(item->factValue() > 0)) {
            continue;
        }
        const double sweep = 2 * std::numbers::pi * item->factValue() / total;
        // From the first slice too thin for its gaps on, none is shortened.
        if (sweep <= 1.4 * report_printing::kDegree) {
            gapped = false;
        }
        out.push_back({angle, angle + sweep, gapped});
        angle += sweep;
    }
    return out;
}

std::string ReportPrinting::currencyText(double amount) const {
    fnd::NumberFormatter formatter;
    formatter.setNumberStyle(fnd::NumberFormatter::Style::CurrencyAccounting);
    formatter.setMaximumFractionDigits(2);
    if (auto currency = defaultCurrency()) {
        formatter.setCurrencySymbol(currency->symbol());
    }
    return formatter.stringFromNumber(amount);
}

double ReportPrinting::drawRect(Drawing& d, const fnd::Rect& rect, const Items& unsorted,
                                bool isIncome) {
    using namespace report_printing;
    Items items = unsorted;
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a->factValue() > b->factValue();
    });
    items = DiagramReportItemLogic::sortedArrayByAsc(items, false);
    const double W = rect.width();
    const double H = rect.height();
    const double T = rect.origin.y;

    d.centred(text(isIncome ? "IncomeTitle" : "OutcomeTitle"), W / 2, T + 30, regular(15));

    const double R = std::min(W, H) * 0.25 - 25;
    const double cx = R + 30;
    const double cy = T + 30 + R + 30;
    const double inner = R * 0.667;
    const auto pieces = slices(items);
    size_t piece = 0;
    for (const auto& item : items) {
        if (!item || !(item->factValue() > 0) || piece >= pieces.size()) {
            continue;
        }
        const Slice& s = pieces[piece++];
        const double outerGap = s.gapped ? 0.5 * kDegree : 0;
        const double innerGap = s.gapped ? 0.7 * kDegree : 0;
        auto& c = *d.context;
        c.saveGState();
        c.setFillColor(item->color().value_or(cg::Color(0.5, 0.5, 0.5, 1)));
        c.beginPath();
        c.addArc(cx, cy, R, s.start + outerGap, s.end - outerGap, true);
        c.addArc(cx, cy, inner, s.end - innerGap, s.start + innerGap, false);
        c.closePath();
        c.fillPath();
        c.restoreGState();
    }

    const double total = getTotal(items);
    if (total > 0) {
        d.centred(text("InOutcomeTotalTitle"), cx, cy - 20, regular(15));
        d.centred(currencyText(total), cx, cy, regular(15));
    } else {
        d.centred(text("NoTransactionsTitle"), cx, cy, regular(15));
    }

    // The legend beside the ring.
    fnd::NumberFormatter percent;
    percent.setNumberStyle(fnd::NumberFormatter::Style::Percent);
    percent.setPositiveFormat("0.00%;0.00%;-0.00%");
    const cg::Color darkGrey(1.0 / 3, 1.0 / 3, 1.0 / 3, 1);
    const double x = W / 2 + 60;
    const double width = W / 2 - 70;
    double y = cy - R;
    std::vector<DiagramReportItemPtr> shown;
    for (const auto& item : items) {
        if (item && item->factValue() > 0) {
            shown.push_back(item);
        }
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto& item = shown[i];
        d.context->saveGState();
        d.context->setFillColor(item->color().value_or(cg::Color(0.5, 0.5, 0.5, 1)));
        d.context->fillRect({x, y + 1, 30, 29});
        d.context->restoreGState();
        d.context->drawText(item->name(), {x + 35, y + 2},
                            attributesOf(regular(11), fnd::TextAlignment::Left));
        const auto grey =
            attributesOf(regular(11), fnd::TextAlignment::Left, fnd::LineBreakMode::WordWrapping,
                         darkGrey);
        d.context->drawText(currencyText(item->factValue()), {x + 35, y + 18}, grey);
        const std::string share = percent.stringFromNumber(item->factValue() / total);
        const double shareWidth = measurer().sizeOfString(share, regular(11)).width;
        d.context->drawText(share, {x + width - 20 - shareWidth, y + 18}, grey);
        y += 35;
        if (y + 35 > H - kBottomMargin && i + 1 < shown.size()) {
            d.newPage();
            y = 30;
        }
    }
    return std::max(y, cy + R - T);
}

std::vector<double> ReportPrinting::columnWidths(double innerWidth) {
    // Date, check number, payee, category, description, account, amount.
    static constexpr double kShares[] = {56, 35, 70, 100, 105, 90, 70};
    std::vector<double> out;
    for (double share : kShares) {
        out.push_back(std::round(innerWidth * share / 526));
    }
    return out;
}

double ReportPrinting::drawTitle(Drawing& d, const fnd::Rect& rect, double y) {
    using namespace report_printing;
    static const char* const kKeys[] = {"DateItem",         "#",
                                        "PayeeTitle",       "CategoryTypeName",
                                        "DescriptionCellTitle", "CashFlowCellName",
                                        "SumCellTitle"};
    const auto widths = columnWidths(rect.width() - 6);
    double x = rect.origin.x + 3;
    for (size_t i = 0; i < widths.size(); ++i) {
        const bool right = i + 1 == widths.size();
        const std::string title = std::string(kKeys[i]) == "#" ? "#" : text(kKeys[i]);
        const auto attributes =
            attributesOf(bold(10), right ? fnd::TextAlignment::Right : fnd::TextAlignment::Left,
                         fnd::LineBreakMode::CharWrapping);
        d.text(title, {x, y, widths[i], 30}, attributes);
        const double textHeight = sizeString(title, attributes, widths[i]).height;
        d.line(x, y + textHeight, x + widths[i] + (right ? 3 : 0), y + textHeight,
               cg::Color(0, 0, 0, 1));
        x += widths[i];
    }
    return y + 30;
}

double ReportPrinting::indentIfNeedCurrentY(Drawing& d, double y, double indent,
                                            const fnd::Rect& rect) {
    if (y + indent <= rect.height() - report_printing::kBottomMargin) {
        return y;
    }
    d.newPage();
    drawTitle(d, rect, 30);
    return 60;
}

double ReportPrinting::indentCurrentY(Drawing& d, double y, double indent, const fnd::Rect& rect) {
    if (y + indent <= rect.height() - report_printing::kBottomMargin) {
        return y + indent;
    }
    d.newPage();
    drawTitle(d, rect, 30);
    return 60;
}

void ReportPrinting::drawPdfTransactionArray(Drawing& d, const Transactions& transactions,
                                             const fnd::Rect& rect, double y) {
    std::map<int, Transactions> groups;
    for (const auto& t : transactions) {
        if (t) {
            groups[t->transactionTypeIdentifier()].push_back(t);
        }
    }
    for (int kind = 0; kind <= 6; ++kind) {
        const auto found = groups.find(kind);
        if (found == groups.end() || found->second.empty()) {
            continue;
        }
        const std::string title =
            kind == 0 ? report_printing::text("OutcomeTitle")
                      : report_printing::text(("TransactionType_" + std::to_string(kind)).c_str());
        y += drawArray(d, found->second, y, title, rect);
    }
}

double ReportPrinting::drawArray(Drawing& d, const Transactions& transactions, double start,
                                 const std::string& title, const fnd::Rect& rect) {
    using namespace report_printing;
    const auto heading = attributesOf(regular(15), fnd::TextAlignment::Center);
    const double headingHeight = sizeString(title, heading, rect.width()).height;
    d.text(title, {rect.origin.x, start + (45 - headingHeight) / 2, rect.width(), headingHeight},
           heading);

    const int page = d.pages;
    double y = indentCurrentY(d, start, 45, rect);
    if (d.pages == page) {
        drawTitle(d, rect, y);
        y += 15;
    }
    // Otherwise the new page's header row is the section's, and its rows start at 60.

    const double inner = rect.width() - 6;
    const double left = rect.origin.x + 3;
    const double right = left + inner;
    const auto widths = columnWidths(inner);
    const auto cellAttributes = attributesOf(regular(10), fnd::TextAlignment::Left);
    const auto amountAttributes = attributesOf(regular(10), fnd::TextAlignment::Right);
    // The default currency is looked up once for the whole table, not once a row.
    const auto currency = defaultCurrency();
    double total = 0;
    double secondTotal = 0;
    bool transfer = false;
    for (const auto& t : transactions) {
        const std::vector<std::string> cells = {dateStringForPdf(*t),
                                                t->checkNumber(),
                                                payeeStringForPdf(*t),
                                                categoryStringForPdf(*t),
                                                t->description(),
                                                cashStringForPdf(*t),
                                                sumStringForPdf(*t, currency.get())};
        double height = kMinimumRowHeight;
        std::vector<fnd::Size> sizes;
        for (size_t i = 0; i < cells.size(); ++i) {
            const bool amount = i + 1 == cells.size();
            sizes.push_back(sizeString(cells[i], amount ? amountAttributes : cellAttributes,
                                       amount ? widths[i] : widths[i] - 3));
            height = std::max(height, sizes.back().height);
        }
        y = indentIfNeedCurrentY(d, y, height, rect);
        if (y > 60) {
            d.line(left, y, right, y, cg::Color(0.5, 0.5, 0.5, 1));
        }
        double x = left;
        for (size_t i = 0; i + 1 < cells.size(); ++i) {
            d.text(cells[i], {x, y + (height - sizes[i].height) / 2, widths[i] - 3, sizes[i].height},
                   cellAttributes);
            x += widths[i];
        }
        // The amount ends at the inner right edge unless it needs more room than the account
        // column leaves, then it starts just after the account cell.
        const fnd::Size amountSize = sizes.back();
        const double accountEnd = x - 3;
        double amountX = right - std::max(amountSize.width, widths.back());
        double amountWidth = std::max(amountSize.width, widths.back());
        if (amountX < accountEnd + 3) {
            amountX = accountEnd + 3;
            amountWidth = std::max(0.0, right - amountX);
            amountWidth = std::max(amountWidth, amountSize.width);
        }
        d.text(cells.back(), {amountX, y + (height - amountSize.height) / 2, amountWidth,
                              amountSize.height},
               amountAttributes);
        y = indentCurrentY(d, y, height, rect);
        total += t->defaultCurrencySum();
        secondTotal += t->defaultCurrencySecondSum();
        transfer |= t->transactionTypeIdentifier() == Transaction::kTransfer;
    }

    // The total row.
    const auto totalAttributes = attributesOf(bold(10), fnd::TextAlignment::Right);
    const std::string totalText = totalString(total, secondTotal, transfer, currency.get());
    const double amountColumn = widths.back();
    const double naturalWidth = sizeString(totalText, totalAttributes, kPageWidth).width;
    const double cellWidth = std::min(std::max(amountColumn, naturalWidth), amountColumn + 3);
    const fnd::Size totalSize = sizeString(totalText, totalAttributes, cellWidth);
    const double height = std::max(kMinimumRowHeight, totalSize.height);
    y = indentIfNeedCurrentY(d, y, height, rect);
    d.line(left, y, right, y, cg::Color(0, 0, 0, 1));
    const double cellX = right - cellWidth;
    d.text(totalText, {cellX, y + (height - totalSize.height) / 2, cellWidth, totalSize.height},
           totalAttributes);
    const std::string label = text("InOutcomeTotalTitle");
    const fnd::Size labelSize = sizeString(label, totalAttributes, kPageWidth);
    d.text(label,
           {cellX - 6 - labelSize.width, y + (height - labelSize.height) / 2, labelSize.width,
            labelSize.height},
           totalAttributes);
    y = indentCurrentY(d, y, height, rect);
    return y - start;
}

// MARK: - Cell texts

std::string ReportPrinting::dateStringForPdf(const Transaction& t) const {
    auto owner = provider();
    auto formatters =
        owner ? std::dynamic_pointer_cast<Formatters>(owner->formatters()) : nullptr;
    if (!formatters) {
        formatters = std::make_shared<Formatters>();
    }
    return t.date() ? formatters->shortDateString(*t.date()) : std::string();
}

std::string ReportPrinting::sumStringForPdf(const Transaction& t) const {
    return sumStringForPdf(t, defaultCurrency().get());
}

std::string ReportPrinting::sumStringForPdf(const Transaction& t, const Currency* currency) const {
    const bool decimals = AppWideSettings::alwaysDisplayDecimalFractionPartOnReports();
    std::string out =
        RoundingMethods::bankingRoundingString(t.defaultCurrencySum(), currency, decimals);
    if (t.transactionTypeIdentifier() == Transaction::kTransfer) {
        out += " -> " + RoundingMethods::bankingRoundingString(t.defaultCurrencySecondSum(),
                                                               currency, decimals);
    }
    return out;
}

std::string ReportPrinting::cashStringForPdf(const Transaction& t) const {
    std::string out = report_printing::accountNameOf(t.cashFlow());
    if (auto second = t.secondCashFlow()) {
        out += " -> " + second->name();
    }
    return out;
}

std::string ReportPrinting::categoryStringForPdf(const Transaction& t) const {
    std::string out = t.splitCategoryTitle();
    for (const auto& account : {t.assets(), t.liabilities()}) {
        if (account) {
            out += (out.empty() ? "" : "\n") + account->name();
        }
    }
    return out;
}

std::string ReportPrinting::payeeStringForPdf(const Transaction& t) const {
    auto payee = t.payee();
    return payee ? payee->name() + " " + payee->descriptionPayee() : std::string();
}

std::string ReportPrinting::totalString(double total, double secondTotal,
                                        bool existTransfer) const {
    return totalString(total, secondTotal, existTransfer, defaultCurrency().get());
}

std::string ReportPrinting::totalString(double total, double secondTotal, bool existTransfer,
                                        const Currency* currency) const {
    const bool decimals = AppWideSettings::alwaysDisplayDecimalFractionPartOnReports();
    std::string out = RoundingMethods::bankingRoundingString(total, currency, decimals);
    if (existTransfer) {
        out += " -> " + RoundingMethods::bankingRoundingString(secondTotal, currency, decimals);
    }
    return out;
}

}  // namespace orv
