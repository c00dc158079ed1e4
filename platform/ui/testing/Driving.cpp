/*
 * Drives the main run loop and the manual clock by hand, so that a test decides when queued work
 * runs.
 */
#include "platform/ui/testing/Driving.h"

#include <cassert>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace ui::testing {

int runUntilIdle() {
    return fnd::RunLoop::main().runUntilIdle();
}

void advance(double seconds) {
    auto clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
    assert(clock && "advance() needs the manual clock of an EnvironmentScope");
    // Where asserts are compiled out, a missing manual clock leaves time alone and only ready
    // tasks run.
    if (clock) {
        clock->advance(seconds);
    }
    runUntilIdle();
}

}  // namespace ui::testing
