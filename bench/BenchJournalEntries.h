#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Payee.h"
#include "app/core/model/Sync.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

namespace orv::bench {

// `count` journal entries of payee edits, each carrying its payee, as the journal hands them
// to the iCloud channel: what the send queue holds and the dispatcher sends.
inline std::vector<SyncPtr> makePayeeEditEntries(int count) {
    std::vector<SyncPtr> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto payee = std::make_shared<Payee>();
        payee->setPrimaryKey(fnd::makeUUIDString());
        payee->setName("Payee " + std::to_string(i));
        payee->setEmail("payee" + std::to_string(i) + "@example.com");
        auto entry = std::make_shared<Sync>();
        entry->setItemId(payee->primaryKey());
        entry->setTableName("payee");
        entry->setSyncCount(i);
        entry->setSystemDate(fnd::Date(1'765'800'000.0 + i));
        entry->setVersionDatabase(120);
        entry->setAction(Sync::kActionEdit);
        entry->setSourceID("APP");
        entry->setObject(payee);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace orv::bench
