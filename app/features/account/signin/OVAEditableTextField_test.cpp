// The code formatters' edit step on the UI kit's text field: the field edits its own text in
// place, and gives the same text, caret and events as a field that takes each grouped text
// over whole.

#include "app/features/account/signin/OVAEditableTextField.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// The field as one that cannot edit in place: every grouped text is handed over whole.
class TakingField : public OVAEditableTextField {
public:
    using OVAEditableTextField::OVAEditableTextField;
    void replaceHeldBytes(size_t from, size_t count, std::string_view replacement) override {
        OVEditableText::replaceHeldBytes(from, count, replacement);
    }
};

// Answers every key with a refusal and keeps the range it was asked about: where the caret is.
class CaretProbe : public ui::TextFieldDelegate {
public:
    bool textFieldShouldChangeCharactersInRange(ui::TextField&, const fnd::Range& range,
                                                const std::string&) override {
        asked = range;
        return false;
    }
    fnd::Range asked{};
};

struct Outcome {
    bool answer = true;
    std::string text;
    // The field's text as each editing-changed action saw it.
    std::vector<std::string> events;
    fnd::Range caret{};
};

using Factory = std::shared_ptr<OVCodeFormatter> (*)();

Outcome edit(Factory kind, const std::string& text, fnd::Range range,
             const std::string& replacement, bool inPlace) {
    const auto formatter = kind();
    auto field = ui::create<ui::TextField>(fnd::Rect(0, 0, 320, 44));
    field->setText(text);
    Outcome outcome;
    field->addAction(ui::ControlEvent::EditingChanged,
                     [&](ui::Control&) { outcome.events.push_back(field->text()); });
    if (inPlace) {
        OVAEditableTextField editable(*field);
        outcome.answer = formatter->textField(editable, range, replacement);
    } else {
        TakingField editable(*field);
        outcome.answer = formatter->textField(editable, range, replacement);
    }
    outcome.text = field->text();
    auto probe = std::make_shared<CaretProbe>();
    field->setDelegate(probe);
    field->insertText("0");
    outcome.caret = probe->asked;
    return outcome;
}

class CodeFieldInPlaceTest : public ::testing::Test {
protected:
    ui::testing::EnvironmentScope scope_;
};

TEST_F(CodeFieldInPlaceTest, EditsInPlaceGiveTheTextCaretAndEventsOfAWholeNewText) {
    struct Case {
        const char* name;
        Factory kind;
        std::string text;
        fnd::Range range;
        std::string replacement;
        const char* result;  // null: refused, the field untouched and nobody told
    };
    const auto mfa = OVCodeFormatter::mfaCodeFormatter;
    const auto recovery = OVCodeFormatter::mfaRecoveryCodeFormatter;
    const auto confirmation = OVCodeFormatter::сonfirmationCodeFormatter;
    for (const Case& c : std::vector<Case>{
             {"a digit into the empty field", mfa, "", {0, 0}, "1", "1"},
             {"a digit closing a group", mfa, "12", {2, 0}, "3", "123"},
             {"a digit opening a group", mfa, "123", {3, 0}, "4", "123 - 4"},
             {"a seventh digit", mfa, "123 - 456", {9, 0}, "7", nullptr},
             {"a letter", mfa, "12", {2, 0}, "a", nullptr},
             {"a dot", confirmation, "12 - 3", {6, 0}, ".", nullptr},
             {"the last digit deleted", mfa, "123 - 4", {6, 1}, "", "123"},
             {"a separator's character deleted", mfa, "123 - 456", {5, 1}, "", "123 - 456"},
             {"everything deleted", confirmation, "12 - 34 - 56", {0, 12}, "", ""},
             {"a grouped key pasted",
              recovery,
              "",
              {0, 0},
              "abc-def-ghi-jkl",
              "ABC - DEF - GHI - JKL"},
             {"a long text pasted",
              recovery,
              "",
              {0, 0},
              "a b c d e f g h i j k l",
              "ABC - DEF - GHI - JKL"},
             {"a key too long pasted", recovery, "ABC", {3, 0}, "defghijklm", nullptr},
             {"a replacement across a separator",
              recovery,
              "ABC - DEF - GHI",
              {2, 5},
              "x",
              "ABX - EFG - HI"},
             {"a replacement of the first group", mfa, "123 - 456", {0, 3}, "9", "945 - 6"},
             {"a letter beyond ASCII", recovery, "AB", {2, 0}, "\u00df", "ABS - S"},
         }) {
        SCOPED_TRACE(c.name);
        const Outcome inPlace = edit(c.kind, c.text, c.range, c.replacement, true);
        const Outcome taken = edit(c.kind, c.text, c.range, c.replacement, false);
        EXPECT_FALSE(inPlace.answer) << "the formatter always edits the field itself";
        EXPECT_EQ(inPlace.text, c.result ? c.result : c.text);
        EXPECT_EQ(inPlace.events,
                  c.result ? std::vector<std::string>{c.result} : std::vector<std::string>{});
        EXPECT_EQ(inPlace.caret, (fnd::Range{fnd::UnicodeString::length(inPlace.text), 0}));
        EXPECT_EQ(inPlace.answer, taken.answer);
        EXPECT_EQ(inPlace.text, taken.text);
        EXPECT_EQ(inPlace.events, taken.events);
        EXPECT_EQ(inPlace.caret, taken.caret);
    }
}

