/*
 * Keeps one process-wide source behind a mutex, so that one thread can register it while another
 * fetches it.
 */
#include "app/domain/ledger/budgets/DefaultCategorySource.h"

#include <mutex>
#include <utility>

namespace orv {

namespace default_category_source {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DefaultCategorySource>& registeredSource() {
    static std::shared_ptr<DefaultCategorySource> source;
    return source;
}

}  // namespace default_category_source

// Copies the pointer under the lock, so a caller's source stays alive if setShared replaces it
// meanwhile; null until one is registered.
std::shared_ptr<DefaultCategorySource> DefaultCategorySource::shared() {
    std::lock_guard<std::mutex> guard(default_category_source::sourceMutex());
    return default_category_source::registeredSource();
}

void DefaultCategorySource::setShared(std::shared_ptr<DefaultCategorySource> source) {
    std::lock_guard<std::mutex> guard(default_category_source::sourceMutex());
    default_category_source::registeredSource() = std::move(source);
}

}  // namespace orv
