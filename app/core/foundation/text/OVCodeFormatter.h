#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/foundation/text/OVEditableText.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"

namespace orv {

// Formats, filters and validates the short codes users type or read (two-factor
// codes, recovery keys, invitation and confirmation codes): a fixed number of
// characters from a fixed set, shown in groups joined by a separator. As a
// field's editing step it keeps the field's text grouped and refuses what
// cannot become a code.
class OVCodeFormatter : public fnd::Object {
public:
    OVCodeFormatter(fnd::CharacterSet codeCharacterSet, uint64_t codeLength, uint64_t groupingSize,
                    std::string groupingSeparator);

    // Two-factor code: 6 digits in groups of 3.
    static std::shared_ptr<OVCodeFormatter> mfaCodeFormatter();
    // Two-factor recovery key: 12 digits or capitals in groups of 3, typed
    // text upper-cased.
    static std::shared_ptr<OVCodeFormatter> mfaRecoveryCodeFormatter();
    // Invitation code: 8 digits in groups of 2, typed text upper-cased.
    static std::shared_ptr<OVCodeFormatter> inviteCodeFormatter();
    // Password-recovery code: 6 digits in groups of 3.
    static std::shared_ptr<OVCodeFormatter> passwordRecoveryCodeFormatter();
    // E-mail confirmation code: 6 digits in groups of 2. The name begins with
    // the Cyrillic letter es (U+0441), as every caller spells it.
    static std::shared_ptr<OVCodeFormatter> сonfirmationCodeFormatter();

    const fnd::CharacterSet& codeCharacterSet() const { return codeCharacterSet_; }
    uint64_t codeLength() const { return codeLength_; }
    uint64_t groupingSize() const { return groupingSize_; }
    const std::string& groupingSeparator() const { return groupingSeparator_; }
    bool forcedUppercasedTextInput() const { return forcedUppercasedTextInput_; }
    void setForcedUppercasedTextInput(bool forced) { forcedUppercasedTextInput_ = forced; }
    const fnd::CharacterSet& groupingSeparatorCharacterSet() const {
        return groupingSeparatorCharacterSet_;
    }
    void setGroupingSeparatorCharacterSet(fnd::CharacterSet set);
    const fnd::CharacterSet& notAllowedCharacterSet() const { return notAllowedCharacterSet_; }
    void setNotAllowedCharacterSet(fnd::CharacterSet set);

    // The text without any separator character. The grouped text the edit step last left in a
    // field answers from what that step kept beside it, without being read character by
    // character again (the field's editing-changed action reads exactly that text).
    std::string codeFromString(const std::string& text) const;
    // The code of the text in groups; nothing is cut off.
    std::string formattedCodeFromString(const std::string& text) const;
    // Whether the text may stand in the field while the user types.
    bool isPartialStringValid(const std::string& text) const;
    // Whether a text without separators is a complete code (one of fewer bytes than the code's
    // length in UTF-16 units is not, unread).
    bool isCodeValid(const std::string& text) const;

    // The field's editing step. Always false: an acceptable edit replaces the
    // field's whole text with its grouped form (and notifies the field's
    // targets); any other edit is dropped. Text in ASCII that the field lends
    // is edited in one pass, and only the bytes that differ from the grouped
    // form are replaced, in the field's own text. A key typed or deleted at the
    // end of the text the step last left there reads only the key: the code
    // before it is the one the step kept. The step keeps that code for the
    // main thread, as the fields it edits are; a formatter that edits is used
    // there only.
    bool textField(OVEditableText& field, fnd::Range range, const std::string& replacement) const;

