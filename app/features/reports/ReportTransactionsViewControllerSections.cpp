// The transactions report's sections and rows: grouping by kind, totals, column widths, the row
// texts, the cells, row heights and section headers.

#include "app/features/reports/ReportTransactionsViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportTransactionsHeaderView.h"
#include "app/features/reports/ReportTransactionsTableViewCell.h"
#include "app/features/reports/ReportTransactionsTableViewHeaderView.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

using TransactionsScreen = ReportTransactionsViewController;
using TransactionsSection = TransactionsSectionModel;

// Turns loaded rows into the sections, totals, column widths and cells of the report table.
// Grouping and summing may run on the load queue, but text is measured and widths are stored on
// the main thread: first one block per row, then one per section that measures the total and fits
// the columns. Those blocks must keep this order, since the fit reads the widths the rows have
// left. The table callbacks then read sections_, and the cell and row height methods have to
// choose the same texts for a row. The kind numbers also set the order of the sections.
constexpr int32_t kKindExpense = 0;
constexpr int32_t kKindIncome = 1;
constexpr int32_t kKindTransfer = 2;
constexpr int32_t kKindAssetPurchase = 3;
constexpr int32_t kKindAssetSale = 4;
constexpr int32_t kKindLoanReceived = 5;
constexpr int32_t kKindLoanPayment = 6;
constexpr int32_t kKindOpeningBalance = 7;
constexpr int32_t kKindBalanceAdjustment = 8;
constexpr const char* kKindNoAccount = "...";

// Relies on 3 to 6 being consecutive: 2 (transfer) and 7 (opening balance) both answer false. A
// new kind numbered inside this range would be taken for an asset or liability kind.
bool isAssetOrLiabilityKind(int32_t kind) { return kind >= kKindAssetPurchase && kind <= kKindLoanPayment; }

// A missing account gives an empty text here; the transfer texts use "..." instead.
std::string accountNameOf(const std::shared_ptr<Balance>& account) {
    return account ? account->name() : std::string();
}

// "%@ (%@)" with the description when there is one.
std::string withReportDescription(const std::string& text, const Transaction& transaction) {
    const std::string description = transaction.reportDescriptionStringForTitle();
    // For example "Food" with the description "lunch" becomes "Food (lunch)"; without a
    // description the text stays as it is, with no empty brackets.
    return description.empty() ? text : text + " (" + description + ")";
}

// Null when the default handler is of another type; reportCategories then works with an empty
// list.
std::shared_ptr<ReportFilterSettings> sectionsFilterStore() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// A section has no stored width for a column until a main-thread block has measured or fitted it,
// so a missing key reads as the fallback.
double storedWidthOr(const TransactionsSection& section, const char* key, double fallback = 0) {
    return section.columnWidth(key).value_or(fallback);
}

}  // namespace

// MARK: Measuring

const fnd::TextAttributes& ReportTransactionsViewController::cellStringAttributes() {
    // Built at the first use and then kept, as every width and height measurement asks for it. A
    // changed cell font is not picked up while the cached value stands.
    if (!cellStringAttributes_) {
        fnd::TextAttributes attributes;
        attributes.font =
            UIFontOrvane::monospacedDigitFont(UIFontOrvane::reportTransactionCellFont());
        fnd::ParagraphStyle paragraph;
        // Breaking at any character lets a long word without spaces wrap inside a narrow column
        // instead of running past it, and the measured height follows that.
        paragraph.lineBreakMode = fnd::LineBreakMode::CharWrapping;
        attributes.paragraphStyle = paragraph;
        cellStringAttributes_ = attributes;
    }
    return *cellStringAttributes_;
}

double ReportTransactionsViewController::widthOfString(const std::string& text) {
    const auto& attributes = cellStringAttributes();
    const double width = fnd::TextMeasurer::shared()->widthOfString(
        text, attributes.font.value_or(fnd::TextMeasurer::defaultFont()));
    // The detour through float drops the extra precision; fittedColumns later rounds the stored
    // widths up to whole points.
    return static_cast<float>(width);
}

double ReportTransactionsViewController::heightOfString(const std::string& text, double width) {
    // Only the width constrains the text; the 0 is no height limit, and the wrapped height is read
    // from the returned box. The line fragment option is what makes the measurement span several
    // lines.
    const fnd::Rect box = fnd::TextMeasurer::shared()->boundingRectWithSize(
        text, fnd::Size(width, 0), fnd::kStringDrawingUsesLineFragmentOrigin,
        cellStringAttributes());
    return std::ceil(box.height());
}

// MARK: Grouping

