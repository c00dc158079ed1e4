/*
 * Hands out keys from one process-wide maker that can be swapped at run time, falling back to
 * random UUIDs.
 */
#include "app/storage/MigrationKeys.h"

#include <mutex>
#include <utility>

#include "platform/foundation/UUID.h"

namespace orv::migration {
namespace {

std::mutex& keyMakerMutex() {
    static std::mutex mutex;
    return mutex;
}

KeyMaker& installedKeyMaker() {
    static KeyMaker maker;
    return maker;
}

}  // namespace

std::string newPrimaryKey(int step) {
    // Copied under the lock but called outside it, so a maker may itself call setKeyMaker()
    // without deadlock.
    KeyMaker maker;
    {
        std::lock_guard<std::mutex> guard(keyMakerMutex());
        maker = installedKeyMaker();
    }
    return maker ? maker(step) : fnd::makeUUIDString();
}

void setKeyMaker(KeyMaker maker) {
    std::lock_guard<std::mutex> guard(keyMakerMutex());
    installedKeyMaker() = std::move(maker);
}

}  // namespace orv::migration
