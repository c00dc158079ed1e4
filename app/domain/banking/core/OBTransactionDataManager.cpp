/*
 * Remembers how far online banking downloads have come, in the user defaults, and works out the
 * date range of a Plaid load. Paging cursors and last load dates are kept per account,
 * partial-load flags per bank. Each key joins a tag, the profile, the source, the bank and, where
 * it applies, the account; removal for a profile searches for the tag and profile as text, so the
 * key builders and the removers have to change together. Writes are synchronised at once, and
 * changes to load dates are also announced on the main queue.
 */
#include "app/domain/banking/core/OBTransactionDataManager.h"

#include <cmath>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

namespace transaction_data_detail {

// The tags are part of the stored keys, so changing one leaves the entries already saved under it
// unread. The three short ones are joined straight to the profile, while the two flag names get an
// underscore in between.
constexpr const char* kNextIdPrefix = "NI";
constexpr const char* kPendingNextIdPrefix = "PNI";
constexpr const char* kLastLoadPrefix = "LL";
constexpr const char* kLastPartial = "LastPartial";
constexpr const char* kAlwaysPartial = "AlwaysPartial";

// The profile stands first so that one search text covers all its sources, banks and accounts.
// Profile "p1", bank "b" and account "a" give "p1_<source>_b_a", and nextIdKey puts "NI" in front.
std::string accountPart(const std::string& profile, OBBankSource source, const std::string& bank,
                        const std::string& account) {
    return profile + "_" + OBBankHelper::shortSourceKeyWithBankSource(source) + "_" + bank + "_" +
           account;
}

// No account takes part, so all accounts of a bank within one profile and source share the flag,
// as in "LastPartial_p1_<source>_b".
std::string bankKey(const char* flag, const std::string& profile, OBBankSource source,
                    const std::string& bank) {
    return std::string(flag) + "_" + profile + "_" +
           OBBankHelper::shortSourceKeyWithBankSource(source) + "_" + bank;
}

// A stored cursor as text: numbers in their decimal form, whole numbers without a fraction.
std::optional<std::string> cursorText(const fnd::Value& value) {
    if (const auto* text = value.string()) {
        return *text;
    }
    // A boolean counts as a number here, so true becomes "1".
    if (value.isInteger() || value.isBool()) {
        return std::to_string(value.integerValue());
    }
    // Kept apart from the signed case because a value above the int64_t range would not fit there.
    if (value.isUnsigned()) {
        return std::to_string(value.unsignedValue());
    }
    if (value.isReal()) {
        const double number = value.doubleValue();
        // 42.0 becomes "42", while 0.5 goes to the description below. Infinity and NaN are ruled
        // out before the cast, and under 1e15 a double holds whole numbers exactly and fits
        // int64_t.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
            return std::to_string(static_cast<int64_t>(number));
        }
        return fnd::Value(number).description();
    }
    // Whatever is neither text, boolean nor number, null included, counts as no cursor.
    return std::nullopt;
}

}  // namespace transaction_data_detail

using namespace transaction_data_detail;

OBTransactionDataManager::OBTransactionDataManager()
    : OBTransactionDataManager(OVUserDefaults::standardUserDefaults()) {}

// Only a reference is kept, so the store has to outlive the manager.
OBTransactionDataManager::OBTransactionDataManager(OVUserDefaultsProtocol& store) : store_(store) {}

std::string OBTransactionDataManager::nextIdKey(const std::string& bank, OBBankSource source,
                                                const std::string& account,
                                                const std::string& profile) {
    return kNextIdPrefix + accountPart(profile, source, bank, account);
}

std::string OBTransactionDataManager::pendingNextIdKey(const std::string& bank,
                                                       OBBankSource source,
                                                       const std::string& account,
                                                       const std::string& profile) {
    return kPendingNextIdPrefix + accountPart(profile, source, bank, account);
}

std::string OBTransactionDataManager::lastLoadDateKey(const std::string& bank,
                                                      OBBankSource source,
                                                      const std::string& account,
                                                      const std::string& profile) {
    return kLastLoadPrefix + accountPart(profile, source, bank, account);
}

std::string OBTransactionDataManager::lastPartialKeyForBank(const std::string& bank,
                                                            OBBankSource source,
                                                            const std::string& profile) {
    return bankKey(kLastPartial, profile, source, bank);
}

std::string OBTransactionDataManager::alwaysPartialKeyForBank(const std::string& bank,
                                                              OBBankSource source,
                                                              const std::string& profile) {
    return bankKey(kAlwaysPartial, profile, source, bank);
}

