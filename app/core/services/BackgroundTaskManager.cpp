/*
 * Shares one system background task among named ones through a small state machine in
 * managedTask_. performWith() takes it from none to a valid identifier, or to the invalid one if
 * the system refuses; endBackgroundTask() clears it with the last task, expire() makes it invalid
 * and resume() clears that. Each call that touches this state goes through runIsolated(), so
 * changes do not overlap. tasks_ has members only while the identifier is valid.
 */
#include "app/core/services/BackgroundTaskManager.h"

#include <algorithm>
#include <cassert>

#include "platform/ui/Application.h"

namespace orv {

std::shared_ptr<BackgroundTaskManager> BackgroundTaskManager::shared() {
    // Made on the first call, and once only even if several threads race for it.
    static const std::shared_ptr<BackgroundTaskManager> manager =
        create(ui::Application::sharedApplication()->backgroundTasks());
    return manager;
}

std::shared_ptr<BackgroundTaskManager> BackgroundTaskManager::create(
    ui::BackgroundTasks& systemTasks) {
    return std::make_shared<BackgroundTaskManager>(systemTasks);
}

BackgroundTaskManager::BackgroundTaskManager(ui::BackgroundTasks& systemTasks)
    : systemTasks_(systemTasks),
      isolationQueue_(fnd::DispatchQueue::makeSerial(kIsolationQueueLabel)) {}

void BackgroundTaskManager::runIsolated(const std::function<void()>& body) {
    // Work and expiration handlers run on the isolation queue; a call back from there would
    // wait for itself.
    assert(!isolationQueue_->isCurrent() && "BackgroundTaskManager called from its own queue");
    // Blocks until body has run, which is why callers may pass lambdas that capture their locals
    // by reference.
    isolationQueue_->sync(body);
}

void BackgroundTaskManager::performWith(const BackgroundTaskPtr& task, const Work& work) {
    if (!task) {
        return;
    }
    runIsolated([&] {
        if (!managedTask_) {
            // A weak hold, because the system task's handler may be called after the manager is
            // gone.
            std::weak_ptr<BackgroundTaskManager> weak =
                std::static_pointer_cast<BackgroundTaskManager>(shared_from_this());
            // The system calls this on the main thread; the expiry moves to the isolation queue.
            const ui::BackgroundTaskIdentifier identifier =
                systemTasks_.begin(kSystemTaskName, [weak] {
                    if (auto manager = weak.lock()) {
                        manager->isolationQueue_->sync([&] { manager->expire(); });
                    }
                });
            if (identifier == ui::kBackgroundTaskInvalid) {
                // tasks_ is empty here, so expire() only records the refusal; the new task, not
                // yet in the set, has its handler called separately.
                expire();
                if (task->expirationHandler()) {
                    task->expirationHandler()();
                }
                return;
            }
            managedTask_ = identifier;
        } else if (*managedTask_ == ui::kBackgroundTaskInvalid) {
            if (task->expirationHandler()) {
                task->expirationHandler()();
            }
            return;
        }
        // A task started again while it runs is listed once, though its work runs again, so one
        // end releases it.
        if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) {
            tasks_.push_back(task);
        }
        if (work) {
            work(task);
        }
    });
}

void BackgroundTaskManager::endBackgroundTask(const BackgroundTaskPtr& task) {
    runIsolated([&] {
        std::erase(tasks_, task);
        if (managedTask_ && tasks_.empty()) {
            systemTasks_.end(*managedTask_);
            managedTask_.reset();
        }
    });
}

void BackgroundTaskManager::expire() {
    // Each handler is called once: the task leaves the set before the next one is told.
    while (!tasks_.empty()) {
        const BackgroundTaskPtr task = tasks_.front();
        tasks_.erase(tasks_.begin());
        if (task->expirationHandler()) {
            task->expirationHandler()();
        }
    }
    // Ended after the handlers, so they still run under the system task. None is held when the
    // system refused to begin one.
    if (managedTask_) {
        systemTasks_.end(*managedTask_);
    }
    managedTask_ = ui::kBackgroundTaskInvalid;
}

void BackgroundTaskManager::resume() {
    runIsolated([&] {
        // A valid system task is left alone, so calling this while work is running changes
        // nothing.
        if (managedTask_ && *managedTask_ == ui::kBackgroundTaskInvalid) {
            managedTask_.reset();
        }
    });
}

bool BackgroundTaskManager::isActive() {
    bool active = false;
    runIsolated([&] { active = managedTask_ && *managedTask_ != ui::kBackgroundTaskInvalid; });
    return active;
}

std::optional<ui::BackgroundTaskIdentifier> BackgroundTaskManager::managedTask() {
    std::optional<ui::BackgroundTaskIdentifier> task;
    runIsolated([&] { task = managedTask_; });
    return task;
}

}  // namespace orv
