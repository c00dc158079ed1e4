#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/domain/banking/saltedge/loading/OBBankMigrationItem.h"

namespace orv {
namespace banking {
class OBBank;
}

// One Salt Edge provider's copy of the migration list, loaded once per process after a
// successful load. The list and its loaded mark change together under one lock: the download's
// thread writes them while a load's thread reads them.
class OBBanksMigrationLogic {
public:
    using ItemPtr = std::shared_ptr<OBBankMigrationItem>;
    using ItemList = std::vector<ItemPtr>;

    std::optional<ItemList> migrationItems() const;
    bool isMigrationItemsLoaded() const;
    // A successful load's list (none when the relay named no file) and the loaded mark.
    void setLoadedMigrationItems(std::optional<ItemList> items);

    // The first item for the bank's exact code and source; not found without a list.
    std::pair<bool, ItemPtr> migrationItem(const banking::OBBank& bank) const;

private:
    mutable std::mutex mutex_;
    std::optional<ItemList> migrationItems_;
    bool isMigrationItemsLoaded_ = false;
};

}  // namespace orv
