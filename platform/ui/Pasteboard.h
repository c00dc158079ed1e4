#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ui {

// The general pasteboard: the one text the user copied last, shared by every screen. It keeps
// the text in memory (the headless form); a desktop host connects it to the desktop's
// clipboard: it is told of every text the application copies (`setExportHandler`) and hands
// over what other programs copied (`takeStringFromOutside`). Main thread only.
class Pasteboard {
public:
    static Pasteboard& generalPasteboard();

    // The copied text, none when nothing (or no text) was copied.
    const std::optional<std::string>& string() const { return string_; }
    bool hasStrings() const { return string_.has_value(); }
    // The application copies `text`: it becomes the pasteboard's text and goes to the
    // desktop's clipboard when a host is connected.
    void setString(std::string text);
    // Counts every change, from inside or outside.
    int64_t changeCount() const { return changeCount_; }

    // The host's side. The handler receives each text the application copies.
    void setExportHandler(std::function<void(const std::string&)> handler) {
        export_ = std::move(handler);
    }
    // Another program copied `text` (none: something that is not text): the pasteboard takes
    // it without handing it back.
    void takeStringFromOutside(std::optional<std::string> text);

    // Empty, no handler (between tests).
    void reset();

private:
    Pasteboard() = default;

    std::optional<std::string> string_;
    int64_t changeCount_ = 0;
    std::function<void(const std::string&)> export_;
};

}  // namespace ui
