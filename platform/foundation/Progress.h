#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace fnd {

// How far a piece of work has come, in units of its own choosing. A parent counts each child
// as the pending units it was added with: the child's fraction of them while it runs, all of
// them once it finishes. Observers hear every change, on the thread that made it. Every
// member is safe to call from any thread.
class Progress : public std::enable_shared_from_this<Progress> {
public:
    using Observer = std::function<void(const Progress&)>;
    using ObserverToken = uint64_t;

    // A progress of `totalUnitCount` units; a negative count is not known yet (indeterminate).
    static std::shared_ptr<Progress> progressWithTotalUnitCount(int64_t totalUnitCount);

    int64_t totalUnitCount() const;
    void setTotalUnitCount(int64_t count);
    int64_t completedUnitCount() const;
    void setCompletedUnitCount(int64_t count);
    // 0 to 1, children included; 0 while the total is not known.
    double fractionCompleted() const;
    // The total is not known, or nothing is counted yet against an empty total.
    bool isIndeterminate() const;
    // Every unit done (an empty total never finishes).
    bool isFinished() const;

    // Counts `child` as `pendingUnitCount` of this progress's units.
    void addChild(const std::shared_ptr<Progress>& child, int64_t pendingUnitCount);

    ObserverToken addObserver(Observer observer);
    void removeObserver(ObserverToken token);

    // Marks the work cancelled and runs the cancellation handler once; children are cancelled too.
    void cancel();
    bool isCancelled() const;
    // Runs at once when set after cancel().
    void setCancellationHandler(std::function<void()> handler);

private:
    Progress() = default;
    // Sets one of the unit counts and tells the observers, when it changed.
    void setCount(int64_t Progress::*field, int64_t count);
    void changed();
    void childChanged(const Progress& child);

    struct Child {
        std::shared_ptr<Progress> progress;
        int64_t pending;
    };
    mutable std::mutex mutex_;
    int64_t total_ = -1;
    int64_t completed_ = 0;
    bool cancelled_ = false;
    std::vector<Child> children_;
    std::weak_ptr<Progress> parent_;
    std::function<void()> cancellationHandler_;
    std::vector<std::pair<ObserverToken, std::shared_ptr<Observer>>> observers_;
    ObserverToken nextToken_ = 1;
};

}  // namespace fnd
