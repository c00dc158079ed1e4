/*
 * Keeps a migration list behind a mutex and looks banks up in it. The getters return copies, so a
 * caller can walk its list without holding the lock.
 */
#include "app/domain/banking/saltedge/loading/OBBanksMigrationLogic.h"

#include "app/domain/banking/core/OBBank.h"

namespace orv {

std::optional<OBBanksMigrationLogic::ItemList> OBBanksMigrationLogic::migrationItems() const {
    std::lock_guard lock(mutex_);
    return migrationItems_;
}

bool OBBanksMigrationLogic::isMigrationItemsLoaded() const {
    std::lock_guard lock(mutex_);
    return isMigrationItemsLoaded_;
}

void OBBanksMigrationLogic::setLoadedMigrationItems(std::optional<ItemList> items) {
    std::lock_guard lock(mutex_);
    migrationItems_ = std::move(items);
    isMigrationItemsLoaded_ = true;
}

std::pair<bool, OBBanksMigrationLogic::ItemPtr> OBBanksMigrationLogic::migrationItem(
    const banking::OBBank& bank) const {
    std::lock_guard lock(mutex_);
    if (!migrationItems_) {
        return {false, nullptr};
    }
    const std::string code = bank.bankCode();
    for (const auto& item : *migrationItems_) {
        // An empty bank code matches nothing, even an item whose own bankCodeFrom is empty.
        if (!item || code.empty() || item->bankCodeFrom() != code) {
            continue;
        }
        // An unknown provider word becomes kNone here, so it can match only a bank whose source is
        // kNone too.
        if (OBBankMigrationItem::bankSourceWithProviderWord(item->providerFrom()) == bank.bankSource()) {
            return {true, item};
        }
    }
    return {false, nullptr};
}

}  // namespace orv
