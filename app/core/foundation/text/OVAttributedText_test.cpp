/*
 * Checks the styled texts by comparing strings, attribute runs and single positions with values
 * worked out by hand. The fixture makes the results repeatable by installing a fixed-width
 * measurer and a fixed locale before each test, and puts the shared services back afterwards.
 * Tests of the label also install a small table of texts in place of the application's own. Since
 * these services are process-wide, a test that changes one must leave the resetting to TearDown.
 */
#include "app/core/foundation/text/OVAttributedText.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "platform/foundation/FixedWidthTextMeasurer.h"

namespace orv {
namespace {

using fnd::AttributedString;
using fnd::Font;
using fnd::TextAttributes;

// Answers from a fixed table and returns the key itself for an unknown one, so an entry left out
// shows up as its key in the tested text.
class TableTextServices : public OVTextServices {
public:
    explicit TableTextServices(std::map<std::string, std::string> texts)
        : texts_(std::move(texts)) {}
    std::string localizedStringForKey(const std::string& key) const override {
        auto it = texts_.find(key);
        return it == texts_.end() ? key : it->second;
    }

private:
    std::map<std::string, std::string> texts_;
};

// Attributes with everything but the font unset, which is what the amount's whole part and
// untouched runs are compared with.
TextAttributes fontOnly(Font font) {
    TextAttributes a;
    a.font = std::move(font);
    return a;
}

// Cap heights are 0.7 of the size, so a 20-point amount has fraction digits
// of 20 x 0.7f points raised by floor(14 - 9.8) = 4.
class OVAttributedTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Remembered before the replacement, so TearDown can give later tests the measurer that
        // was in force.
        previousMeasurer_ = fnd::TextMeasurer::shared();
        fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>(0.5, 0.7));
        useLocale("en_US");
    }
    void TearDown() override {
        fnd::TextMeasurer::setShared(previousMeasurer_);
        // Clears the fixed locale and the text table, which would otherwise stay in force for
        // tests that run after this fixture.
        LocaleManager::shared().setLocaleService(nullptr);
        OVTextServices::setShared(nullptr);
    }
    void useLocale(const std::string& identifier) {
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale(identifier)));
    }

    const Font font_ = Font::systemFontOfSize(20);

private:
    std::shared_ptr<const fnd::TextMeasurer> previousMeasurer_;
};

TEST_F(OVAttributedTextTest, AmountsHaveSmallRaisedFractionDigits) {
    TextAttributes given = fontOnly(font_);
    // The colour is there to show what is dropped: it must be missing from both runs of a split
    // amount, yet present on an amount returned whole.
    given.foregroundColor = fnd::Color::white();
    // Repeats the single-precision factor of the code, because 20 times it is about 13.9999998 and
    // not exactly 14.
    const Font small = font_.fontWithSize(20 * double(0.7f));
    TextAttributes fraction = fontOnly(small);
    fraction.baselineOffset = 4;

    struct Case {
        const char* locale;
        const char* amount;
        const char* symbol;
        const char* whole;
        const char* digits;
    };
    // The second and fourth cases have the symbol behind the digits and expect it in front. In the
    // fourth, the German separator is the comma, so "1.234,56" splits into "1.234" and "56" and
    // the grouping point stays.
    for (const Case& c :
         std::vector<Case>{{"en_US", "$1,234.56", "$", "$1,234", "56"},
                           {"en_US", "12.34 \xE2\x82\xAC", "\xE2\x82\xAC",
                            "\xE2\x82\xAC"
                            "12",
                            "34"},
                           {"en_US", "1.2.3", "$", "$1", "2"},  // third part dropped
                           {"de_DE", " 1.234,56 \xE2\x82\xAC\n", "\xE2\x82\xAC",
                            "\xE2\x82\xAC"
                            "1.234",
                            "56"}}) {
        // Set for each case, since the same text splits differently under another decimal
        // separator.
        useLocale(c.locale);
        AttributedString text =
            OVAttributedText::attributedStringFromSumString(c.amount, given, c.symbol);
        std::string whole = c.whole;
        EXPECT_EQ(text.string(), whole + c.digits) << c.amount;
        auto runs = text.runs();
        ASSERT_EQ(runs.size(), 2u) << c.amount;
        EXPECT_EQ(runs[0].attributes, fontOnly(font_)) << c.amount;  // the font alone
        EXPECT_EQ(runs[1].attributes, fraction) << c.amount;
    }

    // The last case left the German locale in force.
    useLocale("en_US");
    AttributedString plain = OVAttributedText::attributedStringFromSumString("$100", given, "$");
    EXPECT_EQ(plain, AttributedString("$100", given));
}

