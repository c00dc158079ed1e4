#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/core/OBBankHelper.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

class OVUserDefaultsProtocol;
class TransactionLogic;

// The load state of online accounts in the app-wide settings store: each account's next-page
// cursors of posted and pending transactions and the time of its last load, and two flags a bank
// about partial fetches. Keys are built from the profile's primary key, the source's short key,
// the bank code and the account identifier; a profile's keys are removed by substring over a
// snapshot of the store with one synchronise. No state of its own: make one where needed.
class OBTransactionDataManager {
public:
    // Posted (no object) on the main queue after a last-load date was saved or removed.
    static constexpr NotificationName kOVOBLoginsDataDidChangeNotification =
        notifications::kOVOBLoginsDataDidChangeNotification;

    // Over the standard app-wide store.
    OBTransactionDataManager();
    explicit OBTransactionDataManager(OVUserDefaultsProtocol& store);

    // A cursor as the provider gave it (string or number); none removes the stored one.
    void saveNextId(const fnd::Value& nextId, const std::string& bank, OBBankSource source,
                    const std::string& account, const std::string& profile);
    // The stored cursor, a number as its decimal text; none when nothing is stored.
    std::optional<std::string> nextIdForBank(const std::string& bank, OBBankSource source,
                                             const std::string& account,
                                             const std::string& profile);
    void savePendingNextId(const fnd::Value& nextId, const std::string& bank, OBBankSource source,
                           const std::string& account, const std::string& profile);
    std::optional<std::string> pendingNextIdForBank(const std::string& bank, OBBankSource source,
                                                    const std::string& account,
                                                    const std::string& profile);
    // Both cursors of every bank and account of the profile.
    void removeNextIdForProfile(const std::string& profile);

    // Whole seconds of the date; none removes it. Posts the change notification.
    void saveLastLoadDate(const std::optional<fnd::Date>& date, const std::string& bank,
                          OBBankSource source, const std::string& account,
                          const std::string& profile);
    std::optional<fnd::Date> lastLoadDateForBank(const std::string& bank, OBBankSource source,
                                                 const std::string& account,
                                                 const std::string& profile);
    // Posts the change notification once, also when nothing was removed.
    void removeLastLoadDateForProfile(const std::string& profile);

    void saveLastPartial(bool isPartial, const std::string& bank, OBBankSource source,
                         const std::string& profile);
    bool isLastPartialForBank(const std::string& bank, OBBankSource source,
                              const std::string& profile);
    void removeLastPartialForProfile(const std::string& profile);
    void saveAlwaysPartial(bool isPartial, const std::string& bank, OBBankSource source,
                           const std::string& profile);
    bool isAlwaysPartialForBank(const std::string& bank, OBBankSource source,
                                const std::string& profile);
    void removeAlwaysPartialForProfile(const std::string& profile);

    static std::string nextIdKey(const std::string& bank, OBBankSource source,
                                 const std::string& account, const std::string& profile);
    static std::string pendingNextIdKey(const std::string& bank, OBBankSource source,
                                        const std::string& account, const std::string& profile);
    static std::string lastLoadDateKey(const std::string& bank, OBBankSource source,
                                       const std::string& account, const std::string& profile);
    static std::string lastPartialKeyForBank(const std::string& bank, OBBankSource source,
                                             const std::string& profile);
    static std::string alwaysPartialKeyForBank(const std::string& bank, OBBankSource source,
                                               const std::string& profile);

    // Removes every key that holds `text` anywhere, synchronising once at the end.
    void removeKeysWithString(const std::string& text);
    void postLoginsDataDidChangeNotification();

    // The first day of a Plaid load of the ledger account: five days before its earliest pending
    // Plaid transaction, else its latest Plaid transaction, else two years ago; as the UTC
    // midnight of that local calendar day.
    static fnd::Date startDateForLoadPlaidTransactionsWith(TransactionLogic& logic,
                                                           const std::string& balanceKey);
    // The same rule over the account's earliest pending and latest Plaid transaction dates.
    static fnd::Date startDateForLoadPlaidTransactions(
        const std::optional<fnd::Date>& firstPending, const std::optional<fnd::Date>& latest);
    // The start of tomorrow in the current calendar minus one second.
    static fnd::Date endDateForLoadPlaidTransactions();
    // Now minus two years in the current calendar.
    static fnd::Date defaultStartDateForLoadPlaidTransactions();

private:
    void saveCursor(const fnd::Value& nextId, const std::string& key, const char* what);
    std::optional<std::string> cursor(const std::string& key);

    OVUserDefaultsProtocol& store_;
};

}  // namespace orv