void OBTransactionDataManager::saveCursor(const fnd::Value& nextId, const std::string& key,
                                          const char* what) {
    // Null means there is no cursor to continue from, so the key is removed instead of holding a
    // null.
    if (nextId.isNull()) {
        store_.removeObjectForKey(key);
        OV_OB_LOG_INFO(std::string("Remove ") + what + " key = " + key);
    } else {
        store_.setObject(nextId, key);
        // The text form is for the log only; the store gets the value in its own type, and
        // cursor() converts it on reading.
        OV_OB_LOG_INFO(std::string("Save ") + what + " key = " + key +
                       ", value = " + cursorText(nextId).value_or(nextId.description()));
    }
    store_.synchronize();
}

std::optional<std::string> OBTransactionDataManager::cursor(const std::string& key) {
    return cursorText(store_.objectForKey(key));
}

void OBTransactionDataManager::saveNextId(const fnd::Value& nextId, const std::string& bank,
                                          OBBankSource source, const std::string& account,
                                          const std::string& profile) {
    saveCursor(nextId, nextIdKey(bank, source, account, profile), "NextId");
}

std::optional<std::string> OBTransactionDataManager::nextIdForBank(const std::string& bank,
                                                                   OBBankSource source,
                                                                   const std::string& account,
                                                                   const std::string& profile) {
    return cursor(nextIdKey(bank, source, account, profile));
}

void OBTransactionDataManager::savePendingNextId(const fnd::Value& nextId,
                                                 const std::string& bank, OBBankSource source,
                                                 const std::string& account,
                                                 const std::string& profile) {
    saveCursor(nextId, pendingNextIdKey(bank, source, account, profile), "PendingNextId");
}

std::optional<std::string> OBTransactionDataManager::pendingNextIdForBank(
    const std::string& bank, OBBankSource source, const std::string& account,
    const std::string& profile) {
    return cursor(pendingNextIdKey(bank, source, account, profile));
}

// Clears both kinds of cursor for the profile. Load dates and partial flags sit under other tags
// and need their own calls. The closing underscore in the search text keeps profile "1" from
// matching keys of profile "10".
void OBTransactionDataManager::removeNextIdForProfile(const std::string& profile) {
    // "NI<profile>_" lies inside the pending keys "PNI<profile>_" too: one walk, one synchronise.
    removeKeysWithString(kNextIdPrefix + profile + "_");
}

void OBTransactionDataManager::saveLastLoadDate(const std::optional<fnd::Date>& date,
                                                const std::string& bank, OBBankSource source,
                                                const std::string& account,
                                                const std::string& profile) {
    const std::string key = lastLoadDateKey(bank, source, account, profile);
    if (date) {
        // Whole seconds are stored: 1700000000.9 becomes 1700000000. The floor matters before
        // 1970, where -0.5 becomes -1 and the cast alone would give 0.
        const auto seconds = static_cast<int64_t>(std::floor(date->timeIntervalSince1970()));
        store_.setObject(fnd::Value::integer(seconds), key);
        OV_OB_LOG_INFO("Save LastLoadDate: key = " + key + ", value = " + std::to_string(seconds));
    } else {
        store_.removeObjectForKey(key);
        OV_OB_LOG_INFO("Remove LastLoadDate: key = " + key);
    }
    store_.synchronize();
    // Comes after the write, so an observer that reads the date back finds the new state. Removing
    // a date is announced as well.
    postLoginsDataDidChangeNotification();
}

std::optional<fnd::Date> OBTransactionDataManager::lastLoadDateForBank(
    const std::string& bank, OBBankSource source, const std::string& account,
    const std::string& profile) {
    const fnd::Value stored = store_.objectForKey(lastLoadDateKey(bank, source, account, profile));
    // A missing or non-numeric entry reads as no load date.
    if (!stored.isNumber()) {
        return std::nullopt;
    }
    // A fraction in the stored number is cut to the second, as it is on saving.
    return fnd::Date(std::floor(stored.doubleValue()));
}

void OBTransactionDataManager::removeLastLoadDateForProfile(const std::string& profile) {
    removeKeysWithString(kLastLoadPrefix + profile + "_");
    // Posted once for the whole profile, even when no key matched.
    postLoginsDataDidChangeNotification();
}

void OBTransactionDataManager::saveLastPartial(bool isPartial, const std::string& bank,
                                               OBBankSource source, const std::string& profile) {
    const std::string key = lastPartialKeyForBank(bank, source, profile);
    // False is written as a value; the key is not removed as it is for cursors and dates.
    store_.setBool(isPartial, key);
    store_.synchronize();
    OV_OB_LOG_INFO("Save isPartial key = " + key + ", value = " + (isPartial ? "1" : "0"));
}

bool OBTransactionDataManager::isLastPartialForBank(const std::string& bank, OBBankSource source,
                                                    const std::string& profile) {
    return store_.boolForKey(lastPartialKeyForBank(bank, source, profile));
}

