#include "app/domain/reports/engine/DiagramReportItemLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/PlannedOccurrenceViews.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionQueries.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/BudgetChartReportItem.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"
#include "app/domain/reports/engine/UIConfiguration.h"
#include "platform/foundation/Date.h"

namespace orv {

DiagramReportItemLogic::DiagramReportItemLogic(const std::shared_ptr<BaseProvider>& provider,
                                               const std::string& objectClass)
    : BaseLogic(provider, objectClass),
      plannedViews_(std::make_shared<PlannedOccurrenceViews>()) {}

void DiagramReportItemLogic::registerLogic() {
    declareModelClass<ReportItem>();
    ModelClassFacts diagramFacts;
    diagramFacts.logic = "DiagramReportItemLogic";
    declareModelClass<DiagramReportItem>(diagramFacts);
    declareModelClass<ReportTransaction>();
    declareModelClass<BudgetChartReportItem>();
    LogicFactory::shared().registerLogic<DiagramReportItemLogic>("DiagramReportItemLogic");
}

// MARK: Reaching the profile

std::shared_ptr<DatabaseProvider> DiagramReportItemLogic::databaseProvider() const {
    return std::dynamic_pointer_cast<DatabaseProvider>(provider());
}

std::shared_ptr<SettingsHandler> DiagramReportItemLogic::settings() const {
    auto owner = databaseProvider();
    return owner ? std::dynamic_pointer_cast<SettingsHandler>(owner->settingsHandler()) : nullptr;
}

std::shared_ptr<Currency> DiagramReportItemLogic::defaultCurrency() const {
    auto owner = provider();
    auto currencies = owner ? owner->getLogic<CurrencyLogic>() : nullptr;
    return currencies ? currencies->getDefaultCurrency() : nullptr;
}

ReportParameters DiagramReportItemLogic::reportParameters() {
    auto handler = settings();
    return handler ? ReportParameters::fromSettings(*handler) : ReportParameters{};
}

ReportParameters DiagramReportItemLogic::plannedReportParameters() {
    auto handler = settings();
    return handler ? ReportParameters::plannedFromSettings(*handler, fnd::Date::now())
                   : ReportParameters{};
}

DiagramReportItemLogic::Transactions DiagramReportItemLogic::transactionsOf(
    const ReportParameters& parameters, const std::vector<int32_t>& classTypes, bool showSystem) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions) {
        return {};
    }
    return transactions->getTransactionArrayOfTypes(parameters.filter(classTypes, showSystem));
}

// MARK: Trees

DiagramReportItemLogic::DiagramItems DiagramReportItemLogic::sortedArrayByAsc(
    const DiagramItems& rows, bool isPlan) {
    const auto figureOf = [isPlan](const DiagramReportItem& row) {
        return isPlan ? row.planValue() : row.factValue();
    };
    // Shares are taken in single precision, as the pie draws them: a share of exactly 4.5 %
    // folds.
    float total = 0;
    for (const auto& row : rows) {
        total += static_cast<float>(figureOf(*row));
    }
    DiagramItems result;
    DiagramReportItemPtr others;
    for (size_t i = 0; i < rows.size(); ++i) {
        const DiagramReportItem& row = *rows[i];
        const double figure = figureOf(row);
        // A figure of 0 or below never shows, not even when a negative total would give it a
        // large share.
        if (figure <= 0) {
            continue;
        }
        if (total != 0 && static_cast<float>(figure) * 100.0f / total > 4.5f) {
            auto copy =
                DiagramReportItem::create(row.name(), UIConfiguration::reportItemColorAtIndex(i));
            copy->setPlanValue(row.planValue());
            copy->setFactValue(row.factValue());
            copy->setIsIncome(row.isIncome());
            copy->setImage(row.image());
            result.push_back(std::move(copy));
            continue;
        }
        if (!others) {
            others = DiagramReportItem::create(
                OVTextServices::shared()->localizedStringForKey("OtherTitle"),
                UIConfiguration::reportItemColorAtIndex(i));
            others->setIsOthers(true);
            others->setIsIncome(row.isIncome());
            result.push_back(others);
        }
        others->setPlanValue(others->planValue() + row.planValue());
        others->setFactValue(others->factValue() + row.factValue());
    }
    std::stable_sort(result.begin(), result.end(),
                     [&](const auto& a, const auto& b) { return figureOf(*a) > figureOf(*b); });
    return result;
}

DiagramReportItemLogic::Ordering DiagramReportItemLogic::sortedDescriptors() {
    return [](const DiagramReportItem& a, const DiagramReportItem& b) {
        if (a.factValue() != b.factValue()) {
            return a.factValue() > b.factValue();
        }
        return a.planValue() > b.planValue();
    };
}

