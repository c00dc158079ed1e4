/*
 * Gathers merges of journal entries into shared database transactions. The caller wraps each merge
 * in beforeMerge and afterMerge: the first opens or continues a transaction and notes the table
 * and item, the second commits once the group is full. A last commit(), or the destructor, stores
 * the rest. The noted tables and items are what a refused commit needs to bring memory back in
 * line with the rows.
 */
#include "app/domain/sync/icloud/JournalMergeGroup.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/SQLiteConnection.h"

namespace orv {

JournalMergeGroup::JournalMergeGroup(size_t groupSize) : groupSize_(groupSize) {}

JournalMergeGroup::~JournalMergeGroup() {
    commit();
}

void JournalMergeGroup::beforeMerge(const std::shared_ptr<BaseProvider>& provider,
                                    const std::string& tableName, const std::string& itemId) {
    // Logics belong to one provider, so with another one every table counts as new again.
    if (provider != logicsOf_) {
        logicsOf_ = provider;
        tables_.clear();
    }
    const bool newTable = !tables_.contains(tableName);
    if (provider_) {
        const auto connection = provider_->connection();
        // Another thread waiting for the connection ends the group early, so a long run does not
        // keep it out.
        const bool waitedFor = connection && connection->waiting() > 0;
        if (provider_ != provider || newTable || waitedFor) {
            commit();
        }
    }
    if (!provider) {
        return;
    }
    if (newTable) {
        tables_.insert(tableName);
        // What the merge of an entry asks for besides its own logic (amounts, an account's or a
        // category's transactions).
        if (const auto objectClass = SyncLogic::classByTableName(tableName)) {
            (void)provider->getLogicForType(*objectClass);
        }
        for (const char* companion : {"Currency", "Transaction", "Balance", "Categories"}) {
            (void)provider->getLogicForType(companion);
        }
    }
    if (!provider_ && provider->beginTransaction()) {
        provider_ = provider;
        merged_ = 0;
    }
    if (provider_) {
        groupTables_.insert(tableName);
        groupItems_.push_back(itemId);
    }
    // Also counted when no transaction could be opened; the count starts at 0 with the next one,
    // and afterMerge ignores it while none is open.
    ++merged_;
}

void JournalMergeGroup::afterMerge() {
    if (provider_ && groupSize_ != 0 && merged_ >= limit_) {
        commit();
        // With a group size of 10 the limits run 1, 2, 4, 8, 10. Commits made early by beforeMerge
        // do not raise the limit.
        limit_ = std::min(limit_ * 2, groupSize_);
    }
}

bool JournalMergeGroup::commit() {
    if (!provider_) {
        return true;
    }
    // The group is moved into locals and the members emptied before the commit, so work run by the
    // commit that calls back here finds no open group.
    const std::shared_ptr<BaseProvider> provider = std::move(provider_);
    provider_.reset();
    const size_t merged = merged_;
    merged_ = 0;
    const std::set<std::string> tables = std::move(groupTables_);
    const std::vector<std::string> items = std::move(groupItems_);
    groupTables_.clear();
    groupItems_.clear();
    if (!provider->commitTransaction()) {
        OV_LOG_ERROR("JournalMergeGroup: The profile's database refused a group of " +
                     std::to_string(merged) + " merged entries; none of them is stored");
        failed_ = true;
        // The merges changed cached records and lists that the rollback did not touch.
        for (const auto& item : items) {
            // Dropping the cached items comes before the lists are read again, so the reload does
            // not meet the refused values.
            provider->removeObjectForKey(item);
        }
        for (const auto& table : tables) {
            const auto objectClass = SyncLogic::classByTableName(table);
            if (auto logic = objectClass ? provider->getLogicForType(*objectClass) : nullptr) {
                logic->clearArrays();
                (void)logic->arrayObject();
            }
        }
        return false;
    }
    return true;
}

}  // namespace orv
