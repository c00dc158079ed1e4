#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ui::gtk::testing {

// Runs xdotool with `arguments` on `display`; its output without the closing line breaks.
std::string xdotool(const std::string& display, const std::vector<std::string>& arguments);

// Waits (ten seconds at most) for a window of `display` titled exactly `title` and gives it
// the keyboard; its id, empty when none showed.
std::string focusWindowNamed(const std::string& display, const std::string& title);

// How a file dialog takes a typed path: an open dialog in its location entry (Ctrl+L), a save
// dialog over the name it proposes.
enum class FileDialogKind { Open, Save };

// Answers the desktop file dialog titled `title` as a person would: once it shows, types
// `path` and presses Return. The dialog's id, empty when none showed (then nothing is typed).
std::string chooseInFileDialog(const std::string& display, const std::string& title,
                               FileDialogKind kind, const std::filesystem::path& path);

// The text poppler's pdftotext reads from a PDF file, page by page; empty when it reads none.
std::string pdfText(const std::filesystem::path& file);

}  // namespace ui::gtk::testing
