#pragma once

// The change scope of the category store, shared by the files that make changes
// (CategoryLogic.cpp, CategoryTree.cpp); not part of the store's interface.

#include <memory>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/Result.h"

namespace orv {

// Counts the nested changes of the calling thread; the outermost one puts back what a
// rolled-back change left in memory, then forgets the record.
class CategoryLogic::ChangeScope {
public:
    explicit ChangeScope(CategoryLogic& logic) : logic_(logic), record_(changeRecord()) {
        outermost_ = record_.depth++ == 0;
    }
    ~ChangeScope() {
        --record_.depth;
        if (!outermost_) {
            return;
        }
        if (!failed_) {
            for (const auto& category : record_.deleted) {
                logic_.deleteCategoryFromGoals(category);
            }
        } else {
            auto owner = logic_.provider();
            for (const auto& parent : record_.madeParents) {
                if (owner) {
                    owner->removeObjectForKey(parent->primaryKey());
                }
                logic_.checkRemoveObject(parent);
            }
            logic_.repairAfterFailure(record_.touched);
        }
        record_ = ChangeRecord();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

    void touch(const std::shared_ptr<Categories>& category) {
        if (category) {
            record_.touched.push_back(category);
        }
    }
    fnd::Status finish(fnd::Status status) {
        failed_ = failed_ || !status.ok();
        return status;
    }

private:
    CategoryLogic& logic_;
    ChangeRecord& record_;
    bool outermost_ = false;
    bool failed_ = false;
};

}  // namespace orv
