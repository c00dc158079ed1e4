/*
 * Lets the category transitions question a screen without knowing its class. A question is settled
 * by dynamic casts, to a protocol first and, where it applies, to the category grid or editor,
 * which answer with methods of their own. A screen that fits none gets a neutral result: false,
 * null, an empty optional or no action. Nothing is stored here, so the answers rest on the screens
 * alone.
 */
#include "app/features/editor/editor/PickerTransitionAnswers.h"

#include "app/core/model/Categories.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/features/lists/guides/CategoryViewController.h"
#include "app/features/lists/guides/IconManagerViewController.h"
#include "app/features/editor/editor/CategoryPickerViewController.h"
#include "app/features/editor/editor/PickerProtocol.h"
#include "platform/ui/ViewController.h"

namespace orv {

namespace {

// The pointer cast gives null for other screens, so callers test and use the result in one step.
// Two overloads let read-only questions keep a const screen.
const CategoryCollectionViewController_v2* gridOf(const ui::ViewController& screen) {
    return dynamic_cast<const CategoryCollectionViewController_v2*>(&screen);
}

CategoryCollectionViewController_v2* gridOf(ui::ViewController& screen) {
    return dynamic_cast<CategoryCollectionViewController_v2*>(&screen);
}

// The category editor answers the flights with its own methods, as the grid does.
CategoryViewController* editorOf(ui::ViewController& screen) {
    return dynamic_cast<CategoryViewController*>(&screen);
}

}  // namespace

bool PickerTransitionAnswers::openForChangeCategory(const ui::ViewController& screen) {
    const auto* picker = dynamic_cast<const CategoryPickerViewController*>(&screen);
    return picker != nullptr && picker->openForChangeCategory();
}

bool PickerTransitionAnswers::hasPickedValue(const ui::ViewController& screen) {
    // The icon picker holds an icon name rather than an object.
    if (IconManagerViewController::hasPickedValue(screen)) {
        return true;
    }
    return pickedValue(screen) != nullptr;
}

// Null means either that nothing is picked or that the screen isn't a picker; adoptsPickerProtocol
// tells the two apart.
fnd::ObjectPtr PickerTransitionAnswers::pickedValue(const ui::ViewController& screen) {
    if (const auto* picker = dynamic_cast<const PickerProtocol*>(&screen)) {
        return picker->pickedValue();
    }
    if (const auto* grid = gridOf(screen)) {
        return grid->pickedValue();
    }
    return nullptr;
}

bool PickerTransitionAnswers::adoptsPickerProtocol(const ui::ViewController& screen) {
    // Has to accept the same screens as pickedValue, so both must change together.
    return dynamic_cast<const PickerProtocol*>(&screen) != nullptr || gridOf(screen) != nullptr;
}

std::optional<PickerTransitionAnswers::TransitionData> PickerTransitionAnswers::transitionData(
    ui::ViewController& screen) {
    // The order decides: a screen with AnimatorProtocol answers through it, and the grid and
    // editor are tried only after that.
    if (auto* animated = dynamic_cast<AnimatorProtocol*>(&screen)) {
        return animated->transitionData();
    }
    if (auto* grid = gridOf(screen)) {
        return grid->transitionData();
    }
    if (auto* editor = editorOf(screen)) {
        return editor->transitionData();
    }
    return std::nullopt;
}

std::optional<PickerTransitionAnswers::TransitionData>
PickerTransitionAnswers::transitionDataForCategory(ui::ViewController& screen,
                                                   const fnd::ObjectPtr& object) {
    // An object that isn't a Categories becomes null here, just as a null one stays null, and is
    // passed on to the screen that way.
    auto category = std::dynamic_pointer_cast<Categories>(object);
    if (auto* animated = dynamic_cast<AnimatorProtocol*>(&screen)) {
        return animated->transitionDataForCategory(category);
    }
    if (auto* grid = gridOf(screen)) {
        return grid->transitionDataForCategory(category);
    }
    if (auto* editor = editorOf(screen)) {
        return editor->transitionDataForCategory(category);
    }
    return std::nullopt;
}

fnd::ObjectPtr PickerTransitionAnswers::transitionObject(const ui::ViewController& screen) {
    if (const auto* animated = dynamic_cast<const AnimatorProtocol*>(&screen)) {
        return animated->transitionObject();
    }
    if (const auto* grid = gridOf(screen)) {
        // A page of subcategories shows its parent.
        return grid->parentCategory();
    }
    if (const auto* editor = dynamic_cast<const CategoryViewController*>(&screen)) {
        return editor->transitionObject();
    }
    return nullptr;
}

void PickerTransitionAnswers::prepareTransitionDataForToTransition(ui::ViewController& screen) {
    // Grid and editor aren't tried for this step: without AnimatorProtocol the call does nothing.
    if (auto* animated = dynamic_cast<AnimatorProtocol*>(&screen)) {
        animated->prepareTransitionDataForToTransition();
    }
}

void PickerTransitionAnswers::hideTransitionObject(ui::ViewController& screen) {
    // Unlike the queries, this has no early return: animator and editor are tested in turn. A grid
    // without AnimatorProtocol is left as it is.
    if (auto* animated = dynamic_cast<AnimatorProtocol*>(&screen)) {
        animated->hideTransitionObject();
    }
    if (auto* editor = editorOf(screen)) {
        editor->hideTransitionObject();
    }
}

// Mirrors hideTransitionObject test for test, so that what was hidden is shown by the same screen.
void PickerTransitionAnswers::showTransitionObject(ui::ViewController& screen) {
    if (auto* animated = dynamic_cast<AnimatorProtocol*>(&screen)) {
        animated->showTransitionObject();
    }
    if (auto* editor = editorOf(screen)) {
        editor->showTransitionObject();
    }
}

void PickerTransitionAnswers::copyGridModes(const ui::ViewController& from,
                                            ui::ViewController& to) {
    // Both values are collected before the target is looked at, so either kind of source can feed
    // either kind of target, such as a carrier to a grid.
    std::shared_ptr<Categories> left;
    bool mode = false;
    if (const auto* carrier = dynamic_cast<const CategoryGridModeCarrying*>(&from)) {
        left = carrier->notShowObject();
        mode = carrier->changeCategoryMode();
    } else if (const auto* grid = gridOf(from)) {
        left = grid->notShowObject();
        mode = grid->changeCategoryMode();
    } else {
        // A source without modes leaves the target untouched rather than resetting it to null and
        // false.
        return;
    }
    if (auto* carrier = dynamic_cast<CategoryGridModeCarrying*>(&to)) {
        carrier->setNotShowObject(left);
        carrier->setChangeCategoryMode(mode);
    } else if (auto* grid = gridOf(to)) {
        grid->setNotShowObject(left);
        grid->setChangeCategoryMode(mode);
    }
}

}  // namespace orv
