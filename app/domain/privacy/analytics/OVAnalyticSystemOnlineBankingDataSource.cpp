/*
 * Turns the count of recently loaded online accounts into the "OnlineBanking" text. The factory
 * method creates the source, subscribes it to login-data changes and fills its cache; each later
 * notification leads through dataDidChange to a new reading. The subscription lasts until the
 * destructor removes it.
 */
#include "app/domain/privacy/analytics/OVAnalyticSystemOnlineBankingDataSource.h"

#include "app/core/foundation/objects/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

namespace online_banking_source_detail {

class NoOnlineBankingData : public OBAnalyticsDataProtocol {
public:
    int64_t onlineBankingAccountsConnectedCountDaysAgo(int64_t) override { return 0; }
};

}  // namespace online_banking_source_detail

// Gives a data object that counts 0, so a source built on it answers "None"; with null data
// stringForKey would give no value.
std::shared_ptr<OBAnalyticsDataProtocol> noOnlineBankingAnalyticsData() {
    return std::make_shared<online_banking_source_detail::NoOnlineBankingData>();
}

std::shared_ptr<OVAnalyticSystemOnlineBankingDataSource>
OVAnalyticSystemOnlineBankingDataSource::initWithOBAnalyticsData(
    std::shared_ptr<OBAnalyticsDataProtocol> data) {
    auto source = std::make_shared<OVAnalyticSystemOnlineBankingDataSource>(std::move(data));
    std::weak_ptr<OVAnalyticSystemOnlineBankingDataSource> weak = source;
    // Subscribing needs an existing shared pointer, so it happens here and not in the constructor.
    // The handler holds only a weak one; a strong one would keep the source from being destroyed,
    // and so from unsubscribing.
    fnd::NotificationCenter::defaultCenter().addObserver(
        source, std::string(notifications::kOVOBLoginsDataDidChangeNotification),
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->dataDidChange();
        });
    source->updateCache();
    return source;
}

OVAnalyticSystemOnlineBankingDataSource::~OVAnalyticSystemOnlineBankingDataSource() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::optional<std::string> OVAnalyticSystemOnlineBankingDataSource::stringForKey(
    const std::string& key) {
    if (!supportsKey(key) || !obAnalyticsData_) {
        return std::nullopt;
    }
    return obAnalyticsData_->onlineBankingAccountsConnectedCountDaysAgo(14) > 0 ? "Active"
                                                                                 : "None";
}

}  // namespace orv
