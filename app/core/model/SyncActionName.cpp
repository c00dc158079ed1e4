/*
 * Turns a journal action code into its log word; the default branch also catches 0, the plain
 * constructor's action.
 */
#include "app/core/model/SyncActionName.h"

#include "app/core/model/Sync.h"

namespace orv {

std::string syncActionName(uint64_t action) {
    switch (action) {
        case Sync::kActionAdd:
            return "ADD";
        case Sync::kActionEdit:
            return "EDIT";
        case Sync::kActionDelete:
            return "DELETE";
        default:
            return "NONE";
    }
}

}  // namespace orv
