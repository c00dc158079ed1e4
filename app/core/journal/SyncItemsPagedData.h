#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/core/model/Sync.h"
#include "app/core/journal/SyncItemsPageIdentifier.h"

namespace orv {

// One page of the change journal: its entries (each with its record attached), whether more
// entries follow, and the mark of the next page.
class SyncItemsPagedData {
public:
    const std::vector<SyncPtr>& items() const { return items_; }
    void setItems(std::vector<SyncPtr> items) { items_ = std::move(items); }
    bool isItemsQueued() const { return itemsQueued_; }
    void setItemsQueued(bool queued) { itemsQueued_ = queued; }
    const std::optional<SyncItemsPageIdentifier>& nextPageIdentifier() const {
        return nextPageIdentifier_;
    }
    void setNextPageIdentifier(std::optional<SyncItemsPageIdentifier> mark) {
        nextPageIdentifier_ = std::move(mark);
    }

private:
    std::vector<SyncPtr> items_;
    bool itemsQueued_ = false;
    std::optional<SyncItemsPageIdentifier> nextPageIdentifier_;
};

}  // namespace orv
