/*
 * Routes edit and print commands to whatever in a window can take them. perform asks canPerform
 * again before acting, so callers need not ask first, and text moves between fields only through
 * the general pasteboard. printTarget searches up the responder chain first, then down from the
 * front-most presented controller.
 */
#include "platform/ui/EditCommands.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Null when there is no first responder or it takes no key input.
std::shared_ptr<KeyInput> keyInputOf(const Window& window) {
    return std::dynamic_pointer_cast<KeyInput>(window.firstResponder());
}

// The deepest screen the user sees under `controller` that can print: the top of a
// navigation stack, the selected tab, every child of another container.
std::shared_ptr<ViewController> printingScreenUnder(const std::shared_ptr<ViewController>& controller) {
    if (!controller) {
        return nullptr;
    }
    std::vector<std::shared_ptr<ViewController>> shown;
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
        shown.push_back(navigation->topViewController());
    } else if (auto tabs = std::dynamic_pointer_cast<TabBarController>(controller)) {
        shown.push_back(tabs->selectedViewController());
    } else {
        shown = controller->childViewControllers();
    }
    // Children are asked before their container, which answers for itself only when nothing shown
    // in it can print. A null child stops at the check on top.
    for (const auto& child : shown) {
        if (auto found = printingScreenUnder(child)) {
            return found;
        }
    }
    return controller->canPrintContent() ? controller : nullptr;
}

}  // namespace

bool EditCommands::canPerform(EditCommand command, const Window& window) {
    auto input = keyInputOf(window);
    if (!input) {
        return false;
    }
    switch (command) {
        case EditCommand::Copy:
            // A missing copyableText refuses the command, as for a secure field, and hasText keeps
            // empty text from replacing what the pasteboard holds.
            return input->copyableText().has_value() && input->hasText();
        case EditCommand::Cut:
            return input->copyableText().has_value() && input->hasText();
        case EditCommand::Paste:
            // hasStrings must come first, because the string is dereferenced right after.
            return Pasteboard::generalPasteboard().hasStrings() &&
                   !Pasteboard::generalPasteboard().string()->empty();
    }
    return false;
}

bool EditCommands::perform(EditCommand command, Window& window) {
    assertMainThread();
    if (!canPerform(command, window)) {
        return false;
    }
    auto input = keyInputOf(window);
    auto& board = Pasteboard::generalPasteboard();
    switch (command) {
        case EditCommand::Copy:
            board.setString(*input->copyableText());
            return true;
        case EditCommand::Cut: {
            // The text is taken before the field is cleared, yet reaches the pasteboard only once
            // clearing succeeded, so a refused cut leaves the earlier contents there.
            const std::string text = *input->copyableText();
            if (!input->clearByInput()) {
                return false;
            }
            board.setString(text);
            return true;
        }
        case EditCommand::Paste:
            input->insertText(*board.string());
            return true;
    }
    return false;
}

std::shared_ptr<Responder> EditCommands::printTarget(const Window& window) {
    for (auto responder = window.firstResponder(); responder;
         responder = responder->nextResponder()) {
        if (responder->canPrintContent()) {
            return responder;
        }
    }
    auto front = window.rootViewController();
    if (!front) {
        return nullptr;
    }
    // A screen being dismissed is passed over with whatever it presents, so the search starts from
    // the one that stays.
    while (auto presented = front->presentedViewController()) {
        if (presented->isBeingDismissed()) {
            break;
        }
        front = presented;
    }
    return printingScreenUnder(front);
}

}  // namespace ui
