/*
 * Keeps the one pruner registered for the whole process, with each access under a mutex. Callers
 * get their own shared_ptr, so a pruner in use survives being replaced or cleared by another
 * thread.
 */
#include "app/core/storage/OldBackupsPruner.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& prunerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<OldBackupsPruner>& registeredPruner() {
    static std::shared_ptr<OldBackupsPruner> pruner;
    return pruner;
}

}  // namespace

std::shared_ptr<OldBackupsPruner> OldBackupsPruner::shared() {
    std::lock_guard<std::mutex> guard(prunerMutex());
    return registeredPruner();
}

void OldBackupsPruner::setShared(std::shared_ptr<OldBackupsPruner> pruner) {
    std::lock_guard<std::mutex> guard(prunerMutex());
    registeredPruner() = std::move(pruner);
}

}  // namespace orv