void DiagramReportItemLogic::sortItem(const DiagramReportItemPtr& row, const Ordering& ordering) {
    if (!row || row->items().empty()) {
        return;
    }
    row->setPlanValue(0);
    row->setFactValue(0);
    for (const auto& child : row->items()) {
        auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(child);
        if (!diagram) {
            continue;
        }
        sortItem(diagram, ordering);
        row->setFactValue(row->factValue() + diagram->factValue());
        row->setPlanValue(row->planValue() + diagram->planValue());
    }
    std::stable_sort(row->mutableItems().begin(), row->mutableItems().end(),
                     [&](const ReportItemPtr& a, const ReportItemPtr& b) {
                         const auto* left = dynamic_cast<const DiagramReportItem*>(a.get());
                         const auto* right = dynamic_cast<const DiagramReportItem*>(b.get());
                         return left && right && ordering(*left, *right);
                     });
}

void DiagramReportItemLogic::reSortItem(const DiagramReportItemPtr& row) {
    sortItem(row, sortedDescriptors());
}

DiagramReportItemLogic::DiagramItems DiagramReportItemLogic::arrayDiagramItemByCategoryArray(
    const std::vector<std::shared_ptr<Categories>>& categories, bool addZero, fnd::Date beginDate,
    fnd::Date endDate, const std::shared_ptr<Currency>& currency) {
    DiagramItems rows;
    const double rate = currency ? currency->rate() : 1;
    for (size_t i = 0; i < categories.size(); ++i) {
        const auto& category = categories[i];
        if (!category) {
            continue;
        }
        auto info = category->budgetInfoFrom(beginDate, endDate);
        const double plan = info ? info->planDefaultCurrencySum() : 0;
        const double fact = info ? info->factDefaultCurrencySum() : 0;
        if (!addZero && plan == 0 && fact == 0) {
            continue;
        }
        auto row =
            DiagramReportItem::create(category->name(), UIConfiguration::reportItemColorAtIndex(i));
        row->setPlanValue(plan * rate);
        row->setFactValue(fact * rate);
        row->setIsIncome(category->flowType() == Categories::kIncome);
        row->setImage(category->image());
        rows.push_back(std::move(row));
    }
    const Ordering ordering = sortedDescriptors();
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const auto& a, const auto& b) { return ordering(*a, *b); });
    return rows;
}

DiagramReportItemLogic::DiagramItems DiagramReportItemLogic::arrayDiagramItemByPieViewWith(
    const DiagramItems& incomeItems, const DiagramItems& outcomeItems) {
    const auto totalOf = [](const DiagramItems& rows, const std::string& titleKey, bool income) {
        auto total =
            DiagramReportItem::create(OVTextServices::shared()->localizedStringForKey(titleKey));
        total->setIsIncome(income);
        for (const auto& row : rows) {
            total->setPlanValue(total->planValue() + row->planValue());
            total->setFactValue(total->factValue() + row->factValue());
        }
        return total;
    };
    DiagramItems totals{totalOf(incomeItems, "IncomeTitle", true),
                        totalOf(outcomeItems, "OutcomeTitle", false)};
    const Ordering ordering = sortedDescriptors();
    std::stable_sort(totals.begin(), totals.end(),
                     [&](const auto& a, const auto& b) { return ordering(*a, *b); });
    return totals;
}

// MARK: Conditions

ReportCondition DiagramReportItemLogic::conditionStringTransactionForReport(
    const ReportConditionLists& lists, bool allowEmptyCategory, int64_t clearedTransaction,
    bool onlyRegister) {
    return reportTransactionCondition(lists, allowEmptyCategory, clearedTransaction, onlyRegister);
}

ReportCondition DiagramReportItemLogic::conditionStringTransactionForReportOnlyRegister(
    bool onlyRegister) {
    const ReportParameters parameters = reportParameters();
    return reportTransactionCondition(parameters.lists, true, parameters.clearedType, onlyRegister);
}

ReportCondition DiagramReportItemLogic::conditionStringTransactionForReportOnlyRegisterWithOutCash(
    bool onlyRegister) {
    ReportParameters parameters = reportParameters();
    parameters.lists.accounts.clear();
    return reportTransactionCondition(parameters.lists, true, parameters.clearedType, onlyRegister);
}

// MARK: Transaction lists

DiagramReportItemLogic::Transactions DiagramReportItemLogic::dataTransactions() {
    return dataTransactions(reportParameters());
}

DiagramReportItemLogic::Transactions DiagramReportItemLogic::dataTransactions(
    const ReportParameters& parameters) {
    return transactionsOf(parameters,
                          {Transaction::kClassRegistered, Transaction::kClassImported}, false);
}