    std::string className() const override { return "OVCodeFormatter"; }

private:
    // What each byte is to these sets (bits), kept with the sets. A byte past 127 is part of a
    // character beyond ASCII, which the sets decide as a whole.
    static constexpr uint8_t kKeptCharacter = 1;  // not a separator: part of the code
    static constexpr uint8_t kCodeCharacter = 2;
    static constexpr uint8_t kNotAllowedCharacter = 4;
    static constexpr uint8_t kBeyondAscii = 8;
    // The longest code the ASCII edit step gathers on the stack; longer ones take the general
    // step.
    static constexpr size_t kMostAsciiCodeCharacters = 64;
    // The longest grouped text the ASCII edit step writes on the stack before it edits the
    // field's text in place; a longer one (long separators) is made as a string.
    static constexpr size_t kMostGroupedBytes = 256;
    // The longest text codeFromString reads in one pass into a buffer on the stack.
    static constexpr size_t kMostOnePassCodeBytes = 256;
    void updateByteKinds();
    // Whether `text` is the grouped text held (below).
    bool holds(std::string_view text) const;
    // The edit step's first pass on ASCII text and replacement: the edited text's code in
    // `code` (`count` characters), and Made, Refused for an edit that cannot become a code,
    // NotAscii when the general step must decide (other text, a range outside the text, no
    // groups). `textHeld`: the text is the one held.
    enum class AsciiEdit { Made, Refused, NotAscii };
    using AsciiCode = std::array<char, kMostAsciiCodeCharacters + 1>;
    AsciiEdit editAscii(std::string_view text, bool textHeld, fnd::Range range,
                        std::string_view replacement, AsciiCode& code, size_t& count) const;
    // The edit step for a key typed or deleted at the end of the text held (`text`, the field's):
    // the code before the key is the one kept, and the code and grouped text kept are edited
    // where they are. False when the general steps must decide (other edits, a key beyond
    // ASCII); true when done (the field edited and its targets told, or the key refused).
    bool editHeldEnd(OVEditableText& field, const std::string& text, fnd::Range range,
                     const std::string& replacement) const;
    // The edit step's other edits, after a key at the end of the text held was not one it
    // could make there (`lent`: the field's text lent, if any; `textHeld`: it is the one held).
    // Apart, so that the key's step works in a small frame.
    [[gnu::noinline]] bool editText(OVEditableText& field, const std::string* lent, bool textHeld,
                                    fnd::Range range, const std::string& replacement) const;
    // codeFromString of a text other than the one held, read character by character.
    [[gnu::noinline]] std::string codeReadFromString(const std::string& text) const;
    // Writes the groups of `code`'s characters from `first` to `count` where they stand in its
    // grouped text `grouped` (those before are there already), and answers the grouped text's
    // length.
    size_t writeGrouped(const char* code, size_t first, size_t count, char* grouped) const;

    // `code` (no separators) with the separator after every group.
    std::string groupedCode(std::string code) const;
    // The same for a code of characters longer than one byte (`length` in UTF-16 units).
    std::string groupedByUnits(std::string code, uint64_t length) const;
    fnd::CharacterSet codeCharacterSet_;
    uint64_t codeLength_;
    uint64_t groupingSize_;
    std::string groupingSeparator_;
    bool forcedUppercasedTextInput_ = false;
    fnd::CharacterSet groupingSeparatorCharacterSet_;
    fnd::CharacterSet notAllowedCharacterSet_;
    // Each byte's kind; each byte upper-cased (ASCII letters only) and that one's kind; each
    // byte as it is: the edit step reads the pair it needs without a branch.
    std::array<uint8_t, 256> byteKinds_{};
    std::array<char, 256> byteUppercased_{};
    std::array<uint8_t, 256> byteUppercasedKinds_{};
    std::array<char, 256> byteIdentity_{};
    // Whether the separator's bytes are ASCII and dropped from codes; and whether, as the edit
    // step reads them as they are ([0]) or upper-cased ([1]), they are dropped and allowed.
    bool separatorDropped_ = false;
    std::array<bool, 2> separatorPassesEdit_{};
    // For each count of code characters the edit step gathers: the length of that many in
    // groups, and whether the character at that index opens a group (a separator before it).
    std::array<size_t, kMostAsciiCodeCharacters + 1> groupedLengths_{};
    std::array<bool, kMostAsciiCodeCharacters + 1> opensGroup_{};
    // What the edit step last left in a field: the grouped text, and its code as `codeFromString`
    // makes it and as the next edit step reads it (upper-cased as `uppercased` says). One text's
    // code kept beside the text itself, so it answers only for those very bytes: a text set or
    // edited elsewhere is read as any other. Kept only when every separator byte is ASCII and
    // dropped from codes (else the code read back would differ).
    struct HeldCode {
        std::array<char, kMostGroupedBytes> grouped;
        size_t groupedLength = 0;
        AsciiCode code;
        size_t count = 0;
        bool uppercased = false;
        bool valid = false;
    };
    mutable HeldCode held_;
};

}  // namespace orv
