/*
 * Lets code written against OVEditableText, such as the code formatters, edit a UI text field. It
 * keeps only a reference, so the field must outlive the adapter.
 */
#pragma once

// A text field as the lower-case input step edits it.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/foundation/text/OVEditableText.h"
#include "platform/ui/TextField.h"

namespace orv {

class OVAEditableTextField : public OVEditableText {
public:
    explicit OVAEditableTextField(ui::TextField& field) : field_(field) {}

    std::optional<std::string> text() const override { return field_.text(); }
    void setText(const std::string& text) override { field_.setText(text); }
    // Points at the field's own string, not a copy, so don't keep the pointer across an edit.
    const std::string* heldText() const override { return &field_.text(); }
    void takeText(std::string&& text) override { field_.setText(std::move(text)); }
    void replaceHeldBytes(size_t from, size_t count, std::string_view replacement) override {
        field_.replaceTextBytes(from, count, replacement);
    }
    void sendEditingChanged() override { field_.sendActionsForControlEvents(ui::ControlEvent::EditingChanged); }
    void replaceRange(uint64_t start, uint64_t end, const std::string& replacement) override {
        // `end` is exclusive while the range wants a length: 2 to 5 becomes start 2, length 3. The
        // change is then announced here, so callers need not do it.
        field_.setText(fnd::UnicodeString::replacing(field_.text(), fnd::Range{start, end - start}, replacement));
        sendEditingChanged();
    }

private:
    ui::TextField& field_;
};

}  // namespace orv
