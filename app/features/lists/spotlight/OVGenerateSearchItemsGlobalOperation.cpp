/*
 * Runs a full indexing pass by handing this operation to the shared source, which polls it for
 * cancellation; without a source the run only logs its start and end.
 */
#include "app/features/lists/spotlight/OVGenerateSearchItemsGlobalOperation.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/features/lists/spotlight/SearchDataSource.h"

namespace orv {

void OVGenerateSearchItemsGlobalOperation::main() {
    OV_LOG_INFO("GenerateSearchItemsGlobalOperation: Start (" + description() + ")");
    if (auto source = SearchDataSource::sharedInstance()) {
        source->generateSearchItemsInOperation(*this);
    }
    OV_LOG_INFO("GenerateSearchItemsGlobalOperation: End (" + description() + ")");
}

}  // namespace orv
