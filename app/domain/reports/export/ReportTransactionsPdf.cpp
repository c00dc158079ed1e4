/*
 * Builds a printable report of transactions for a period and writes it as a PDF. The constructor
 * sorts the rows into sections by transaction kind; generatePdfAtPath then walks the sections in a
 * fixed order, drawing a title, column headers, one table row per transaction and a total. Drawing
 * shares one cursor, currentContentRect_, the part of the current page still free: a step first
 * asks for room, which may start a new page, then draws at the cursor's top and moves it down.
 * Column widths are settled per section before its first row is drawn, and right-to-left layouts
 * mirror the column positions.
 */
#include "app/domain/reports/export/ReportTransactionsPdf.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/Environment.h"

namespace orv {

namespace {

// Margin on all four sides in PDF points; at 72 points to the inch this is half an inch.
constexpr double kPdfMargin = 36;
// Printed where a transaction has no cash flow account, or a transfer has no second one, so the
// cell does not look accidentally blank.
const std::string kPdfNoAccount = "...";

// The table is measured exactly as Pango lays it out when drawing, whatever measurer the
// interface registered.
const cg::PangoTextMeasurer& pdfMeasurer() {
    // Constructed on first use and then shared by every measurement in this report.
    static const cg::PangoTextMeasurer shared;
    return shared;
}

std::string pdfText(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// Gives an empty text for a missing account, unlike the cash flow columns, which print
// kPdfNoAccount instead.
std::string pdfAccountName(const std::shared_ptr<Balance>& account) {
    return account ? account->name() : std::string();
}

// Sets up a new formatter on each call, which is fine for the two dates of the report title. Table
// cells go through the reused shortDates_ instead.
std::string pdfDateText(fnd::Date date, fnd::DateFormatterStyle style) {
    fnd::DateFormatter formatter;
    formatter.setDateStyle(style);
    formatter.setTimeStyle(fnd::DateFormatterStyle::None);
    return formatter.stringFromDate(date);
}

// Kinds 3 and 4 have their second account in assets(), kinds 5 and 6 in liabilities(). The two
// predicates drive both the column title and the cell text, so they must stay in step with the
// switches on kind further down.
bool pdfIsAssetKind(int kind) {
    return kind == 3 || kind == 4;
}
bool pdfIsLiabilityKind(int kind) {
    return kind == 5 || kind == 6;
}

}  // namespace

// Wraps plain transactions as stored rows and drops null entries. A record without a date gets a
// default Date, but that value is not printed: generated is false, so stringValueFromRow reads the
// date from the record and leaves the cell empty.
ReportTransactionsPdf::Rows ReportTransactionsPdf::rowsOfTransactions(
    const Transactions& transactions) {
    Rows rows;
    rows.reserve(transactions.size());
    for (const auto& t : transactions) {
        if (t) {
            rows.push_back({t, t->date().value_or(fnd::Date()), t->primaryKey(), false});
        }
    }
    return rows;
}

ReportTransactionsPdf::ReportTransactionsPdf(const Transactions& transactions, fnd::Date startDate,
                                             fnd::Date endDate,
                                             std::shared_ptr<DatabaseProvider> profile)
    : ReportTransactionsPdf(rowsOfTransactions(transactions), startDate, endDate,
                            std::move(profile)) {}

// Loads the settings and fonts, derives the line heights from those fonts, then files the rows
// into sections. Without a profile, defaultCurrency_ and reportCategories_ keep their initial
// state and the report can still be built.
ReportTransactionsPdf::ReportTransactionsPdf(const Rows& rows, fnd::Date startDate,
                                             fnd::Date endDate,
                                             std::shared_ptr<DatabaseProvider> profile)
    : profile_(std::move(profile)),
      alwaysDisplayDecimals_(AppWideSettings::alwaysDisplayDecimalFractionPartOnReports()),
      rightToLeft_(ui::Environment::current().isRightToLeft()),
      pageContentRect_(kPdfMargin, kPdfMargin, kPageWidth - 2 * kPdfMargin, kPageHeight - 2 * kPdfMargin),
      currentContentRect_(pageContentRect_),
      transactionTypeIdentifiers_{0, 1, 2, 4, 3, 6, 5},
      titleFont_(UIFontOrvane::pdfReportTitleFont()),
      sectionTitleFont_(UIFontOrvane::pdfReportTableHeaderFont()),
      columnHeaderFont_(UIFontOrvane::pdfReportTableColumnHeaderFont()),
      cellFont_(UIFontOrvane::pdfReportTableCellFont()) {
    if (profile_) {
        if (auto currencies = profile_->getLogic<CurrencyLogic>()) {
            defaultCurrency_ = currencies->getDefaultCurrency();
        }
        if (auto settings =
                std::dynamic_pointer_cast<SettingsHandler>(profile_->settingsHandler())) {
            reportCategories_ = settings->reportsCategory().value_or(CategoryList{});
        }
    }
    // The gap between columns equals the height of one cell line, so it scales with the cell font.
    // It has to be set before widths are calculated or anything is drawn.
    columnSeparatorWidth_ = lineHeight(cellFont_);
    cellLineHeight_ = columnSeparatorWidth_;
    columnHeaderLineHeight_ = lineHeight(columnHeaderFont_);
    // Cell attributes are prepared once for the two alignments that columnAlignment can return,
    // rather than rebuilt for each cell.
    leftCellAttributes_ = stringAttributiesForFont(cellFont_, Alignment::Left);
    rightCellAttributes_ = stringAttributiesForFont(cellFont_, Alignment::Right);
    shortDates_ = std::make_unique<fnd::DateFormatter>();
    shortDates_->setDateStyle(fnd::DateFormatterStyle::Short);
    shortDates_->setTimeStyle(fnd::DateFormatterStyle::None);
    reportTitle_ = pdfDateText(startDate, fnd::DateFormatterStyle::Long) + " - " +
                   pdfDateText(endDate, fnd::DateFormatterStyle::Long);
    for (const Row& row : rows) {
        if (!row.record) {
            continue;
        }
        const int kind = row.record->transactionTypeIdentifier();
        // The kinds 0 to 6 are the ones listed in transactionTypeIdentifiers_ and given columns,
        // so a row filed here always belongs to a section that gets drawn. Rows of other kinds are
        // left out of the report.
        if (kind < 0 || kind > 6) {
            continue;
        }
        sectionDataSource_[kind].push_back(row);
        // A categorised asset or liability row is listed twice: in its own section and again among
        // expenses or income. For example, a kind 3 row with a category goes to section 3 and to
        // kExpense, while a kind 5 row goes to section 5 and to kIncome. Without a category it
        // stays in its own section.
        const bool categorised = row.record->firstCategoryInSplit() != nullptr;
        if (categorised && (kind == 3 || kind == 6)) {
            sectionDataSource_[Transaction::kExpense].push_back(row);
        } else if (categorised && (kind == 4 || kind == 5)) {
            sectionDataSource_[Transaction::kIncome].push_back(row);
        }
    }
}

ReportTransactionsPdf::~ReportTransactionsPdf() = default;

// Looks the section up without inserting it and returns a shared empty list when no row was filed
// under that kind, so callers can hold the result by reference.
const ReportTransactionsPdf::Rows& ReportTransactionsPdf::sectionTransactions(int kind) const {
    static const Rows kNone;
    auto it = sectionDataSource_.find(kind);
    return it == sectionDataSource_.end() ? kNone : it->second;
}

// MARK: - Writing the file

bool ReportTransactionsPdf::generatePdfAtPath(const std::string& path) {
    context_ = cg::Context::createPDF({kPageWidth, kPageHeight});
    if (!context_) {
        OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Error creating PDF");
        return false;
    }
    currentContentRect_ = pageContentRect_;
    drawReportTitle();
    for (int kind : transactionTypeIdentifiers_) {
        // A kind without rows is skipped completely, so it leaves neither a title nor a zero
        // total.
        const auto& section = sectionTransactions(kind);
        if (!section.empty()) {
            drawTransactions(section, kind);
        }
    }
    // The bytes must be taken before the context is released. Once it is reset, the drawing
    // helpers do nothing, since they test context_ first.
    const fnd::Data document = context_->finishPDF();
    context_.reset();
    // Checked before writing, so that an empty result does not replace a file already at the path.
    if (document.empty()) {
        OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Error creating PDF");
        return false;
    }

    // A reader never sees half a document: the bytes go to a temporary file beside the target,
    // which then replaces it in one step.
    const bool written = !OVFilesUtils::writePrivateFile(
        std::filesystem::path(path),
        std::string_view(reinterpret_cast<const char*>(document.bytes()), document.length()));
    if (!written) {
        OV_LOG(kLogFlagDebug, kOVLogContextGeneral, "Error creating PDF");
    }
    return written;
}

// MARK: - Pages and the cursor

bool ReportTransactionsPdf::needNewPage(double height) const {
    return currentContentRect_.height() < height;
}

// Returns true when a page was started, which lets drawTransaction repeat the column headers. It
// breaks at most once, so content taller than a full page still does not fit afterwards and has to
// be cut by the caller.
bool ReportTransactionsPdf::newPageIfNeeded(double height) {
    if (!needNewPage(height)) {
        return false;
    }
    newPage();
    return true;
}

// Resets the cursor to the full printable area even without a context, so position and page always
// change together.
void ReportTransactionsPdf::newPage() {
    if (context_) {
        context_->beginPDFPage({kPageWidth, kPageHeight});
    }
    currentContentRect_ = pageContentRect_;
}

// Moves the cursor down by the given height. The origin grows by what the size loses, so the
// bottom edge stays at the page's printable bottom: after 50 points, y goes from 36 to 86 and the
// free height drops by 50. If the height no longer fits, a new page starts and the height is
// dropped rather than carried over, so vertical space never appears at the top of a page.
void ReportTransactionsPdf::updateCurrentContentRect(double height) {
    if (newPageIfNeeded(height)) {
        return;
    }
    currentContentRect_.origin.y += height;
    currentContentRect_.size.height -= height;
}

void ReportTransactionsPdf::drawLineFromPoint(fnd::Point from, fnd::Point to) {
    if (!context_) {
        return;
    }
    // Colour and line width are set between save and restore so that they do not affect what is
    // drawn next.
    context_->saveGState();
    context_->setStrokeColor(UIColorOrvane::pdfReportTextColor().colorWithAlphaComponent(0.5));
    context_->setLineWidth(1);
    context_->beginPath();
    context_->moveToPoint(from.x, from.y);
    context_->addLineToPoint(to.x, to.y);
    context_->strokePath();
    context_->restoreGState();
}

// Empty texts and boxes without area are skipped here, so callers can pass blank cells straight
// from stringBounds, which gives a zero rectangle for them.
void ReportTransactionsPdf::drawText(const std::string& text, const fnd::Rect& rect,
                                     const fnd::TextAttributes& attributes) {
    if (context_ && !text.empty() && rect.width() > 0 && rect.height() > 0) {
        context_->drawText(text, rect, attributes);
    }
}

// MARK: - Text helpers

double ReportTransactionsPdf::lineHeight(const fnd::Font& font) {
    return pdfMeasurer().metricsForFont(font).lineHeight;
}

fnd::TextAttributes ReportTransactionsPdf::stringAttributiesForFont(const fnd::Font& font,
                                                                    Alignment alignment) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = UIColorOrvane::pdfReportTextColor().rgba();
    fnd::ParagraphStyle style;
    style.lineBreakMode = fnd::LineBreakMode::WordWrapping;
    // Leading and Trailing are fixed to left and right here, regardless of the interface
    // direction. Mirroring for right-to-left is decided earlier, in columnAlignment and
    // drawTotalAmount, which pass Left or Right.
    switch (alignment) {
        case Alignment::Center:
            style.alignment = fnd::TextAlignment::Center;
            break;
        case Alignment::Left:
        case Alignment::Leading:
            style.alignment = fnd::TextAlignment::Left;
            break;
        case Alignment::Right:
        case Alignment::Trailing:
            style.alignment = fnd::TextAlignment::Right;
            break;
        case Alignment::Fill:
            style.alignment = fnd::TextAlignment::Justified;
            break;
    }
    attributes.paragraphStyle = style;
    return attributes;
}

// Measures the text wrapped to the given width. The result always starts at the origin and is
// placed later by alignedRect.
fnd::Rect ReportTransactionsPdf::stringBounds(const std::string& text,
                                              const fnd::TextAttributes& attributes,
                                              fnd::Size size) {
    if (text.empty()) {
        return {};
    }
    const fnd::Rect r = pdfMeasurer().boundingRectWithSize(
        text, size, fnd::kStringDrawingUsesLineFragmentOrigin, attributes);
    // Rounded up so that the box is not a fraction narrower than the text, which could push its
    // last word onto another line when drawn. A measured width of 40.2 becomes 41.
    return fnd::Rect(0, 0, std::ceil(r.width()), std::ceil(r.height()));
}

// Places a measured box inside a frame. Fill takes the frame's extent on that axis; the other
// alignments keep the box's own size and move only its origin.
fnd::Rect ReportTransactionsPdf::alignedRect(const fnd::Rect& rect, const fnd::Rect& frame,
                                             Alignment horizontal, VerticalAlignment vertical) {
    fnd::Rect out = rect;
    switch (horizontal) {
        case Alignment::Center:
            out.origin.x = frame.origin.x + (frame.width() - rect.width()) / 2;
            break;
        case Alignment::Right:
        case Alignment::Trailing:
            out.origin.x = frame.origin.x + frame.width() - rect.width();
            break;
        case Alignment::Fill:
            out.origin.x = frame.origin.x;
            out.size.width = frame.width();
            break;
        default:
            out.origin.x = frame.origin.x;
            break;
    }
    switch (vertical) {
        case VerticalAlignment::Center:
            out.origin.y = frame.origin.y + (frame.height() - rect.height()) / 2;
            break;
        case VerticalAlignment::Top:
            out.origin.y = frame.origin.y;
            break;
        case VerticalAlignment::Bottom:
            out.origin.y = frame.origin.y + frame.height() - rect.height();
            break;
        case VerticalAlignment::Fill:
            out.origin.y = frame.origin.y;
            out.size.height = frame.height();
            break;
    }
    // Clamping comes after placement, so the origin still reflects the full size: a text 60 high
    // centred in a frame 40 high would start 10 above the frame. That is why drawTransaction
    // switches to Top for text taller than its cell.
    out.size.width = std::min(out.size.width, frame.width());
    out.size.height = std::min(out.size.height, frame.height());
    return out;
}

// MARK: - Columns and cell texts

std::vector<int> ReportTransactionsPdf::columnIdentifiersForTransactionTypeIdentifier(int kind) {
    switch (kind) {
        case 0:
        case 1:
            return {0, 6, 5, 3, 4, 1, 2};
        case 2:
            return {0, 6, 5, 4, 1, 2};
        case 3:
        case 4:
        case 5:
        case 6:
            return {0, 6, 5, 3, 4, 7, 1, 2};
        default:
            return {};
    }
}

std::string ReportTransactionsPdf::titleForColumnWithIdentifier(int column, int sectionKind) {
    switch (column) {
        case kDateColumn:
            return pdfText("DateItem");
        case kAccountColumn:
            return pdfText("CashFlowCellName");
        case kAmountColumn:
            return pdfText("SumCellTitle");
        case kCategoryColumn:
            return pdfText("CategoryTypeName");
        case kDescriptionColumn:
            return pdfText("DescriptionCellTitle");
        case kPayeeColumn:
            return pdfText("PayeeTitle");
        case kCheckNumberColumn:
            return "#";
        // The second account column is titled after the section, not the row, and has no title
        // outside kinds 3 to 6.
        case kSecondAccountColumn:
            if (pdfIsAssetKind(sectionKind)) {
                return pdfText("AssetsCellName");
            }
            if (pdfIsLiabilityKind(sectionKind)) {
                return pdfText("LiabilitiesCellName");
            }
            return {};
        default:
            return {};
    }
}

std::string ReportTransactionsPdf::titleForSectionWithTransactionTypeIdentifier(int kind) {
    return TransactionType::nameForIdentifier(kind);
}

std::string ReportTransactionsPdf::amountStringForValue(
    double value, const std::shared_ptr<Currency>& currency) const {
    return RoundingMethods::bankingRoundingString(value, currency.get(), alwaysDisplayDecimals_);
}

// Serves two places: the second account column of kinds 3 to 6, and the lower half of the account
// cell in a transfer row. A transfer without a second account shows kPdfNoAccount, while a missing
// asset or liability stays blank.
std::string ReportTransactionsPdf::secondAccountText(const Transaction& t) const {
    const int kind = t.transactionTypeIdentifier();
    if (pdfIsAssetKind(kind)) {
        return pdfAccountName(t.assets());
    }
    if (pdfIsLiabilityKind(kind)) {
        return pdfAccountName(t.liabilities());
    }
    if (kind == Transaction::kTransfer) {
        auto second = t.secondCashFlow();
        return second ? second->name() : kPdfNoAccount;
    }
    return {};
}

// The amount on the receiving side, in the currency of the account that receives it. The drawing
// code uses it for the lower half of a transfer's amount cell, and calculateColumnWidths must
// measure the same text.
std::string ReportTransactionsPdf::destinationAmountText(const Transaction& t) const {
    switch (t.transactionTypeIdentifier()) {
        case Transaction::kTransfer:
            return amountStringForValue(t.secondSum(), t.secondCurrency());
        case 3:
        case 4:
            return amountStringForValue(t.secondSum(), t.currencyFromBalance(t.assets()));
        case 5:
            return amountStringForValue(t.secondSum(), t.currencyFromBalance(t.liabilities()));
        case 6:
            return amountStringForValue(t.principal() + t.extraPayment(),
                                        t.currencyFromBalance(t.liabilities()));
        default:
            return {};
    }
}

// Gives the text of one cell. The section matters as well as the record, because a row listed in
// two sections can show a different amount in each.
std::string ReportTransactionsPdf::stringValueFromTransaction(const Transaction& t, int column,
                                                              int sectionKind) const {
    const int kind = t.transactionTypeIdentifier();
    switch (column) {
        case kDateColumn:
            return t.date() ? shortDates_->stringFromDate(*t.date()) : std::string();
        case kAccountColumn: {
            auto account = t.cashFlow();
            return account ? account->name() : kPdfNoAccount;
        }
        case kAmountColumn:
            // Both conditions are needed, since a categorised kind 6 row also appears under
            // expenses. With a principal of 200, an extra payment of 50 and a category sum of 30,
            // its own section shows 250 and the expense section shows 30.
            if (kind == 6 && sectionKind == 6) {
                // A liability payment in its own section: what went to the debt, in the debt's
                // currency.
                return amountStringForValue(t.principal() + t.extraPayment(),
                                            t.currencyFromBalance(t.liabilities()));
            }
            return amountStringForValue(t.sumFromCategoryArray(reportCategories_), t.currency());
        case kCategoryColumn: {
            if (kind == Transaction::kTransfer) {
                return TransactionType::nameForIdentifier(kind);
            }
            // Asset and liability rows show the first category of their split, or the name of
            // their kind if they have none. The remaining kinds use the record's own title with
            // the same fallback, so the cell does not depend on a category being set.
            if (kind >= 3 && kind <= 6) {
                auto category = t.firstCategoryInSplit();
                return category ? category->name() : TransactionType::nameForIdentifier(kind);
            }
            std::string title = t.titleString();
            return title.empty() ? TransactionType::nameForIdentifier(kind) : title;
        }
        case kDescriptionColumn:
            return t.description();
        case kPayeeColumn: {
            auto payee = t.payee();
            return payee ? payee->name() : std::string();
        }
        case kCheckNumberColumn:
            return t.checkNumber();
        case kSecondAccountColumn:
            return secondAccountText(t);
        default:
            return {};
    }
}

// Requires a non-null record; the constructor filters out rows without one before they reach a
// section.
std::string ReportTransactionsPdf::stringValueFromRow(const Row& row, int column,
                                                      int sectionKind) const {
    // A stored row's date is its record's; an occurrence's is its own.
    if (column == kDateColumn && row.generated) {
        return shortDates_->stringFromDate(row.date);
    }
    return stringValueFromTransaction(*row.record, column, sectionKind);
}

// The value added to the section total. It makes the same choice for kind 6 as the amount cell,
// but in the default currency, because the rows of a section may be in different currencies. A
// change to one of the two has to be made in the other, or the total will not match the rows.
double ReportTransactionsPdf::amountForTransaction(const Transaction& t, int sectionKind) const {
    if (t.transactionTypeIdentifier() == 6 && sectionKind == 6) {
        return t.defaultCurrencyPrincipal() + t.defaultCurrencyExtraPayment();
    }
    return t.defaultCurrencySumFromCategoryArray(reportCategories_);
}

double ReportTransactionsPdf::secondAmountForTransaction(const Transaction& t, int) const {
    return t.defaultCurrencySecondSum();
}

// Amounts sit at the trailing edge and other columns at the leading edge, swapped for
// right-to-left. The result is always Left or Right.
ReportTransactionsPdf::Alignment ReportTransactionsPdf::columnAlignment(int column) const {
    if (column == kAmountColumn) {
        return rightToLeft_ ? Alignment::Left : Alignment::Right;
    }
    return rightToLeft_ ? Alignment::Right : Alignment::Left;
}

// Anything other than Right gets the left attributes, which is enough because cell alignments come
// from columnAlignment.
const fnd::TextAttributes& ReportTransactionsPdf::cellAttributes(Alignment alignment) const {
    return alignment == Alignment::Right ? rightCellAttributes_ : leftCellAttributes_;
}

// Turns a distance from the leading edge into the column's left x. With a printable area starting
// at 36 and 500 wide, an offset of 100 and a width of 80 give x = 136 left to right, and 36 + 500
// - 100 - 80 = 356 right to left.
double ReportTransactionsPdf::columnX(double offset, double width) const {
    return rightToLeft_ ? pageContentRect_.origin.x + pageContentRect_.width() - offset - width
                        : pageContentRect_.origin.x + offset;
}

// MARK: - Column widths

ReportTransactionsPdf::ColumnWidths ReportTransactionsPdf::calculateColumnWidths(
    const std::vector<int>& columns, int kind, const Transactions& transactions) const {
    return calculateColumnWidths(columns, kind, rowsOfTransactions(transactions));
}

// Starts from the widest text of each column and fits the sum to the printable width in stages:
// spread spare space, else shrink the description alone, else narrow payee, category and
// description, else narrow everything but date and account. A column is never made narrower than
// its title.
ReportTransactionsPdf::ColumnWidths ReportTransactionsPdf::calculateColumnWidths(
    const std::vector<int>& columns, int kind, const Rows& rows) const {
    const double W = pageContentRect_.width();
    const double s = columnSeparatorWidth_;
    const fnd::Size area = pageContentRect_.size;
    const auto headerAttributes = stringAttributiesForFont(columnHeaderFont_, Alignment::Left);
    const double n = double(columns.size());

    ColumnWidths width;
    ColumnWidths title;
    for (int c : columns) {
        title[c] = stringBounds(titleForColumnWithIdentifier(c, kind), headerAttributes, area)
                       .width();
        // The title width is the starting value and widths only grow from it while measuring, so a
        // later width[c] != title[c] means exactly that some cell is wider than the title.
        width[c] = title[c];
    }
    // Accounts, categories, payees and dates repeat from row to row: each distinct text is
    // measured once.
    std::unordered_map<std::string, double> measured;
    auto widen = [&](int c, const std::string& text) {
        auto found = measured.find(text);
        if (found == measured.end()) {
            found =
                measured.emplace(text, stringBounds(text, leftCellAttributes_, area).width()).first;
        }
        width[c] = std::max(width[c], found->second);
    };
    for (const Row& row : rows) {
        if (!row.record) {
            continue;
        }
        for (int c : columns) {
            widen(c, stringValueFromRow(row, c, kind));
        }
        // A transfer row stacks two accounts and two amounts in the same columns, so the lower
        // texts must count towards the widths too.
        if (kind == Transaction::kTransfer) {
            widen(kAmountColumn, destinationAmountText(*row.record));
            widen(kAccountColumn, secondAccountText(*row.record));
        }
    }
    // Returning here keeps the divisions by n below from dividing by zero.
    if (columns.empty()) {
        return width;
    }

    // There is one gap fewer than there are columns.
    double total = s * (n - 1);
    for (int c : columns) {
        total += width[c];
    }
    if (total < W) {
        // Spare space is shared equally so the table fills the page. With W = 500, four columns
        // and a total of 400 including gaps, each column gains 25.
        const double extra = (W - total) / n;
        for (int c : columns) {
            width[c] += extra;
        }
        return width;
    }
    if (total == W) {
        return width;
    }

    const double overflow = total - W;
    auto has = [&](int c) { return width.count(c) > 0; };
    // The description gives way first, as long as it can absorb the whole overflow and still hold
    // its title. With a width of 300, a title of 60 and an overflow of 200, the 240 available is
    // enough and it ends at 100.
    if (has(kDescriptionColumn) && overflow <= width[kDescriptionColumn] - title[kDescriptionColumn]) {
        width[kDescriptionColumn] -= overflow;
        return width;
    }

    // The shared extra of the narrowed columns; where even the title widths leave none, each
    // keeps its title width and the table runs past the printable width.
    auto share = [&](const std::vector<int>& narrowed, double fixed) {
        if (narrowed.empty()) {
            return;
        }
        const double extra =
            std::max(0.0, (W - fixed - s * (n - 1)) / double(narrowed.size()));
        for (int c : narrowed) {
            width[c] = title[c] + extra;
        }
    };

    std::vector<int> narrowed;
    double minimum = 0;
    for (int c : columns) {
        const bool candidate = (c == kPayeeColumn || c == kCategoryColumn ||
                                c == kDescriptionColumn) &&
                               width[c] != title[c];
        if (candidate) {
            narrowed.push_back(c);
        }
        // A candidate counts with its title width, the least it may shrink to; the other columns
        // keep their measured width.
        minimum += candidate ? title[c] : width[c];
    }
    if (overflow < W - minimum) {
        share(narrowed, minimum);
        return width;
    }

    // Last stage: date and account keep their full width and the other columns fall back to their
    // titles. Those whose cells were wider than the title then share what is left.
    narrowed.clear();
    minimum = 0;
    for (int c : columns) {
        if (c == kDateColumn || c == kAccountColumn) {
            minimum += width[c];
            continue;
        }
        minimum += title[c];
        if (width[c] != title[c]) {
            narrowed.push_back(c);
        }
    }
    share(narrowed, minimum);
    return width;
}

// MARK: - Drawing steps

void ReportTransactionsPdf::drawReportTitle() {
    const auto attributes = stringAttributiesForFont(titleFont_, Alignment::Center);
    const fnd::Rect bounds = stringBounds(reportTitle_, attributes, pageContentRect_.size);
    const double h = bounds.height();
    newPageIfNeeded(h);
    drawText(reportTitle_,
             alignedRect(bounds, currentContentRect_, Alignment::Center, VerticalAlignment::Top),
             attributes);
    updateCurrentContentRect(h);
}

// Widths are calculated once from all rows of the section, so the columns line up across page
// breaks and under repeated headers. The rows must have records, as they are dereferenced without
// a check.
void ReportTransactionsPdf::drawTransactions(const Rows& rows, int kind) {
    const auto columns = columnIdentifiersForTransactionTypeIdentifier(kind);
    const auto widths = calculateColumnWidths(columns, kind, rows);
    drawSectionTitleWithTransactionTypeIdentifier(kind);
    drawColumnHeaders(columns, widths, kind);
    double sum = 0;
    for (const Row& row : rows) {
        drawTransaction(row, columns, widths, kind);
        sum += amountForTransaction(*row.record, kind);
    }
    drawTotalAmount(sum);
}

void ReportTransactionsPdf::drawSectionTitleWithTransactionTypeIdentifier(int kind) {
    const std::string title = titleForSectionWithTransactionTypeIdentifier(kind);
    const auto attributes = stringAttributiesForFont(sectionTitleFont_, Alignment::Center);
    const double l14 = lineHeight(sectionTitleFont_);
    const fnd::Rect bounds = stringBounds(title, attributes, pageContentRect_.size);
    // Half a line of space below the title is part of its height, so the title is not placed where
    // that space would not fit.
    const double f = bounds.height() + 0.5 * l14;
    newPageIfNeeded(f);
    // The gap above is only wanted when something precedes the title on the page; the test is
    // exact because newPage copies the origin. Room is checked again since the gap uses some up:
    // with 40 left, a gap of 24 and f = 24, the title fits at first, but only 16 remain after the
    // gap and it moves to a new page.
    if (currentContentRect_.origin.y != pageContentRect_.origin.y) {
        updateCurrentContentRect(1.5 * l14);
        newPageIfNeeded(f);
    }
    drawText(title,
             alignedRect(bounds, currentContentRect_, Alignment::Center, VerticalAlignment::Top),
             attributes);
    updateCurrentContentRect(f);
}

// Also called by drawTransaction after a page break, with the same widths, so the headers repeat
// above the continued rows.
void ReportTransactionsPdf::drawColumnHeaders(const std::vector<int>& columns,
                                              const ColumnWidths& widths, int kind) {
    const double e = 1.5 * columnHeaderLineHeight_;
    newPageIfNeeded(e);
    double offset = 0;
    for (int c : columns) {
        const double w = widths.at(c);
        const Alignment alignment = columnAlignment(c);
        const auto attributes = stringAttributiesForFont(columnHeaderFont_, alignment);
        const std::string title = titleForColumnWithIdentifier(c, kind);
        const fnd::Rect frame(columnX(offset, w), currentContentRect_.origin.y, w, e);
        drawText(title,
                 alignedRect(stringBounds(title, attributes, {w, e}), frame, alignment,
                             VerticalAlignment::Center),
                 attributes);
        offset += w + columnSeparatorWidth_;
    }
    // The cursor moves first so that its y is the bottom of the header band, where the rule is
    // drawn across the full printable width.
    updateCurrentContentRect(e);
    const double y = currentContentRect_.origin.y;
    drawLineFromPoint({pageContentRect_.origin.x, y},
                      {pageContentRect_.origin.x + pageContentRect_.width(), y});
}

// Works in three steps: measure the cells to find the row height, make room for that height, then
// draw at the final position. Nothing may be drawn before the page check, or a row could be split
// between two pages.
void ReportTransactionsPdf::drawTransaction(const Row& row, const std::vector<int>& columns,
                                            const ColumnWidths& widths, int kind) {
    const Transaction& t = *row.record;
    const double l10 = cellLineHeight_;
    const bool transfer = kind == Transaction::kTransfer;
    // Each cell is measured once: the row's height and the cell's placement use the same
    // bounds.
    struct Cell {
        int column;
        double width;
        Alignment alignment;
        std::string text;
        fnd::Rect bounds;
    };
    std::vector<Cell> cells;
    cells.reserve(columns.size());
    // A row is at least two lines high, which leaves space around a single line of text.
    double h = 2 * l10;
    for (int c : columns) {
        Cell cell{c, widths.at(c), columnAlignment(c), stringValueFromRow(row, c, kind), {}};
        // The height passed is 0 and the width is the column's, so the text wraps to the column
        // and its resulting height can make the row grow.
        cell.bounds = stringBounds(cell.text, cellAttributes(cell.alignment), {cell.width, 0});
        h = std::max(h, cell.bounds.height());
        cells.push_back(std::move(cell));
    }
    const std::string secondAccount = transfer ? secondAccountText(t) : std::string();
    const std::string secondAmount = transfer ? destinationAmountText(t) : std::string();
    if (transfer) {
        for (const Cell& cell : cells) {
            if (cell.column != kAmountColumn && cell.column != kAccountColumn) {
                continue;
            }
            const double first = cell.bounds.height();
            const double second =
                stringBounds(cell.column == kAmountColumn ? secondAmount : secondAccount,
                             cellAttributes(cell.alignment), pageContentRect_.size)
                    .height();
            // The row has to hold both stacked texts plus one line of spacing. With lines of 12,
            // two single-line texts need 12 + 12 + 12 = 36 instead of the minimum of 24, and each
            // half is then 18 high.
            if (h <= first + second + l10) {
                h = first + second + l10;
            }
        }
    }
    // A row cannot break across pages: one taller than a page is cut at the page's bottom.
    h = std::min(h, pageContentRect_.height());

    if (newPageIfNeeded(h)) {
        drawColumnHeaders(columns, widths, kind);
        // Under the repeated headers a row of nearly a page's height is cut at the bottom.
        h = std::min(h, currentContentRect_.height());
    }
    // Read only after the possible page break and repeated headers, since both move the cursor.
    const double top = currentContentRect_.origin.y;
    double offset = 0;
    double lowerStart = 0;
    double lowerEnd = 0;
    for (const Cell& cell : cells) {
        const int c = cell.column;
        const double w = cell.width;
        // The offset counts from the leading edge in both directions; columnX does the mirroring.
        const double x = columnX(offset, w);
        offset += w + columnSeparatorWidth_;
        const auto& attributes = cellAttributes(cell.alignment);
        auto drawCell = [&](const std::string& text, const fnd::Rect& bounds,
                            const fnd::Rect& frame) {
            // A text taller than its cell (a row cut at the page's bottom) shows its beginning.
            const auto vertical = bounds.height() > frame.height() ? VerticalAlignment::Top
                                                                   : VerticalAlignment::Center;
            drawText(text, alignedRect(bounds, frame, cell.alignment, vertical), attributes);
        };
        if (transfer && (c == kAccountColumn || c == kAmountColumn)) {
            const std::string& lower = c == kAccountColumn ? secondAccount : secondAmount;
            drawCell(cell.text, cell.bounds, fnd::Rect(x, top, w, h / 2));
            drawCell(lower, stringBounds(lower, attributes, {w, 0}),
                     fnd::Rect(x, top + h / 2, w, h / 2));
            // The half rule runs from the account column's leading edge to the amount
            // column's trailing edge.
            if (c == kAccountColumn) {
                lowerStart = rightToLeft_ ? x + w : x;
            } else {
                lowerEnd = rightToLeft_ ? x : x + w;
            }
        } else {
            drawCell(cell.text, cell.bounds, fnd::Rect(x, top, w, h));
        }
    }
    // Drawn after the loop because its two ends come from different columns.
    if (transfer) {
        drawLineFromPoint({lowerStart, top + h / 2}, {lowerEnd, top + h / 2});
    }
    // The height was limited to the space left, so this move stays on the same page and the
    // closing rule lands directly under the row, even when the row fills the page exactly.
    updateCurrentContentRect(h);
    const double y = currentContentRect_.origin.y;
    drawLineFromPoint({pageContentRect_.origin.x, y},
                      {pageContentRect_.origin.x + pageContentRect_.width(), y});
}

// Draws the section total at the trailing edge with its title next to it. The amount is already in
// the default currency, so it is formatted with defaultCurrency_.
void ReportTransactionsPdf::drawTotalAmount(double amount) {
    const double b = 2 * cellLineHeight_;
    newPageIfNeeded(b);
    const double W = pageContentRect_.width();
    const fnd::Rect frame(currentContentRect_.origin.x, currentContentRect_.origin.y, W, b);
    const Alignment trailing = rightToLeft_ ? Alignment::Left : Alignment::Right;
    const auto attributes = stringAttributiesForFont(columnHeaderFont_, trailing);

    const std::string amountText = amountStringForValue(amount, defaultCurrency_);
    const fnd::Rect amountBounds = stringBounds(amountText, attributes, pageContentRect_.size);
    drawText(amountText, alignedRect(amountBounds, frame, trailing, VerticalAlignment::Center),
             attributes);

    // The title gets the rest of the line after the amount and one gap. With W = 500, an amount 80
    // wide and a gap of 12, the title frame is 408 wide; in right-to-left layouts the amount is on
    // the left, so the frame also starts 92 further right.
    const double used = amountBounds.width() + columnSeparatorWidth_;
    fnd::Rect titleFrame = frame;
    titleFrame.size.width = W - used;
    if (rightToLeft_) {
        titleFrame.origin.x += used;
    }
    // The case is changed through the Unicode helper because the title is localised and may
    // contain letters outside ASCII.
    const std::string title = fnd::UnicodeString::uppercase(pdfText("InOutcomeTotalTitle"));
    drawText(title,
             alignedRect(stringBounds(title, attributes, titleFrame.size), titleFrame, trailing,
                         VerticalAlignment::Center),
             attributes);
    updateCurrentContentRect(b);
}

}  // namespace orv
