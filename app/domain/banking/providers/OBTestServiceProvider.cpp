/*
 * Answers list and delete requests from a timer on the main queue, without looking at the
 * connection id. Both methods follow the same path: read the failure switch, wait, then call the
 * completion with either an error or a success.
 */
#include "app/domain/banking/providers/OBTestServiceProvider.h"

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

void OBTestServiceProvider::connectionListWithCompletionHandler(ListCompletion completion) {
    // Read at the call, not in the block, so a setFailed during the wait does not change this
    // answer and the block needs no pointer to the provider.
    const bool failed = isFailed();
    fnd::DispatchQueue::main().asyncAfter(kAnswerDelay, [failed, completion = std::move(completion)] {
        if (!completion) return;
        if (failed) {
            completion(std::nullopt, GeneralErrors::ov_invalidParameterErrorWithDescription("serviceProviderId"));
        } else {
            completion(ConnectionList{}, std::nullopt);
        }
    });
}

void OBTestServiceProvider::deleteConnectionWithId(const std::string& /*connectionId*/,
                                                   DeleteCompletion completion) {
    const bool failed = isFailed();
    fnd::DispatchQueue::main().asyncAfter(kAnswerDelay, [failed, completion = std::move(completion)] {
        if (!completion) return;
        if (failed) {
            completion(false, GeneralErrors::ov_invalidParameterErrorWithDescription("serviceProviderId"));
        } else {
            completion(true, std::nullopt);
        }
    });
}

}  // namespace orv
