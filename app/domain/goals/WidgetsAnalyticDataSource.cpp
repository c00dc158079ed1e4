/*
 * Keeps one process-wide source behind a mutex, so shared() and setShared() may run on different
 * threads. The lock covers only copying or replacing the pointer; calls on the returned source run
 * outside it.
 */
#include "app/domain/goals/WidgetsAnalyticDataSource.h"

#include <mutex>

namespace orv {
namespace {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<WidgetsAnalyticDataSource>& sourceStore() {
    static std::shared_ptr<WidgetsAnalyticDataSource> source;
    return source;
}

}  // namespace

std::shared_ptr<WidgetsAnalyticDataSource> WidgetsAnalyticDataSource::shared() {
    std::lock_guard lock(sourceMutex());
    return sourceStore();
}

void WidgetsAnalyticDataSource::setShared(std::shared_ptr<WidgetsAnalyticDataSource> source) {
    std::lock_guard lock(sourceMutex());
    sourceStore() = std::move(source);
}

}  // namespace orv
