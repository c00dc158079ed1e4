/*
 * Keeps one process-wide hooks object behind a mutex and supplies the base class's answers to the
 * two duplicate requests. The base object is created on the first request for it, so callers get a
 * usable object even when nothing was registered.
 */
#include "app/features/editor/editor/EditorHooks.h"

#include <mutex>

namespace orv {

namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<EditorHooks>& registered() {
    static std::shared_ptr<EditorHooks> hooks;
    return hooks;
}

fnd::Error unavailable() {
    return fnd::Error("OrvaneEditor", -1);
}

}  // namespace

// Returns a shared pointer by value, so a caller keeps its hooks alive even if setShared replaces
// them meanwhile. After setShared(nullptr), the next call here creates a new base object.
std::shared_ptr<EditorHooks> EditorHooks::shared() {
    std::lock_guard<std::mutex> lock(hooksMutex());
    if (!registered()) {
        registered() = std::make_shared<EditorHooks>();
    }
    return registered();
}

void EditorHooks::setShared(std::shared_ptr<EditorHooks> hooks) {
    std::lock_guard<std::mutex> lock(hooksMutex());
    registered() = std::move(hooks);
}

// The completion runs synchronously, before this method returns, and carries an error so the
// caller doesn't take the request as done.
void EditorHooks::markTransactionAsDuplicate(const std::shared_ptr<Balance>&,
                                             const std::shared_ptr<Transaction>&,
                                             Completion completion) {
    if (completion) {
        completion(unavailable());
    }
}

void EditorHooks::unmarkTransactionAsDuplicate(const std::shared_ptr<Balance>&,
                                               const std::shared_ptr<OBTransaction>&,
                                               Completion completion) {
    if (completion) {
        completion(unavailable());
    }
}

}  // namespace orv
