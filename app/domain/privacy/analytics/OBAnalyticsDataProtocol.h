#pragma once

#include <cstdint>
#include <memory>

namespace orv {

// What analytics asks of online banking: how many online accounts of the open profile's
// connected banks were loaded on or after the start of the day `days` ago (no limit for 0 or
// less). Online banking registers its own object through
// OVAnalyticsSystemsDataSourceFactory::setOnlineBankingAnalyticsData; until then
// `noOnlineBankingAnalyticsData` answers 0.
class OBAnalyticsDataProtocol {
public:
    virtual ~OBAnalyticsDataProtocol() = default;
    virtual int64_t onlineBankingAccountsConnectedCountDaysAgo(int64_t days) = 0;
};

std::shared_ptr<OBAnalyticsDataProtocol> noOnlineBankingAnalyticsData();

}  // namespace orv
