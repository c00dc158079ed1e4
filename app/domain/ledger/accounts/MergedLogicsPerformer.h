#pragma once

#include <memory>
#include <vector>

namespace orv {

class BaseLogic;
class DatabaseProvider;

// The logic objects that received changes were merged into, told to wait with their notices
// while a batch is applied and then performed once each on the main queue: a currency logic
// checks its symbols first; after the user logic the transaction logic performs too; and when
// accounts or transactions changed, the accounts whose sums went stale are recounted. Both sync
// channels apply what they receive this way.
class MergedLogicsPerformer {
public:
    // Makes the logic wait with its notices; each logic is kept once.
    void add(const std::shared_ptr<BaseLogic>& logic);
    bool empty() const { return logics_.empty(); }
    const std::vector<std::shared_ptr<BaseLogic>>& logics() const { return logics_; }
    // Performs them later on the main queue, as above; nothing without a provider.
    void performOnMainQueue(const std::shared_ptr<DatabaseProvider>& provider) const;

private:
    std::vector<std::shared_ptr<BaseLogic>> logics_;
};

}  // namespace orv
