/*
 * Offers the ways a report can be grouped and stores the chosen one. The constructor fills items_
 * and reads the stored choice; the index methods then count positions in items_, and each change
 * passes through selectItem, which saves at once.
 */
#include "app/features/reports/GroupingDataSource.h"

#include <iterator>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "platform/foundation/Number.h"

namespace orv {

std::shared_ptr<GroupingDataSource> GroupingDataSource::initWithReportType(ReportType reportType) {
    return std::make_shared<GroupingDataSource>(reportType);
}

GroupingDataSource::GroupingDataSource(ReportType reportType) : FilterDataSource(reportType) {
    items_[ReportGrouping::Category] = localizedText("CategoryTypeName");
    items_[ReportGrouping::Payee] = localizedText("PayeeTitle");
    items_[ReportGrouping::Class] = localizedText("ClassTypeName");
    auto store = settings();
    // Checked only here, so a source made earlier does not follow a later change of this setting.
    if (store && store->isReportFilterByUserEnabled()) {
        items_[ReportGrouping::User] = localizedText("TransactionOwnerUserTitle");
    }
    // The store answers the category for a stored user grouping while filtering by user is off.
    selectedGroupType_ = store ? store->reportsGroup() : ReportGrouping::Category;
}

void GroupingDataSource::selectItem(ReportGrouping groupType) {
    selectedGroupType_ = groupType;
    save();
}

void GroupingDataSource::save() {
    if (auto store = settings()) {
        store->setReportsGroup(selectedGroupType_);
    }
}

ReportGrouping GroupingDataSource::keyAtIndex(int64_t index) const {
    // With three items, index 3 or -1 answers the category, so the title and item lookups built on
    // this never step past the end.
    if (index < 0 || index >= numberOfItems()) {
        return ReportGrouping::Category;
    }
    auto it = items_.begin();
    std::advance(it, index);
    return it->first;
}

int64_t GroupingDataSource::selectedItemIndex() const {
    int64_t index = 0;
    // Counts in the same order keyAtIndex walks, so the two undo each other.
    for (const auto& [kind, name] : items_) {
        if (kind == selectedGroupType_) {
            return index;
        }
        ++index;
    }
    return kNotFound;
}

std::string GroupingDataSource::titleForItemAtIndex(int64_t index) const {
    auto found = items_.find(keyAtIndex(index));
    return found == items_.end() ? std::string() : found->second;
}

fnd::ObjectPtr GroupingDataSource::itemAtIndex(int64_t index) const {
    return std::make_shared<fnd::Number>(fnd::Value(storedValue(keyAtIndex(index))));
}

bool GroupingDataSource::isFilterSetted() const {
    auto store = settings();
    // Asks the store, not selectedGroupType_; without a store no filter counts as set.
    return store && store->reportsGroup() != ReportGrouping::Category;
}

void GroupingDataSource::reset() {
    // Goes through selectItem, so the default is stored as well.
    selectItem(ReportGrouping::Category);
}

std::string GroupingDataSource::title() const { return localizedText("ReportGroup"); }

std::string GroupingDataSource::detailTitle() const {
    return titleForItemAtIndex(selectedItemIndex());
}

}  // namespace orv
