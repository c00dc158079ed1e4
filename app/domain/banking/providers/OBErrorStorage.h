#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/domain/banking/core/OBBankHelper.h"
#include "platform/foundation/Error.h"

namespace orv {

class OBAccount;
class OBBank;

// The last load error of each online account while the application runs (memory only). The
// status delegate writes it on the providers' queues while the accounts screens and alerts read
// it on the main thread, so every operation runs under one lock.
class OBErrorStorage {
public:
    // "<bank code>_<source text>_<identifier>", "notFound" for each part that is missing (all
    // three for no account).
    static std::string errorKeyForAccount(const OBAccount* account);

    void addErrorForAccount(const OBAccount* account, const fnd::Error& error);
    std::optional<fnd::Error> getErrorForAccount(const OBAccount* account) const;
    void clearErrorForAccount(const OBAccount* account);
    // Every entry whose key contains the bank's code (a substring test: a code inside another
    // code or an identifier clears those too). A bank without code clears the entries keyed
    // "notFound" in its place, never every entry.
    void clearErrorForBank(const OBBank& bank);
    // Every entry whose key contains the source's text ("Saltedge" also clears
    // "Saltedge Partner").
    void clearErrorForProviderSource(OBBankSource source);
    // The bank's entries whose error has the domain and code of `error`.
    void clearErrorForBank(const OBBank& bank, const fnd::Error& error);
    void clearAll();

    // A copy of the map, for whoever shows or checks all entries.
    std::map<std::string, fnd::Error> balanceErrors() const;

private:
    template <typename Matches>
    void removeIf(Matches matches);

    mutable std::mutex mutex_;
    std::map<std::string, fnd::Error> balanceErrors_;
};

}  // namespace orv
