#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/Date.h"
#include "platform/ui/Label.h"

namespace orv {

// What a timer label counts to: a number of seconds from the start, or a
// fixed moment.
struct CountDown {
    double duration = 0;
};
struct CountDownToDate {
    fnd::Date endDate;
};
using CountingType = std::variant<CountDown, CountDownToDate>;

// A label that counts down to a moment and shows the time left as minutes
// and seconds ("01:30"), ticking every tenth of a second on the main queue.
// While hidesWhenStopped is on (the default) it is hidden exactly when it is
// not counting. A counting label keeps itself alive until the end or
// stopCounting(). Main thread only.
class OVTimerLabel : public ui::Label {
public:
    static constexpr const char* kClassName = "OVTimerLabel";
    static constexpr double kTickInterval = 0.1;

    using ui::Label::Label;

    // Minutes and seconds of whole seconds, each with its leading zero.
    static std::string timeText(double seconds);

    const CountingType& type() const { return type_; }
    void setCountDownDuration(double seconds) { type_ = CountDown{seconds}; }
    void setCountDownEndDate(fnd::Date date) { type_ = CountDownToDate{date}; }
    const std::optional<fnd::Date>& endDate() const { return endDate_; }

    // Restarts from the current type with one timer and ticks at once.
    void startCounting();
    void stopCounting();
    bool isCounting() const;
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    // The timer's action.
    void timerFired();

    void willMoveToWindow(ui::Window* newWindow) override;

private:
    // The repeating tick; invalidating it stops the ticks still queued.
    struct Tick {
        bool valid = true;
    };
    void scheduleTick(const std::shared_ptr<Tick>& tick);
    void applyVisibility();

    CountingType type_ = CountDown{0};
    std::optional<fnd::Date> endDate_;
    std::shared_ptr<Tick> timer_;
    bool hidesWhenStopped_ = true;
};

}  // namespace orv