ReportTransactionsViewController::Rows ReportTransactionsViewController::rowsOfTransactions(
    const Transactions& list) {
    Rows rows;
    rows.reserve(list.size());
    for (const auto& transaction : list) {
        if (transaction) {
            // The last field marks the row as not generated, so dateStringForRow reads the
            // record's date. A record without a date therefore shows an empty date text, not the
            // default date stored here.
            rows.push_back({transaction, transaction->date().value_or(fnd::Date()),
                            transaction->primaryKey(), false});
        }
    }
    return rows;
}

ReportTransactionsViewController::Sections ReportTransactionsViewController::sectionsForTransactions(
    const Transactions& list, const std::shared_ptr<fnd::Operation>& operation) {
    return sectionsForRows(rowsOfTransactions(list), operation);
}

ReportTransactionsViewController::Sections ReportTransactionsViewController::sectionsForRows(
    const Rows& rows, const std::shared_ptr<fnd::Operation>& operation) {
    // One row can land in two sections. An expense and a loan payment (kind 6) whose first split
    // line has a category give section 0 with two rows and section 6 with one, so the row counts
    // of the sections can add up to more than the list.
    SectionsData data;
    for (const Row& row : rows) {
        if (!row.record) {
            continue;
        }
        const int32_t kind = row.record->transactionTypeIdentifier();
        // Opening balances and balance adjustments are skipped before addTransaction, so no
        // section is ever made for them here.
        if (kind == kKindOpeningBalance || kind == kKindBalanceAdjustment) {
            continue;
        }
        addTransaction(row, data, kind);
        // Without a category there is nothing to list among expenses or incomes; the row stays in
        // its own kind's section alone.
        if (!row.record->firstCategoryInSplit()) {
            continue;
        }
        if (kind == kKindAssetPurchase || kind == kKindLoanPayment) {
            addTransaction(row, data, kKindExpense);
        } else if (kind == kKindLoanReceived || kind == kKindAssetSale) {
            addTransaction(row, data, kKindIncome);
        }
    }
    // Checked once, after the grouping loop: a cancelled load gets an empty list and skips the
    // totals. Width blocks already posted still run, but they touch only sections that this method
    // never hands over.
    if (operation && operation->isCancelled()) {
        return {};
    }
    // Must follow the grouping: it removes empty sections, and its main-thread blocks have to
    // queue up behind those that measure the rows.
    calculateTotalsInSectionsData(data);
    // The map keeps its sections by kind, ascending.
    Sections sorted;
    sorted.reserve(data.size());
    for (auto& [kind, section] : data) {
        sorted.push_back(section);
    }
    return sorted;
}

void ReportTransactionsViewController::addTransaction(const Row& row, SectionsData& sections,
                                                      int32_t transactionTypeIdentifier) {
    // Looking up a new kind inserts a null pointer, which is filled at once. The reference points
    // into the map, so the new section is stored there directly.
    auto& section = sections[transactionTypeIdentifier];
    if (!section) {
        section = TransactionsSection::initWithTransactionTypeIdentifier(transactionTypeIdentifier);
    }
    section->transactions().push_back(row);
    calculateColumnWidthForTransaction(row, section);
}

// Scales the measured texts first and compares afterwards, because the stored widths were already
// scaled when they were written. On a large tablet a date of 50 becomes 65 and beats a stored 60,
// and an account of 100 becomes 169; amounts are not scaled. Widths only grow here, so after the
// last row they fit the widest text of the section.
ReportTransactionsViewController::ContentWidths
ReportTransactionsViewController::widenedContentWidths(ContentWidths measured,
                                                       const std::optional<ContentWidths>& stored,
                                                       bool largeTablet) {
    if (largeTablet) {
        measured.date *= kPadProDateScale;
        measured.account *= kPadProAccountScale;
    }
    if (stored) {
        measured.date = std::max(measured.date, stored->date);
        measured.account = std::max(measured.account, stored->account);
        measured.amount = std::max(measured.amount, stored->amount);
    }
    return measured;
}

