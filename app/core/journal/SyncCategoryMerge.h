#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/model/Sync.h"
#include "app/core/journal/MergeLogics.h"
#include "platform/foundation/Date.h"

namespace orv {

class BaseLogic;
class BaseSyncLogic;
class Categories;
class SyncLogic;

// The merge of one received category entry into the local two-level tree: the category is
// added or updated, each received subcategory is placed where the newer side says (a local
// subcategory without transactions that is not older keeps its place), the subcategories of a
// local subcategory that moved follow it under the received parent, and a split-off parent
// left empty is retired (and sent, whatever the caller asked). It runs inside the savepoint
// the dispatcher opened for the entry; a failed step answers Failed and the dispatcher rolls
// everything back and puts the touched categories back from their rows.
class SyncCategoryMerge {
public:
    // The logics are asked for before the entry's savepoint opens.
    SyncCategoryMerge(SyncLogic& journal, std::shared_ptr<BaseLogic> categories,
                      std::shared_ptr<BaseLogic> transactions);

    MergeOutcome syncCategory(const SyncPtr& entry, bool sendiCloud);

    // Whether the first date is earlier than the second, in whole seconds.
    static bool firstObjectEarlySecond(const std::optional<fnd::Date>& first,
                                       const std::optional<fnd::Date>& second);

    // The categories written or refiled, each with the cached instance it stood for (none for
    // an added one), for the dispatcher to put back after a rollback.
    const std::vector<std::pair<std::shared_ptr<Categories>, std::shared_ptr<Categories>>>&
    touched() const {
        return touched_;
    }
    // The category whose cached instance is to be replaced once the savepoint commits.
    const std::shared_ptr<Categories>& replaceAfterCommit() const { return replaceAfterCommit_; }

private:
    SyncPtr newEntryFor(const Categories& category, const std::optional<fnd::Date>& date);
    void checkIcon(const Categories& category);
    bool add(const std::shared_ptr<Categories>& category, const SyncPtr& entry, bool send);
    bool edit(const std::shared_ptr<Categories>& category,
              const std::shared_ptr<Categories>& cached, const SyncPtr& entry, bool send);
    void reloadLocal(const std::shared_ptr<Categories>& category);

    SyncLogic& journal_;
    std::shared_ptr<BaseLogic> categories_;
    std::shared_ptr<BaseLogic> transactions_;
    BaseSyncLogic* table_ = nullptr;
    std::vector<std::pair<std::shared_ptr<Categories>, std::shared_ptr<Categories>>> touched_;
    std::shared_ptr<Categories> replaceAfterCommit_;
};

}  // namespace orv