void OBTransactionDataManager::removeLastPartialForProfile(const std::string& profile) {
    removeKeysWithString(std::string(kLastPartial) + "_" + profile + "_");
}

void OBTransactionDataManager::saveAlwaysPartial(bool isPartial, const std::string& bank,
                                                 OBBankSource source,
                                                 const std::string& profile) {
    // Independent of the last-partial flag: saving one does not touch the other.
    const std::string key = alwaysPartialKeyForBank(bank, source, profile);
    store_.setBool(isPartial, key);
    store_.synchronize();
    OV_OB_LOG_INFO("Save isAlwaysPartial key = " + key + ", value = " + (isPartial ? "1" : "0"));
}

bool OBTransactionDataManager::isAlwaysPartialForBank(const std::string& bank,
                                                      OBBankSource source,
                                                      const std::string& profile) {
    return store_.boolForKey(alwaysPartialKeyForBank(bank, source, profile));
}

// Neither flag name contains the other, so this leaves the last-partial flags alone, unlike the
// cursor tags, where one search finds both kinds.
void OBTransactionDataManager::removeAlwaysPartialForProfile(const std::string& profile) {
    removeKeysWithString(std::string(kAlwaysPartial) + "_" + profile + "_");
}

// Matches the text anywhere in a key, not just at its start, which is how the "PNI" keys are found
// by an "NI" search. The text must be specific: an empty one would match every key and clear the
// store.
void OBTransactionDataManager::removeKeysWithString(const std::string& text) {
    // Walk a snapshot: the store may change under us, and removing while walking its own
    // dictionary would skip keys.
    const fnd::Value::Dictionary snapshot = store_.dictionaryRepresentation();
    std::vector<std::string> matching;
    for (const auto& [key, value] : snapshot) {
        (void)value;
        if (key.find(text) != std::string::npos) {
            matching.push_back(key);
        }
    }
    for (const auto& key : matching) {
        OV_OB_LOG_INFO("OBTransactionDataManager: Remove key \"" + key + "\"");
        store_.removeObjectForKey(key);
    }
    // One synchronise serves all removals, and it also runs when nothing matched.
    store_.synchronize();
}

void OBTransactionDataManager::postLoginsDataDidChangeNotification() {
    // Observers run on the main queue whichever thread made the change, and the caller does not
    // wait for them. The block captures nothing, so it may run after the manager is gone.
    fnd::DispatchQueue::main().async([] {
        fnd::NotificationCenter::defaultCenter().post(
            std::string(kOVOBLoginsDataDidChangeNotification));
    });
}

fnd::Date OBTransactionDataManager::startDateForLoadPlaidTransactionsWith(
    TransactionLogic& logic, const std::string& balanceKey) {
    // Both dates are looked up on every call, although the latest one goes unused when a pending
    // one exists.
    return startDateForLoadPlaidTransactions(logic.firstPendingPlaidTransactionDate(balanceKey),
                                             logic.lastPlaidTransactionDate(balanceKey));
}

fnd::Date OBTransactionDataManager::startDateForLoadPlaidTransactions(
    const std::optional<fnd::Date>& firstPending, const std::optional<fnd::Date>& latest) {
    fnd::Date start;
    // A pending transaction wins over the latest one, whichever date is later. The start goes back
    // five days from it: a first pending date of 10 March gives 5 March.
    if (firstPending) {
        start = OVDateBounds::dateByAddingCalendarUnit(*firstPending, fnd::CalendarUnitDay, -5);
    } else if (latest) {
        // No margin here; loading starts again on the day of the latest transaction, so that day
        // is fetched once more.
        start = *latest;
    } else {
        start = defaultStartDateForLoadPlaidTransactions();
    }
    // Applies to all three cases: the time of day is dropped, so transactions at 09:00 and 15:40
    // on one day give the same start.
    return OVDateBounds::toGlobalTime(OVDateBounds::startOfDay(start));
}

fnd::Date OBTransactionDataManager::endDateForLoadPlaidTransactions() {
    // The last second of today, 23:59:59. Counting back from the start of the next day keeps this
    // right on days that are not 24 hours long.
    const fnd::Date tomorrow = OVDateBounds::startOfNextDay(fnd::Date::now());
    return fnd::Date(tomorrow.timeIntervalSince1970() - 1);
}

fnd::Date OBTransactionDataManager::defaultStartDateForLoadPlaidTransactions() {
    // Two calendar years back from now with the time of day still in it;
    // startDateForLoadPlaidTransactions cuts it to the start of the day.
    return OVDateBounds::dateByAddingCalendarUnit(fnd::Date::now(), fnd::CalendarUnitYear, -2);
}

}  // namespace orv
