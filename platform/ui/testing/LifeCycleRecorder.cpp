/*
 * Turns life-cycle and navigation callbacks into notes, so that a test can check which came and in
 * what order. The plain recorder calls its base class first and notes afterwards; the navigation
 * recorder does the reverse in its appearance callbacks. The navigation recorder also acts as its
 * own delegate, which adds notes about the controllers it shows.
 */
#include "platform/ui/testing/LifeCycleRecorder.h"

namespace ui::testing {

// A recording controller answers with its own name, so two of the same class can be told apart;
// others give their class name.
std::string recordedName(const ViewController& controller) {
    if (const auto* recording = dynamic_cast<const RecordingViewController*>(&controller)) {
        return recording->name();
    }
    return controller.className();
}

void RecordingViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    note("viewDidLoad");
}

void RecordingViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    note("viewWillAppear");
}

void RecordingViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    note("viewDidAppear");
}

void RecordingViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    note("viewWillDisappear");
}

void RecordingViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    note("viewDidDisappear");
}

void RecordingViewController::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    // Only the note depends on the flag; the base class gets the call either way.
    if (recordsLayout_) {
        note("viewWillLayoutSubviews");
    }
}

void RecordingViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    if (recordsLayout_) {
        note("viewDidLayoutSubviews");
    }
}

void RecordingViewController::willMoveToParentViewController(ViewController* parent) {
    ViewController::willMoveToParentViewController(parent);
    // A null parent means removal and gets its own text: moving into a container and out again
    // notes "willMoveToParent", then "willMoveToParent(nil)".
    note(parent != nullptr ? "willMoveToParent" : "willMoveToParent(nil)");
}

void RecordingViewController::didMoveToParentViewController(ViewController* parent) {
    ViewController::didMoveToParentViewController(parent);
    note(parent != nullptr ? "didMoveToParent" : "didMoveToParent(nil)");
}

void RecordingViewController::traitCollectionDidChange(
    const std::optional<TraitCollection>& previous) {
    ViewController::traitCollectionDidChange(previous);
    // An empty `previous` means there were no earlier traits to compare with, and the note keeps
    // that case apart.
    note(previous ? "traitCollectionDidChange" : "traitCollectionDidChange(nil)");
}

void RecordingViewController::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
    note("didReceiveMemoryWarning");
}

void RecordingNavigationController::didInit() {
    NavigationController::didInit();
    // The willShow and didShow notes depend on this: a test that sets another delegate no longer
    // gets them.
    setDelegate(std::static_pointer_cast<NavigationControllerDelegate>(
        self<RecordingNavigationController>()));
}

void RecordingNavigationController::viewWillAppear(bool animated) {
    // Noted ahead of the base call, so that anything recorded during that call lands after this
    // entry. Swapping the two lines could change the order tests see.
    note("viewWillAppear");
    NavigationController::viewWillAppear(animated);
}

void RecordingNavigationController::viewDidAppear(bool animated) {
    note("viewDidAppear");
    NavigationController::viewDidAppear(animated);
}

void RecordingNavigationController::viewWillDisappear(bool animated) {
    note("viewWillDisappear");
    NavigationController::viewWillDisappear(animated);
}

void RecordingNavigationController::viewDidDisappear(bool animated) {
    note("viewDidDisappear");
    NavigationController::viewDidDisappear(animated);
}

void RecordingNavigationController::navigationControllerWillShowViewController(
    NavigationController& /*navigation*/, ViewController& controller, bool /*animated*/) {
    // For a recording controller named "a" the note reads "willShow a".
    note("willShow " + recordedName(controller));
}

void RecordingNavigationController::navigationControllerDidShowViewController(
    NavigationController& /*navigation*/, ViewController& controller, bool /*animated*/) {
    note("didShow " + recordedName(controller));
}

}  // namespace ui::testing
