/*
 * Answers for one shared screen object by asking the current Environment at each call, so no size
 * or scale is cached here.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Environment.h"

namespace ui {

std::shared_ptr<Screen> Screen::mainScreen() {
    static std::shared_ptr<Screen> screen = create<Screen>();
    return screen;
}

fnd::Rect Screen::bounds() const {
    return Environment::current().screenBounds();
}

double Screen::scale() const {
    return Environment::current().screenScale;
}

}  // namespace ui
