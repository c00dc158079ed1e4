#pragma once

#include <atomic>
#include "app/core/foundation/objects/NotificationNames.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace fnd {
class URLSession;
}

namespace orv {

// Tells the user about the desktop edition. At most once a day it asks the maker's links
// service for its entries; the desktop entry carries a link, a state ("wait" means not yet)
// and, during a sale, the sale day. A plain notice is due from ten days after the checker first
// learned it may be shown ("defer") until the user answers the screen ("showed"); a sale notice
// is due once on the sale day. A due notice is posted as "VersionCheckerNotification" on the
// main queue. All state lives in the app-wide settings file, written through at once; the
// answer is applied on the session's queue.
class VersionChecker {
public:
    static constexpr const char* kDesktopKey = "orvane_orvanedesktop";
    static constexpr NotificationName kNotification = notifications::kVersionCheckerNotification;
    static constexpr const char* kStateWait = "wait";
    static constexpr const char* kStateDefer = "defer";
    static constexpr const char* kStateShowed = "showed";
    static constexpr const char* kDatesKey = "VersionCheckerDates";
    static constexpr const char* kLastUpdateKey = "VersionCheckerLastUpdate";
    static constexpr const char* kSaleDateKey = "VersionCheckerSaleDate";
    static constexpr const char* kSaleLinkKey = "VersionCheckerSaleLink";
    static constexpr const char* kSaleStateKey = "VersionCheckerSaleState";
    static constexpr const char* kSaleShownKey = "VersionCheckerSaleShown";
    // The notice's user-info fields.
    static constexpr const char* kInfoKey = "key";
    static constexpr const char* kInfoLink = "link";
    static constexpr const char* kInfoSale = "sale";
    // Days a "defer" waits, counted from the start of its day.
    static constexpr int32_t kDeferDays = 10;

    static VersionChecker& sharedInstance();
    VersionChecker();
    ~VersionChecker();
    VersionChecker(const VersionChecker&) = delete;
    VersionChecker& operator=(const VersionChecker&) = delete;

    const std::vector<std::string>& keys() const { return keys_; }

    // The daily check (main thread); a fetch returns at once and its answer is applied later.
    void checkForUpdatesIfNeeded();
    // Stores the state of an entry key; "defer" also records now for the key. None does nothing.
    void setState(const std::string& state, const std::optional<std::string>& key);
    // Applies a parsed answer. An answer of another shape than the service's (no object, no
    // "data" array, an entry or a field of another type) changes nothing.
    void checkRecievedResponse(const fnd::Value& response);
    // Posts the sale notice when the stored sale day is today and it was not shown.
    void checkNeedShowSaleFromCashedData();
    void postVersionCheckerNotificationWithLink(const std::optional<std::string>& link,
                                                const std::optional<fnd::Date>& saleDate,
                                                const std::string& key);

    // How many fetches have started and how many have ended (applied or failed); callers that
    // wait for an answer read them.
    uint64_t startedFetches() const { return startedFetches_.load(); }
    uint64_t finishedFetches() const { return finishedFetches_.load(); }

    // Whether the answer has the service's shape (see checkRecievedResponse).
    static bool isWellFormedResponse(const fnd::Value& response);
    // The sale day of an answer ("7/4/21": month/day/two-digit year, the short style of en_US),
    // at the start of that day in the current time zone; none when it does not parse.
    static std::optional<fnd::Date> saleDateFromString(const std::string& text);

private:
    void fetch();
    void applyFetchResult(const std::optional<fnd::Data>& body,
                          const std::optional<fnd::Error>& error);
    // Whether the start of the day of `recorded` plus ten days still lies in the future.
    static bool isDeferring(fnd::Date recorded);
    std::optional<fnd::Date> deferDateForKey(const std::string& key);

    std::vector<std::string> keys_;
    std::atomic<uint64_t> startedFetches_{0};
    std::atomic<uint64_t> finishedFetches_{0};
    std::mutex sessionMutex_;
    std::shared_ptr<fnd::URLSession> session_;
};

}  // namespace orv
