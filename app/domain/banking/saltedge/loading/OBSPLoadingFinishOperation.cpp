/*
 * Calls one of two stored closures, checking first because an empty std::function throws when
 * called.
 */
#include "app/domain/banking/saltedge/loading/OBSPLoadingFinishOperation.h"

namespace orv {

void OBSPLoadingFinishOperation::main() {
    if (completion_) {
        completion_();
    }
}

void OBSPLoadingFinishOperation::skipped() {
    if (cancelled_) {
        cancelled_();
    }
}

}  // namespace orv
