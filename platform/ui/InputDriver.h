#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Geometry.h"

namespace ui {
class BarButtonItem;
class CollectionView;
struct IndexPath;
class TableView;
class Touch;
class View;
class Window;
}  // namespace ui

namespace ui::input {

// Input as a person gives it, through the one touch path (TouchRouter) and
// the keyboard (Keyboard), for the tests and the headless host alike. Each
// driver runs the main run loop until idle when it is done, so that what the
// input started has happened; those that hold a finger down for a while move
// the manual clock when one is installed.

// The first view whose accessibility identifier is `identifier` and that
// shows (it and its ancestors visible), searching the application's
// windows front-most first, each depth first from its front-most subview;
// null when none.
std::shared_ptr<View> findView(const std::string& identifier);

// A tap (touch down and up, no time between) at the centre of `view`'s
// visible part in its window. Answers the view the touch hit: `view` or a
// descendant when nothing covers it; null when the view is in no window.
std::shared_ptr<View> tap(const std::shared_ptr<View>& view);
std::shared_ptr<View> tap(const std::string& identifier);
// A tap at `point` of `window` (window coordinates).
std::shared_ptr<View> tapAt(const std::shared_ptr<Window>& window, const fnd::Point& point);
// Taps the view that shows the item in a bar, or sends its action when no
// bar shows it.
void tap(const std::shared_ptr<BarButtonItem>& item);
// A tap on the dimmed screen beside the topmost popover of the key window's
// presented chain (the one whose presented view has the accessibility
// identifier, or whose controller has the class name, `identifier`; any
// when empty), at a point where nothing covers the dimming. False when no
// such popover shows as a popover (one shown full screen has no outside).
bool tapOutsidePopover(const std::string& identifier = {});

// Scrolls the table (or collection) so that the row (item) shows, then taps
// the middle of its cell, or the point `offset` from the cell's top left
// when given. Answers the view hit; null when the row has no cell.
std::shared_ptr<View> tapRow(const std::shared_ptr<TableView>& table, const IndexPath& path);
std::shared_ptr<View> tapRow(const std::shared_ptr<TableView>& table, const IndexPath& path,
                             const fnd::Point& offset);
std::shared_ptr<View> tapItem(const std::shared_ptr<CollectionView>& collection,
                              const IndexPath& path);
// A horizontal swipe across the row's cell: towards the leading edge
// (`trailing` true, uncovering the trailing buttons) or away from it.
void swipeRow(const std::shared_ptr<TableView>& table, const IndexPath& path, bool trailing = true);

// A finger held still on the centre of `view` for `seconds` of the manual
// clock, then lifted.
std::shared_ptr<View> longPress(const std::shared_ptr<View>& view, double seconds = 0.6);

// A drag: `steps` moves of equal length spread evenly over `duration`
// seconds of the manual clock. With `holdAtEnd` the finger rests at the end
// before lifting, so no velocity is left to carry scrolling on.
struct PanOptions {
    int steps = 10;
    double duration = 0.25;
    bool holdAtEnd = false;
};
// From the centre of `view` by `translation`.
void pan(const std::shared_ptr<View>& view, const fnd::Point& translation,
         const PanOptions& options = {});
// From `from` to `to` of `window` (window coordinates).
void panAt(const std::shared_ptr<Window>& window, const fnd::Point& from, const fnd::Point& to,
           const PanOptions& options = {});

// A finger put down and held, moved and lifted step by step, so that a test
// can look at what happens in between (a long press that turns into a
// drag, a drag that rests over a place). Each step runs the main run loop
// until idle. A finger still down when the object goes is lifted.
class HeldFinger {
public:
    // Puts a finger down at `point` of `window` (window coordinates) and
    // holds it still for `seconds` of the manual clock.
    static HeldFinger pressAndHold(const std::shared_ptr<Window>& window, const fnd::Point& point,
                                   double seconds);
    // The same on the centre of `view`'s visible part.
    static HeldFinger pressAndHold(const std::shared_ptr<View>& view, double seconds);
    HeldFinger(HeldFinger&& other) noexcept;
    HeldFinger& operator=(HeldFinger&&) = delete;
    ~HeldFinger();

    // Moves to `point` (window coordinates) in `steps` equal moves spread
    // over `duration` seconds of the manual clock.
    void moveTo(const fnd::Point& point, int steps = 4, double duration = 0.1);
    // Rests where it is for `seconds`.
    void hold(double seconds);
    void lift();
    // The system takes the touch away (a call comes in).
    void cancel();
    bool isDown() const { return touch_ != nullptr; }
    fnd::Point location() const { return location_; }

private:
    HeldFinger(std::shared_ptr<Window> window, std::shared_ptr<Touch> touch,
               const fnd::Point& location);

    std::shared_ptr<Window> window_;
    std::shared_ptr<Touch> touch_;
    fnd::Point location_;
};

// Typing into the key window's first responder; false when it takes no key
// input. The identifier form taps that view first.
bool type(const std::string& text);
bool type(const std::string& identifier, const std::string& text);
bool deleteBackward(int count = 1);
bool pressReturn();

}  // namespace ui::input