namespace {

// The planned report's filtered selection (plan masters of any date among them), read for
// expansion from the period's start only: the report never lists occurrences before today, so
// the overdue ones the selection would generate from the distant past are not made at all.
//
// The selection's keys are read by one statement kept prepared in the provider's cache (the
// report runs the same text each time). A record the object cache holds is taken as it is, as
// any read of its row would; the others are read whole (their split lines and rules with them)
// by one statement and cached. In the selection's order.
TransactionLogic::TransactionList plannedSelection(BaseProvider& owner,
                                                   TransactionLogic& transactions,
                                                   const ReportParameters& parameters) {
    const TransactionFilter filter =
        parameters.filter({Transaction::kClassPlanned, Transaction::kClassAutomatic}, false);
    const TransactionQuery query = transaction_queries::filteredKeysQuery(filter);
    std::vector<std::string> keys;
    {
        CachedStatement statement(owner, query.sql);
        if (!statement || statement.get()->bindValues(query.values) != SQLITE_OK) {
            return {};
        }
        while (statement.step() == SQLITE_ROW) {
            keys.push_back(statementColumnString(statement.get(), 0));
        }
    }
    TransactionLogic::TransactionList rows(keys.size());
    std::vector<std::string> uncached;
    for (size_t i = 0; i < keys.size(); ++i) {
        auto cached =
            std::dynamic_pointer_cast<Transaction>(owner.getObject(keys[i], "Transaction"));
        if (cached && cached->primaryKey() == keys[i]) {
            rows[i] = std::move(cached);
        } else {
            uncached.push_back(keys[i]);
        }
    }
    if (!uncached.empty()) {
        StatementPtr statement = owner.prepareStatement(
            "SELECT * FROM `transactions` WHERE `primaryKey` IN (SELECT value FROM json_each(?))");
        if (statement &&
            statement->bindValues({ledger_statements::keyList(uncached)}) != SQLITE_OK) {
            owner.sqlite_finalize(statement);
            statement = nullptr;
        }
        std::unordered_map<std::string, TransactionLogic::TransactionPtr> read;
        for (auto& record : transactions.rawTransactionsFromStatement(
                 statement, *parameters.beginDate, *parameters.endDate,
                 TransactionLogic::kFetchPlanned)) {
            std::string key = record->primaryKey();
            read.emplace(std::move(key), std::move(record));
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!rows[i]) {
                if (const auto found = read.find(keys[i]); found != read.end()) {
                    rows[i] = found->second;
                }
            }
        }
    }
    std::erase(rows, nullptr);  // rows gone between the two reads
    return rows;
}

}  // namespace

DiagramReportItemLogic::Transactions DiagramReportItemLogic::dataForPlannedTransactions() {
    const ReportParameters parameters = plannedReportParameters();
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions || !parameters.beginDate || !parameters.endDate) {
        return {};  // no open profile to report on
    }
    Transactions found = transactions->transactionsFromRawTransactions(
        plannedSelection(*owner, *transactions, parameters), *parameters.beginDate, *parameters.endDate,
        TransactionLogic::kFetchPlanned);
    // Ordered by date, then key: both read once per row rather than once per comparison (a
    // key is a copied string, and the list runs to thousands of occurrences).
    struct SortedRow {
        fnd::Date date;
        std::string key;
        std::shared_ptr<Transaction> row;
    };
    std::vector<SortedRow> rows;
    rows.reserve(found.size());
    for (auto& transaction : found) {
        const fnd::Date date = transaction->date().value_or(fnd::Date());
        if (date < *parameters.beginDate || date > *parameters.endDate) {
            continue;
        }
        std::string key = transaction->primaryKey();
        rows.push_back({date, std::move(key), std::move(transaction)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SortedRow& a, const SortedRow& b) {
        return a.date != b.date ? a.date < b.date : a.key < b.key;
    });
    Transactions sorted;
    sorted.reserve(rows.size());
    for (SortedRow& row : rows) {
        sorted.push_back(std::move(row.row));
    }
    return sorted;
}

