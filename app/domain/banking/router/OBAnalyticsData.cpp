/*
 * Counts connected online accounts and banks from the keys of the app-wide settings. Both counts
 * take their keys from one selection, which walks the settings afresh at each call, splits a
 * marked key into bank code and account part, asks the router whether that bank is still connected
 * and then applies the day limit. A key's source must be known before its code can be read,
 * because the source's component is cut out of the key first. Nothing is cached or written here,
 * so two calls may differ once a load or a disconnect comes between them.
 */
#include "app/domain/banking/router/OBAnalyticsData.h"

#include <cstdlib>
#include <set>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"

namespace orv {

namespace analytics_data_detail {

constexpr const char* kLastLoadMark = "LL";
constexpr int64_t kBanksDays = 14;

// Keeps empty parts and gives at least one part: "a__b" gives "a", "" and "b", and a text without
// the separator comes back whole. keyParts goes by the number and position of the parts, so
// dropping empty ones would shift its reading.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Leading digits with an optional sign, as a whole number (0 for none).
int64_t wholeNumber(const std::string& text) {
    // Text that does not start with a number gives 0, which the selection keeps, since it drops
    // only negative account parts.
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace analytics_data_detail

namespace add = analytics_data_detail;

// The settings are kept by address and not owned, so they must outlive this object.
OBAnalyticsData::OBAnalyticsData(std::shared_ptr<OBCommonProvidersLogic> commonProvidersLogic,
                                 std::shared_ptr<AccountDataProvider> accountDataProvider,
                                 OVUserDefaults& userDefaults)
    : commonProvidersLogic_(std::move(commonProvidersLogic)),
      accountDataProvider_(std::move(accountDataProvider)),
      userDefaults_(&userDefaults) {}

int64_t OBAnalyticsData::onlineBankingAccountsConnectedCountDaysAgo(int64_t days) {
    return static_cast<int64_t>(lastLoadKeysForAnalyticsWithDaysAgo(days).size());
}

int64_t OBAnalyticsData::onlineBankingBanksConnectedCount() {
    std::set<std::string> codes;
    for (const auto& key : lastLoadKeysForAnalyticsWithDaysAgo(add::kBanksDays)) {
        if (const auto parts = keyParts(key)) {
            codes.insert(parts->bankCode);
        }
    }
    return static_cast<int64_t>(codes.size());
}

OBBankSource OBAnalyticsData::bankSourceFromKey(const std::string& key) {
    // The closing underscore of the component keeps "_Saltedge_" from matching inside
    // "_SaltedgePartners_", so the two tests could stand in either order for such keys.
    if (key.find(bankSourceComponentString(OBBankHelper::kSaltedge)) != std::string::npos) {
        return OBBankHelper::kSaltedge;
    }
    if (key.find(bankSourceComponentString(OBBankHelper::kSaltedgePartners)) != std::string::npos) {
        return OBBankHelper::kSaltedgePartners;
    }
    return OBBankHelper::kSaltedge;
}

std::string OBAnalyticsData::bankSourceComponentString(OBBankSource source) {
    return "_" + OBBankHelper::shortSourceKeyWithBankSource(source) + "_";
}

std::optional<OBAnalyticsData::KeyParts> OBAnalyticsData::keyParts(const std::string& key) {
    const std::string component = bankSourceComponentString(bankSourceFromKey(key));
    std::string reduced = key;
    // The underscore put in keeps the neighbours apart, and the search goes on after it, so a bank
    // code equal to the source key survives: "LLP_Saltedge_Saltedge_7" becomes "LLP_Saltedge_7"
    // and gives the code "Saltedge".
    for (size_t at = reduced.find(component); at != std::string::npos;
         at = reduced.find(component, at + 1)) {
        reduced.replace(at, component.size(), "_");
    }
    const auto parts = add::split(reduced, '_');
    if (parts.size() <= 2) {
        return std::nullopt;
    }
    // Bank codes may hold underscores: everything between the first and the last part.
    std::string code = parts[1];
    for (size_t i = 2; i + 1 < parts.size(); ++i) {
        code += "_" + parts[i];
    }
    return KeyParts{code, parts.back()};
}

std::vector<std::string> OBAnalyticsData::lastLoadKeysForAnalyticsWithDaysAgo(int64_t days) {
    const auto calendar = fnd::Calendar::currentCalendar();
    std::optional<fnd::Date> threshold;
    if (days > 0) {
        const fnd::Date now = fnd::Clock::current()->now();
        const auto back = calendar->dateByAddingUnit(fnd::CalendarUnitDay, -days, now);
        // Whole calendar days count, not spans of 24 hours: at noon with days = 1, a load at 00:00
        // yesterday, 36 hours back, is still inside.
        threshold = calendar->startOfDayForDate(back.value_or(now));
    }
    const auto profileRecord = accountDataProvider_ ? accountDataProvider_->lastAccount() : nullptr;
    const auto profile = std::dynamic_pointer_cast<UserAccount>(profileRecord);
    std::vector<std::string> keys;
    for (const auto& [key, value] : userDefaults_->dictionaryRepresentation()) {
        if (key.find(add::kLastLoadMark) == std::string::npos) {
            continue;
        }
        const auto parts = keyParts(key);
        if (!parts) {
            continue;
        }
        const auto bank = banking::OBBank::bankWithBankCode(parts->bankCode, std::nullopt,
                                                            bankSourceFromKey(key));
        // The connection is asked before the date and the account part are looked at, so a key too
        // old to count still costs one question to the router.
        if (!commonProvidersLogic_ ||
            !commonProvidersLogic_->isBankConnectedForBank(bank, profile)) {
            continue;
        }
        const fnd::Date loaded(static_cast<double>(static_cast<int64_t>(value.doubleValue())));
        if (threshold && calendar->startOfDayForDate(loaded) < *threshold) {
            continue;
        }
        if (add::wholeNumber(parts->accountPart) < 0) {
            continue;
        }
        keys.push_back(key);
    }
    return keys;
}

}  // namespace orv
