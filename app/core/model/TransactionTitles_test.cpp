/*
 * Checks the texts and pictures a transaction shows: titles by kind, the details line, register,
 * import and width-fitted titles, row icons and reminder pictures. The tests build records with
 * the fixture's helpers, give them accounts, split lines, a payee or a note, and compare what the
 * record answers. Custom pictures take two steps that must share one name: a PNG is written to the
 * provider's image path, and a category or account is given that name. Expected kind names come
 * from TransactionType itself, so they follow the language in use.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/TransactionTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/ImageContext.h"

namespace orv {
namespace {

class TransactionTitlesTest : public testing::TransactionFixture {
protected:
    std::string kindName(int32_t kind) { return TransactionType::nameForIdentifier(kind); }

    // Writes a picture of one opaque colour. The green value 160 is what the reminder test later
    // looks for in the middle of the drawn circle, so the two must change together. The file name
    // gets the ".png" ending here, while categories and accounts hold the bare name.
    void writeCustomIcon(const std::string& name, int width, int height) {
        auto icon = cg::Image::imageWithPixels(
            width, height, std::vector<cg::Pixel>(size_t(width * height), {30, 160, 60, 255}));
        // In a void helper a failed ASSERT ends just the helper. The calling test goes on and then
        // fails at its own picture checks.
        ASSERT_TRUE(
            fnd::FileManager::defaultManager()
                .writeAtomically(*provider_->getFullGuideImagePath(name + ".png"), icon->pngData())
                .ok());
    }
    // An empty image name is a valid argument: it makes a category without a picture, which the
    // fallback test needs.
    std::shared_ptr<Categories> iconCategory(const std::string& imageName) {
        auto made = category("Icon " + imageName);
        made->setImageName(imageName);
        return made;
    }
    // A name no other test uses: the reminder pictures are cached for the process.
    static std::string freshIconName() { return "icon-" + fnd::makeUUIDString(); }

    // The four colour components differ from one another, so a test can tell which of them a title
    // changed: fading must replace the alpha 0.8 and leave the blue 0.6.
    fnd::TextAttributes attributes{.font = fnd::Font::systemFontOfSize(10),
                                   .foregroundColor = fnd::Color{0.2, 0.4, 0.6, 0.8}};
};

// MARK: Titles

TEST_F(TransactionTitlesTest, TransferTitlesShowDotsForAMissingSide) {
    auto cash = account("Cash");
    auto savings = account("Savings");
    auto bank = bankBoundAccount("Bank");
    auto unnamed = account("");
    // Each side of a transfer has two places, the record's own account and the online one. In
    // "Cash > Bank" the source has both and the own account wins, while the destination falls back
    // to the online one. The last row shows that an account with an empty name counts as a missing
    // side and also gives dots.
    struct Case {
        std::shared_ptr<Balance> source, obSource, destination, obDestination;
        std::string title;
    } cases[] = {
        {cash, nullptr, savings, nullptr, "Cash > Savings"},
        {nullptr, bank, savings, nullptr, "Bank > Savings"},
        {cash, bank, nullptr, bank, "Cash > Bank"},
        {nullptr, nullptr, savings, nullptr, "... > Savings"},
        {nullptr, nullptr, nullptr, nullptr, "... > ..."},
        {unnamed, nullptr, cash, nullptr, "... > Cash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto record = ofKind(Transaction::kTransfer);
        record->setCashFlow(c.source);
        record->setObCashFlow(c.obSource);
        record->setSecondCashFlow(c.destination);
        record->setObSecondCashFlow(c.obDestination);
        EXPECT_EQ(record->titleString(), c.title);
        // The attributed title may add colours but must spell the same text as the plain one.
        EXPECT_EQ(record->attributedTitleString(attributes).string(), c.title);
    }
}

TEST_F(TransactionTitlesTest, TitlesOfTheOtherKinds) {
    auto cash = account("Cash");
    auto house = account("House");
    auto loan = account("Loan");
    // Kinds 3, 4 and 8 are titled by the asset account, and 5 and 6 by the liability. Kind 7 takes
    // the cash account first and then the liability, even when an asset is set as well. When the
    // account a kind asks for is missing the title is empty, as for kind 4, which does not fall
    // back to Cash.
    struct Case {
        int32_t kind;
        std::shared_ptr<Balance> cashFlow, assets, liabilities;
        std::string title;
    } cases[] = {
        {3, cash, house, nullptr, "House"},    {4, cash, nullptr, nullptr, ""},
        {5, cash, nullptr, loan, "Loan"},      {6, cash, nullptr, loan, "Loan"},
        {7, cash, house, loan, "Cash"},        {7, nullptr, house, loan, "Loan"},
        {8, nullptr, house, nullptr, "House"}, {8, nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto record = ofKind(c.kind);
        record->setCashFlow(c.cashFlow);
        record->setAssets(c.assets);
        record->setLiabilities(c.liabilities);
        EXPECT_EQ(record->titleString(), c.title);
    }
    // Income takes its title from the split lines, joined by a comma in line order.
    auto split = ofKind(Transaction::kIncome);
    line(*split, category("Salary"), 1);
    line(*split, category("Bonus"), 1);
    EXPECT_EQ(split->titleString(), "Salary, Bonus");
}

// A bank-loaded transfer draws a side known only by its bank account faded.
TEST_F(TransactionTitlesTest, OnlineOnlySidesAreDrawnAtAlphaThreeTenths) {
    auto record = ofKind(Transaction::kTransfer);
    record->setImportType(Transaction::kImportOnlineBanking);
    record->setObCashFlow(bankBoundAccount("Bank"));
    record->setSecondCashFlow(account("Savings"));

    const fnd::AttributedString title = record->attributedTitleString(attributes);
    const auto runs = title.runs();
    // The separator belongs to the second run, so the faded part ends exactly with the bank
    // account's name.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(title.attributedSubstringFromRange(runs[0].range).string(), "Bank");
    // The alpha is replaced, not multiplied: 0.8 becomes 0.3 and not 0.24. The other components
    // and the font are kept.
    EXPECT_EQ(runs[0].attributes.foregroundColor->alpha, 0.3);
    EXPECT_EQ(runs[0].attributes.foregroundColor->blue, 0.6);
    EXPECT_EQ(runs[0].attributes.font, attributes.font);
    EXPECT_EQ(title.attributedSubstringFromRange(runs[1].range).string(), " > Savings");
    EXPECT_EQ(runs[1].attributes, attributes);

    // The accounts stay the same and just the import type changes, so the single run shows that
    // the import type decides the fading.
    record->setImportType(Transaction::kImportCSV);
    EXPECT_EQ(record->attributedTitleString(attributes).runs().size(), 1u)
        << "only bank-loaded records fade a side";
}

TEST_F(TransactionTitlesTest, DetailsLineJoinsCheckNumberPayeeAndNote) {
    auto payee = keep(Payee::create());
    payee->setName("Grocer");
    // The parts come in a fixed order with one space between those present. An empty check number
    // gives no "#", and an absent part leaves no extra space.
    struct Case {
        const char* check;
        bool withPayee;
        const char* note;
        const char* details;
    } cases[] = {
        {"12", false, "weekly shop", "#12 weekly shop"},
        {"", true, "", "Grocer"},
        {"12", true, "weekly", "#12 Grocer weekly"},
        {"", false, "note", "note"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        auto record = ofKind(Transaction::kExpense);
        record->setCheckNumber(c.check);
        record->setPayee(c.withPayee ? payee : nullptr);
        record->setDescription(c.note);
        EXPECT_EQ(record->descriptionStringForTitle(), c.details);
    }
    auto multiline = ofKind(Transaction::kExpense);
    // The text mixes the three line-break forms. The pair "\r\n" must count as one break, or "two"
    // and "three" would be two spaces apart.
    multiline->setDescription("one\ntwo\r\nthree\rfour");
    EXPECT_EQ(multiline->reportDescriptionStringForTitle(), "one two three four");
}

// In a register an opening balance is titled by its kind, as are asset and liability movements
// seen from their own asset or liability account.
TEST_F(TransactionTitlesTest, RegisterTitles) {
    auto cash = account("Cash");
    auto house = account("House");
    auto opening = ofKind(Transaction::kOpeningBalance, 100);
    opening->setCashFlow(cash);
    // The plain title still names the account. The register and watch titles replace it with the
    // name of the kind.
    EXPECT_EQ(opening->titleString(), "Cash");
    EXPECT_EQ(opening->titleStringForBalanceWithAttributes(attributes).string(), kindName(7));
    EXPECT_EQ(opening->titleStringForWatch(), kindName(7));

    auto intoHouse = ofKind(Transaction::kAssetIn, 5);
    intoHouse->setCashFlow(cash);
    intoHouse->setAssets(house);
    // The same movement is titled by what lies on the other side: seen from the house it shows the
    // kind's name, and seen from cash it shows the house.
    EXPECT_EQ(intoHouse->titleStringForBalance(house, attributes).string(), kindName(3));
    EXPECT_EQ(intoHouse->titleStringForBalance(cash, attributes).string(), "House");

    // Without a split line this expense has no title of its own, and without a note it has no
    // details line either, so the kind's name is the last resort.
    auto bare = ofKind(Transaction::kExpense, 5);
    EXPECT_EQ(bare->titleStringForBalanceWithAttributes(attributes).string(), kindName(0));
    EXPECT_EQ(bare->titleStringForWatch(), kindName(0));
    bare->setDescription("note");
    EXPECT_EQ(bare->titleStringForBalanceWithAttributes(attributes).string(), "")
        << "an empty title with a details line stays empty";
    // Unlike the register title, the watch title puts the details line in the place of the missing
    // title.
    EXPECT_EQ(bare->titleStringForWatch(), "note");
}

TEST_F(TransactionTitlesTest, TitleWithDescriptionAndImportTitles) {
    auto payee = keep(Payee::create());
    payee->setName("Grocer");
    // The rows cover the four combinations of title and details: both give "title (details)", one
    // alone stands without parentheses, and neither gives the kind's name.
    struct Case {
        const char* name;
        bool withLine, withPayee;
        const char* note;
        std::string titled;
    } cases[] = {
        {"both", true, false, "weekly", "Food (weekly)"},
        {"title only", true, false, "", "Food"},
        {"details only", false, true, "", "Grocer"},
        {"neither", false, false, "", kindName(0)},
    };
    auto food = category("Food");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = ofKind(Transaction::kExpense);
        if (c.withLine) {
            line(*record, food, 1);
        }
        record->setPayee(c.withPayee ? payee : nullptr);
        record->setDescription(c.note);
        EXPECT_EQ(record->titleStringWithDescription(attributes).string(), c.titled);
    }

    // The import title is built up step by step on one record: nothing to show gives no value,
    // then the note is used, then the payee takes precedence over the note, and at last a split
    // line switches the import title off.
    auto imported = ofKind(Transaction::kExpense);
    imported->setTransactionClassType(Transaction::kClassImported);
    EXPECT_FALSE(imported->titleStringForImport());
    imported->setDescription("CARD 1234");
    EXPECT_EQ(imported->titleStringForImport(), std::optional<std::string>("CARD 1234"));
    imported->setPayee(payee);
    EXPECT_EQ(imported->titleStringForImport(), std::optional<std::string>("Grocer"));
    // The width-fitted title uses the import title alone. The width of 500 is ample, so the note
    // "CARD 1234" is left out by rule and not for lack of room.
    EXPECT_EQ(imported->titleStringForWidth(500, attributes).string(), "Grocer");
    line(*imported, food, 1);
    EXPECT_FALSE(imported->titleStringForImport()) << "a categorised line has its own title";
    auto typed = ofKind(Transaction::kExpense);
    typed->setDescription("typed");
    EXPECT_FALSE(typed->titleStringForImport()) << "only imported records";
}

// The details line is fitted after the title within the width (fixed-width measurer).
TEST_F(TransactionTitlesTest, WidthFittedTitles) {
    auto record = ofKind(Transaction::kExpense);
    line(*record, category("Food"), 1);
    record->setDescription("weekly shop at the market");

    const fnd::AttributedString wide = record->titleStringForWidth(2000, attributes);
    EXPECT_EQ(wide.string(), "Food (weekly shop at the market)");
    // Title and details share one set of attributes, so no run boundary may appear between them.
    EXPECT_EQ(wide.runs().size(), 1u);
    const std::string narrow = record->titleStringForWidth(80, attributes).string();
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // The exact cut is left open; the next check merely asks that something was shortened.
    EXPECT_EQ(narrow.rfind("Food", 0), 0u) << narrow;
    EXPECT_LT(narrow.size(), wide.string().size());
    // The title is kept whole even when it cannot fit. At width 1 the details vanish together with
    // their parentheses.
    EXPECT_EQ(record->titleStringForWidth(1, attributes).string(), "Food");

    auto untitled = ofKind(Transaction::kExpense);
    untitled->setDescription("only a note");
    EXPECT_EQ(untitled->titleStringForWidth(2000, attributes).string(), "only a note");
    untitled->setDescription("");
    EXPECT_EQ(untitled->titleStringForWidth(2000, attributes).string(), kindName(0));

    auto opening = ofKind(Transaction::kOpeningBalance);
    opening->setCashFlow(account("Cash"));
    opening->setDescription("start");
    // With no account given the opening balance is still titled by its kind and not as "Cash", and
    // the note is fitted behind it.
    EXPECT_EQ(opening->titleStringForBalance(nullptr, 2000, attributes).string(),
              kindName(7) + " (start)");
}

// MARK: Icons

TEST_F(TransactionTitlesTest, TheLargestLineChoosesTheIconAndTiesGoToTheLowerIndex) {
    // The sums are compared with their signs: in {-4, -2} the second line wins because -2 is
    // larger, though 4 is the larger amount. In {1, 7, 7, 3} the first of the two sevens, index 1,
    // is kept, so an equal later line must not replace the earlier one.
    struct Case {
        std::vector<double> sums;
        size_t chosen;
    } cases[] = {
        {{10, 10}, 0}, {{5, 10}, 1}, {{10, 5, 10}, 0}, {{1, 7, 7, 3}, 1}, {{-4, -2}, 1},
    };
    for (const Case& c : cases) {
        auto record = ofKind(Transaction::kExpense);
        for (size_t i = 0; i < c.sums.size(); ++i) {
            // Each line's picture name carries its index, so the returned name tells which line
            // was chosen.
            line(*record, iconCategory("ic" + std::to_string(i)), c.sums[i]);
        }
        EXPECT_EQ(record->imageNameForNotification(), "ic" + std::to_string(c.chosen));
    }
}

TEST_F(TransactionTitlesTest, ReminderImageNamesFallBackToTheKinds) {
    auto expense = ofKind(Transaction::kExpense);
    // The line exists but its category has no picture name, so the name falls through to the
    // kind's own.
    line(*expense, iconCategory(""), 5);
    EXPECT_EQ(expense->imageNameForNotification(), "expense");
    EXPECT_EQ(ofKind(Transaction::kTransfer)->imageNameForNotification(), "exchange");

    // A liability payment takes the picture name of its liability account before that of its kind.
    auto payment = ofKind(Transaction::kLiabilityPayment);
    auto loan = account("Loan");
    loan->setImageName("463");
    payment->setLiabilities(loan);
    EXPECT_EQ(payment->imageNameForNotification(), "463");

    // Without a type object the identifier reads as expense, and the picture name follows the
    // identifier. The name shown on the watch needs the object itself and stays empty.
    auto typeless = ofKind(Transaction::kExpense);
    typeless->setTransactionType(nullptr);
    EXPECT_EQ(typeless->transactionTypeIdentifier(), Transaction::kExpense);
    EXPECT_EQ(typeless->imageNameForNotification(), "expense");
    EXPECT_EQ(typeless->titleStringForWatch(), "") << "no type, no name";
}

TEST_F(TransactionTitlesTest, RowIconsAreBuiltInPicturesOrCustomCircles) {
    const std::string custom = freshIconName();
    // The sides differ on purpose: a 60 by 40 source must still come out as a square row icon of
    // 28 by 28.
    writeCustomIcon(custom, 60, 40);

    // Built-in pictures are templates, which the rows draw in their tint; custom pictures keep
    // their colours.
    auto builtIn = ofKind(Transaction::kExpense);
    auto category = iconCategory("455");
    line(*builtIn, category, 5);
    cg::ImagePtr icon = builtIn->transactionImage();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (fnd::Size{30, 30}));
    EXPECT_EQ(icon->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    // The row reuses the category's own bitmap, so the icon differs from it at most in size and
    // rendering mode.
    EXPECT_EQ(icon->bitmap(), category->image()->bitmap());

    auto customised = ofKind(Transaction::kExpense);
    line(*customised, iconCategory(custom), 5);
    icon = customised->transactionImage(true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (fnd::Size{28, 28}));
    EXPECT_NE(icon->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);

    // An opening balance has no split line here, so its picture comes from the cash account.
    auto account28 = ofKind(Transaction::kOpeningBalance);
    auto cash = account("Cash");
    cash->setImageName(custom);
    account28->setCashFlow(cash);
    ASSERT_TRUE(account28->transactionImage());
    EXPECT_EQ(account28->transactionImage()->size(), (fnd::Size{28, 28}));

    // Nothing to show: the kind's picture, as a template.
    for (auto record : {ofKind(Transaction::kExpense), ofKind(Transaction::kTransfer)}) {
        icon = record->transactionImage();
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->bitmap(), record->transactionType()->image()->bitmap());
        EXPECT_EQ(icon->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    }
}

// Reminder pictures: built-in icons with a 30-point margin in black; custom pictures as circles
// of at most 100 points with a margin of half their height; cached by name.
TEST_F(TransactionTitlesTest, ReminderPicturesAreDrawnOnceAndCachedByName) {
    const double scale = cg::ImageContext::mainScreenScale();
    // A missing or unreadable picture gives an empty size, so the comparison fails with a message
    // instead of reading through a null image.
    auto sizeOf = [](const std::optional<fnd::Data>& png) {
        cg::ImagePtr image = png ? cg::Image::imageWithData(*png) : nullptr;
        return image ? fnd::Size{double(image->pixelWidth()), double(image->pixelHeight())}
                     : fnd::Size{};
    };
    auto expense = ofKind(Transaction::kExpense);
    std::optional<fnd::Data> builtIn = expense->notificationDisplayedImage();
    ASSERT_TRUE(builtIn);
    // A built-in picture of 30 points with a margin of 30 on both sides makes 90 points. PNG sizes
    // are in pixels, hence the screen scale.
    EXPECT_EQ(sizeOf(builtIn), (fnd::Size{90 * scale, 90 * scale}));
    cg::ImagePtr drawn = cg::Image::imageWithData(*builtIn);
    const cg::Pixel corner = drawn->pixelAt(2, 2);
    EXPECT_EQ(corner.alpha, 0) << "the margin is transparent";

    // The height decides the size. 200x100 gives a circle of 100 with margins of 50, so 200 in
    // all. 60x40 gives 40 with margins of 20, so 80.
    struct Case {
        int width, height;
        double side;  // of the whole picture, in points
    } cases[] = {{200, 100, 200}, {60, 40, 80}, {100, 100, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string name = freshIconName();
        writeCustomIcon(name, c.width, c.height);
        auto record = ofKind(Transaction::kExpense);
        line(*record, iconCategory(name), 1);
        std::optional<fnd::Data> picture = record->notificationDisplayedImage();
        ASSERT_TRUE(picture);
        EXPECT_EQ(sizeOf(picture), (fnd::Size{c.side * scale, c.side * scale}));
        cg::ImagePtr image = cg::Image::imageWithData(*picture);
        const fnd::Size pixels{double(image->pixelWidth()), double(image->pixelHeight())};
        EXPECT_EQ(image->pixelAt(int(pixels.width / 2), int(pixels.height / 2)).green, 160)
            << "the picture keeps its colours in the middle";
        // The middle of the top edge lies in the margin, so it must be transparent even though the
        // source picture is opaque.
        EXPECT_EQ(image->pixelAt(int(pixels.width / 2), 1).alpha, 0);

        // Cached: the file may go, the picture stays.
        std::filesystem::remove(*provider_->getFullGuideImagePath(name + ".png"));
        EXPECT_EQ(record->notificationDisplayedImage(), picture);
    }
}

// Reminders of several records with one icon asked at once get one picture.
TEST_F(TransactionTitlesTest, ConcurrentRemindersShareOnePicture) {
    const std::string name = freshIconName();
    writeCustomIcon(name, 50, 50);
    auto icon = iconCategory(name);
    std::vector<std::shared_ptr<Transaction>> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(ofKind(Transaction::kExpense));
        line(*records.back(), icon, 1);
    }
    // The results are sized before the threads start, so each thread writes its own slot and the
    // vector never moves. The index is captured by value, because the loop variable changes while
    // the threads run. The slots are read after all joins.
    std::vector<std::optional<fnd::Data>> pictures(records.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < records.size(); ++i) {
        threads.emplace_back([&, i] { pictures[i] = records[i]->notificationDisplayedImage(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& picture : pictures) {
        ASSERT_TRUE(picture);
        EXPECT_EQ(*picture, *pictures.front());
    }
}

TEST_F(TransactionTitlesTest, NoPictureIsCachedWhenNothingHasTheImage) {
    const std::string name = freshIconName();
    auto record = ofKind(Transaction::kExpense);
    line(*record, iconCategory(name), 1);
    EXPECT_FALSE(record->notificationDisplayedImage());

    // The same name is used for the failed and the successful call. If the first miss had been
    // cached, the file written here would not be noticed.
    writeCustomIcon(name, 40, 40);
    EXPECT_TRUE(record->notificationDisplayedImage()) << "a later call tries again";
}

}  // namespace
}  // namespace orv
