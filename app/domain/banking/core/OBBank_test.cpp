/*
 * Checks online banking's bank object: its names, equality, provider record, dictionary and JSON
 * forms, and the badge drawn as its logo. A fake record stands in for the provider libraries, and
 * a scope object registers the record factory just for the tests that need it. The badge tests
 * read pixels back from the drawn image and use a real text measurer. The factory, the tint colour
 * and the shared measurer are process-wide, so tests that change them must not leave their own
 * values behind.
 */
#include "app/domain/banking/core/OBBank.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/domain/banking/core/OBBankRecord.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PangoTextMeasurer.h"

namespace orv {
namespace {

using Bank = banking::OBBank;

// A provider's record as the provider libraries make one.
class FakeBankRecord : public fnd::Object, public OBBankRecord {
public:
    // The record answers with exactly these three values, so a test can combine an OAuth flag with
    // a missing mode or an instruction that ought to be ignored.
    FakeBankRecord(bool oauth, std::optional<std::string> mode,
                   std::optional<std::string> instruction)
        : oauth_(oauth), mode_(std::move(mode)), instruction_(std::move(instruction)) {}
    bool isOAuth() const override { return oauth_; }
    std::optional<std::string> instruction() const override { return instruction_; }
    std::optional<std::string> mode() const override { return mode_; }

private:
    bool oauth_;
    std::optional<std::string> mode_;
    std::optional<std::string> instruction_;
};

// Registers a minimal Salt Edge record maker for one test, as the Salt Edge library does: the
// bank's mode copied, not OAuth by itself, no instruction.
class SaltedgeRecordScope {
public:
    SaltedgeRecordScope() {
        Bank::setSaltedgeRecordFactory([](const Bank& bank) -> fnd::ObjectPtr {
            // An unset mode compares unequal to "oauth", so a bank without a mode gets a record
            // that says it is not OAuth.
            return std::make_shared<FakeBankRecord>(bank.mode() == "oauth", bank.mode(),
                                                    std::nullopt);
        });
    }
    // The factory is static and would outlive the test, giving records to banks in tests that
    // expect none.
    ~SaltedgeRecordScope() { Bank::setSaltedgeRecordFactory(nullptr); }
};

// Sources 0 and 7 take the default branch: an empty short key, but the text "None" for both other
// names.
TEST(OBBank, SourcesHaveTheirNames) {
    const struct {
        OBBankSource source;
        const char *shortKey, *name, *string;
    } rows[] = {{1, "Saltedge", "Salt Edge", "Saltedge"},
                {2, "SaltedgePartners", "Salt Edge Partners", "Saltedge Partner"},
                {3, "Plaid", "Plaid", "Plaid"},
                {0, "", "None", "None"},
                {7, "", "None", "None"}};
    for (const auto& row : rows) {
        const auto bank = Bank::bankWithBankCode(std::string("c"), std::string("n"), row.source);
        EXPECT_EQ(OBBankHelper::shortSourceKeyWithBankSource(row.source), row.shortKey);
        EXPECT_EQ(bank->sourceName(), row.name);
        EXPECT_EQ(bank->sourceString(), row.string);
    }
}

// The name plays no part in equality, while another source or another letter case in the code
// makes two banks differ. A plain Object is not a bank and compares unequal instead of failing.
TEST(OBBank, EqualBySourceAndExactCode) {
    const auto a = Bank::bankWithBankCode(std::string("bank_x"), std::string("Bank X"), 1);
    EXPECT_TRUE(a->isEqual(*Bank::bankWithBankCode(std::string("bank_x"),
                                                     std::string("Other name"), 1)));
    EXPECT_FALSE(a->isEqual(*Bank::bankWithBankCode(std::string("bank_x"),
                                                      std::string("Bank X"), 2)));
    EXPECT_FALSE(a->isEqual(*Bank::bankWithBankCode(std::string("BANK_X"),
                                                      std::string("Bank X"), 1)));
    EXPECT_FALSE(a->isEqual(fnd::Object()));
}

// The first check runs before the scope registers a factory, so even a Salt Edge bank has no
// record there. With the factory in place sources 1 and 2 get one and source 3 still does not.
TEST(OBBank, OnlySaltedgeBanksGetTheRegisteredRecord) {
    EXPECT_FALSE(Bank::bankWithBankCode(std::string("c"), std::string("n"), 1)->bankObject());
    SaltedgeRecordScope scope;
    EXPECT_TRUE(Bank::bankWithBankCode(std::string("c"), std::string("n"), 1)->bankObject());
    EXPECT_TRUE(Bank::bankWithBankCode(std::string("c"), std::string("n"), 2)->bankObject());
    EXPECT_FALSE(Bank::bankWithBankCode(std::string("c"), std::string("n"), 3)->bankObject());
}

// Each row gives a kept flag and, where there is one, a record that may disagree with it, so the
// result shows which of the two was used. The kept instruction is "kept" throughout; a row that
// expects another text or none proves that the record or the source decided.
TEST(OBBank, OAuthAndInstructionFollowTheSourceAndRecord) {
    const struct {
        OBBankSource source;
        std::shared_ptr<FakeBankRecord> record;
        bool cachedOAuth;
        bool oauth;
        std::optional<std::string> instruction;
    } rows[] = {
        // No record: the kept values.
        {1, nullptr, true, true, "kept"},
        {3, nullptr, false, false, "kept"},
        // Salt Edge: the record's flag when it has a mode, else the kept one.
        {1, std::make_shared<FakeBankRecord>(true, "oauth", "Use the app"), false, true,
         "Use the app"},
        {2, std::make_shared<FakeBankRecord>(false, "web", std::nullopt), true, false,
         std::nullopt},
        {2, std::make_shared<FakeBankRecord>(false, std::nullopt, "Text"), true, true, "Text"},
        {1, std::make_shared<FakeBankRecord>(false, "", "Text"), true, true, "Text"},
        // Plaid: the record's flag; no instruction.
        {3, std::make_shared<FakeBankRecord>(true, std::nullopt, "ignored"), false, true,
         std::nullopt},
        // Any other source with a record: neither.
        {0, std::make_shared<FakeBankRecord>(true, "oauth", "ignored"), true, false,
         std::nullopt},
    };
    for (const auto& row : rows) {
        // The bank is built directly and filled through setters, so the record under test is the
        // one given in the row and no factory takes part.
        Bank bank;
        bank.setSource(row.source);
        bank.setBankObject(row.record);
        bank.setCachedIsOAuth(row.cachedOAuth);
        bank.setCachedInstruction(std::string("kept"));
        SCOPED_TRACE(::testing::Message() << "source " << row.source);
        EXPECT_EQ(bank.isOAuth(), row.oauth);
        EXPECT_EQ(bank.instruction(), row.instruction);
    }
}

// Writes a full bank, compares the whole dictionary, and reads it back through the registered
// factory, so the second bank holds the minimal record instead of the rich one.
TEST(OBBank, DictionaryFormWritesEveryKeyItShouldAndReadsItBack) {
    SaltedgeRecordScope scope;
    Bank full;
    full.setName(std::string("Bank"));
    full.setBankCode(std::string("bank_xf"));
    full.setSource(1);
    full.setCountryCode(std::string("XF"));
    full.setMode(std::string("oauth"));
    full.setInteractiveHTML(std::string("<p/>"));
    // Neither the kept flag nor the kept instruction is set here, so "isOAuth" and "instruction"
    // in the form have to come from this record.
    full.setBankObject(std::make_shared<FakeBankRecord>(true, "oauth", "Open the app"));
    const fnd::Value form = full.bankDictionary();
    EXPECT_EQ(form, fnd::Value::dictionary({{"name", "Bank"},
                                            {"bankCode", "bank_xf"},
                                            {"source", 1},
                                            {"interactiveHTML", "<p/>"},
                                            {"countryCode", "XF"},
                                            {"isOAuth", true},
                                            {"mode", "oauth"},
                                            {"instruction", "Open the app"}}));
    // The kinds are checked as well as the values, so the source stays an integer and the flag a
    // boolean in the stored form.
    EXPECT_TRUE(form["source"].isInteger());
    EXPECT_TRUE(form["isOAuth"].isBool());

    const auto back = Bank::bankWithDictionary(form);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "Bank");
    EXPECT_EQ(back->bankCode(), "bank_xf");
    EXPECT_EQ(back->bankSource(), 1);
    EXPECT_EQ(back->countryCode(), "XF");
    EXPECT_EQ(back->mode(), "oauth");
    EXPECT_EQ(back->interactiveHTML(), "<p/>");
    EXPECT_TRUE(back->isOAuth());
    // The minimal record answers the instruction now, and it has none.
    EXPECT_EQ(back->instruction(), std::nullopt);
    // The text from the dictionary is still held as the kept instruction, although the record's
    // answer hides it from instruction().
    EXPECT_EQ(back->cachedInstruction(), "Open the app");

