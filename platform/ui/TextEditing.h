#pragma once

#include <string>

namespace ui {

// What typing does to a text, shared by fields and text views.
class TextEditing {
public:
    // The text without its last character (a whole code point).
    static std::string deletingLastCharacter(const std::string& text);
    // The text as a secure field shows it: one bullet a character.
    static std::string bullets(const std::string& text);
};

}  // namespace ui
