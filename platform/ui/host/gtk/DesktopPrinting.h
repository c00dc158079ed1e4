#pragma once

#include <filesystem>
#include <functional>

typedef struct _GtkWindow GtkWindow;

namespace ui::gtk {

// The print dialog on the desktop, installed while the object lives: each job the shared print
// controller presents runs as a desktop print operation over the job's PDF. Its pages are drawn
// at the printer's resolution (the PDF's own drawing, not a picture of it), each scaled to fit
// the printable area. The controller's delegate hears of the printer's options as the dialog
// shows and closes; the dialog ends the controller's job as printed, cancelled or failed. The
// settings the user printed with are kept in "print-settings.ini" of the state folder and offered
// again next time. Main thread only; GTK initialised.
class DesktopPrinting {
public:
    static constexpr const char* kSettingsFileName = "print-settings.ini";

    // Dialogs are shown over `parent`; `changed` runs after a job ended. An empty state folder
    // keeps nothing.
    DesktopPrinting(GtkWindow* parent, std::filesystem::path stateFolder,
                    std::function<void()> changed);
    ~DesktopPrinting();
    DesktopPrinting(const DesktopPrinting&) = delete;
    DesktopPrinting& operator=(const DesktopPrinting&) = delete;

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace ui::gtk
