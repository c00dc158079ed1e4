#pragma once

#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

// The dates an occurrence computation leaves out: the planned dates of a series for which a row
// is already stored. A date is contained when a stored date lies within `compareAccuracy`
// seconds of it (either side, bounds included), so a daylight-saving shift does not separate
// them. One thread at a time uses a list.
class OVExcludedDateList {
public:
    static constexpr double kDefaultCompareAccuracy = 21601;

    OVExcludedDateList() : OVExcludedDateList(kDefaultCompareAccuracy) {}
    explicit OVExcludedDateList(double compareAccuracy) : compareAccuracy_(compareAccuracy) {}

    double compareAccuracy() const { return compareAccuracy_; }
    // The dates in the order they were added; duplicates are kept.
    const std::vector<fnd::Date>& storage() const { return storage_; }

    void addObject(fnd::Date date) { storage_.push_back(date); }
    bool containsObject(fnd::Date date) const;

private:
    double compareAccuracy_;
    std::vector<fnd::Date> storage_;
};

}  // namespace orv
