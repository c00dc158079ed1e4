/*
 * Drives the provider against defaults suites written as JSON text and checks what a widget would
 * show. The two tables cover a widget with a chosen goal and one without: a row writes its suite,
 * asks a provider for the content, reduces it to one word with shown and then looks at the stored
 * default. The later tests keep one provider across several writes, count the lines on standard
 * error and let eight threads choose at once. The suite has to be written before the read that
 * depends on it.
 */
#include "extensions/widgets/data/GoalsWidgetDataProvider.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/shared/goals/GoalWidgetJSON.h"
#include "extensions/widgets/data/GoalIntent.h"
#include "extensions/widgets/data/testing/GoalsWidgetTestSupport.h"

namespace orv::widgets {
namespace {

using testing::goalJSON;

// The first and second goal of profile P1, and a second snapshot with G2's identifier.
const std::string kProviderGoals = "[" + goalJSON("G1", "P1", "Rent") + "," +
                                   goalJSON("G2", "P1", "Car") + "," +
                                   goalJSON("G2", "P1", "Car copy") + "]";
// The entry constants are bare members without outer braces, so that suiteOf can combine them
// freely and a row can leave one out.
const std::string kProviderGoalsEntry = R"("goalsArrayKey":{"$json":)" + kProviderGoals + "}";
// P2 is refused explicitly, which differs from a profile that has no entry.
const std::string kProviderGranted = R"("profilesPermissionKey":{"P1":true,"P2":false})";
const std::string kProviderCurrent = R"("currentProfileIdKey":"P1")";

// Joins members into one JSON object. The size test puts a comma before an entry only once
// something follows the opening brace: two entries A and B give {A,B}, and no entries give {}.
std::string suiteOf(std::initializer_list<std::string> entries) {
    std::string spec = "{";
    for (const std::string& entry : entries) {
        spec += (spec.size() > 1 ? "," : "") + entry;
    }
    return spec + "}";
}

// What a content shows, as one word for the tables: the goal's identifier and name, an
// information state, or "placeholder".
std::string shown(const GoalsWidgetContent& content) {
    // The goal is looked at first, so a content with both fields set would print as its goal; the
    // expectation inside makes such a content fail the test. It has to be an EXPECT, since an
    // ASSERT does not compile in a function that returns a value.
    if (content.goalModel) {
        EXPECT_FALSE(content.infoType);
        return content.goalModel->identifier + " " + content.goalModel->name;
    }
    if (!content.infoType) {
        return "placeholder";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when InfoType grows.
    switch (*content.infoType) {
        case InfoType::noGoals:
            return "noGoals";
        case InfoType::selectGoal:
            return "selectGoal";
        case InfoType::grantAccess:
            return "grantAccess";
    }
    // Reached only by a value outside the enumerators; no row expects this text, so it fails the
    // comparison.
    return "?";
}

class GoalsWidgetDataProviderTest : public testing::GoalsWidgetSuiteTest {};

// The rule for a widget the user configured with a goal.
TEST_F(GoalsWidgetDataProviderTest, AConfiguredWidgetShowsItsGoalOrWhyNot) {
    // The identifier and the profile are what the configuration holds; the suite is what the
    // application handed over.
    struct Case {
        const char* name;
        std::string suite;
        std::optional<std::string> identifier;
        std::optional<std::string> profileId;
        std::string shows;
    };
    // The rows follow the order of the decision: profile, then access, then the list. The row with
    // P2 configured while P1 is open has no permissions either, and it must still give the
    // placeholder; grantAccess there would mean that access was tested first. In the same way an
    // empty or unreadable list gives noGoals, while a readable list without the identifier gives
    // selectGoal.
    const Case cases[] = {
        {"no profile in the configuration", suiteOf({kProviderGoalsEntry, kProviderGranted,
                                                     kProviderCurrent}),
         "G1", std::nullopt, "placeholder"},
        {"no current profile", suiteOf({kProviderGoalsEntry, kProviderGranted}), "G1", "P1",
         "placeholder"},
        {"another profile is open", suiteOf({kProviderGoalsEntry, kProviderGranted,
                                             R"("currentProfileIdKey":"P2")"}),
         "G1", "P1", "placeholder"},
        {"the profile test comes before access", suiteOf({kProviderGoalsEntry, kProviderCurrent}),
         "G1", "P2", "placeholder"},
        {"no permissions at all", suiteOf({kProviderGoalsEntry, kProviderCurrent}), "G1", "P1",
         "grantAccess"},
        {"permission refused", suiteOf({kProviderGoalsEntry, kProviderCurrent,
                                        R"("profilesPermissionKey":{"P1":false})"}),
         "G1", "P1", "grantAccess"},
        {"permission as the text true", suiteOf({kProviderGoalsEntry, kProviderCurrent,
                                                 R"("profilesPermissionKey":{"P1":"true"})"}),
         "G1", "P1", "grantAccess"},
        {"permission as the number 1", suiteOf({kProviderGoalsEntry, kProviderCurrent,
                                                R"("profilesPermissionKey":{"P1":1})"}),
         "G1", "P1", "grantAccess"},
        {"permission of another profile only", suiteOf({kProviderGoalsEntry, kProviderCurrent,
                                                        R"("profilesPermissionKey":{"P2":true})"}),
         "G1", "P1", "grantAccess"},
        {"permissions not a dictionary", suiteOf({kProviderGoalsEntry, kProviderCurrent,
                                                  R"("profilesPermissionKey":["P1"])"}),
         "G1", "P1", "grantAccess"},
        {"found, fresh from the list", suiteOf({kProviderGoalsEntry, kProviderGranted,
                                                kProviderCurrent}),
         "G1", "P1", "G1 Rent"},
        {"two with one identifier: the first", suiteOf({kProviderGoalsEntry, kProviderGranted,
                                                        kProviderCurrent}),
         "G2", "P1", "G2 Car"},
        {"identifiers compare exactly", suiteOf({kProviderGoalsEntry, kProviderGranted,
                                                 kProviderCurrent}),
         "g1", "P1", "selectGoal"},
        {"deleted while others remain", suiteOf({kProviderGoalsEntry, kProviderGranted,
                                                 kProviderCurrent}),
         "G9", "P1", "selectGoal"},
        {"no identifier", suiteOf({kProviderGoalsEntry, kProviderGranted, kProviderCurrent}),
         std::nullopt, "P1", "selectGoal"},
        {"no goals handed over", suiteOf({kProviderGranted, kProviderCurrent}), "G1", "P1",
         "noGoals"},
        {"goals not JSON", suiteOf({kProviderGranted, kProviderCurrent,
                                    R"("goalsArrayKey":{"$bytes":"[{\"identifier\":"})"}),
         "G1", "P1", "noGoals"},
        {"one bad goal spoils the list",
         suiteOf({kProviderGranted, kProviderCurrent,
                  R"("goalsArrayKey":{"$json":[)" + goalJSON("G1", "P1", "Rent") + R"(,{"identifier":"G3"}]})"}),
         "G1", "P1", "noGoals"},
        {"goals stored as text", suiteOf({kProviderGranted, kProviderCurrent,
                                          R"("goalsArrayKey":"[]")"}),
         "G1", "P1", "noGoals"},
    };
    int row = 0;
    for (const Case& c : cases) {
        // Names the row in a failure message, since the rows share the same expectations.
        SCOPED_TRACE(c.name);
        // Gives the row a folder name of its own (row0, row1 and so on), so that what one row
        // stored is not there for the next.
        useDataFolder("row" + std::to_string(row++));
        writeSuite(c.suite);
        // What the configuration remembers of the goal is never shown.
        GoalIntent configured(c.identifier, "Old name");
        // The constructor takes only the identifier and the display string, so the profile is set
        // separately; none is passed on as none.
        configured.setProfileId(c.profileId);
        EXPECT_EQ(shown(provider()->chooseContent(&configured)), c.shows);
        // A configured widget never writes.
        EXPECT_FALSE(storedText("defaultGoalKey"));
    }
}

// The rule for a widget without a configured goal, and what it leaves as the remembered goal.
TEST_F(GoalsWidgetDataProviderTest, AnUnconfiguredWidgetShowsTheRememberedOrFirstGoal) {
    // The suite in which everything is in order; the rows that test the remembered goal differ
    // from it by a single added member.
    const std::string base = suiteOf({kProviderGoalsEntry, kProviderGranted, kProviderCurrent});
    // Adds a remembered goal to the base suite: the last character, its closing brace, is cut off
    // and the new member appended. Of the two braces at the end the first closes the $json wrapper
    // and the second the suite; the goal text brings its own.
    auto withDefault = [&](const std::string& goal) {
        return base.substr(0, base.size() - 1) + R"(,"defaultGoalKey":{"$json":)" + goal + "}}";
    };
    struct Case {
        const char* name;
        std::string suite;
        std::string shows;
        // The identifier of the stored default afterwards; "unchanged" when the stored bytes
        // must stay as they were (none stored stays none).
        std::string remembered;
    };
    // The row with "Car before" tells the stored snapshot from the list's: the widget shows "G2
    // Car", so the remembered goal only supplies the identifier and the fresh copy is shown, while
    // the stored bytes stay. G2 stored for P2 does not count although the list has a G2, because
    // the profile differs, and G1 replaces it. Without access or without goals a stored default is
    // left alone.
    const Case cases[] = {
        {"access refused", suiteOf({kProviderGoalsEntry, kProviderCurrent}), "grantAccess",
         "unchanged"},
        {"no current profile", suiteOf({kProviderGoalsEntry, kProviderGranted}), "grantAccess",
         "unchanged"},
        {"first time: the first goal", base, "G1 Rent", "G1"},
        {"the remembered goal is still handed over",
         withDefault(goalJSON("G2", "P1", "Car before")), "G2 Car", "unchanged"},
        {"the remembered goal is gone", withDefault(goalJSON("G9", "P1", "Boat")), "G1 Rent",
         "G1"},
        {"the remembered goal is of another profile", withDefault(goalJSON("G2", "P2", "Car")),
         "G1 Rent", "G1"},
        {"the remembered goal does not decode",
         base.substr(0, base.size() - 1) + R"(,"defaultGoalKey":{"$bytes":"{oops"}})", "G1 Rent",
         "G1"},
        {"no goals", suiteOf({kProviderGranted, kProviderCurrent}), "noGoals", "unchanged"},
        {"no goals, a remembered one of them",
         suiteOf({kProviderGranted, kProviderCurrent,
                  R"("defaultGoalKey":{"$json":)" + goalJSON("G1", "P1", "Rent") + "}"}),
         "noGoals", "unchanged"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useDataFolder("row" + std::to_string(row++));
        writeSuite(c.suite);
        // Read before the provider runs. It is none when the row stores no default, and two absent
        // values compare equal, so "unchanged" also proves that nothing was created.
        const auto before = storedText("defaultGoalKey");
        EXPECT_EQ(shown(provider()->chooseContent(nullptr)), c.shows);
        const auto after = storedText("defaultGoalKey");
        if (c.remembered == "unchanged") {
            EXPECT_EQ(after, before);
            // The checks below need a default that this call stored, so unchanged rows stop here.
            continue;
        }
        // A fatal check, because the next line dereferences the value.
        ASSERT_TRUE(after);
        // Decodes with the application's own strict reader, so a partly written snapshot fails
        // here.
        auto stored = GoalWidgetJSON::decodeGoalWidgetModel(*after);
        ASSERT_TRUE(stored) << *after;
        EXPECT_EQ(stored->identifier, c.remembered);
        // The remembered goal is shown from then on without another write.
        EXPECT_EQ(shown(provider()->chooseContent(nullptr)), c.shows);
        // Compares the raw text, so even a rewrite that changed only the formatting would be
        // noticed.
        EXPECT_EQ(storedText("defaultGoalKey"), after);
    }
}

// The application writes while a widget process holds the suite open: every read sees it.
TEST_F(GoalsWidgetDataProviderTest, EveryReadSeesTheApplicationsLatestWrite) {
    writeSuite(suiteOf({kProviderGoalsEntry, kProviderGranted, kProviderCurrent}));
    // One provider is kept through the three writes; a fresh one per read would not show whether
    // it holds on to old values.
    auto reader = provider();
    GoalIntent configured(std::string("G2"), "Car");
    configured.setProfileId("P1");
    EXPECT_EQ(shown(reader->chooseContent(&configured)), "G2 Car");
    // The new suite replaces the old one and lists only G1, so the configured G2 is gone while
    // another goal remains: selectGoal, not noGoals.
    writeSuite(suiteOf({R"("goalsArrayKey":{"$json":[)" + goalJSON("G1", "P1", "Rent") + "]}",
                        kProviderGranted, kProviderCurrent, R"("currentColorTheme":4)",
                        R"("currentLanguage":"de")"}));
    EXPECT_EQ(shown(reader->chooseContent(&configured)), "selectGoal");
    EXPECT_EQ(reader->currentColorTheme(), 4);
    EXPECT_EQ(reader->currentLanguage(), "de");
    writeSuite(suiteOf({kProviderGoalsEntry, kProviderCurrent,
                        R"("profilesPermissionKey":{"P1":false})"}));
    // G2 is back in the list, but P1 is now refused, and access is tested before the lookup.
    EXPECT_EQ(shown(reader->chooseContent(&configured)), "grantAccess");
    // The third suite has neither theme nor language, so the 4 and the "de" read before must not
    // linger.
    EXPECT_EQ(reader->currentColorTheme(), 0);
    EXPECT_FALSE(reader->currentLanguage());
}

// Each read of a list that does not decode writes one line; nothing else is written.
TEST_F(GoalsWidgetDataProviderTest, UndecodableDataIsOneLineOnTheConsolePerRead) {
    // The list is not JSON at all, while the dummy goal is valid JSON that lacks the fields of a
    // snapshot; the two give different messages.
    writeSuite(suiteOf({kProviderGranted, kProviderCurrent,
                        R"("goalsArrayKey":{"$bytes":"not json"})",
                        R"("dummyGoalModelKey":{"$json":{"identifier":"x"}})",
                        R"("defaultGoalKey":{"$bytes":""})"}));
    // Built before the capture starts, so only the four reads below can add to the captured text.
    auto reader = provider();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(reader->loadGoals().empty());
    // The lookup decodes the list again for itself, which accounts for the second of the two equal
    // lines.
    EXPECT_FALSE(reader->findGoal("G1"));
    EXPECT_FALSE(reader->loadDummyGoal());
    EXPECT_FALSE(reader->loadDefaultGoal());
    const std::string console = ::testing::internal::GetCapturedStderr();
    // The whole text is compared, so the order of the lines, their number and the absence of
    // further output are checked together.
    EXPECT_EQ(console,
              "Decode goals array error: the data is not valid JSON\n"
              "Decode goals array error: the data is not valid JSON\n"
              "Decode dummy goal error: the data is not a goal snapshot of this form\n"
              "Decode default goal error: the data is not valid JSON\n");
}

// Two timelines built at once each remember the first goal they read: the stored default is
// one whole snapshot, whichever wrote last.
TEST_F(GoalsWidgetDataProviderTest, TwoUnconfiguredWidgetsAtOnceLeaveOneWholeDefault) {
    writeSuite(suiteOf({kProviderGoalsEntry, kProviderGranted, kProviderCurrent}));
    // Sized before the threads start and not resized while they run; a thread writes only its own
    // element, so no lock is needed.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it; the vector by
        // reference because it outlives the joined threads.
        threads.emplace_back([&seen, i] {
            // A provider per thread stands for separate timelines, which share the suite but no
            // object.
            seen[i] = shown(GoalsWidgetDataProvider::make()->chooseContent(nullptr));
        });
    }
    // The results may be read only after every thread has ended.
    for (auto& thread : threads) {
        thread.join();
    }
    // The answer does not depend on timing: a thread that finds no default takes the first goal,
    // G1, and one that finds G1 stored looks it up in the list.
    for (const std::string& one : seen) {
        EXPECT_EQ(one, "G1 Rent");
    }
    auto stored = storedText("defaultGoalKey");
    ASSERT_TRUE(stored);
    // Decoding the text shows that the writes did not mix into each other.
    auto remembered = GoalWidgetJSON::decodeGoalWidgetModel(*stored);
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->identifier, "G1");
    EXPECT_EQ(remembered->name, "Rent");
}

}  // namespace
}  // namespace orv::widgets
