/*
 * Tests how the service picks its bundle and what it shows when a text or a bundle is lacking. The
 * first two tests work on a fixture bundle, passed in through the longer constructor, while the
 * last reads the widgets' own tables through the main bundle. Texts are partly fetched through the
 * representer, so its keys are tested along with the service.
 */
#include "extensions/widgets/data/WKLocalizationService.h"

#include <gtest/gtest.h>

#include "extensions/widgets/data/GoalsWidgetInfoTypeRepresenter.h"
#include "platform/foundation/Bundle.h"

namespace orv::widgets {
namespace {

const std::filesystem::path kLocalizationFixture =
    std::filesystem::path(ORVANE_WIDGETS_TESTDATA) / "LocalizationBundle";

// Makes a new bundle on each call, so no case shares one with another.
std::shared_ptr<const fnd::Bundle> localizationFixture() {
    return std::make_shared<const fnd::Bundle>(kLocalizationFixture);
}

// The application's language picks the texts, whatever the device's (English here).
TEST(WKLocalizationServiceTest, TheApplicationsLanguageChoosesTheTexts) {
    struct Case {
        std::optional<std::string> language;
        // The bundle's folder, relative to the fixture.
        std::string bundleFolder;
        // The fixture's texts end in the language of their table, so a match also shows which
        // table was read.
        std::string noGoals;
    };
    const Case cases[] = {
        {"de", "de.lproj", "Ziel hinzufügen (de)"},
        {"en", "en.lproj", "Add a goal (en)"},
        // No localisation of its own: the main bundle and its usual choice.
        {"fr", "", "Add a goal (en)"},
        {"../de", "", "Add a goal (en)"},
        // No language: the preferred localisation's folder.
        {std::nullopt, "en.lproj", "Add a goal (en)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.value_or("(none)"));
        const WKLocalizationService service(c.language, localizationFixture());
        EXPECT_EQ(service.language(), c.language);
        // Stops the test on a null bundle, which the next line would dereference.
        ASSERT_TRUE(service.bundle());
        // An empty folder name stands for the main bundle itself, so "fr" must give the fixture's
        // root, while "de" must give its "de.lproj".
        EXPECT_EQ(service.bundle()->bundlePath(), c.bundleFolder.empty()
                                                      ? kLocalizationFixture
                                                      : kLocalizationFixture / c.bundleFolder);
        EXPECT_EQ(GoalsWidgetInfoTypeRepresenter::text(InfoType::noGoals, service), c.noGoals);
        // Looked up with no default value: a key the table lacks is shown as itself.
        EXPECT_EQ(GoalsWidgetInfoTypeRepresenter::text(InfoType::grantAccess, service),
                  "WdigetGrantAccessHint");
        EXPECT_EQ(service.localizationResourceName(), "Localizable");
        EXPECT_EQ(service.localizationResourceExtension(), "strings");
    }
}

TEST(WKLocalizationServiceTest, AFolderThatDoesNotOpenShowsTheKeys) {
    std::filesystem::path asked;
    // The opener runs inside the constructor, so `asked` is already filled when it is checked. Its
    // null stands for a folder that was found but could not be opened.
    const WKLocalizationService broken("de", localizationFixture(),
                                       [&](const std::filesystem::path& folder) {
                                           asked = folder;
                                           return nullptr;
                                       });
    EXPECT_EQ(asked, kLocalizationFixture / "de.lproj");
    EXPECT_FALSE(broken.bundle());
    EXPECT_EQ(GoalsWidgetInfoTypeRepresenter::text(InfoType::selectGoal, broken), "SelectGoal");
    // The fixture has a German text for this key, so getting the key back shows that no other
    // bundle stepped in.
    EXPECT_EQ(GoalsWidgetInfoTypeRepresenter::text(InfoType::noGoals, broken),
              "WdigetNoGoalsText");
    EXPECT_FALSE(WKLocalizationService::openFolder(kLocalizationFixture / "missing.lproj"));
    // A path that exists but is no folder is refused like a missing one, since neither can be
    // listed.
    EXPECT_FALSE(WKLocalizationService::openFolder(kLocalizationFixture / "Info.plist"));
    EXPECT_TRUE(WKLocalizationService::openFolder(kLocalizationFixture / "de.lproj"));
}

// The widgets' own bundle carries every text in each of the application's languages.
TEST(WKLocalizationServiceTest, TheWidgetsBundleHasEveryTextInEveryLanguage) {
    // The keys must match the tables letter for letter: one spelled differently would come back as
    // itself and fail the last check of the loop.
    const char* keys[] = {"GoalsTitle", "WdigetAddGoalsHint", "GoalTitle",
                          "WdigetNoGoalsText", "SelectGoal", "WdigetGrantAccessHint"};
    for (const char* language : {"en", "de", "es", "fr", "ja"}) {
        // This constructor looks in the main bundle, so the widgets' real tables are tested here
        // and not the fixture.
        const WKLocalizationService service{std::string(language)};
        ASSERT_TRUE(service.bundle()) << language;
        // If a language had no folder, the main bundle would serve and could still supply texts in
        // another language; the folder's name rules that out.
        EXPECT_EQ(service.bundle()->bundlePath().filename(), std::string(language) + ".lproj");
        for (const char* key : keys) {
            SCOPED_TRACE(std::string(language) + " " + key);
            const std::string text = service.localizedString(key);
            EXPECT_FALSE(text.empty());
            // A key that the table lacks is returned unchanged, so a text equal to its key means a
            // missing entry.
            EXPECT_NE(text, key);
        }
    }
    // The loop accepts any text that is not its key, in whatever language; this pins one real
    // German text.
    EXPECT_EQ(WKLocalizationService(std::string("de")).localizedString("SelectGoal"),
              "Ziel auswählen");
}

}  // namespace
}  // namespace orv::widgets
