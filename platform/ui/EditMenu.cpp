/*
 * Builds the edit menu as an ordinary view in the field's window, with one button for each command
 * EditCommands allows at that moment. The only state kept is a weak pointer to the menu; the
 * window's view tree keeps it alive. The field must become first responder before the commands are
 * queried, because EditCommands looks at the window's first responder and is never told the field.
 */
#include "platform/ui/EditMenu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/EditCommands.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

constexpr double kEditButtonWidth = 72;
constexpr double kEditMenuHeight = 36;
constexpr double kEditMenuGap = 6;

// Being weak, the pointer expires by itself when the menu is destroyed along with its window.
std::weak_ptr<View>& shownMenu() {
    static auto* menu = new std::weak_ptr<View>;
    return *menu;
}

struct MenuEntry {
    EditCommand command;
    const char* title;
    const char* identifier;
};

constexpr MenuEntry kEditEntries[] = {
    {EditCommand::Cut, "Cut", "edit.cut"},
    {EditCommand::Copy, "Copy", "edit.copy"},
    {EditCommand::Paste, "Paste", "edit.paste"},
};

}  // namespace

bool EditMenu::showForField(const std::shared_ptr<View>& field) {
    assertMainThread();
    // The old menu goes even when this call then shows nothing.
    hide();
    auto window = field ? field->window() : nullptr;
    if (!window || !field->becomeFirstResponder()) {
        return false;
    }
    std::vector<const MenuEntry*> entries;
    for (const auto& entry : kEditEntries) {
        if (EditCommands::canPerform(entry.command, *window)) {
            entries.push_back(&entry);
        }
    }
    // The field remains first responder even though no menu appears.
    if (entries.empty()) {
        return false;
    }
    const fnd::Rect fieldFrame = field->convertRectToView(field->bounds(), window.get());
    const fnd::Rect bounds = window->bounds();
    const double width = kEditButtonWidth * static_cast<double>(entries.size());
    // Centred on the field: with a field at (10, 10) of 200 by 30 and two buttons, x is 10 + (200
    // - 144) / 2 = 38. Above it y would be 10 - 36 - 6 = -32, outside the window, so the menu goes
    // below at 46.
    double x = fieldFrame.origin.x + (fieldFrame.width() - width) / 2;
    // std::clamp needs its upper limit not to be under the lower one; the inner max ensures that
    // when the menu is wider than the window, which then starts at the left edge.
    x = std::clamp(x, bounds.origin.x, std::max(bounds.origin.x, bounds.origin.x + bounds.width() - width));
    double y = fieldFrame.origin.y - kEditMenuHeight - kEditMenuGap;
    if (y < bounds.origin.y) {
        y = fieldFrame.origin.y + fieldFrame.height() + kEditMenuGap;
    }
    auto menu = create<View>(fnd::Rect(x, y, width, kEditMenuHeight));
    menu->setAccessibilityIdentifier("edit.menu");
    menu->setBackgroundColor(cg::Color(0.15, 0.15, 0.15, 0.95));
    menu->layer()->setCornerRadius(8);
    double left = 0;
    // The window holds the menu, its buttons and their actions, so a strong pointer in the action
    // would form a cycle.
    std::weak_ptr<Window> weakWindow = window;
    for (const MenuEntry* entry : entries) {
        auto button = create<Button>(fnd::Rect(left, 0, kEditButtonWidth, kEditMenuHeight));
        button->setTitle(std::string(entry->title), ControlStates::Normal);
        button->setTitleColor(cg::Color::white(), ControlStates::Normal);
        button->setAccessibilityIdentifier(entry->identifier);
        const EditCommand command = entry->command;
        button->addAction(ControlEvent::TouchUpInside, [weakWindow, command] {
            EditMenu::hide();
            if (auto shown = weakWindow.lock()) {
                EditCommands::perform(command, *shown);
            }
        });
        menu->addSubview(button);
        left += kEditButtonWidth;
    }
    window->addSubview(menu);
    shownMenu() = menu;
    return true;
}

bool EditMenu::isShown() {
    return !shownMenu().expired();
}

fnd::Rect EditMenu::frameInWindow() {
    auto menu = shownMenu().lock();
    return menu ? menu->frame() : fnd::Rect();
}

void EditMenu::hide() {
    if (auto menu = shownMenu().lock()) {
        menu->removeFromSuperview();
    }
    shownMenu().reset();
}

}  // namespace ui
