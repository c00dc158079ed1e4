#pragma once

#include <memory>

namespace ui {
class Screen;
}

namespace orv {

// The screen every size rule of the kit reads.
class UIScreenExtension {
public:
    // The device's main screen.
    static std::shared_ptr<ui::Screen> customMainScreen();
};

}  // namespace orv
