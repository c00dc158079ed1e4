#pragma once

#include <memory>
#include <optional>

#include "app/features/editor/editor/AnimatorProtocol.h"

namespace ui {
class ViewController;
}

namespace orv {

// What the category flights ask of a screen, whichever way it takes part: through
// AnimatorProtocol and PickerProtocol, or as the budget's category grid (or a page built on it),
// which answers with its own methods. A screen that takes no part answers nothing.
class PickerTransitionAnswers {
public:
    using TransitionData = AnimatorProtocol::TransitionData;

    PickerTransitionAnswers() = delete;

    // The navigation transitions' answers: a category picker opened to change a transaction's
    // category, and a picker screen holding a picked value.
    static bool openForChangeCategory(const ui::ViewController& screen);
    static bool hasPickedValue(const ui::ViewController& screen);

    static std::optional<TransitionData> transitionData(ui::ViewController& screen);
    static std::optional<TransitionData> transitionDataForCategory(ui::ViewController& screen,
                                                                   const fnd::ObjectPtr& object);
    static fnd::ObjectPtr transitionObject(const ui::ViewController& screen);
    static fnd::ObjectPtr pickedValue(const ui::ViewController& screen);
    static bool adoptsPickerProtocol(const ui::ViewController& screen);
    static void prepareTransitionDataForToTransition(ui::ViewController& screen);
    static void hideTransitionObject(ui::ViewController& screen);
    static void showTransitionObject(ui::ViewController& screen);
    // The left-out category and the change-category mode, from one screen to the next, where
    // both screens carry them.
    static void copyGridModes(const ui::ViewController& from, ui::ViewController& to);
};

}  // namespace orv
