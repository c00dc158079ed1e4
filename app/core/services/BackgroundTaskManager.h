#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/services/BackgroundTask.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/ui/BackgroundTasks.h"

namespace orv {

// Keeps one system background task for all named background tasks: it begins the system task
// when the first named task starts and ends it when the last one ends. When the system's
// allowance runs out, every running named task is told to stop (its expiration handler) and new
// ones are refused, each expired at once, until resume().
//
// Every call may come from any thread: the state lives on a serial isolation queue and each call
// runs there synchronously. The work of a task and the expiration handlers run on that queue
// too, so they must not call the manager back (the serial queue would wait on itself; debug
// builds assert it).
class BackgroundTaskManager : public fnd::Object {
public:
    using Work = std::function<void(const BackgroundTaskPtr& task)>;

    static constexpr const char* kIsolationQueueLabel = "com.Orvane.BackgroundTaskManager";
    static constexpr const char* kSystemTaskName = "BackgroundTaskManagerTask";

    // The manager of the process, over the application's background tasks.
    static std::shared_ptr<BackgroundTaskManager> shared();
    // A manager over `systemTasks` (tests give their own); the tasks must outlive it.
    static std::shared_ptr<BackgroundTaskManager> create(ui::BackgroundTasks& systemTasks);
    explicit BackgroundTaskManager(ui::BackgroundTasks& systemTasks);

    // Starts `task`: runs `work` with it under the system task, or, while the allowance is
    // spent, calls its expiration handler instead.
    void performWith(const BackgroundTaskPtr& task, const Work& work);
    // The task's work has finished. Ending the last task ends the system task.
    void endBackgroundTask(const BackgroundTaskPtr& task);
    // Accepts new tasks again after the allowance was spent.
    void resume();
    // A valid system task is held.
    bool isActive();
    // The held system task: none, a valid one, or kBackgroundTaskInvalid while refusing.
    std::optional<ui::BackgroundTaskIdentifier> managedTask();

    std::string className() const override { return "BackgroundTaskManager"; }

private:
    // Runs on the isolation queue.
    void expire();
    void runIsolated(const std::function<void()>& body);

    ui::BackgroundTasks& systemTasks_;
    const std::shared_ptr<fnd::DispatchQueue> isolationQueue_;
    // None: no system task held. kBackgroundTaskInvalid: the allowance is spent.
    std::optional<ui::BackgroundTaskIdentifier> managedTask_;
    std::vector<BackgroundTaskPtr> tasks_;
};

}  // namespace orv
