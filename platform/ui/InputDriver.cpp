/*
 * Turns taps, presses, drags and typing into calls on the shared TouchRouter and Keyboard. The
 * view-based drivers lay out the window, work out a point in window coordinates and hand it to the
 * point-based ones, which begin, move and end a touch. Time passes through moveClock(), which
 * advances a manual clock if one is installed, and the main run loop is run so that the effects
 * are in place when a driver returns. HeldFinger splits the same sequence into separate calls and
 * owns its touch until it is lifted or cancelled.
 */
#include "platform/ui/InputDriver.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TouchRouter.h"
#include "platform/ui/Window.h"
#include "platform/foundation/RunLoop.h"

namespace ui::input {
// Named rather than anonymous: the library is compiled in unity batches.
namespace driving {

void runUntilIdle() {
    fnd::RunLoop::main().runUntilIdle();
}

// Only a manual clock can be moved; with any other clock installed no time is added, and just the
// pending work runs.
void advance(double seconds) {
    if (auto clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed())) {
        clock->advance(seconds);
    }
    runUntilIdle();
}

// Walks up to the root because one hidden or nearly transparent ancestor is enough to hide the
// view. It looks at visibility alone, not at clipping or at what covers the view.
bool shows(const View& view) {
    for (const View* v = &view; v != nullptr; v = v->superview().get()) {
        if (v->isHidden() || v->alpha() <= 0.01) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<View> findIn(const std::shared_ptr<View>& view, const std::string& identifier) {
    // Turns back before looking at the children, so a hidden view takes its whole subtree out of
    // the search.
    if (view->isHidden() || view->alpha() <= 0.01) {
        return nullptr;
    }
    if (view->accessibilityIdentifier() == identifier) {
        return view;
    }
    const auto& subviews = view->subviews();
    // Later subviews lie in front of earlier ones, hence the reverse order.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto found = findIn(*it, identifier)) {
            return found;
        }
    }
    return nullptr;
}

// The application's windows that show, front-most first.
std::vector<std::shared_ptr<Window>> windowsFrontFirst() {
    auto windows = Application::sharedApplication()->windows();
    std::erase_if(windows, [](const auto& w) { return w->isHidden(); });
    // Among windows of one level, the one shown last is in front.
    std::reverse(windows.begin(), windows.end());
    // The sort must be stable to keep the reversed order within a level. Windows A (level 0), C
    // (level 1), B (level 0) become B, C, A when reversed and C, B, A when sorted.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() > b->windowLevel();
    });
    return windows;
}

// The centre of the part of `view` that its ancestors do not clip away, in
// window coordinates.
fnd::Point visibleCentre(const View& view, const Window& window) {
    fnd::Rect visible = view.convertRectToView(view.bounds(), &window);
    // Cuts the rectangle down by each clipping ancestor in turn. A view spanning x 0 to 100 inside
    // a clip that ends at 40 is left with 0 to 40, so the touch goes to x 20 rather than to 50,
    // which is clipped away.
    for (auto v = view.superview(); v; v = v->superview()) {
        if (v->clipsToBounds()) {
            visible = cg::intersection(visible, v->convertRectToView(v->bounds(), &window))
                          .value_or(fnd::Rect());
        }
    }
    return {cg::midX(visible), cg::midY(visible)};
}

// Zero or negative time returns at once without running the loop, so callers that need pending
// work done run it themselves.
void moveClock(double seconds) {
    if (seconds <= 0) {
        return;
    }
    if (std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed())) {
        advance(seconds);
    } else {
        runUntilIdle();
    }
}

}  // namespace driving

using namespace driving;

std::shared_ptr<View> findView(const std::string& identifier) {
    for (const auto& window : windowsFrontFirst()) {
        if (auto found = findIn(window, identifier)) {
            return found;
        }
    }
    return nullptr;
}

