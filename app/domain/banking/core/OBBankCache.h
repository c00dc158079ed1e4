#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBank.h"
#include "platform/foundation/Date.h"

namespace orv {

class OVUserDefaultsProtocol;

// The bank list of one source kept on the device (".<source>_BankList.string" in Documents, an
// XML property list of the banks' dictionary forms) with the time of its last update in the
// app-wide settings. A list counts as fresh for the rest of the calendar day it was written on.
// The file is read at most once; the memory list is read and replaced under a lock, so a
// provider's load, its searches and the main thread may use one cache at once.
class OBBankCache {
public:
    explicit OBBankCache(OBBankSource source);
    OBBankCache(OBBankSource source, OVUserDefaultsProtocol& store);

    OBBankSource bankSource() const { return source_; }

    // The list in memory, read from the file the first time (an empty list without one).
    std::vector<std::shared_ptr<banking::OBBank>> cachedBanks();
    // Keeps the list in memory and writes it to the file; the update time is recorded only when
    // the file was written whole, so a failed write leaves the list due for an update.
    void cacheBankArray(const std::vector<std::shared_ptr<banking::OBBank>>& banks);

    // No update time, or the start of today is later than it.
    bool needUpdate();
    std::optional<fnd::Date> lastUpdateDate();
    std::optional<fnd::Date> lastLoadDate() { return lastUpdateDate(); }
    void updateLastLoadedDate();
    void saveLastUpdateDate(fnd::Date date);
    static std::string lastUpdateKeyForBankSource(OBBankSource source);
    std::filesystem::path path() const;
    // Writes the dictionaries atomically; false when the file could not be written.
    bool saveBanksArray(const fnd::Value::Array& dictionaries);

private:
    OBBankSource source_;
    OVUserDefaultsProtocol& store_;
    std::mutex mutex_;
    std::optional<std::vector<std::shared_ptr<banking::OBBank>>> banksArray_;
};

}  // namespace orv