TEST_F(OVAttributedTextTest, ResizesEveryFontRunOnly) {
    // Three kinds of run meet in one text: a font already at 20 points, a bold 10-point font with
    // a link, and a colour without a font. Only the second may change.
    TextAttributes coloured;
    coloured.foregroundColor = fnd::Color::black();
    TextAttributes smallLink = fontOnly(Font("Serif", 10, Font::kWeightBold));
    smallLink.link = "https://x";
    AttributedString text("aabbcc", fontOnly(Font::systemFontOfSize(20)));
    text.setAttributes(smallLink, {2, 2});
    text.setAttributes(coloured, {4, 2});

    AttributedString resized = OVAttributedText::ov_attributedStringWithFontSize(text, 20);
    auto runs = resized.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].attributes, fontOnly(Font::systemFontOfSize(20)));
    // The link, family and weight must survive; the size alone goes from 10 to 20.
    TextAttributes expectedLink = smallLink;
    expectedLink.font = Font("Serif", 20, Font::kWeightBold);
    EXPECT_EQ(runs[1].attributes, expectedLink);
    EXPECT_EQ(runs[2].attributes, coloured);
    EXPECT_EQ(text.attributesAtIndex(2).font->pointSize(), 10);  // the original is untouched
}

TEST_F(OVAttributedTextTest, LinksAndPlaceholdersTakeTheFirstOccurrence) {
    AttributedString text("see terms, terms");
    EXPECT_TRUE(OVAttributedText::setAsLink(text, "terms", "https://t", true));
    EXPECT_EQ(text.attributesAtIndex(4).link, "https://t");
    EXPECT_EQ(text.attributesAtIndex(4).underlineStyle, TextAttributes::kUnderlineStyleSingle);
    // The second "terms" starts at index 11 and must stay plain, while the first, at index 4, is
    // marked.
    EXPECT_FALSE(text.attributesAtIndex(11).link.has_value());

    // A copy taken before the failing search, to show that an absent phrase leaves text and
    // attributes alone.
    AttributedString before = text;
    EXPECT_FALSE(OVAttributedText::setAsLink(text, "privacy", "https://p", true));
    EXPECT_EQ(text, before);
    EXPECT_TRUE(OVAttributedText::setAsLink(text, "see", "https://s", false));
    EXPECT_FALSE(text.attributesAtIndex(0).underlineStyle.has_value());

    AttributedString form("Hi {N}, {N}", fontOnly(font_));
    OVAttributedText::ov_replaceWithPlaceholder(form, "{N}", "Ann", std::nullopt);
    EXPECT_EQ(form.string(), "Hi Ann, {N}");
    // Index 3 is the "A" of "Ann", which has no attributes because none were given; index 8 is the
    // second "{N}", still in the original font.
    EXPECT_EQ(form.attributesAtIndex(3), TextAttributes());
    EXPECT_EQ(form.attributesAtIndex(8), fontOnly(font_));
    AttributedString unchanged = form;
    OVAttributedText::ov_replaceWithPlaceholder(form, "{X}", "y", fontOnly(font_));
    EXPECT_EQ(form, unchanged);
}

TEST_F(OVAttributedTextTest, TermsAndPrivacyLabel) {
    const fnd::ParagraphStyle centred =
        OVAttributedText::paragraphStyleWithAlignment(fnd::TextAlignment::Center);
    EXPECT_EQ(centred.alignment, fnd::TextAlignment::Center);
    // Apart from the alignment, the style keeps its defaults.
    EXPECT_EQ(centred.lineSpacing, fnd::ParagraphStyle().lineSpacing);

    OVTextServices::setShared(std::make_shared<TableTextServices>(
        std::map<std::string, std::string>{{"AuthorizationDescription", "Accept %@ and %@."},
                                           {"TermsTitleAlt", "Terms"},
                                           {"PrivacyTitleAlt", "Privacy"}}));
    AttributedString label = OVAttributedText::termsPrivacyLabelAttributedTextWithFont(font_);
    EXPECT_EQ(label.string(), "Accept Terms and Privacy.");
    TextAttributes base = fontOnly(font_);
    base.paragraphStyle = centred;
    TextAttributes link = base;
    link.underlineStyle = TextAttributes::kUnderlineStyleSingle;
    // Each range is a start and a length: "Accept " covers 0 to 6, "Terms" 7 to 11, " and " 12 to
    // 16, "Privacy" 17 to 23 and the full stop 24.
    std::vector<AttributedString::Run> expected = {
        {{0, 7}, base}, {{7, 5}, link}, {{12, 5}, base}, {{17, 7}, link}, {{24, 1}, base}};
    EXPECT_EQ(label.runs(), expected);
    EXPECT_FALSE(label.attributesAtIndex(7).link.has_value());  // the screen adds targets

    // The application's own English table fills both placeholders.
    OVTextServices::setShared(nullptr);
    EXPECT_EQ(OVAttributedText::termsPrivacyLabelAttributedTextWithFont(font_).string(),
              "By continuing you agree to the Terms of Use and the Privacy Policy.");

    // A translation with one placeholder places only the terms title.
    OVTextServices::setShared(
        std::make_shared<TableTextServices>(std::map<std::string, std::string>{
            {"AuthorizationDescription", "See %@"}, {"TermsTitleAlt", "Terms"}}));
    AttributedString single = OVAttributedText::termsPrivacyLabelAttributedTextWithFont(font_);
    EXPECT_EQ(single.string(), "See Terms");
    // The runs are "See " in the base style and "Terms" underlined; the privacy marker was never
    // placed, so its title appears nowhere.
    EXPECT_EQ(single.runs().size(), 2u);
}

}  // namespace
}  // namespace orv
