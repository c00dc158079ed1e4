/*
 * Answers three unrelated attributes: whether analytics is off, the first-run start date and the
 * interface language. The factory method subscribes to changes of the analytics state and fills
 * the cache once, and each notification recomputes through dataDidChange.
 */
#include "app/domain/privacy/analytics/OVAnalyticSystemOtherDataSource.h"

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/ISO8601DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

std::shared_ptr<OVAnalyticSystemOtherDataSource> OVAnalyticSystemOtherDataSource::make(
    const std::shared_ptr<AnalyticsManager>& analyticsManager) {
    auto source = std::make_shared<OVAnalyticSystemOtherDataSource>(analyticsManager);
    std::weak_ptr<OVAnalyticSystemOtherDataSource> weak = source;
    fnd::NotificationCenter::defaultCenter().addObserver(
        source, std::string(notifications::kAnalyticsSystemChangeStateNotification),
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->dataDidChange();
        });
    source->updateCache();
    return source;
}

OVAnalyticSystemOtherDataSource::~OVAnalyticSystemOtherDataSource() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string OVAnalyticSystemOtherDataSource::startOfTodayText() {
    const auto start = fnd::Calendar::currentCalendar()->startOfDayForDate(fnd::Date::now());
    fnd::ISO8601DateFormatter formatter;
    // The day begins by the local calendar but is written in UTC, so the date can differ: midnight
    // on 2 May at UTC+2 becomes "2024-05-01T22:00:00Z".
    formatter.setTimeZone(fnd::TimeZone::utc());
    return formatter.stringFromDate(start);
}

std::optional<std::string> OVAnalyticSystemOtherDataSource::stringForKey(const std::string& key) {
    if (!supportsKey(key)) {
        return std::nullopt;
    }
    if (key == kAnalyticsDisabledKey) {
        const auto manager = analyticsManager_.lock();
        // A manager that no longer exists counts as analytics being off, so the answer is "True".
        return manager && manager->isAnalyticSystemsEnabled() ? "False" : "True";
    }
    if (key == kStartDateKey) {
        if (!AppWideSettings::firstRunGuideNeedShow()) {
            return std::nullopt;
        }
        return startOfTodayText();
    }
    // Only "EndpointLocalization" can reach this line. A key added to supportedKeys needs its own
    // branch above, or it would answer with the language.
    return InterfaceLanguage::currentLanguage();
}

}  // namespace orv