void ReportTransactionsViewController::calculateColumnWidthForTransaction(
    const Row& listed, const std::shared_ptr<TransactionsSection>& section) {
    if (!listed.record || !section) {
        return;
    }
    // Measured and stored on the main thread; from the load queue the block is posted, in call
    // order, ahead of the load's hand-over.
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    // The block owns copies of the row and of the section pointer, so both outlive the grouping
    // loop. The screen is held weakly, and a closed screen drops the measurement.
    onMainThread([weak, listed, section] {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        const Transaction& row = *listed.record;
        const int32_t kind = row.transactionTypeIdentifier();
        ContentWidths measured;
        measured.date = screen->widthOfString(screen->dateStringForRow(listed));
        // Without an account the width is 0, which leaves the column to the other rows and to its
        // title.
        measured.account = row.cashFlow() ? screen->widthOfString(row.cashFlow()->name()) : 0;
        measured.amount = screen->widthOfString(screen->amountStringForTransaction(row));
        // A loan payment shows principal plus extra payment in its own section and its category
        // sum among expenses. The wider of the two is taken, whichever section is being measured.
        if (kind == kKindLoanPayment) {
            measured.amount = std::max(
                measured.amount, screen->widthOfString(screen->secondAmountStringForTransaction(row)));
        } else if (kind == kKindTransfer) {
            // A transfer row stacks two accounts and two amounts in the same columns, so each
            // column has to hold the wider of its two texts.
            const auto destination = row.secondCashFlow();
            measured.account = std::max(
                measured.account,
                screen->widthOfString(destination ? destination->name() : std::string(kKindNoAccount)));
            measured.amount = std::max(
                measured.amount, screen->widthOfString(screen->secondAmountStringForTransaction(row)));
        }
        std::optional<ContentWidths> stored;
        // The date key tells whether an earlier row has been measured, as the three widths are
        // written together. For the first row of a section nothing is stored, and the measured
        // widths are used directly.
        if (section->columnWidth(TransactionsSection::kDate)) {
            stored = ContentWidths{storedWidthOr(*section, TransactionsSection::kDate),
                                   storedWidthOr(*section, TransactionsSection::kAccount),
                                   storedWidthOr(*section, TransactionsSection::kAmount)};
        }
        const ContentWidths widened =
            widenedContentWidths(measured, stored, UIViewControllerOrvane::isiPadPro());
        auto& widths = section->columnWidths();
        // The category column has no entry here: its texts are not measured, and it receives what
        // the fit leaves over.
        widths[TransactionsSection::kDate] = widened.date;
        widths[TransactionsSection::kAccount] = widened.account;
        widths[TransactionsSection::kAmount] = widened.amount;
    });
}

// MARK: Totals

double ReportTransactionsViewController::totalAmountForTransactions(const Rows& rows) const {
    // Read once for the whole sum rather than for every row. The rows must have records, since
    // they are dereferenced below; sectionsForRows lets none without a record through.
    const CategoryList categories = reportCategories();
    double total = 0;
    for (const Row& row : rows) {
        total += row.record->defaultCurrencySumFromCategoryArray(categories);
    }
    return total;
}

void ReportTransactionsViewController::calculateTotalsInSectionsData(SectionsData& sections) {
    for (auto it = sections.begin(); it != sections.end();) {
        if (!it->second || it->second->transactions().empty()) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase() returns
            // and advances by itself only when the section stays.
            it = sections.erase(it);
            continue;
        }
        calculateTotalInSectionModel(it->second);
        ++it;
    }
}

void ReportTransactionsViewController::calculateTotalInSectionModel(
    const std::shared_ptr<TransactionsSection>& section) {
    if (!section) {
        return;
    }
    const int32_t kind = section->transactionTypeIdentifier();
    // Loan payments are summed like the amounts their section lists: a principal of 100 and an
    // extra payment of 20 count as 120. The copy of the same payment among expenses is summed
    // through the report's categories instead.
    if (kind == kKindLoanPayment) {
        double principal = 0;
        double extra = 0;
        for (const Row& row : section->transactions()) {
            principal += row.record->defaultCurrencyPrincipal();
            extra += row.record->defaultCurrencyExtraPayment();
        }
        section->setTotal(principal + extra);
    } else {
        section->setTotal(totalAmountForTransactions(section->transactions()));
    }
    // The two sides of a transfer are summed separately, the outgoing one as the total and the
    // incoming one as the secondary total.
    if (kind == kKindTransfer) {
        double incoming = 0;
        for (const Row& row : section->transactions()) {
            incoming += row.record->defaultCurrencySecondSum();
        }
        section->setSecondaryTotal(incoming);
    }
    // The total's width is measured and stored on the main thread, like the other widths.
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    // Queued after the width blocks of the section's rows, so their widths are complete when the
    // fit at the end of this block reads them.
    onMainThread([weak, section, kind] {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        auto currency = screen->defaultCurrency();
        double width = screen->widthOfString(amountStringForValue(section->total(), currency.get()));
        // The column is made wide enough for the longer of the two transfer totals.
        if (kind == kKindTransfer) {
            width = std::max(width, screen->widthOfString(amountStringForValue(
                                        section->secondaryTotal(), currency.get())));
        }
        // Rounded up here because fittedColumns does not handle the total's width.
        section->columnWidths()[TransactionsSection::kTotalAmount] = std::ceil(width);
        screen->calculateCategoryColumnWidthInSectionModel(section);
    });
}

