#pragma once

#include <string>
#include <string_view>

namespace orv {

// The search rule of the reference lists: a name matches a text when it contains it with letter
// case and diacritics ignored ("Café Central" contains "cafe"). Names are folded once (lower
// case of the case-folded text without combining marks) so that a search compares plain bytes.
class GuideNameMatcher {
public:
    GuideNameMatcher() = delete;

    // The text with case folded and combining marks removed, in composed form.
    static std::string fold(std::string_view text);
};

}  // namespace orv
