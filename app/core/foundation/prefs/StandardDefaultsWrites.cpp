#include "app/core/foundation/prefs/StandardDefaultsWrites.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"

namespace orv {

namespace {

// The open batches of this thread, and whether a write was asked inside them.
struct BatchState {
    int depth = 0;
    bool writeAsked = false;
};

BatchState& batchState() {
    thread_local BatchState state;
    return state;
}

}  // namespace

void beginStandardDefaultsBatch() {
    ++batchState().depth;
}

void endStandardDefaultsBatch() {
    BatchState& batch = batchState();
    if (--batch.depth > 0 || !batch.writeAsked) {
        return;
    }
    batch.writeAsked = false;
    OVUserDefaults::standardUserDefaults().synchronize();
}

void synchronizeStandardDefaults() {
    BatchState& batch = batchState();
    if (batch.depth > 0) {
        batch.writeAsked = true;
        return;
    }
    OVUserDefaults::standardUserDefaults().synchronize();
}

}  // namespace orv