// MARK: Fitting

ReportTransactionsViewController::FittedColumns ReportTransactionsViewController::fittedColumns(
    const ContentWidths& stored, const ContentWidths& titles, double tableWidth, double padding,
    bool transferSection) {
    // With contents 61.2, 130 and 70.5 for date, account and amount, titles of 50, 60 and 60, a
    // table of 375 and a padding of 20: the date takes 62, the amount 71, and 222 is left. The
    // account wants 130 but gets half, 111, and the category the other 111. An account of 80 would
    // keep its 80 and leave 142. In the transfer section the account takes all 222.
    auto column = [](double content, double title) {
        const double rounded = std::ceil(content);
        return title >= rounded ? title : rounded;
    };
    FittedColumns fitted;
    fitted.date = column(stored.date, titles.date);
    fitted.amount = column(stored.amount, titles.amount);
    const double account = column(stored.account, titles.account);
    // A table too narrow for the date and amount columns leaves nothing to share.
    const double free = std::max(0.0, tableWidth - fitted.date - fitted.amount - padding);
    if (transferSection) {
        fitted.category = 0;
        fitted.account = free;
        return fitted;
    }
    // The account never takes more than half of the free room, rounded down; an odd point goes to
    // the category. With 223 free the split is at most 111 to 112.
    fitted.account = std::min(account, std::floor(free / 2));
    fitted.category = free - fitted.account;
    return fitted;
}

bool ReportTransactionsViewController::calculateCategoryColumnWidthInSectionModel(
    const std::shared_ptr<TransactionsSection>& section) {
    if (!section) {
        return false;
    }
    // The table's bounds may be read on the main thread only. From another thread the fit is
    // posted, and the false returned then means "not known yet", not "unchanged".
    if (!fnd::isMainThread()) {
        std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
        dispatchAsyncOnMainQueue([weak, section] {
            if (auto screen = weak.lock()) {
                screen->calculateCategoryColumnWidthInSectionModel(section);
            }
        });
        return false;
    }
    const ContentWidths stored{storedWidthOr(*section, TransactionsSection::kDate),
                               storedWidthOr(*section, TransactionsSection::kAccount),
                               storedWidthOr(*section, TransactionsSection::kAmount)};
    const ContentWidths titles{ReportTransactionsHeaderView::defaultDateColumnWidth(),
                               ReportTransactionsHeaderView::defaultAccountColumnWidth(),
                               ReportTransactionsHeaderView::defaultAmountColumnWidth()};
    auto table = tableView();
    // Before the table is connected the view's width stands in for it, and without a loaded view 0
    // is used, which leaves nothing to the category and account columns.
    const double width = table ? table->bounds().width() : (isViewLoaded() ? view()->bounds().width() : 0);
    const double padding = ui::Environment::current().isPad() ? kPadColumnPadding : kPhoneColumnPadding;
    const FittedColumns fitted = fittedColumns(stored, titles, width, padding,
                                               section->transactionTypeIdentifier() == kKindTransfer);
    auto& widths = section->columnWidths();
    // A copy, not a reference, because the map is changed below and compared with its former
    // state. A first fit reports a change too, as it adds the category key.
    const TransactionsSectionModel::ColumnWidths before = widths;
    widths[TransactionsSection::kDate] = fitted.date;
    widths[TransactionsSection::kCategory] = fitted.category;
    widths[TransactionsSection::kAccount] = fitted.account;
    widths[TransactionsSection::kAmount] = fitted.amount;
    return widths != before;
}

void ReportTransactionsViewController::recalulateColumnWidths() {
    bool changed = false;
    for (const auto& section : sections_) {
        // The call stands first on purpose: with "changed ||" in front, the first changed section
        // would keep all later ones from being fitted.
        changed = calculateCategoryColumnWidthInSectionModel(section) || changed;
    }
    // Only a changed width redraws: a redraw lays the table out again, which would refit.
    if (changed) {
        setNeedReloadView();
    }
}

// MARK: Sections

ReportTransactionsViewController::CategoryList ReportTransactionsViewController::reportCategories()
    const {
    // The planned report and the registered report keep separate category filters. A missing store
    // or an unset filter both give an empty list.
    auto store = sectionsFilterStore();
    if (!store) {
        return {};
    }
    auto list = isPlannedReport() ? store->reportsPlannedCategory() : store->reportsCategory();
    return list ? *list : CategoryList{};
}

