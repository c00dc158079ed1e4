/*
 * Models the "open in" menu as plain state: nothing here builds a view. A process-wide list of
 * application names decides whether a menu can open and where a document can be sent. Another list
 * holds weak references to controllers that opened a menu, from which shownMenus picks those still
 * open. Both present calls go through show, and the menu ends through dismissMenuAnimated or
 * sendToApplication, which tell the delegate different things.
 */
#include "platform/ui/DocumentInteractionController.h"

#include <algorithm>

namespace ui {
namespace {

// Starts with one name, so menus can open without any setup; setting an empty list makes every
// later present call fail.
std::vector<std::string>& applications() {
    static std::vector<std::string> list{"Files"};
    return list;
}

std::vector<std::weak_ptr<DocumentInteractionController>>& shown() {
    static std::vector<std::weak_ptr<DocumentInteractionController>> list;
    return list;
}

}  // namespace

const std::vector<std::string>& DocumentInteractionController::availableApplications() {
    return applications();
}

void DocumentInteractionController::setAvailableApplications(
    std::vector<std::string> list) {
    applications() = std::move(list);
}

std::vector<std::shared_ptr<DocumentInteractionController>>
DocumentInteractionController::shownMenus() {
    std::vector<std::shared_ptr<DocumentInteractionController>> menus;
    for (const auto& weak : shown()) {
        // Closing a menu leaves its entry in the list, so controllers that are gone and those
        // whose menu is closed are both skipped here.
        if (auto menu = weak.lock(); menu && menu->isMenuShown()) {
            menus.push_back(menu);
        }
    }
    return menus;
}

bool DocumentInteractionController::presentOpenInMenuFromRect(const fnd::Rect& rect,
                                                              const std::shared_ptr<View>&,
                                                              bool) {
    // On failure the earlier rectangle and source stay as they were; they are replaced only after
    // show succeeds.
    if (!show()) {
        return false;
    }
    presentedRect_ = rect;
    fromBarItem_ = false;
    return true;
}

bool DocumentInteractionController::presentOpenInMenuFromBarButtonItem(
    const std::shared_ptr<BarButtonItem>&, bool) {
    if (!show()) {
        return false;
    }
    // A menu opened from a bar item has no rectangle, so one left from an earlier presentation is
    // cleared.
    presentedRect_.reset();
    fromBarItem_ = true;
    return true;
}

bool DocumentInteractionController::show() {
    if (applications().empty()) {
        return false;
    }
    // Presenting again while the menu is open succeeds too; the caller then just replaces where it
    // was presented from.
    if (!menuShown_) {
        menuShown_ = true;
        auto& list = shown();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const auto& weak) { return weak.expired(); }),
                   list.end());
        list.push_back(self<DocumentInteractionController>());
    }
    return true;
}

// Only lowers the flag. Telling the delegate is left to the callers, as sending and dismissing
// report different events.
void DocumentInteractionController::close() {
    menuShown_ = false;
}

void DocumentInteractionController::dismissMenuAnimated(bool) {
    if (!menuShown_) {
        return;
    }
    // Closed before the delegate hears of it, so a delegate that asks sees the menu as gone, and a
    // second dismissal from there does nothing.
    close();
    // Keeps the controller alive while its delegate lets go of it.
    auto keep = self<DocumentInteractionController>();
    if (auto listener = delegate()) {
        listener->documentInteractionControllerDidDismissOpenInMenu(*this);
    }
}

bool DocumentInteractionController::sendToApplication(const std::string& application) {
    const auto& offered = applications();
    // Refuses a send without an open menu or to a name not on the list; nothing is recorded and
    // the delegate isn't called.
    if (!menuShown_ ||
        std::find(offered.begin(), offered.end(), application) == offered.end()) {
        return false;
    }
    // Holds the controller until the end, as the delegate may release its last other reference in
    // either callback.
    auto keep = self<DocumentInteractionController>();
    sentTo_.push_back(application);
    if (auto listener = delegate()) {
        listener->documentInteractionControllerWillBeginSendingToApplication(*this, application);
    }
    // The menu is still open during the first callback and closed during the second. It is closed
    // directly, so the delegate gets no dismissal message for a send.
    close();
    // Asks for the delegate again, since the first callback may have replaced or removed it.
    if (auto listener = delegate()) {
        listener->documentInteractionControllerDidEndSendingToApplication(*this, application);
    }
    return true;
}

}  // namespace ui