    // Absent texts are left out; source and the OAuth flag are always written.
    Bank bare;
    EXPECT_EQ(bare.bankDictionary(), fnd::Value::dictionary({{"source", 0}, {"isOAuth", false}}));
}

// The forms are a null value, a text, an array, a dictionary without a code, one without a name,
// and one whose name is a number. Each must give no bank instead of one with blank fields.
TEST(OBBank, DictionariesThatMakeNoBank) {
    for (const fnd::Value& form :
         {fnd::Value(), fnd::Value("bank"), fnd::Value(fnd::Value::Array{}),
          fnd::Value::dictionary({{"name", "No code"}, {"source", 1}}),
          fnd::Value::dictionary({{"bankCode", "no_name"}, {"source", 1}}),
          fnd::Value::dictionary({{"name", 5}, {"bankCode", "c"}})}) {
        EXPECT_FALSE(Bank::bankWithDictionary(form)) << form.description();
    }
}

// The country code is set before writing but is absent from the JSON, which carries just three
// keys. Anything else about the bank is lost on this path, unlike in the dictionary form.
TEST(OBBank, JsonFormKeepsNameCodeAndSource) {
    SaltedgeRecordScope scope;
    const auto bank = Bank::bankWithBankCode(std::string("ins_3"), std::string("Plains"), 3);
    bank->setCountryCode(std::string("US"));
    const fnd::Value json = bank->jsonObject();
    EXPECT_EQ(json, fnd::Value::dictionary(
                        {{"name", "Plains"}, {"bankCode", "ins_3"}, {"source", 3}}));
    const auto back = Bank::objectWithJSONObject(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "Plains");
    EXPECT_EQ(back->bankCode(), "ins_3");
    EXPECT_EQ(back->bankSource(), 3);
    // A factory is registered here, yet a Plaid bank read back stays without a record.
    EXPECT_FALSE(back->bankObject());
    EXPECT_FALSE(Bank::objectWithJSONObject(fnd::Value(fnd::Value::Dictionary{})));
    // A Salt Edge bank read back gets its record.
    EXPECT_TRUE(Bank::objectWithJSONObject(
                    fnd::Value::dictionary({{"name", "S"}, {"bankCode", "s"}, {"source", 2}}))
                    ->bankObject());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

using BadgeBank = banking::OBBank;

// The box of the pixels that carry ink inside the outline (a margin of `inset` pixels left out).
struct Ink {
    // The box starts inside out, so the first inked pixel sets all four sides. If no pixel has
    // ink, right stays at -1 and below left, which the caller can test for.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Scans the pixels at least `inset` away from each border and grows the box around those with
// alpha above 60, so faint smoothing at the edge of a letter does not widen it.
Ink inkInside(const cg::Image& image, int inset) {
    Ink ink;
    for (int y = inset; y < image.pixelHeight() - inset; ++y) {
        for (int x = inset; x < image.pixelWidth() - inset; ++x) {
            if (image.pixelAt(x, y).alpha > 60) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

// Drawing and the band check both depend on text sizes, so the shared measurer is replaced by the
// Pango one for each test and the previous one is put back afterwards.
class BankBadgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fnd::TextMeasurer::shared();
        fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    }
    void TearDown() override { fnd::TextMeasurer::setShared(previous_); }
    std::shared_ptr<const fnd::TextMeasurer> previous_;
};

// Runs with one, two and three letters, so centring is checked for narrow and wide text. The
// expected 45 × 30 pixels mean one pixel to a point, which lets the point sizes serve as pixel
// positions below.
TEST_F(BankBadgeTest, TheBadgeHasARoundedOutlineAndCentredText) {
    const cg::Color red(1, 0, 0, 1);
    for (const char* code : {"DE", "W", "GBR"}) {
        SCOPED_TRACE(code);
        const auto image = BadgeBank::countryCodeImageWithSize(fnd::Size{45, 30}, code, red);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->pixelWidth(), 45);
        ASSERT_EQ(image->pixelHeight(), 30);
        // The outline: the middle of each edge is painted red; the corners are rounded away; the
        // space between outline and text is clear.
        for (auto [x, y] : {std::pair{0, 15}, {44, 15}, {22, 0}, {22, 29}}) {
            // The four positions are the middles of the left, right, top and bottom edges; the
            // last column is 44 and the last row 29.
            const auto pixel = image->pixelAt(x, y);
            EXPECT_GT(pixel.alpha, 60) << x << "," << y;
            EXPECT_GT(pixel.red, 200);
            EXPECT_LT(pixel.green, 60);
        }
        EXPECT_LT(image->pixelAt(0, 0).alpha, 60);
        EXPECT_LT(image->pixelAt(44, 29).alpha, 60);
        EXPECT_EQ(image->pixelAt(3, 3).alpha, 0);
        // The text's ink is centred horizontally within a pixel, and lies in the band of the
        // text's height at (height − text height) / 2.
        const Ink ink = inkInside(*image, 2);
        ASSERT_GE(ink.right, ink.left);
        // The right side is the index of an inked pixel, so 1 is added to reach its far edge. Ink
        // from 12 to 32 gives (12 + 32 + 1) / 2 = 22.5, the middle of 45.
        EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, 22.5, 1.0);
        const double textHeight =
            fnd::TextMeasurer::shared()->sizeOfString(code, fnd::Font::systemFontOfSize(15)).height;
        // For a text height of 18 the band runs from 6 to 24, and one more pixel is allowed on
        // either side for rounding.
        EXPECT_GE(ink.top, std::floor((30 - textHeight) / 2) - 1);
        EXPECT_LE(ink.bottom, std::ceil((30 + textHeight) / 2) + 1);
    }
}

// Six threads ask for the logo of one new bank at once, and pointer equality shows that they share
// a single picture. The black logo is a separate picture, also kept after its first use.
TEST_F(BankBadgeTest, LogosAreTheBadgeInTintAndInBlackMadeOnce) {
    // The tint has to be set before the first request, because the picture is kept once it has
    // been drawn.
    BadgeBank::setTintColor(cg::Color(0, 0, 1, 1));
    const auto bank = BadgeBank::bankWithBankCode(std::string("c"), std::string("n"), 3);
    bank->setCountryCode(std::string("US"));
    std::vector<std::shared_ptr<cg::Image>> seen(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The vector already has its full size and each thread writes its own element, so the
        // results need no lock.
        threads.emplace_back([&, i] { seen[i] = bank->image(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(seen[0]);
    for (const auto& image : seen) {
        EXPECT_EQ(image.get(), seen[0].get());
    }
    EXPECT_GT(seen[0]->pixelAt(0, 15).blue, 200);
    const auto black = bank->imageForWhiteInterface();
    ASSERT_TRUE(black);
    EXPECT_NE(black.get(), seen[0].get());
    EXPECT_EQ(bank->imageForWhiteInterface().get(), black.get());
    const auto edge = black->pixelAt(0, 15);
    // Black and clear pixels both have little blue, so the alpha check is needed to show that the
    // edge was painted.
    EXPECT_GT(edge.alpha, 60);
    EXPECT_LT(edge.blue, 60);
    // The tint colour is static, so the pure blue of this test would otherwise carry over to later
    // tests in the process.
    BadgeBank::setTintColor(cg::Color(0, 122.0 / 255, 1, 1));
}

}  // namespace
}  // namespace orv
