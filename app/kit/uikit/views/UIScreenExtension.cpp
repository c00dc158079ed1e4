/*
 * Gives the kit one place to ask for the main screen.
 */
#include "app/kit/uikit/views/UIScreenExtension.h"

#include "platform/ui/Screen.h"

namespace orv {

std::shared_ptr<ui::Screen> UIScreenExtension::customMainScreen() {
    return ui::Screen::mainScreen();
}

}  // namespace orv