std::vector<TransactionLogic::OccurrenceView> DiagramReportItemLogic::dataForPlannedOccurrences() {
    const ReportParameters parameters = plannedReportParameters();
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions || !parameters.beginDate || !parameters.endDate) {
        return {};  // no open profile to report on
    }
    // The selection and window of dataForPlannedTransactions, the dates outside the period
    // (rows of the selection dated before it) left out; ordered by date, then key. The
    // series' records and dates are kept from the last list while the database is unchanged.
    std::vector<TransactionLogic::OccurrenceView> views = plannedViews_->views(
        *transactions,
        parameters.filter({Transaction::kClassPlanned, Transaction::kClassAutomatic}, false),
        *parameters.beginDate, *parameters.endDate);
    // Sorted as positions, then moved into place once: a view is a record, a date and a key,
    // which a sort moving the views themselves would move a dozen times each. Each position
    // carries its date and eight bytes of its key, read from where the keys of this list begin
    // to differ (the length of the text all of them start with), in the order of the key's
    // text: most comparisons read neither the view nor its key. Ties of both fall back to the
    // whole keys, and then to the positions, which keeps the order of equal views.
    size_t shared = views.empty() ? 0 : views.front().key.size();
    for (const TransactionLogic::OccurrenceView& view : views) {
        const std::string& first = views.front().key;
        size_t same = 0;
        while (same < shared && same < view.key.size() && view.key[same] == first[same]) {
            ++same;
        }
        shared = same;
    }
    struct Position {
        fnd::Date date;
        uint64_t keyBytes;
        uint32_t index;
    };
    std::vector<Position> positions(views.size());
    for (uint32_t i = 0; i < positions.size(); ++i) {
        const std::string& key = views[i].key;
        uint64_t bytes = 0;
        for (size_t byte = shared; byte < shared + 8; ++byte) {
            bytes = (bytes << 8) |
                    (byte < key.size() ? static_cast<unsigned char>(key[byte]) : 0u);
        }
        positions[i] = {views[i].date, bytes, i};
    }
    std::sort(positions.begin(), positions.end(), [&](const Position& a, const Position& b) {
        if (a.date != b.date) {
            return a.date < b.date;
        }
        if (a.keyBytes != b.keyBytes) {
            return a.keyBytes < b.keyBytes;
        }
        if (const int order = views[a.index].key.compare(views[b.index].key); order != 0) {
            return order < 0;
        }
        return a.index < b.index;
    });
    std::vector<TransactionLogic::OccurrenceView> sorted;
    sorted.reserve(views.size());
    for (const Position& position : positions) {
        sorted.push_back(std::move(views[position.index]));
    }
    return sorted;
}

namespace report_export_cache {

// A page cache of 64 MiB on the profile's connection while an export reads every row of the
// period with its split lines (which visit the same pages again and again), put back to the
// connection's own size afterwards.
class ExportPageCache {
public:
    explicit ExportPageCache(const std::shared_ptr<DatabaseProvider>& owner) : owner_(owner) {
        if (!owner_) {
            return;
        }
        StatementPtr statement = owner_->prepareStatement("PRAGMA cache_size");
        const StatementPtr keep = statement;
        if (statement && owner_->sqlite3_step(statement) == SQLITE_ROW) {
            previous_ = statementColumnInt64(keep, 0);
        }
        owner_->sqlite_finalize(keep);
        if (previous_) {
            owner_->executeSQL("PRAGMA cache_size = -65536");
        }
    }
    ~ExportPageCache() {
        if (owner_ && previous_) {
            owner_->executeSQL("PRAGMA cache_size = " + std::to_string(*previous_));
        }
    }
    ExportPageCache(const ExportPageCache&) = delete;
    ExportPageCache& operator=(const ExportPageCache&) = delete;

private:
    std::shared_ptr<DatabaseProvider> owner_;
    std::optional<int64_t> previous_;
};

}  // namespace report_export_cache

std::vector<ReportTransactionPtr> DiagramReportItemLogic::dataQIF() {
    const report_export_cache::ExportPageCache cache(databaseProvider());
    std::vector<ReportTransactionPtr> rows;
    for (const auto& transaction :
         transactionsOf(reportParameters(),
                        {Transaction::kClassRegistered, Transaction::kClassImported}, true)) {
        rows.push_back(ReportTransaction::createWithTransaction(transaction));
    }
    return rows;
}

std::vector<ReportTransactionPtr> DiagramReportItemLogic::dataCSV() {
    return dataQIF();
}

bool DiagramReportItemLogic::isDefaultCurrency(const std::vector<ReportTransactionPtr>& rows) {
    if (rows.empty()) {
        return true;
    }
    const auto& first = rows.front()->cashFlow();
    if (!first) {
        return false;
    }
    const std::string firstKey = first->primaryKey();
    return std::any_of(rows.begin() + 1, rows.end(), [&](const ReportTransactionPtr& row) {
        return row->cashFlow() && row->cashFlow()->primaryKey() != firstKey;
    });
}

std::shared_ptr<Currency> DiagramReportItemLogic::getCurrency(
    const std::vector<ReportTransactionPtr>& rows) {
    if (rows.empty() || !rows.front()->cashFlow()) {
        return defaultCurrency();
    }
    return rows.front()->cashFlow()->currency();
}

}  // namespace orv
