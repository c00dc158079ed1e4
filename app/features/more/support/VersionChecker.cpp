/*
 * Decides when to ask the links service about other editions and when to announce one.
 * checkForUpdatesIfNeeded reads the stored states and dates and either fetches or falls back to
 * the cached sale; a reply passes through applyFetchResult and checkRecievedResponse, which store
 * the sale data and move each key's state. Announcements leave as notifications on the main queue.
 * The user defaults carry the state between launches, so values are written before the sale check
 * reads them back.
 */
#include "app/features/more/support/VersionChecker.h"

#include <algorithm>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/core/settings/AppWideSettings.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLSession.h"

namespace orv {
namespace {

OVUserDefaults& defaults() {
    return OVUserDefaults::standardUserDefaults();
}

std::optional<fnd::Date> storedDate(const char* key) {
    const fnd::Value value = defaults().objectForKey(key);
    return value.isDate() ? std::optional<fnd::Date>(*value.date()) : std::nullopt;
}

std::optional<std::string> stringField(const fnd::Value& entry, const char* key) {
    const fnd::Value* value = entry.find(key);
    return value && value->isString() ? std::optional<std::string>(*value->string())
                                      : std::nullopt;
}

// Missing is accepted, but a value of another type is not; stringField alone could not tell these
// two apart.
bool isOptionalString(const fnd::Value& entry, const char* key) {
    const fnd::Value* value = entry.find(key);
    return value == nullptr || value->isString();
}

fnd::Date startOfToday() {
    return OVDateBounds::startOfDay(fnd::Date::now());
}

bool sameDay(fnd::Date a, fnd::Date b) {
    return OVDateBounds::startOfDay(a) == OVDateBounds::startOfDay(b);
}

}  // namespace

VersionChecker& VersionChecker::sharedInstance() {
    static VersionChecker checker;
    return checker;
}

VersionChecker::VersionChecker() : keys_{kDesktopKey} {}

VersionChecker::~VersionChecker() = default;

// The period counts whole days from the start of the recorded day. If kDeferDays were 3, a date
// recorded on the 1st at 15:00 would defer until the 4th at 00:00, and at that instant the
// deferral is over.
bool VersionChecker::isDeferring(fnd::Date recorded) {
    const fnd::Date due =
        OVDatePeriods::dateByAddingDays(OVDateBounds::startOfDay(recorded), kDeferDays);
    return due > fnd::Date::now();
}

std::optional<fnd::Date> VersionChecker::deferDateForKey(const std::string& key) {
    const fnd::Value dates = defaults().objectForKey(kDatesKey);
    const fnd::Value* date = dates.find(key);
    return date && date->isDate() ? std::optional<fnd::Date>(*date->date()) : std::nullopt;
}

// The first key that needs fresh data starts the fetch and ends the loop, because one reply can
// carry entries for all the keys.
void VersionChecker::checkForUpdatesIfNeeded() {
    for (const std::string& key : keys_) {
        const bool desktop = key == kDesktopKey;
        if (desktop && !AppWideSettings::useMacVersion()) {
            const std::optional<fnd::Date> lastUpdate = storedDate(kLastUpdateKey);
            // The stored value is a start of day put through toGlobalTime, so it is converted back
            // before comparing. Later on the same day the two are equal and no daily fetch starts.
            if (!lastUpdate || startOfToday() > OVDateBounds::toLocalTime(*lastUpdate)) {
                fetch();
                return;
            }
        }
        const std::optional<std::string> state = defaults().stringForKey(key);
        if (!state || *state == kStateWait) {
            fetch();
            return;
        }
        if (desktop && *state == kStateDefer) {
            const std::optional<fnd::Date> recorded = deferDateForKey(key);
            // A deferred state without a date cannot expire, so setting it again stamps the
            // current time and the period starts now.
            if (!recorded) {
                setState(kStateDefer, key);
                continue;
            }
            if (isDeferring(*recorded)) {
                continue;
            }
            if (AppWideSettings::useMacVersion()) {
                checkNeedShowSaleFromCashedData();
            } else {
                fetch();
            }
            return;
        }
    }
    // Reached when no key needed a request; a sale stored earlier may still fall on today.
    checkNeedShowSaleFromCashedData();
}

// Deferring also records the current time under the key, so setting it again restarts the period.
// Dates of other keys are kept, and a stored value that is not a dictionary is replaced by a new
// one. Without a key nothing is written.
void VersionChecker::setState(const std::string& state, const std::optional<std::string>& key) {
    if (!key) {
        return;
    }
    auto& store = defaults();
    store.setObject(fnd::Value(state), *key);
    if (state == kStateDefer) {
        fnd::Value dates = store.objectForKey(kDatesKey);
        if (!dates.isDictionary()) {
            dates = fnd::Value(fnd::Value::Dictionary{});
        }
        dates[*key] = fnd::Value(fnd::Date::now());
        store.setObject(dates, kDatesKey);
    }
    store.synchronize();
}

void VersionChecker::fetch() {
    // Counted before the address is checked, so the unconfigured case, which calls
    // applyFetchResult directly, still adds one start and one finish.
    ++startedFetches_;
    const std::string url = MoreSupportConfiguration::linksServiceURL();
    if (url.empty()) {
        // Nothing to ask: the check fails as an unreachable service would.
        fnd::Error error(fnd::URLSession::kErrorDomain, fnd::URLSession::kErrorBadURL,
                         {{fnd::kLocalizedDescriptionKey,
                           fnd::Value("The links service is not configured")}});
        applyFetchResult(std::nullopt, error);
        return;
    }
    std::shared_ptr<fnd::URLSession> session;
    {
        // The lock covers only the lazy creation of the session; the request runs on a shared
        // pointer copied out of it.
        std::lock_guard lock(sessionMutex_);
        if (!session_) {
            session_ = fnd::URLSession::sessionWithConfiguration(
                fnd::URLSessionConfiguration::defaultSessionConfiguration());
        }
        session = session_;
    }
    // The callback holds a plain this, so the checker has to outlive its requests; sharedInstance
    // keeps one object until the program ends.
    auto task = session->dataTaskWithURL(
        url, [this](const std::optional<fnd::Data>& body, int64_t,
                    const std::optional<fnd::Error>& error) { applyFetchResult(body, error); });
    task->resume();
}

void VersionChecker::applyFetchResult(const std::optional<fnd::Data>& body,
                                      const std::optional<fnd::Error>& error) {
    // The destructor counts the fetch on every return path, and only after the reply has been
    // handled, so a raised count means its writes to the defaults are done.
    struct Count {
        std::atomic<uint64_t>& count;
        ~Count() { ++count; }
    } counted{finishedFetches_};
    if (error || !body) {
        const std::string description =
            error ? error->localizedDescription() : std::string("no reply");
        OV_LOG_ERROR("VersionChecker:Eror load data to check (" + description + ")");
        // Without a reply the cached sale can still be announced on its day.
        checkNeedShowSaleFromCashedData();
        return;
    }
    fnd::Result<fnd::Value> parsed = OVJSONSerialization::JSONObjectWithData(*body);
    if (!parsed.ok()) {
        return;
    }
    checkRecievedResponse(parsed.value());
}

// One malformed entry rejects the whole reply, so nothing is stored from part of it. An empty list
// passes. checkRecievedResponse dereferences the data array and each entry's key without further
// tests because of this check.
bool VersionChecker::isWellFormedResponse(const fnd::Value& response) {
    const fnd::Value* data = response.isDictionary() ? response.find("data") : nullptr;
    if (data == nullptr || !data->isArray()) {
        return false;
    }
    for (const fnd::Value& entry : *data->array()) {
        if (!entry.isDictionary() || !stringField(entry, "key") ||
            !isOptionalString(entry, "link") || !isOptionalString(entry, "state") ||
            !isOptionalString(entry, "sale")) {
            return false;
        }
    }
    return true;
}

// The fixed locale makes the text month first whatever the device's region: 3/4/25 is 4 March.
// Text that does not parse gives no date.
std::optional<fnd::Date> VersionChecker::saleDateFromString(const std::string& text) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale("en_US"));
    formatter.setDateStyle(fnd::DateFormatterStyle::Short);
    formatter.setTimeStyle(fnd::DateFormatterStyle::None);
    return formatter.dateFromString(text);
}

