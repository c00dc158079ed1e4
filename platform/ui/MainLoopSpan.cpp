/*
 * Drains the main loop, then lets a span of time pass on the installed clock, jumping a manual one
 * and waiting for another.
 */
#include "platform/ui/MainLoopSpan.h"

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Object.h"

namespace ui {

void runMainLoopFor(double seconds) {
    assertMainThread();
    auto& loop = fnd::RunLoop::main();
    // Delays set by work already queued thus start before the clock moves.
    loop.runUntilIdle();
    if (auto manual = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed())) {
        manual->advance(seconds);
        loop.runUntilIdle();
        return;
    }
    const double end = fnd::Clock::current()->monotonicSeconds() + seconds;
    loop.runUntil([end] { return fnd::Clock::current()->monotonicSeconds() >= end; },
                  seconds + 1.0);
}

}  // namespace ui
