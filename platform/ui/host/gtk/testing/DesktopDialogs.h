#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ui::gtk::testing {

// How long a desktop dialog is given to show, and then to take what is typed into it: generous,
// because a loaded machine can hold a dialog's first frame or its folder listing for seconds.
// The helpers below wait on what the dialog shows, never for a fixed time.
inline constexpr std::chrono::seconds kDialogPatience{45};

// Runs xdotool with `arguments` on `display`; its output without the closing line breaks.
std::string xdotool(const std::string& display, const std::vector<std::string>& arguments);

// Waits (kDialogPatience at most) for a window of `display` titled exactly `title` and gives it
// the keyboard, waiting until the server says it has it; its id, empty when none showed.
std::string focusWindowNamed(const std::string& display, const std::string& title);

// How a file dialog takes a typed path: an open dialog in its location entry (Ctrl+L), a save
// dialog over the name it proposes.
enum class FileDialogKind { Open, Save };

// Answers the desktop file dialog titled `title` as a person would: once it shows, types
// `path`, and once its entry holds the whole path (read back through the selection the entry
// offers), presses Return until the dialog closes; typed again when the entry lost keys. The
// dialog's id, empty when none showed (then nothing is typed).
std::string chooseInFileDialog(const std::string& display, const std::string& title,
                               FileDialogKind kind, const std::filesystem::path& path);

// Accepts the print dialog titled `title` with Return once it shows, pressing it again while
// the dialog stays open (its Print button waits for the printer list). The dialog's id, empty
// when none showed.
std::string acceptPrintDialog(const std::string& display, const std::string& title = "Print");

// The text poppler's pdftotext reads from a PDF file, page by page; empty when it reads none.
std::string pdfText(const std::filesystem::path& file);

// The text of the PDF file a printer writes, once it reads as some (kDialogPatience at most);
// empty when none came.
std::string waitForText(const std::filesystem::path& file);

}  // namespace ui::gtk::testing
