#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

// A frame timer: calls its action once a display frame (60 a second of
// fnd::Clock time, so a manual clock drives it in tests) on the main run
// loop, until invalidated. Frames are counted on the clock: when the clock
// jumps (a test advancing it by a second), every frame due is fired. It holds its target weakly and stops by itself
// at the first frame after the target is gone, so an owner that forgets to
// invalidate it is not kept alive by it. Main thread only.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    static constexpr double kFramesPerSecond = 60;
    using Action = std::function<void(DisplayLink&)>;

    // A link that calls `action` while `target` lives; not yet running.
    static std::shared_ptr<DisplayLink> displayLinkWithTarget(std::weak_ptr<const void> target,
                                                              Action action);
    DisplayLink(std::weak_ptr<const void> target, Action action);
    ~DisplayLink();

    // Starts the frames (a second call does nothing).
    void addToRunLoop();
    void invalidate();
    bool isValid() const { return valid_; }
    bool isRunning() const { return running_; }
    // Seconds between frames.
    double duration() const { return 1 / kFramesPerSecond; }
    // Frames fired so far.
    long frameCount() const { return frames_; }

private:
    void scheduleNext();
    void fireDueFrames();

    std::weak_ptr<const void> target_;
    Action action_;
    bool running_ = false;
    bool valid_ = true;
    long frames_ = 0;
    // Clock seconds (monotonic) of the next frame.
    double nextFrame_ = 0;
};

}  // namespace ui
