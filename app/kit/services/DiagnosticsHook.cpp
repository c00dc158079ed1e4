/*
 * Keeps one process-wide hook behind a mutex; shared returns its own shared_ptr, so a hook already
 * handed out stays alive when setShared replaces it.
 */
#include "app/kit/services/DiagnosticsHook.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DiagnosticsHook>& hookSlot() {
    static std::shared_ptr<DiagnosticsHook> hook;
    return hook;
}

}  // namespace

std::shared_ptr<DiagnosticsHook> DiagnosticsHook::shared() {
    std::lock_guard lock(hookMutex());
    return hookSlot();
}

void DiagnosticsHook::setShared(std::shared_ptr<DiagnosticsHook> hook) {
    std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}

}  // namespace orv
