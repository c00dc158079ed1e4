/*
 * Holds one process-wide source behind a mutex; setSource replaces it, and defaultTree copies it
 * out and calls the copy.
 */
#include "app/core/storage/MigrationDefaultCategories.h"

#include <mutex>
#include <utility>

namespace orv {
namespace migration_default_categories {

// Built on first use, so registering works even while other globals are still being constructed.
std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

MigrationDefaultCategories::Source& registeredSource() {
    static MigrationDefaultCategories::Source source;
    return source;
}

}  // namespace migration_default_categories

void MigrationDefaultCategories::setSource(Source source) {
    std::lock_guard<std::mutex> guard(migration_default_categories::sourceMutex());
    migration_default_categories::registeredSource() = std::move(source);
}

std::optional<std::vector<MigrationDefaultCategories::Entry>>
MigrationDefaultCategories::defaultTree() {
    Source source;
    {
        std::lock_guard<std::mutex> guard(migration_default_categories::sourceMutex());
        // The copy stays callable even if setSource replaces the registered one meanwhile.
        source = migration_default_categories::registeredSource();
    }
    // Called outside the lock: the source reads the category layer's own state.
    if (!source) {
        // Unlike an empty list, this tells the caller that no source is registered.
        return std::nullopt;
    }
    return source();
}

}  // namespace orv
