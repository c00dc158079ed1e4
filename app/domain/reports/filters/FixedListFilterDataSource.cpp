/*
 * Backs single-choice report filters that offer three fixed values and keep the chosen key in the
 * report settings. The shared base turns a table of title keys into a key-to-title map and answers
 * row queries from it. Choosing a row sets the key in memory and then calls the subclass's save(),
 * which writes it to the settings store. Each subclass loads its starting key from that store in
 * its constructor, and asks the store, not the in-memory key, whether the filter is set.
 */
#include "app/domain/reports/filters/FixedListFilterDataSource.h"

#include <iterator>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "platform/foundation/Number.h"

namespace orv {
namespace {

// The position in this table is the key that gets stored, so reordering the entries would change
// what already stored values mean.
constexpr const char* const kClearedTitles[FixedListFilterDataSource::kItemCount] = {
    "FiltrTypeAllTitle", "IsClearedCellTitle", "ReportTransactionClearedOffName"};
constexpr const char* const kStepTitles[FixedListFilterDataSource::kItemCount] = {
    "PeriodicityItem_2", "PeriodicityItem_3", "PeriodicityItem_4"};

}  // namespace

// MARK: Fixed lists

FixedListFilterDataSource::FixedListFilterDataSource(ReportType reportType,
                                                     const char* const (&titleKeys)[kItemCount])
    : FilterDataSource(reportType) {
    for (int64_t key = 0; key < kItemCount; ++key) {
        items_[key] = localizedText(titleKeys[key]);
    }
}

// selected_ has to change first, because the subclass's save() writes whatever it holds.
void FixedListFilterDataSource::selectItem(int64_t key) {
    selected_ = key;
    save();
}

int64_t FixedListFilterDataSource::keyAtIndex(int64_t index) const {
    if (index < 0 || index >= numberOfItems()) {
        return 0;
    }
    // Map iterators only step one at a time, so the row is reached by advancing from the start;
    // the range check above keeps this from passing the end.
    auto it = items_.begin();
    std::advance(it, index);
    return it->first;
}

int64_t FixedListFilterDataSource::selectedItemIndex() const {
    int64_t row = 0;
    for (const auto& [key, title] : items_) {
        if (key == selected_) {
            return row;
        }
        ++row;
    }
    // Reached when the selected key has no entry in items_; detailTitle() is then empty as well.
    return kNotFound;
}

std::string FixedListFilterDataSource::titleForItemAtIndex(int64_t index) const {
    auto found = items_.find(keyAtIndex(index));
    return found == items_.end() ? std::string() : found->second;
}

fnd::ObjectPtr FixedListFilterDataSource::itemAtIndex(int64_t index) const {
    return std::make_shared<fnd::Number>(fnd::Value(keyAtIndex(index)));
}

std::string FixedListFilterDataSource::detailTitle() const {
    auto found = items_.find(selected_);
    return found == items_.end() ? std::string() : found->second;
}

// MARK: Cleared state

std::shared_ptr<ClearedStateDataSource> ClearedStateDataSource::initWithReportType(
    ReportType reportType) {
    return std::make_shared<ClearedStateDataSource>(reportType);
}

ClearedStateDataSource::ClearedStateDataSource(ReportType reportType)
    : FixedListFilterDataSource(reportType, kClearedTitles),
      keyPath_(reportType == ReportType::PlannedTransactions ? "reportsPlannedClearedType" : "reportsClearedType") {
    // Assigned directly instead of through selectItem(), so creating a source doesn't write to the
    // settings.
    selected_ = stored();
}

int64_t ClearedStateDataSource::stored() const {
    auto store = settings();
    if (!store) {
        return 0;
    }
    return reportType_ == ReportType::PlannedTransactions ? store->reportsPlannedClearedType() : store->reportsClearedType();
}

void ClearedStateDataSource::save() {
    if (auto store = settings()) {
        if (reportType_ == ReportType::PlannedTransactions) {
            store->setReportsPlannedClearedType(selected_);
        } else {
            store->setReportsClearedType(selected_);
        }
    }
}

std::string ClearedStateDataSource::title() const {
    return localizedText("ReportTransactionClearedCellName");
}

bool ClearedStateDataSource::isFilterSetted() const { return stored() != 0; }

// Going through selectItem() leaves a stored 0, which isFilterSetted() counts as not set.
void ClearedStateDataSource::reset() { selectItem(0); }

// MARK: Debt report step

std::shared_ptr<PeriodicityFilterDataSource> PeriodicityFilterDataSource::initWithReportType(
    ReportType reportType) {
    return std::make_shared<PeriodicityFilterDataSource>(reportType);
}

PeriodicityFilterDataSource::PeriodicityFilterDataSource(ReportType reportType)
    : FixedListFilterDataSource(reportType, kStepTitles) {
    if (auto store = settings()) {
        selected_ = store->debtBalanceReportPeriodicityType().value_or(0);
    }
}

void PeriodicityFilterDataSource::save() {
    if (auto store = settings()) {
        store->setDebtBalanceReportPeriodicityType(selected_);
    }
}

std::string PeriodicityFilterDataSource::title() const {
    return localizedText("PeriodicityCellName");
}

bool PeriodicityFilterDataSource::isFilterSetted() const {
    auto store = settings();
    return store && store->debtBalanceReportPeriodicityType().has_value();
}

// selectItem(0) would not do here: it would store 0, and a stored 0 still counts as set.
void PeriodicityFilterDataSource::reset() {
    if (auto store = settings()) {
        store->setDebtBalanceReportPeriodicityType(std::nullopt);
    }
    selected_ = 0;
}

}  // namespace orv