void VersionChecker::checkRecievedResponse(const fnd::Value& response) {
    if (!isWellFormedResponse(response)) {
        return;
    }
    auto& store = defaults();
    for (const fnd::Value& entry : *response.find("data")->array()) {
        const std::string key = *stringField(entry, "key");
        const std::optional<std::string> link = stringField(entry, "link");
        const std::optional<std::string> state = stringField(entry, "state");
        // The sale data is stored before the state tests below, so it stays current even when the
        // desktop key's state ends the handling early.
        if (key == kDesktopKey) {
            const std::optional<std::string> saleText = stringField(entry, "sale");
            const std::optional<fnd::Date> sale =
                saleText ? saleDateFromString(*saleText) : std::nullopt;
            if (sale) {
                const std::optional<fnd::Date> stored = storedDate(kSaleDateKey);
                // A new sale day clears the shown flag; the same day sent again leaves it. With
                // 12/24 stored, another 12/24 stays silent once shown, while 12/26 can be
                // announced.
                if (!stored || !sameDay(*stored, *sale)) {
                    store.setBool(false, kSaleShownKey);
                }
                store.setObject(fnd::Value(*sale), kSaleDateKey);
            } else {
                store.removeObjectForKey(kSaleDateKey);
                store.setBool(false, kSaleShownKey);
            }
            if (link) {
                store.setObject(fnd::Value(*link), kSaleLinkKey);
            } else {
                store.removeObjectForKey(kSaleLinkKey);
            }
            if (state) {
                store.setObject(fnd::Value(*state), kSaleStateKey);
            } else {
                store.removeObjectForKey(kSaleStateKey);
            }
            // Written only when a reply holds the desktop entry, so after a failed request the
            // daily fetch stays due.
            store.setObject(fnd::Value(OVDateBounds::toGlobalTime(startOfToday())),
                            kLastUpdateKey);
            store.synchronize();
            checkNeedShowSaleFromCashedData();
        }
        if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) {
            continue;
        }
        const std::optional<std::string> storedState = store.stringForKey(key);
        // A key already shown is finished: no later reply changes its state or announces it
        // through the code below.
        if (storedState == std::optional<std::string>(kStateShowed)) {
            continue;
        }
        // A wait from the service replaces even a running deferral, and the next check that
        // reaches this key fetches again.
        if (state == std::optional<std::string>(kStateWait)) {
            setState(kStateWait, key);
            continue;
        }
        const std::optional<fnd::Date> recorded = deferDateForKey(key);
        if (storedState == std::optional<std::string>(kStateDefer) && recorded &&
            isDeferring(*recorded)) {
            continue;
        }
        // Other keys are announced at once. The desktop key takes two steps: the first reply
        // without a recorded date starts the deferral, and a reply after it has run out finds the
        // date and posts.
        if (key != kDesktopKey) {
            postVersionCheckerNotificationWithLink(link, std::nullopt, key);
        } else if (recorded) {
            postVersionCheckerNotificationWithLink(link, std::nullopt, key);
        } else {
            setState(kStateDefer, key);
        }
    }
}

