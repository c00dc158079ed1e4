/*
 * Keeps one process-wide set of hooks behind a mutex and hands out copies, so a caller runs a hook
 * without holding the lock.
 */
#include "app/core/journal/JournalHooks.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

struct JournalHooksStore {
    std::mutex mutex;
    JournalHooks hooks;
};

JournalHooksStore& journalHooksStore() {
    static JournalHooksStore store;
    return store;
}

}  // namespace

JournalHooks JournalHooks::current() {
    JournalHooksStore& store = journalHooksStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    return store.hooks;
}

void JournalHooks::setCurrent(JournalHooks hooks) {
    JournalHooksStore& store = journalHooksStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    store.hooks = std::move(hooks);
}

std::shared_ptr<JournalCloudSending> JournalHooks::readingCloud() {
    // This local pointer keeps the manager alive through `readsEntries`, even if `setCurrent`
    // replaces the hooks meanwhile.
    std::shared_ptr<JournalCloudSending> cloud = current().cloud;
    return cloud && cloud->readsEntries() ? cloud : nullptr;
}

}  // namespace orv