std::shared_ptr<TransactionsSection> ReportTransactionsViewController::sectionModelOfSection(
    int64_t section) const {
    // Out-of-range sections give null instead of an error, and the table callbacks below build on
    // that; negative numbers are caught before the cast to an unsigned type.
    if (section < 0 || size_t(section) >= sections_.size()) {
        return nullptr;
    }
    return sections_[size_t(section)];
}

ReportTransactionsViewController::Rows ReportTransactionsViewController::itemsOfSection(
    int64_t section) const {
    // Returns a copy of the rows, so the caller may keep it across a reload.
    auto model = sectionModelOfSection(section);
    return model ? model->transactions() : Rows{};
}

const ReportTransactionsViewController::Row* ReportTransactionsViewController::itemAtIndexPath(
    const ui::IndexPath& indexPath) const {
    auto model = sectionModelOfSection(indexPath.section);
    // With three transactions, rows 0 to 2 are found and row 3, the total, gives null; the cell
    // and height methods tell the total row by exactly that.
    if (!model || indexPath.row < 0 || size_t(indexPath.row) >= model->transactions().size()) {
        return nullptr;
    }
    const Row& row = model->transactions()[size_t(indexPath.row)];
    // The pointer leads into the section's own vector. It holds until rows are added or the
    // sections are replaced, so it should be used at once and not stored.
    return row.record ? &row : nullptr;
}

TransactionsSectionModel::ColumnWidths ReportTransactionsViewController::sectionColumnWidthsOfSection(
    int64_t section) const {
    auto model = sectionModelOfSection(section);
    return model ? model->columnWidths() : TransactionsSectionModel::ColumnWidths{};
}

// MARK: Texts

