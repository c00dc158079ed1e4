#include "app/features/reports/GroupingDataSource.h"

#include <iterator>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "platform/foundation/Number.h"

namespace orv {

std::shared_ptr<GroupingDataSource> GroupingDataSource::initWithReportType(int64_t reportType) {
    return std::make_shared<GroupingDataSource>(reportType);
}

GroupingDataSource::GroupingDataSource(int64_t reportType) : FilterDataSource(reportType) {
    items_[kCategory] = localizedText("CategoryTypeName");
    items_[kPayee] = localizedText("PayeeTitle");
    items_[kClass] = localizedText("ClassTypeName");
    auto store = settings();
    if (store && store->isReportFilterByUserEnabled()) {
        items_[kUser] = localizedText("TransactionOwnerUserTitle");
    }
    // The store answers 0 for a stored user grouping while filtering by user is off.
    selectedGroupType_ = store ? static_cast<int32_t>(store->reportsGroup()) : kCategory;
}

void GroupingDataSource::selectItem(int64_t groupType) {
    selectedGroupType_ = static_cast<int32_t>(groupType);
    save();
}

void GroupingDataSource::save() {
    if (auto store = settings()) {
        store->setReportsGroup(selectedGroupType_);
    }
}

int64_t GroupingDataSource::keyAtIndex(int64_t index) const {
    if (index < 0 || index >= numberOfItems()) {
        return kCategory;
    }
    auto it = items_.begin();
    std::advance(it, index);
    return it->first;
}

int64_t GroupingDataSource::selectedItemIndex() const {
    int64_t index = 0;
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
    return std::make_shared<fnd::Number>(fnd::Value(keyAtIndex(index)));
}

bool GroupingDataSource::isFilterSetted() const {
    auto store = settings();
    return store && store->reportsGroup() != kCategory;
}

void GroupingDataSource::reset() {
    selectItem(kCategory);
}

std::string GroupingDataSource::title() const { return localizedText("ReportGroup"); }

std::string GroupingDataSource::detailTitle() const {
    return titleForItemAtIndex(selectedItemIndex());
}

}  // namespace orv
