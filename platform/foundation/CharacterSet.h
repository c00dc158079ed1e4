#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Range.h"

namespace fnd {

// An immutable set of Unicode code points with the platform's predefined
// sets. Copies share the frozen set, so a set may be used on any thread.
class CharacterSet {
public:
    // The empty set.
    CharacterSet();

    static CharacterSet characterSetWithCharactersInString(std::string_view characters);
    // General category Zs and CHARACTER TABULATION.
    static CharacterSet whitespaceCharacterSet();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static CharacterSet newlineCharacterSet();
    // General category Z*, U+0009 to U+000D and U+0085.
    static CharacterSet whitespaceAndNewlineCharacterSet();
    // General categories Cc and Cf.
    static CharacterSet controlCharacterSet();
    // General categories Lu and Lt.
    static CharacterSet uppercaseLetterCharacterSet();
    static CharacterSet lowercaseLetterCharacterSet();
    static CharacterSet decimalDigitCharacterSet();
    // The characters a URL may hold unescaped in its query.
    static CharacterSet URLQueryAllowedCharacterSet();

    CharacterSet invertedSet() const;
    CharacterSet unionWith(const CharacterSet& other) const;
    CharacterSet subtracting(const CharacterSet& other) const;

    bool characterIsMember(char32_t c) const;
    // The range (UTF-16 units) of the first member character in `text`.
    Range rangeOfCharacterIn(std::string_view text) const;
    bool containsAnyIn(std::string_view text) const { return rangeOfCharacterIn(text).found(); }
    // Whether every character of `text` is a member (true for the empty text).
    bool containsAllOf(std::string_view text) const;
    // `text` without member characters at either end.
    std::string trimming(std::string_view text) const;
    // The segments of `text` between member characters (empty segments kept).
    std::vector<std::string> componentsOf(std::string_view text) const;
    // `text` without any member character.
    std::string removingCharacters(std::string_view text) const;

    // Opaque: defined where the set is implemented.
    struct Impl;

private:
    explicit CharacterSet(std::shared_ptr<const Impl> impl);
    // A set from an ICU set pattern such as "[[:Zs:]\\t]".
    static CharacterSet fromPattern(const char* pattern);
    std::shared_ptr<const Impl> impl_;
};

}  // namespace fnd
