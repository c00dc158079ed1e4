/*
 * Makes journal entries from records and turns entries into text. syncForItem() starts from
 * create(), so the defaults are in place before key, table name and record are filled in. Both
 * descriptions take the readable date from dateDescription(); description() adds it as a number
 * through wholeSeconds().
 */
#include "app/core/model/Sync.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/core/model/ModelClassTable.h"

namespace orv {

std::string Sync::dateDescription(const std::optional<fnd::Date>& date) {
    if (!date) {
        return "(null)";
    }
    // Floor, not the cast's truncation toward zero: -0.5 becomes -1, the last second of 1969,
    // rather than 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date->timeIntervalSince1970()));
    std::tm fields{};
    if (gmtime_r(&seconds, &fields) == nullptr) {
        return "(null)";
    }
    char text[64];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &fields);
    return text;
}

std::shared_ptr<Sync> Sync::syncForItem(const std::shared_ptr<BaseObject>& item) {
    if (!item) {
        return nullptr;
    }
    auto entry = create();
    entry->itemId_ = item->primaryKey();
    entry->tableName_ = ModelClassTable::tableNameByObject(item.get());
    entry->object_ = item;
    return entry;
}

double Sync::wholeSeconds(const std::optional<fnd::Date>& date) {
    if (!date) {
        return 0;
    }
    double seconds = std::floor(date->timeIntervalSince1970());
    // Entries compare by this value, and a NaN would make an entry unequal to itself, so a
    // non-finite date counts as 0.
    return std::isfinite(seconds) ? seconds : 0;
}

std::string Sync::description() const {
    char seconds[64];
    std::snprintf(seconds, sizeof(seconds), "%f", wholeSeconds(systemDate_));
    return fnd::Object::description() + " " + itemId_ + " " + tableName_ + " " +
           dateDescription(systemDate_) + " " + seconds + " " +
           (object_ ? object_->description() : std::string("(null)")) + " " +
           std::to_string(action_) + " " + sourceID_;
}

std::string Sync::descriptionForLogs() const {
    return "Sync: itemId = " + itemId_ + ", tableName = " + tableName_ +
           ", systemDate = " + dateDescription(systemDate_) +
           ", action = " + std::to_string(action_) + ", sourceID = " + sourceID_ + ", ";
}

}  // namespace orv
