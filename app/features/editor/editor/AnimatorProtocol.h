#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace ui {
class View;
}

namespace orv {

class Categories;

// A screen that takes part in the category flights. Transition data maps a key ("image",
// "title", "arcView") to a stand-alone copy of one part of the screen, framed in window
// coordinates; two screens that show the same thing use the same keys. No data (nullopt) means
// the screen has nothing to fly and the transition only fades.
class AnimatorProtocol {
public:
    using TransitionData = std::map<std::string, std::shared_ptr<ui::View>>;

    virtual ~AnimatorProtocol() = default;

    // The screen's own parts.
    virtual std::optional<TransitionData> transitionData() = 0;
    // The parts of the tile that shows `category`.
    virtual std::optional<TransitionData> transitionDataForCategory(
        const std::shared_ptr<Categories>& category) = 0;

    // Optional: called just before the screen's transitionData is taken as a destination.
    virtual void prepareTransitionDataForToTransition() {}
    // Optional: hide and show the screen's own parts the copies stand in for.
    virtual void hideTransitionObject() {}
    virtual void showTransitionObject() {}
    // Optional: what the screen shows (the category of a category screen, a picker's pick).
    virtual fnd::ObjectPtr transitionObject() const { return nullptr; }
    virtual bool hideNavigationBar() const { return false; }
};

// The category grid's modes that travel between the category screens: the category it leaves
// out and its change-category mode.
class CategoryGridModeCarrying {
public:
    virtual ~CategoryGridModeCarrying() = default;
    virtual std::shared_ptr<Categories> notShowObject() const = 0;
    virtual void setNotShowObject(const std::shared_ptr<Categories>& category) = 0;
    virtual bool changeCategoryMode() const = 0;
    virtual void setChangeCategoryMode(bool mode) = 0;
};

}  // namespace orv
