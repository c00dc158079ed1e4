/*
 * Holds one process-wide optional string and a change count; text set here is passed on to the
 * export_ callback, text taken from outside is not.
 */
#include "platform/ui/Pasteboard.h"

#include "platform/ui/Object.h"

namespace ui {

Pasteboard& Pasteboard::generalPasteboard() {
    static Pasteboard* board = new Pasteboard;
    return *board;
}

void Pasteboard::setString(std::string text) {
    assertMainThread();
    string_ = std::move(text);
    ++changeCount_;
    if (export_) {
        export_(*string_);
    }
}

void Pasteboard::takeStringFromOutside(std::optional<std::string> text) {
    assertMainThread();
    // Equal text leaves the count unchanged.
    if (text == string_) {
        return;
    }
    string_ = std::move(text);
    ++changeCount_;
}

void Pasteboard::reset() {
    string_.reset();
    changeCount_ = 0;
    export_ = nullptr;
}

}  // namespace ui
