/*
 * Counts review requests in one process-wide atomic, so that requests from several threads are
 * each counted, until reset() returns it to zero.
 */
#include "platform/ui/StoreReviewController.h"

#include <atomic>

namespace ui {
namespace {

std::atomic<int64_t> gStoreReviewRequests{0};

}  // namespace

void StoreReviewController::requestReview() {
    ++gStoreReviewRequests;
}

int64_t StoreReviewController::requestCount() {
    return gStoreReviewRequests.load();
}

void StoreReviewController::reset() {
    gStoreReviewRequests = 0;
}

}  // namespace ui