std::shared_ptr<View> tapAt(const std::shared_ptr<Window>& window, const fnd::Point& point) {
    auto& router = TouchRouter::shared();
    auto touch = router.beginTouch(window, point);
    // The view is taken from the touch while it is still down, before ending it and running the
    // loop can change the view tree.
    auto hit = touch->view();
    router.endTouch(touch);
    runUntilIdle();
    return hit;
}

std::shared_ptr<View> tap(const std::shared_ptr<View>& view) {
    auto window = view ? view->window() : nullptr;
    if (!window) {
        return nullptr;
    }
    // Pending layout could still move the view, so it has to be settled before the point is
    // computed.
    window->layoutIfNeeded();
    return tapAt(window, visibleCentre(*view, *window));
}

std::shared_ptr<View> tap(const std::string& identifier) {
    return tap(findView(identifier));
}

void tap(const std::shared_ptr<BarButtonItem>& item) {
    if (!item) {
        return;
    }
    auto view = item->viewIfLoaded();
    // A loaded view may be out of any window or under a hidden ancestor, where a touch could not
    // reach it; the action is then sent directly.
    if (view && view->window() && shows(*view)) {
        tap(view);
        return;
    }
    item->sendAction();
    runUntilIdle();
}

bool tapOutsidePopover(const std::string& identifier) {
    auto window = Application::sharedApplication()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        return false;
    }
    std::vector<std::shared_ptr<ViewController>> chain;
    // Collects the presented controllers from the root outwards, so that the reverse walk below
    // meets the topmost first.
    for (auto presented = root->presentedViewController(); presented;
         presented = presented->presentedViewController()) {
        chain.push_back(presented);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto popover =
            std::dynamic_pointer_cast<PopoverPresentationController>((*it)->presentationController());
        // Controllers presented some other way, and popovers adapted to another style, are passed
        // over; the search goes on beneath them.
        if (!popover || popover->isAdapted()) {
            continue;
        }
        // The view is asked for its identifier only if already loaded, so that the search does not
        // itself cause a view to load.
        const bool matches =
            identifier.empty() || (*it)->className() == identifier ||
            ((*it)->isViewLoaded() && (*it)->view()->accessibilityIdentifier() == identifier);
        if (!matches) {
            continue;
        }
        auto container = popover->containerView();
        // The places below are hit-tested in the key window, so a popover held in another window
        // cannot be reached from here.
        if (!container || container->window() != window) {
            return false;
        }
        window->layoutIfNeeded();
        // The corners of the screen first, then the middles of its edges: the first place whose
        // touch lands on this popover's dimming.
        const fnd::Rect area = container->convertRectToView(container->bounds(), window.get());
        // Keeps the places just inside the area's edges. For an area 400 wide and 800 high at the
        // origin, the bottom right place is (392, 792).
        constexpr double kInset = 8;
        const double left = cg::minX(area) + kInset;
        const double right = cg::maxX(area) - kInset;
        const double top = cg::minY(area) + kInset;
        const double bottom = cg::maxY(area) - kInset;
        const fnd::Point places[] = {{left, bottom}, {right, bottom}, {left, top},
                                     {right, top},   {left, cg::midY(area)},
                                     {right, cg::midY(area)},     {cg::midX(area), bottom},
                                     {cg::midX(area), top}};
        for (const fnd::Point& place : places) {
            auto hit = std::dynamic_pointer_cast<PopoverDimmingView>(window->hitTest(place));
            // Stacked popovers can each have a dimming view, so the one hit must belong to this
            // popover's own container.
            if (hit && hit->superview() == container) {
                tapAt(window, place);
                return true;
            }
        }
        return false;
    }
    return false;
}

std::shared_ptr<View> longPress(const std::shared_ptr<View>& view, double seconds) {
    auto window = view ? view->window() : nullptr;
    if (!window) {
        return nullptr;
    }
    window->layoutIfNeeded();
    auto& router = TouchRouter::shared();
    auto touch = router.beginTouch(window, visibleCentre(*view, *window));
    // The time passes between touch down and touch up, so that timers waiting on the hold can fire
    // while the finger is still down.
    moveClock(seconds);
    router.endTouch(touch);
    runUntilIdle();
    return touch->view();
}

