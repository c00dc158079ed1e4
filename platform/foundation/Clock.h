#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Date.h"

namespace fnd {

// The source of time for Date::now() and for every delayed task of the
// dispatch queues. Tests install a ManualClock so that delays run without
// sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time.
    virtual Date now() const = 0;
    // Monotonic seconds, used for deadlines of delayed tasks.
    virtual double monotonicSeconds() const = 0;
    // Blocks the calling thread for `seconds` of this clock's time.
    virtual void sleepFor(double seconds) = 0;

    // The installed clock, else the system clock. The caller keeps it while it uses it (a
    // sleep on it included): a clock installed in its place meanwhile then never ends a clock
    // under a thread still inside it.
    static std::shared_ptr<Clock> current();
    // Installs `clock` (or the system clock again when null).
    static void install(std::shared_ptr<Clock> clock);
    // The installed clock, or null while the system clock is in use.
    static std::shared_ptr<Clock> installed();
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    double monotonicSeconds() const override;
    void sleepFor(double seconds) override;
};

// A clock that moves only when told. Sleeping threads wake when advance()
// passes their deadline; dispatch timers fire likewise.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date(1'700'000'000.0));
    Date now() const override;
    double monotonicSeconds() const override;
    void sleepFor(double seconds) override;

    void advance(double seconds);
    void setNow(Date date);

    // Called after every change of time (the dispatch layer listens to fire
    // due timers). Returns an id for removeListener.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace fnd
