/*
 * Holds one process-wide source, empty until setShared fills it. shared() returns a copy of the
 * pointer, so a caller's source outlives a later replacement.
 */
#include "app/domain/goals/OVGoalAnalyticsDataSource.h"

namespace orv {
namespace {

std::shared_ptr<OVGoalAnalyticsDataSource>& registered() {
    static std::shared_ptr<OVGoalAnalyticsDataSource> source;
    return source;
}

}  // namespace

std::shared_ptr<OVGoalAnalyticsDataSource> OVGoalAnalyticsDataSource::shared() {
    return registered();
}

void OVGoalAnalyticsDataSource::setShared(std::shared_ptr<OVGoalAnalyticsDataSource> source) {
    registered() = std::move(source);
}

}  // namespace orv
