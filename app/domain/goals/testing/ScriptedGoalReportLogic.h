#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/domain/goals/GoalWidgetReportLogic.h"
#include "app/domain/ledger/budgets/DateReportItem.h"

namespace orv::testing {

// A goal series answered from a script instead of the report engine; it records the range it
// was asked for. With a gate closed, every call waits until the gate opens (tests hold a data
// update in progress with it).
class ScriptedGoalReportLogic : public GoalWidgetReportLogic {
public:
    ScriptedGoalReportLogic() : GoalWidgetReportLogic(nullptr) {}

    std::vector<std::shared_ptr<DateReportItem>> reportDataForGoal(const Goal& goal, fnd::Date from,
                                                                   fnd::Date to) override {
        std::unique_lock lock(mutex_);
        ++calls_;
        asked_ = {from, to};
        changed_.notify_all();
        changed_.wait(lock, [this] { return !closed_; });
        std::vector<std::shared_ptr<DateReportItem>> copies;
        for (const auto& item : script_ ? script_(goal) : items_) {
            copies.push_back(std::make_shared<DateReportItem>(*item));
        }
        return copies;
    }

    void setItems(std::vector<std::shared_ptr<DateReportItem>> items) {
        std::lock_guard lock(mutex_);
        items_ = std::move(items);
    }
    void setScript(std::function<std::vector<std::shared_ptr<DateReportItem>>(const Goal&)> s) {
        std::lock_guard lock(mutex_);
        script_ = std::move(s);
    }
    void closeGate() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void openGate() {
        std::lock_guard lock(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    // Waits (up to a limit) until at least `count` calls have started.
    bool waitForCalls(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [this, count] { return calls_ >= count; });
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::optional<std::pair<fnd::Date, fnd::Date>> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    static std::shared_ptr<DateReportItem> item(fnd::Date date, fnd::Date endDate, double value) {
        auto point = DateReportItem::create();
        point->setDate(date);
        point->setEndDate(endDate);
        point->setValue(value);
        return point;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int calls_ = 0;
    std::optional<std::pair<fnd::Date, fnd::Date>> asked_;
    std::vector<std::shared_ptr<DateReportItem>> items_;
    std::function<std::vector<std::shared_ptr<DateReportItem>>(const Goal&)> script_;
};

}  // namespace orv::testing