// Announces the stored sale only on its own day, and only while it has not been shown and its
// state is not wait. It reads nothing but settings and defaults, so it works without a network.
void VersionChecker::checkNeedShowSaleFromCashedData() {
    auto& store = defaults();
    store.synchronize();
    if (AppWideSettings::useMacVersion() || store.boolForKey(kSaleShownKey)) {
        return;
    }
    if (store.stringForKey(kSaleStateKey) == std::optional<std::string>(kStateWait)) {
        return;
    }
    const std::optional<fnd::Date> sale = storedDate(kSaleDateKey);
    if (sale && sameDay(*sale, fnd::Date::now())) {
        postVersionCheckerNotificationWithLink(store.stringForKey(kSaleLinkKey), sale,
                                               kDesktopKey);
    }
}

// The link and sale entries are left out when absent, and MacVersionPresenter picks the sale
// variant by finding the sale entry.
void VersionChecker::postVersionCheckerNotificationWithLink(
    const std::optional<std::string>& link, const std::optional<fnd::Date>& saleDate,
    const std::string& key) {
    if (key == kDesktopKey && AppWideSettings::useMacVersion()) {
        return;
    }
    fnd::Value::Dictionary info;
    info[kInfoKey] = fnd::Value(key);
    if (link) {
        info[kInfoLink] = fnd::Value(*link);
    }
    if (saleDate) {
        info[kInfoSale] = fnd::Value(*saleDate);
    }
    // A network reply may arrive on another queue, while the observer presents a screen; the
    // dictionary moves into the block because this call returns before it runs.
    fnd::DispatchQueue::main().async([info = fnd::Value(std::move(info))] {
        fnd::NotificationCenter::defaultCenter().post(kNotification, nullptr, fnd::UserInfo(info));
    });
}

}  // namespace orv
