#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/privacy/analytics/OBAnalyticsDataProtocol.h"

namespace orv {

class AccountDataProvider;
class OBCommonProvidersLogic;
class OVUserDefaults;

// How many online accounts and banks the user keeps connected, from the last-load dates the
// loads leave in the app-wide settings ("LL<profile>_<source>_<bank code>_<account>", whole
// seconds), keeping only banks still connected in the open profile. Handed to the analytics
// data sources of online banking and of the connect flow.
class OBAnalyticsData : public OBAnalyticsDataProtocol {
public:
    OBAnalyticsData(std::shared_ptr<OBCommonProvidersLogic> commonProvidersLogic,
                    std::shared_ptr<AccountDataProvider> accountDataProvider,
                    OVUserDefaults& userDefaults);

    // The last-load keys loaded on or after the start of the day `days` ago (no limit for 0 or
    // less).
    int64_t onlineBankingAccountsConnectedCountDaysAgo(int64_t days) override;
    // Distinct bank codes among the keys of 14 days, whatever their source.
    int64_t onlineBankingBanksConnectedCount();
    std::vector<std::string> lastLoadKeysForAnalyticsWithDaysAgo(int64_t days);

    // 1 for a key of the Salt Edge component, else 2 for one of Salt Edge Partners, else 1.
    static OBBankSource bankSourceFromKey(const std::string& key);
    // "_<short source key>_".
    static std::string bankSourceComponentString(OBBankSource source);
    // The bank code and account part of a key, none for a key of two parts or fewer.
    struct KeyParts {
        std::string bankCode;
        std::string accountPart;
    };
    static std::optional<KeyParts> keyParts(const std::string& key);

private:
    std::shared_ptr<OBCommonProvidersLogic> commonProvidersLogic_;
    std::shared_ptr<AccountDataProvider> accountDataProvider_;
    OVUserDefaults* userDefaults_;
};

}  // namespace orv