// Typed key by key and deleted again, as the code screens see it: the field's own text is
// edited each time and always reads as the grouped code.
TEST_F(CodeFieldInPlaceTest, AKeyTypedAndDeletedKeyByKeyStaysGrouped) {
    const auto formatter = OVCodeFormatter::mfaRecoveryCodeFormatter();
    auto field = ui::create<ui::TextField>(fnd::Rect(0, 0, 320, 44));
    OVAEditableTextField editable(*field);
    std::vector<std::string> codes;
    field->addAction(ui::ControlEvent::EditingChanged, [&](ui::Control&) {
        codes.push_back(formatter->codeFromString(field->text()));
    });
    const std::string key = "q1w2e3r4t5y6";
    std::string typed;
    for (const char ch : key + "z") {
        formatter->textField(editable, {fnd::UnicodeString::length(field->text()), 0},
                             std::string(1, ch));
        if (typed.size() < 12)
            typed.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        EXPECT_EQ(field->text(), formatter->formattedCodeFromString(typed));
    }
    EXPECT_EQ(codes.size(), 12u) << "the thirteenth is refused";
    EXPECT_EQ(codes.back(), "Q1W2E3R4T5Y6");
    while (!typed.empty()) {
        const uint64_t length = fnd::UnicodeString::length(field->text());
        typed.pop_back();
        formatter->textField(editable, {0, length}, typed);
        EXPECT_EQ(field->text(), formatter->formattedCodeFromString(typed));
        EXPECT_EQ(codes.back(), typed);
    }
    EXPECT_EQ(field->text(), "");
}

// Routes the field's keys through a code formatter, as the code screens do: the one it was
// given, which keeps the code of the text it leaves, or (none) a new one for every key, which
// has kept nothing.
class FormattingDelegate : public ui::TextFieldDelegate {
public:
    FormattingDelegate(Factory kind, bool keeps) : kind_(kind), kept_(keeps ? kind() : nullptr) {}
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override {
        OVAEditableTextField editable(field);
        return formatter()->textField(editable, range, replacement);
    }
    std::shared_ptr<OVCodeFormatter> formatter() const { return kept_ ? kept_ : kind_(); }

private:
    Factory kind_;
    std::shared_ptr<OVCodeFormatter> kept_;
};

