/*
 * Serves one source's bank list from memory, backed by a property list file and an update time in
 * the settings store. A read goes to memory first and to the file second. A write replaces the
 * memory list, then the file, and then stamps the time. Staleness is judged from that stamp by
 * comparing it with the start of today, without looking at the list itself.
 */
#include "app/domain/banking/core/OBBankCache.h"

#include <cmath>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace orv {

OBBankCache::OBBankCache(OBBankSource source)
    : OBBankCache(source, OVUserDefaults::standardUserDefaults()) {}

OBBankCache::OBBankCache(OBBankSource source, OVUserDefaultsProtocol& store)
    : source_(source), store_(store) {}

std::string OBBankCache::lastUpdateKeyForBankSource(OBBankSource source) {
    return std::string("kOBBankListCacheUpdateDate") + "_" +
           OBBankHelper::shortSourceKeyWithBankSource(source);
}

std::filesystem::path OBBankCache::path() const {
    return fnd::Sandbox::documents() /
           ("." + OBBankHelper::shortSourceKeyWithBankSource(source_) + "_BankList.string");
}

std::vector<std::shared_ptr<banking::OBBank>> OBBankCache::cachedBanks() {
    std::lock_guard lock(mutex_);
    if (banksArray_) {
        return *banksArray_;
    }
    std::vector<std::shared_ptr<banking::OBBank>> banks;
    const auto read = fnd::PropertyList::readFile(path());
    if (read.ok() && read->isArray()) {
        for (const auto& dictionary : *read->array()) {
            if (auto bank = banking::OBBank::bankWithDictionary(dictionary)) {
                banks.push_back(std::move(bank));
            }
        }
    }
    // An empty result is kept too, so a missing or unreadable file is not tried again by this
    // cache.
    banksArray_ = banks;
    return banks;
}

void OBBankCache::cacheBankArray(const std::vector<std::shared_ptr<banking::OBBank>>& banks) {
    fnd::Value::Array dictionaries;
    dictionaries.reserve(banks.size());
    for (const auto& bank : banks) {
        if (bank) {
            dictionaries.push_back(bank->bankDictionary());
        }
    }
    // The lock is held through the file write and the time stamp. The mutex is not recursive, so
    // nothing called from here may lock it again.
    std::lock_guard lock(mutex_);
    banksArray_ = banks;
    if (saveBanksArray(dictionaries)) {
        updateLastLoadedDate();
    }
}

bool OBBankCache::saveBanksArray(const fnd::Value::Array& dictionaries) {
    // The error is dropped because a folder that can't be made shows up as a failed write just
    // below.
    std::error_code ignored;
    std::filesystem::create_directories(path().parent_path(), ignored);
    const auto written = fnd::PropertyList::writeFile(fnd::Value(dictionaries), path());
    if (!written.ok()) {
        OV_OB_LOG_ERROR("OBBankCache: Can't write the bank list of " +
                        OBBankHelper::sourceName(source_) + ": " +
                        written.error().localizedDescription());
        return false;
    }
    return true;
}

bool OBBankCache::needUpdate() {
    const auto updated = lastUpdateDate();
    if (!updated) {
        return true;
    }
    // A stamp of 23:59 on 9 January lies before the start of 10 January, so the list is stale on
    // the 10th. The comparison is strict: a stamp equal to the start of today is still fresh.
    return OVDateBounds::startOfDay(fnd::Date::now()).timeIntervalSince1970() >
           updated->timeIntervalSince1970();
}

std::optional<fnd::Date> OBBankCache::lastUpdateDate() {
    store_.synchronize();
    const fnd::Value stored = store_.objectForKey(lastUpdateKeyForBankSource(source_));
    // A missing or non-numeric entry counts as never updated.
    if (!stored.isNumber()) {
        return std::nullopt;
    }
    return fnd::Date(stored.doubleValue());
}

void OBBankCache::updateLastLoadedDate() {
    saveLastUpdateDate(fnd::Date::now());
}

void OBBankCache::saveLastUpdateDate(fnd::Date date) {
    store_.setObject(
        fnd::Value::integer(static_cast<int64_t>(std::floor(date.timeIntervalSince1970()))),
        lastUpdateKeyForBankSource(source_));
    store_.synchronize();
}

}  // namespace orv
