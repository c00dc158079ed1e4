/*
 * Keeps the latest error of each online account in a map under a text key made from bank code,
 * source and identifier. The operations on one account look up that exact key, while those on a
 * bank or a source search all keys for a piece of text through removeIf(). Keys and search texts
 * are built before the lock is taken, so the lock covers only work on the map. The mutex is not
 * recursive, so no method may call another locking one while holding it.
 */
#include "app/domain/banking/providers/OBErrorStorage.h"

#include "app/core/model/OnlineBankAccount.h"

namespace orv {
namespace error_storage_detail {

constexpr const char* kMissingPart = "notFound";

std::string bankCodePart(const OBBank& bank) {
    const std::string code = bank.bankCode();
    // An empty search text is found in every key, so passing an empty code on would make a clear
    // for this bank wipe the whole map.
    return code.empty() ? kMissingPart : code;
}

}  // namespace error_storage_detail

std::string OBErrorStorage::errorKeyForAccount(const OBAccount* account) {
    using error_storage_detail::kMissingPart;
    // Each part is replaced on its own: an account without a bank but with identifier a-1 gives
    // "notFound_notFound_a-1".
    std::string code = kMissingPart;
    std::string source = kMissingPart;
    std::string identifier = kMissingPart;
    if (account != nullptr) {
        if (const auto bank = account->bank()) {
            code = error_storage_detail::bankCodePart(*bank);
            source = OBBankHelper::sourceString(bank->source());
        }
        // An absent identifier and an empty one count alike as missing.
        if (auto id = account->identifier(); id && !id->empty()) {
            identifier = *id;
        }
    }
    return code + "_" + source + "_" + identifier;
}

void OBErrorStorage::addErrorForAccount(const OBAccount* account, const fnd::Error& error) {
    const std::string key = errorKeyForAccount(account);
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces an older error under the same key; a plain insert would keep the first one.
    balanceErrors_.insert_or_assign(key, error);
}

std::optional<fnd::Error> OBErrorStorage::getErrorForAccount(const OBAccount* account) const {
    const std::string key = errorKeyForAccount(account);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = balanceErrors_.find(key);
    if (found == balanceErrors_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void OBErrorStorage::clearErrorForAccount(const OBAccount* account) {
    const std::string key = errorKeyForAccount(account);
    std::lock_guard<std::mutex> lock(mutex_);
    balanceErrors_.erase(key);
}

// `matches` runs with the lock held, so it must not call back into the storage.
template <typename Matches>
void OBErrorStorage::removeIf(Matches matches) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(balanceErrors_, [&](const auto& entry) { return matches(entry.first, entry.second); });
}

void OBErrorStorage::clearErrorForBank(const OBBank& bank) {
    const std::string code = error_storage_detail::bankCodePart(bank);
    removeIf([&](const std::string& key, const fnd::Error&) {
        return key.find(code) != std::string::npos;
    });
}

void OBErrorStorage::clearErrorForProviderSource(OBBankSource source) {
    const std::string text = OBBankHelper::sourceString(source);
    removeIf([&](const std::string& key, const fnd::Error&) {
        return key.find(text) != std::string::npos;
    });
}

void OBErrorStorage::clearErrorForBank(const OBBank& bank, const fnd::Error& error) {
    const std::string code = error_storage_detail::bankCodePart(bank);
    removeIf([&](const std::string& key, const fnd::Error& stored) {
        // Only domain and code are compared, so errors that differ in their user info still match.
        return key.find(code) != std::string::npos && stored.domain == error.domain &&
               stored.code == error.code;
    });
}

void OBErrorStorage::clearAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    balanceErrors_.clear();
}

std::map<std::string, fnd::Error> OBErrorStorage::balanceErrors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made before the lock is released, so the caller can walk it while other threads
    // write.
    return balanceErrors_;
}

}  // namespace orv
