#pragma once

#include <optional>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/core/foundation/text/OVEditableText.h"
#include "platform/foundation/UnicodeString.h"

namespace orv::testing {

// A text field for tests: keeps its text and insertion point and counts the
// edits it reports.
class FakeEditableText : public OVEditableText {
public:
    explicit FakeEditableText(std::optional<std::string> text = std::nullopt)
        : text_(std::move(text)),
          caret_(fnd::UnicodeString::length(text_.value_or(std::string()))) {}

    std::optional<std::string> text() const override { return text_; }
    void setText(const std::string& text) override {
        text_ = text;
        caret_ = fnd::UnicodeString::length(text);
    }
    void sendEditingChanged() override { ++editingChangedCount; }
    // Lent only while `lendsText` (the field's two ways of being read).
    const std::string* heldText() const override { return lendsText && text_ ? &*text_ : nullptr; }
    void takeText(std::string&& text) override {
        caret_ = fnd::UnicodeString::length(text);
        text_ = std::move(text);
        ++takenTexts;
    }
    // Edits its own text, as a field that can edit in place does.
    void replaceHeldBytes(size_t from, size_t count, std::string_view replacement) override {
        text_->replace(from, count, replacement);
        caret_ = fnd::UnicodeString::length(*text_);
        ++editsInPlace;
    }
    std::optional<uint64_t> positionFromBeginning(uint64_t offset) const override {
        if (!positionsAvailable) {
            return std::nullopt;
        }
        return OVEditableText::positionFromBeginning(offset);
    }
    void replaceRange(uint64_t start, uint64_t end, const std::string& replacement) override {
        text_ = fnd::UnicodeString::replacing(text_.value_or(std::string()), {start, end - start},
                                              replacement);
        caret_ = start + fnd::UnicodeString::length(replacement);
        ++editingChangedCount;  // the field's own edits notify as typing does
    }

    uint64_t caret() const { return caret_; }

    int editingChangedCount = 0;
    bool positionsAvailable = true;
    bool lendsText = true;
    // How many texts were handed over with `takeText`, and how many edits made in place.
    int takenTexts = 0;
    int editsInPlace = 0;

private:
    std::optional<std::string> text_;
    uint64_t caret_ = 0;
};

}  // namespace orv::testing
