#pragma once

#include <cstdint>
#include <memory>

#include "app/core/storage/OVGlobalOperation.h"

namespace orv {

class SearchDataSource;

// One full pass of the search index on the global operation queue, run by the shared
// SearchDataSource.
class OVGenerateSearchItemsGlobalOperation : public OVGlobalOperation {
public:
    int64_t queuePriority() const override { return fnd::kOperationQueuePriorityLow; }

    // Never set: the pass always runs on the shared source.
    std::shared_ptr<SearchDataSource> searchDataSource;

protected:
    void main() override;
};

}  // namespace orv
