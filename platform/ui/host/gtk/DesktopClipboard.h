#pragma once

#include <functional>

namespace ui::gtk {

// The general pasteboard over the desktop's clipboard, while the object lives: what the
// application copies goes to the clipboard, and what another program copies becomes the
// pasteboard's text (read when the clipboard announces it). Main thread only; GTK initialised.
class DesktopClipboard {
public:
    // `changed` runs after the pasteboard took text from outside.
    explicit DesktopClipboard(std::function<void()> changed);
    ~DesktopClipboard();
    DesktopClipboard(const DesktopClipboard&) = delete;
    DesktopClipboard& operator=(const DesktopClipboard&) = delete;

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace ui::gtk
