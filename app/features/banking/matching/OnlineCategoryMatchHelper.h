#pragma once

#include <functional>
#include <string>

namespace ui {
class ViewController;
}

namespace orv {

// Asks whether a changed category of an imported bank transaction applies to this transaction
// only, to future imports of its bank category, or to all transactions of that bank category.
// Records nothing: the callers turn the answer into the category logic's action (0, 1, 2).
class OnlineCategoryMatchHelper {
public:
    using Callback = std::function<void()>;

    // Presents the question on `screen` and returns at once; exactly one of the callbacks runs
    // later, once, on the main thread, when the user answers.
    static void showCategorizationAlertOn(ui::ViewController& screen, Callback onToThisOne,
                                          Callback onToFuture, Callback onToAll,
                                          Callback onCancel);

    static std::string categorizationQuestionString();
    static std::string categorizationAnswerToThisString();
    static std::string categorizationAnswerToFutureString();
    static std::string categorizationAnswerToAllString();
    static std::string cancelButtonlString();
};

}  // namespace orv
