/*
 * Holds the one registered writer behind a mutex, so registration and lookup may come from
 * different threads; callers share ownership and get null before any registration.
 */
#include "app/core/services/TodayWidgetDataWriting.h"

#include <mutex>
#include <utility>

namespace orv {

namespace {

std::mutex gWriterMutex;
std::shared_ptr<TodayWidgetDataWriting> gWriter;

}  // namespace

std::shared_ptr<TodayWidgetDataWriting> TodayWidgetDataWriting::shared() {
    std::lock_guard lock(gWriterMutex);
    return gWriter;
}

void TodayWidgetDataWriting::setShared(std::shared_ptr<TodayWidgetDataWriting> writer) {
    std::lock_guard lock(gWriterMutex);
    gWriter = std::move(writer);
}

}  // namespace orv