std::shared_ptr<Currency> ReportTransactionsViewController::defaultCurrency() const {
    // Null when no default currency is set or it is of another class; callers pass the raw pointer
    // on without taking ownership.
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

// The setting for showing decimals is read at every call, so formatting the texts again is enough
// after it changes. Widths measured before that still belong to the old texts.
std::string ReportTransactionsViewController::amountStringForValue(double value,
                                                                   const Currency* currency) {
    return RoundingMethods::bankingRoundingString(
        value, currency, AppWideSettings::alwaysDisplayDecimalFractionPartOnReports());
}

std::string ReportTransactionsViewController::headerStringForTransactionTypeIdentifier(
    int32_t identifier) {
    return TransactionType::nameForIdentifier(identifier);
}

// A record without a date gives an empty text.
std::string ReportTransactionsViewController::dateStringForTransaction(
    const Transaction& transaction) const {
    const auto date = transaction.date();
    return date ? OVDateFormatters::dateFormatterShortDate()->stringFromDate(*date) : std::string();
}

// Several generated rows can share one record, whose date would be the same for all of them; the
// occurrence's date is therefore taken from the row.
std::string ReportTransactionsViewController::dateStringForRow(const Row& row) const {
    if (row.generated) {
        return OVDateFormatters::dateFormatterShortDate()->stringFromDate(row.date);
    }
    return row.record ? dateStringForTransaction(*row.record) : std::string();
}

// Asset and liability kinds use the name of the first split line's category, the others the
// transaction's title. When that is empty the kind's name steps in, so the description is not left
// alone in its brackets.
std::string ReportTransactionsViewController::categoryStringForTransaction(
    const Transaction& transaction) const {
    const int32_t kind = transaction.transactionTypeIdentifier();
    std::string text;
    if (isAssetOrLiabilityKind(kind)) {
        auto category = transaction.firstCategoryInSplit();
        text = category ? category->name() : std::string();
    } else {
        text = transaction.titleString();
    }
    if (text.empty()) {
        text = TransactionType::nameForIdentifier(kind);
    }
    return withReportDescription(text, transaction);
}

// The kind of the section decides, not that of the transaction. The transfer section has no
// category column, so the description that other rows carry there is added to the account, and a
// missing account reads "...".
std::string ReportTransactionsViewController::accountStringForTransaction(
    const Transaction& transaction, int32_t sectionTransactionTypeIdentifier) const {
    if (sectionTransactionTypeIdentifier == kKindTransfer) {
        const std::string name = transaction.cashFlow() ? transaction.cashFlow()->name()
                                                        : std::string(kKindNoAccount);
        return withReportDescription(name, transaction);
    }
    return accountNameOf(transaction.cashFlow());
}

// Names the other side of the transaction: the asset for kinds 3 and 4, the liability for 5 and 6,
// the receiving account for a transfer, and nothing for plain expenses and incomes.
std::string ReportTransactionsViewController::secondAccountStringForTransaction(
    const Transaction& transaction, int32_t sectionTransactionTypeIdentifier) const {
    std::string text;
    switch (transaction.transactionTypeIdentifier()) {
    case kKindAssetPurchase:
    case kKindAssetSale:
        text = accountNameOf(transaction.assets());
        break;
    case kKindLoanReceived:
    case kKindLoanPayment:
        text = accountNameOf(transaction.liabilities());
        break;
    case kKindTransfer:
        text = transaction.secondCashFlow() ? transaction.secondCashFlow()->name()
                                            : std::string(kKindNoAccount);
        break;
    default:
        break;
    }
    // In these sections the text fills the category column, so it carries the description. For a
    // transfer, accountStringForTransaction has already added it to the first account.
    if (isAssetOrLiabilityKind(sectionTransactionTypeIdentifier)) {
        text = withReportDescription(text, transaction);
    }
    return text;
}

std::string ReportTransactionsViewController::amountStringForTransaction(
    const Transaction& transaction) const {
    // Counts through the report's category filter and is shown in the currency of the
    // transaction's cash flow account, unlike the section totals, which are in the default
    // currency.
    const double amount = transaction.sumFromCategoryArray(reportCategories());
    auto currency = transaction.currencyFromBalance(transaction.cashFlow());
    return amountStringForValue(amount, currency.get());
}

// The amount on the other side, in the currency of the account, asset or liability there. Loan
// payments are the exception in what they count: principal plus extra payment rather than the
// second sum. Expenses and incomes have no second amount and give an empty text.
std::string ReportTransactionsViewController::secondAmountStringForTransaction(
    const Transaction& transaction) const {
    switch (transaction.transactionTypeIdentifier()) {
    case kKindTransfer:
        return amountStringForValue(
            transaction.secondSum(),
            transaction.currencyFromBalance(transaction.secondCashFlow()).get());
    case kKindLoanReceived:
        return amountStringForValue(
            transaction.secondSum(),
            transaction.currencyFromBalance(transaction.liabilities()).get());
    case kKindLoanPayment:
        return amountStringForValue(
            transaction.principal() + transaction.extraPayment(),
            transaction.currencyFromBalance(transaction.liabilities()).get());
    case kKindAssetPurchase:
    case kKindAssetSale:
        return amountStringForValue(transaction.secondSum(),
                                    transaction.currencyFromBalance(transaction.assets()).get());
    default:
        return {};
    }
}

// MARK: Table

int64_t ReportTransactionsViewController::numberOfSectionsInTableView(ui::TableView& /*table*/) {
    // While the empty state is set the table shows nothing, even if sections_ still holds
    // sections.
    return isEmpty_ ? 0 : int64_t(sections_.size());
}

int64_t ReportTransactionsViewController::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                                         int64_t section) {
    auto model = sectionModelOfSection(section);
    // One row more than there are transactions: the last one is the total, for which
    // itemAtIndexPath answers null.
    return model ? int64_t(model->transactions().size()) + 1 : 0;
}

