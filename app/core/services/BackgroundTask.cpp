/*
 * Makes named background tasks: the name and the handler are moved into constant fields, so both
 * stay fixed for the life of the task.
 */
#include "app/core/services/BackgroundTask.h"

#include <utility>

namespace orv {

std::shared_ptr<BackgroundTask> BackgroundTask::create(std::string name,
                                                       ExpirationHandler expirationHandler) {
    return std::make_shared<BackgroundTask>(std::move(name), std::move(expirationHandler));
}

BackgroundTask::BackgroundTask(std::string name, ExpirationHandler expirationHandler)
    : name_(std::move(name)), expirationHandler_(std::move(expirationHandler)) {}

}  // namespace orv
