#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Object.h"

namespace ui {

class BarButtonItem;
class DocumentInteractionController;
class View;

// What the Open-in menu tells its owner; every call is optional.
class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    virtual void documentInteractionControllerWillBeginSendingToApplication(
        DocumentInteractionController& /*controller*/, const std::string& /*application*/) {}
    virtual void documentInteractionControllerDidEndSendingToApplication(
        DocumentInteractionController& /*controller*/, const std::string& /*application*/) {}
    virtual void documentInteractionControllerDidDismissOpenInMenu(
        DocumentInteractionController& /*controller*/) {}
};

// The Open-in menu stand-in for one file: it records the file, its type and where the menu was
// shown. A test (or the host) sends the file to one of the applications offered, or dismisses
// the menu; the delegate hears it as on the platform. With no application offered the menu
// does not show.
class DocumentInteractionController : public Object {
public:
    explicit DocumentInteractionController(std::filesystem::path url) : url_(std::move(url)) {}

    const std::filesystem::path& url() const { return url_; }
    const std::string& uti() const { return uti_; }
    void setUTI(std::string uti) { uti_ = std::move(uti); }
    std::shared_ptr<DocumentInteractionControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<DocumentInteractionControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The applications that take files, the same for every menu (none: the menu never shows).
    static const std::vector<std::string>& availableApplications();
    static void setAvailableApplications(std::vector<std::string> applications);
    // The menus shown so far and not yet closed, oldest first.
    static std::vector<std::shared_ptr<DocumentInteractionController>> shownMenus();

    // Shows the menu pointing at the rectangle of `view`, or at the bar item; false when no
    // application takes the file (nothing shows).
    bool presentOpenInMenuFromRect(const fnd::Rect& rect, const std::shared_ptr<View>& view,
                                   bool animated);
    bool presentOpenInMenuFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item,
                                            bool animated);
    bool isMenuShown() const { return menuShown_; }
    // Where the menu points: the rectangle, else none (a bar item).
    const std::optional<fnd::Rect>& presentedRect() const { return presentedRect_; }
    bool presentedFromBarButtonItem() const { return fromBarItem_; }

    // Closes the menu without sending (the delegate hears the dismissal).
    void dismissMenuAnimated(bool animated);
    // Sends the file to one of the applications offered: the delegate hears the beginning and
    // the end of sending, the menu closes. False when the menu is not shown or the application
    // is not offered.
    bool sendToApplication(const std::string& application);
    // The applications the file was sent to, in order.
    const std::vector<std::string>& sentTo() const { return sentTo_; }

private:
    bool show();
    void close();

    std::filesystem::path url_;
    std::string uti_;
    std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
    bool menuShown_ = false;
    std::optional<fnd::Rect> presentedRect_;
    bool fromBarItem_ = false;
    std::vector<std::string> sentTo_;
};

}  // namespace ui
