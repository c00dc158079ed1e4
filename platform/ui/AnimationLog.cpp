#include "platform/ui/AnimationLog.h"

#include "platform/ui/Object.h"

namespace ui {

AnimationLog& AnimationLog::shared() {
    // Main thread only, like every animation.
    assertMainThread();
    static AnimationLog* log = new AnimationLog;
    return *log;
}

}  // namespace ui