// The formatter a screen keeps reads the code of the field's text from what it kept while the
// user types, deletes, pastes and while the screen sets or clears the text: every text and every
// code the screen's action reads is the one a formatter that kept nothing gives.
TEST_F(CodeFieldInPlaceTest, AKeptCodeFollowsTheFieldThroughEveryKindOfChange) {
    struct Field {
        std::shared_ptr<ui::TextField> field = ui::create<ui::TextField>(fnd::Rect(0, 0, 320, 44));
        std::shared_ptr<FormattingDelegate> delegate;
        // The code and verdict the screen's editing-changed action read each time.
        std::vector<std::pair<std::string, bool>> read;
    };
    using Change = std::function<void(ui::TextField&)>;
    const auto type = [](std::string keys) {
        return Change([keys](ui::TextField& f) {
            for (const char key : keys) f.insertText(std::string(1, key));
        });
    };
    const auto paste = [](std::string text) { return Change([text](ui::TextField& f) { f.insertText(text); }); };
    const auto deleting = [](int times) {
        return Change([times](ui::TextField& f) {
            for (int i = 0; i < times; ++i) f.deleteBackward();
        });
    };
    const auto set = [](std::string text) { return Change([text](ui::TextField& f) { f.setText(text); }); };
    const Change clear = [](ui::TextField& f) { f.clearText(); };
    // The whole text replaced by `code` through the field's editing step, as a screen that cuts
    // the code short or restores it does.
    const auto replaceAll = [](std::string code) {
        return Change([code](ui::TextField& f) {
            const auto delegate = std::dynamic_pointer_cast<FormattingDelegate>(f.delegate());
            delegate->textFieldShouldChangeCharactersInRange(
                f, fnd::Range{0, fnd::UnicodeString::length(f.text())}, code);
        });
    };
    struct Case {
        const char* name;
        Factory kind;
        std::vector<Change> changes;
    };
    for (const Case& c : std::vector<Case>{
             {"a key typed, a thirteenth refused, deleted across separators",
              OVCodeFormatter::mfaRecoveryCodeFormatter,
              {type("q1w2e3r4t5y6"), type("z"), deleting(5), type("x."), deleting(8), type("ab")}},
             {"pastes, texts set from outside and a cleared field",
              OVCodeFormatter::mfaRecoveryCodeFormatter,
              {paste("abc-def"), paste("g h"), set("ABC - DEF"), type("g"), set("XYZ - DEF - G"), type("h"), set("abc"), type("d"), set("ABC - DEF"),
               deleting(1), clear, type("1"), set(""), paste("abc-def-ghi-jkl")}},
             {"a seventh digit, letters and a text set with one",
              OVCodeFormatter::mfaCodeFormatter,
              {type("123456"), type("7"), deleting(3), type("a4"), set("12a"), type("3"), set("12 - 3"), type("4"),
               deleting(2), type("56")}},
             {"the whole text replaced by its code cut short, by the whole code, and by others",
              OVCodeFormatter::mfaRecoveryCodeFormatter,
              {type("q1w2e3r4t5"), replaceAll("Q1W2E3R"), replaceAll("Q1W2E3R"), type("z"), replaceAll("Q1W2"),
               replaceAll("q1w"), type("x"), replaceAll("Q1WX - 9"), replaceAll("Q1W-X9"), replaceAll("Q1W9"),
               replaceAll("Q1W9ZZZZZZZZZ"), replaceAll(""), type("ab"), replaceAll("A"), replaceAll("")}},
             {"separators, keys beyond ASCII and keys not allowed typed at the end",
              OVCodeFormatter::mfaRecoveryCodeFormatter,
              {type("abc"), type("-"), type(" "), type("d"), paste("\u00df"), type("e"), paste("f\u00e9"), type("."),
               paste("g-h"), deleting(1), paste("hijklmn"), type("i")}},
         }) {
        SCOPED_TRACE(c.name);
        Field keeping;
        Field fresh;
        keeping.delegate = std::make_shared<FormattingDelegate>(c.kind, true);
        fresh.delegate = std::make_shared<FormattingDelegate>(c.kind, false);
        for (Field* f : {&keeping, &fresh}) {
            f->field->setDelegate(f->delegate);
            f->field->addAction(ui::ControlEvent::EditingChanged, [f](ui::Control&) {
                const auto formatter = f->delegate->formatter();
                const std::string code = formatter->codeFromString(f->field->text());
                f->read.emplace_back(code, formatter->isCodeValid(code));
            });
        }
        for (size_t at = 0; at < c.changes.size(); ++at) {
            SCOPED_TRACE("change " + std::to_string(at + 1));
            c.changes[at](*keeping.field);
            c.changes[at](*fresh.field);
            EXPECT_EQ(keeping.field->text(), fresh.field->text());
            EXPECT_EQ(keeping.read, fresh.read);
            const std::string code = keeping.delegate->formatter()->codeFromString(keeping.field->text());
            EXPECT_EQ(code, fresh.delegate->formatter()->codeFromString(keeping.field->text()));
        }
        EXPECT_FALSE(keeping.read.empty());
    }
}

}  // namespace
}  // namespace orv