void panAt(const std::shared_ptr<Window>& window, const fnd::Point& from, const fnd::Point& to,
           const PanOptions& options) {
    if (!window) {
        return;
    }
    auto& router = TouchRouter::shared();
    auto touch = router.beginTouch(window, from);
    // At least one step, which avoids dividing by zero and still brings the finger to `to`.
    const int steps = std::max(1, options.steps);
    const double step = options.duration / steps;
    for (int i = 1; i <= steps; ++i) {
        // The clock moves before the finger does, so successive moves fall at different times.
        // With the default options, a drag from x 100 to 200 moves 10 points every 0.025 seconds:
        // 110, 120 and so on to 200.
        moveClock(step);
        const double t = static_cast<double>(i) / steps;
        router.moveTouch(touch, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    if (options.holdAtEnd) {
        moveClock(0.2);
    }
    router.endTouch(touch);
    runUntilIdle();
}

void pan(const std::shared_ptr<View>& view, const fnd::Point& translation,
         const PanOptions& options) {
    auto window = view ? view->window() : nullptr;
    if (!window) {
        return;
    }
    window->layoutIfNeeded();
    const fnd::Point from = visibleCentre(*view, *window);
    // `translation` is added to the window point as it stands, so it is measured in window
    // coordinates, not in the view's own.
    panAt(window, from, {from.x + translation.x, from.y + translation.y}, options);
}

HeldFinger::HeldFinger(std::shared_ptr<Window> window, std::shared_ptr<Touch> touch,
                       const fnd::Point& location)
    : window_(std::move(window)), touch_(std::move(touch)), location_(location) {}

HeldFinger::HeldFinger(HeldFinger&& other) noexcept
    : window_(std::move(other.window_)),
      touch_(std::move(other.touch_)),
      location_(other.location_) {
    // Leaves the source without a touch, so that its destructor does not lift the finger the new
    // object now holds.
    other.touch_ = nullptr;
}

HeldFinger::~HeldFinger() {
    if (touch_) {
        lift();
    }
}

HeldFinger HeldFinger::pressAndHold(const std::shared_ptr<Window>& window, const fnd::Point& point,
                                    double seconds) {
    if (!window) {
        // Without a window the result is a finger that is not down; moving, holding, lifting or
        // cancelling it does nothing.
        return HeldFinger(nullptr, nullptr, point);
    }
    window->layoutIfNeeded();
    auto touch = TouchRouter::shared().beginTouch(window, point);
    // Lets the work started by the touch down run before time moves on. It is also the only run of
    // the loop here when `seconds` is zero.
    driving::runUntilIdle();
    driving::moveClock(seconds);
    return HeldFinger(window, std::move(touch), point);
}

HeldFinger HeldFinger::pressAndHold(const std::shared_ptr<View>& view, double seconds) {
    auto window = view ? view->window() : nullptr;
    if (!window) {
        return HeldFinger(nullptr, nullptr, {});
    }
    window->layoutIfNeeded();
    return pressAndHold(window, driving::visibleCentre(*view, *window), seconds);
}

void HeldFinger::moveTo(const fnd::Point& point, int steps, double duration) {
    if (!touch_) {
        return;
    }
    steps = std::max(1, steps);
    // A copy of the start, because location_ changes on each pass and the positions are all
    // measured from where the finger began. From x 0 to 100 in 4 steps it goes to 25, 50, 75 and
    // 100.
    const fnd::Point from = location_;
    for (int i = 1; i <= steps; ++i) {
        driving::moveClock(duration / steps);
        const double t = static_cast<double>(i) / steps;
        location_ = {from.x + (point.x - from.x) * t, from.y + (point.y - from.y) * t};
        TouchRouter::shared().moveTouch(touch_, location_);
    }
    driving::runUntilIdle();
}

void HeldFinger::hold(double seconds) {
    if (touch_) {
        driving::moveClock(seconds);
    }
}

void HeldFinger::lift() {
    if (!touch_) {
        return;
    }
    // touch_ is emptied before the touch ends, so code run by the router or the loop already sees
    // the finger as up, and a second lift, a cancel or the destructor does nothing. The local
    // keeps the touch alive meanwhile.
    auto touch = std::move(touch_);
    touch_ = nullptr;
    TouchRouter::shared().endTouch(touch);
    driving::runUntilIdle();
}

void HeldFinger::cancel() {
    if (!touch_) {
        return;
    }
    // Gives up the touch first, as lift() does, but ends it as cancelled, so the destructor will
    // not also end it as a normal lift.
    auto touch = std::move(touch_);
    touch_ = nullptr;
    TouchRouter::shared().cancelTouch(touch);
    driving::runUntilIdle();
}

bool type(const std::string& text) {
    const bool typed = Keyboard::shared().type(text);
    runUntilIdle();
    return typed;
}

bool type(const std::string& identifier, const std::string& text) {
    // Only a tap that hits no view stops here; otherwise the text goes to whatever has the
    // keyboard after the tap.
    if (!tap(identifier)) {
        return false;
    }
    return type(text);
}

bool deleteBackward(int count) {
    bool all = true;
    for (int i = 0; i < count; ++i) {
        // The call stands before `&& all` so that it is made on every pass, even after an earlier
        // one failed. A count of zero deletes nothing and answers true.
        all = Keyboard::shared().deleteBackward() && all;
    }
    runUntilIdle();
    return all;
}

bool pressReturn() {
    const bool pressed = Keyboard::shared().pressReturn();
    runUntilIdle();
    return pressed;
}

std::shared_ptr<View> tapRow(const std::shared_ptr<TableView>& table, const IndexPath& path) {
    // Scrolls without animation, so that the row is in place when its cell is asked for on the
    // next line.
    table->scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
    auto cell = table->cellForRowAtIndexPath(path);
    return cell ? tap(cell) : nullptr;
}

std::shared_ptr<View> tapRow(const std::shared_ptr<TableView>& table, const IndexPath& path,
                             const fnd::Point& offset) {
    table->scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
    auto cell = table->cellForRowAtIndexPath(path);
    auto window = cell ? cell->window() : nullptr;
    if (!window) {
        return nullptr;
    }
    // `offset` is in the cell's own coordinates and is converted to the window's. Unlike the form
    // without an offset, the point is not adjusted for clipping.
    return tapAt(window, cell->convertPointToView(offset, window.get()));
}

std::shared_ptr<View> tapItem(const std::shared_ptr<CollectionView>& collection,
                              const IndexPath& path) {
    collection->scrollToItemAtIndexPath(path, CollectionViewScrollPosition::None, false);
    auto cell = collection->cellForItemAtIndexPath(path);
    return cell ? tap(cell) : nullptr;
}

void swipeRow(const std::shared_ptr<TableView>& table, const IndexPath& path, bool trailing) {
    table->scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
    auto cell = table->cellForRowAtIndexPath(path);
    auto window = cell ? cell->window() : nullptr;
    if (!window) {
        return;
    }
    const fnd::Rect frame = cell->convertRectToView(cell->bounds(), window.get());
    const double y = cg::midY(frame);
    // Starts 20 points inside one edge and travels most of the way across. For a cell spanning x 0
    // to 400, a trailing swipe runs from 380 to 160 and the other from 20 to 240.
    const double from = trailing ? cg::maxX(frame) - 20 : cg::minX(frame) + 20;
    const double to =
        trailing ? cg::minX(frame) + frame.width() * 0.4 : cg::maxX(frame) - frame.width() * 0.4;
    // Default options apply, so the finger lifts straight after its last move, without resting at
    // the end.
    panAt(window, {from, y}, {to, y});
}

}  // namespace ui::input
