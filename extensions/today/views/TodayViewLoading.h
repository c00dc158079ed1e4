#pragma once

#include <memory>
#include <string>

namespace ui {
class Button;
class View;
}  // namespace ui

namespace orv::today {

// Loads the layout `name` with `owner` as its owner and adds its first top-level view to the
// owner, filling its bounds and following them (all six autoresizing flexibilities); that view,
// or none when the layout has none.
std::shared_ptr<ui::View> loadOwnLayout(ui::View& owner, const std::string& name);

// Sets the button's normal picture again in template rendering, so that it follows the tint.
void useNormalImageAsTemplate(ui::Button& button);

}  // namespace orv::today
