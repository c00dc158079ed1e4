#pragma once

#include <functional>

typedef struct _GtkWindow GtkWindow;

namespace ui::gtk {

// The share sheet's targets on the desktop, installed while the object lives:
// - "Save As…" ("share.saveAs"): the desktop's save dialog, named after the exported file; the
//   file is written where the user chose, readable by its owner only, and the sheet says where.
//   Several files go into a folder the user chooses, each under a free name;
// - "Open with the default program" ("share.open"): the exported file is opened by the program
//   the desktop opens such files with;
// - "Mail" ("share.mail"): the desktop's mail program, given the items' subject (a mail link
//   carries no attachments: the files stay where the export put them).
// Main thread only; GTK initialised.
class DesktopSharing {
public:
    // Dialogs are shown over `parent`; `changed` runs after a dialog ended.
    DesktopSharing(GtkWindow* parent, std::function<void()> changed);
    ~DesktopSharing();
    DesktopSharing(const DesktopSharing&) = delete;
    DesktopSharing& operator=(const DesktopSharing&) = delete;

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace ui::gtk