ui::TableViewCellPtr ReportTransactionsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto model = sectionModelOfSection(indexPath.section);
    const Row* listed = itemAtIndexPath(indexPath);
    const Transaction* transaction = listed ? listed->record.get() : nullptr;
    ui::TableViewCellPtr cell;
    // The table has to be given a cell even for a section that does not exist, so a total cell is
    // returned without setting its texts.
    if (!model) {
        return table.dequeueReusableCellWithIdentifier(kTotalCellIdentifier, indexPath);
    }
    const int32_t sectionKind = model->transactionTypeIdentifier();
    if (transaction) {
        const int32_t kind = transaction->transactionTypeIdentifier();
        // Transfers use their own cell, with a second account and a second amount. They are listed
        // in no other section, so the transaction's kind is enough to choose it.
        cell = table.dequeueReusableCellWithIdentifier(
            kind == kKindTransfer ? kTransferCellIdentifier : kCellIdentifier, indexPath);
        auto row = std::dynamic_pointer_cast<ReportTransactionsTableViewCell>(cell);
        if (row) {
            row->setDateColumnWidth(storedWidthOr(*model, TransactionsSection::kDate),
                                    storedWidthOr(*model, TransactionsSection::kCategory),
                                    storedWidthOr(*model, TransactionsSection::kAccount),
                                    storedWidthOr(*model, TransactionsSection::kAmount));
            // A loan payment in section 6 shows the liability's name and principal plus extra
            // payment; its copy in section 0 shows the category and the category sum. This flag
            // and the amount test below make that difference.
            const bool ownSection = isAssetOrLiabilityKind(kind) && sectionKind == kind;
            if (auto label = row->dateLabel()) {
                label->setText(dateStringForRow(*listed));
            }
            if (auto label = row->categoryLabel()) {
                label->setText(ownSection
                                   ? secondAccountStringForTransaction(*transaction, sectionKind)
                                   : categoryStringForTransaction(*transaction));
            }
            if (auto label = row->accountLabel()) {
                label->setText(accountStringForTransaction(*transaction, sectionKind));
            }
            if (auto label = row->amountLabel()) {
                label->setText(kind == kKindLoanPayment && sectionKind == kKindLoanPayment
                                   ? secondAmountStringForTransaction(*transaction)
                                   : amountStringForTransaction(*transaction));
            }
            // Cells are reused, so the second texts are cleared for other kinds instead of being
            // left alone. The labels may also be missing, hence the checks.
            const bool transfer = kind == kKindTransfer;
            if (auto label = row->secondAccountLabel()) {
                label->setText(transfer ? secondAccountStringForTransaction(*transaction, sectionKind)
                                        : std::string());
            }
            if (auto label = row->secondAmountLabel()) {
                label->setText(transfer ? secondAmountStringForTransaction(*transaction)
                                        : std::string());
            }
        }
    } else {
        cell = table.dequeueReusableCellWithIdentifier(kTotalCellIdentifier, indexPath);
        if (auto total = std::dynamic_pointer_cast<ReportTransactionsTotalTableViewCell>(cell)) {
            // The total has a width of its own, since a sum can be longer than any single amount
            // in the section.
            total->setAmountColumnWidth(storedWidthOr(*model, TransactionsSection::kTotalAmount));
            auto currency = defaultCurrency();
            if (auto label = total->amountLabel()) {
                label->setText(amountStringForValue(model->total(), currency.get()));
            }
        }
    }
    if (cell) {
        cell->setAccessibilityIdentifier("report.row." + std::to_string(indexPath.section) + "." +
                                         std::to_string(indexPath.row));
        // Every other row lies on the period bar's opaque band with black or white texts: the
        // tint on a see-through band of itself read at 2.4:1 to 3.4:1 in the shipped themes.
        const auto band = indexPath.row % 2 == 0 ? UIColorOrvane::textBandColor() : std::nullopt;
        // Odd rows take the alternative background, and so do even rows when no band colour is
        // available.
        cell->contentView()->setBackgroundColor(
            band ? band
                 : std::optional<cg::Color>(
                       UIColorOrvane::reportTransactionsRowAlternativeBackgroundColor()));
        if (auto row = std::dynamic_pointer_cast<ReportTransactionsTableViewCell>(cell)) {
            // Set for both outcomes, because a reused cell may come from a row with the other
            // background.
            row->setOnBand(band.has_value());
        } else if (auto total =
                       std::dynamic_pointer_cast<ReportTransactionsTotalTableViewCell>(cell)) {
            total->setOnBand(band.has_value());
        }
    }
    return cell;
}

// Measures the same texts that tableViewCellForRowAtIndexPath puts into the cell, in the same
// columns. The two methods must change together, or texts are cut off or leave gaps.
std::optional<double> ReportTransactionsViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView& /*table*/, const ui::IndexPath& indexPath) {
    auto model = sectionModelOfSection(indexPath.section);
    const Row* listed = itemAtIndexPath(indexPath);
    // The total row and unknown paths leave the height to the table.
    if (!model || !listed) {
        return ui::TableView::kAutomaticDimension;
    }
    const Transaction& row = *listed->record;
    const int32_t kind = row.transactionTypeIdentifier();
    const int32_t sectionKind = model->transactionTypeIdentifier();
    const double categoryWidth = storedWidthOr(*model, TransactionsSection::kCategory);
    const double accountWidth = storedWidthOr(*model, TransactionsSection::kAccount);
    const double amountWidth = storedWidthOr(*model, TransactionsSection::kAmount);
    double height =
        heightOfString(dateStringForRow(*listed), storedWidthOr(*model, TransactionsSection::kDate));
    if (isAssetOrLiabilityKind(kind) && sectionKind == kind) {
        height = std::max(height, heightOfString(secondAccountStringForTransaction(row, sectionKind),
                                                 categoryWidth));
    } else {
        height = std::max(height, heightOfString(categoryStringForTransaction(row), categoryWidth));
    }
    // The two accounts of a transfer stand one above the other, as do its two amounts, so their
    // heights are added; the taller of the columns then sets the row height.
    if (kind == kKindTransfer) {
        height = std::max(height,
                          heightOfString(accountStringForTransaction(row, sectionKind), accountWidth) +
                              heightOfString(secondAccountStringForTransaction(row, sectionKind),
                                             accountWidth));
        height = std::max(height, heightOfString(amountStringForTransaction(row), amountWidth) +
                                      heightOfString(secondAmountStringForTransaction(row),
                                                     amountWidth));
    } else {
        height = std::max(height,
                          heightOfString(accountStringForTransaction(row, sectionKind), accountWidth));
        // The same choice as for the amount label: principal plus extra payment applies only to a
        // loan payment in its own section.
        const std::string amount = kind == kKindLoanPayment && sectionKind == kKindLoanPayment
                                       ? secondAmountStringForTransaction(row)
                                       : amountStringForTransaction(row);
        height = std::max(height, heightOfString(amount, amountWidth));
    }
    // A category text of 48 among others of 16 gives a row of 58. The cap starts at 0 in a new
    // screen, so it must be set before rows are measured, or they come out with no height.
    return std::min(height + 10, tableViewMaxRowHeight_);
}

std::optional<double> ReportTransactionsViewController::tableViewHeightForHeaderInSection(
    ui::TableView& /*table*/, int64_t /*section*/) {
    return UIViewControllerOrvane::isiPadPro() ? ReportTransactionsTableViewHeaderView::kPadProHeight
                                               : ReportTransactionsTableViewHeaderView::kHeight;
}

std::shared_ptr<ui::View> ReportTransactionsViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    auto header = std::dynamic_pointer_cast<ReportTransactionsTableViewHeaderView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kSectionHeaderIdentifier));
    auto model = sectionModelOfSection(section);
    // Without a registered header of the expected class the section gets no header view.
    if (!header) {
        return nullptr;
    }
    // An unknown section is marked -1, which is none of the kinds, and falls through to the plain
    // category title below.
    const int32_t kind = model ? model->transactionTypeIdentifier() : -1;
    header->setAccessibilityIdentifier("report.section." + std::to_string(kind));
    auto strip = header->columnsHeaderView();
    if (strip) {
        strip->localize();
    }
    if (auto title = header->titleLabel()) {
        title->setText(model ? headerStringForTransactionTypeIdentifier(kind) : std::string());
    }
    if (strip) {
        // Until the main-thread blocks have stored widths for the section, the columns stand at
        // their default widths.
        if (model && !model->columnWidths().empty()) {
            strip->setDateColumnWidth(storedWidthOr(*model, TransactionsSection::kDate),
                                      storedWidthOr(*model, TransactionsSection::kCategory),
                                      storedWidthOr(*model, TransactionsSection::kAccount),
                                      storedWidthOr(*model, TransactionsSection::kAmount));
        } else {
            strip->setDateColumnWidth(ReportTransactionsHeaderView::defaultDateColumnWidth(),
                                      ReportTransactionsHeaderView::defaultCategoryColumnWidth(),
                                      ReportTransactionsHeaderView::defaultAccountColumnWidth(),
                                      ReportTransactionsHeaderView::defaultAmountColumnWidth());
        }
        // Follows localize(), so nothing written there can replace this title. The column lists
        // liabilities in sections 5 and 6 and assets in 3 and 4, and its heading says so. A label
        // whose text is empty stays empty.
        if (auto category = strip->categoryLabel(); category && !category->text().empty()) {
            const char* key = kind == kKindLoanReceived || kind == kKindLoanPayment   ? "LiabilitiesCellName"
                              : kind == kKindAssetPurchase || kind == kKindAssetSale ? "AssetsCellName"
                                                                              : "CategoryTypeName";
            category->setText(localizedText(key));
        }
    }
    return header;
}

std::optional<ui::IndexPath> ReportTransactionsViewController::tableViewWillSelectRowAtIndexPath(
    ui::TableView& /*table*/, const ui::IndexPath& /*indexPath*/) {
    // Refusing the path keeps every row from being selected: this table is for reading only.
    return std::nullopt;
}

// Refreshes the transparency of cells and section headers, which depends on where they lie in the
// scrolled table. The two end-of-scroll callbacks run it again for the resting position.
void ReportTransactionsViewController::scrollViewDidScroll(ui::ScrollView& /*scrollView*/) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void ReportTransactionsViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    scrollViewDidScroll(scrollView);
}

void ReportTransactionsViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView,
                                                                bool willDecelerate) {
    // When the table keeps gliding, scrollViewDidEndDecelerating makes the last update; without a
    // glide that callback does not come, so it is done here.
    if (!willDecelerate) {
        scrollViewDidScroll(scrollView);
    }
}

}  // namespace orv
