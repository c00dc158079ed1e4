/*
 * Drives the share sheet in two ways: asked directly through performActivity, and as a presented
 * controller whose installed targets are tapped. The direct tests give it sources and compare what
 * each activity received. The target tests share a fixture that installs two targets, presents a
 * sheet and keeps one target's finish callback, so a test decides when that delivery ends.
 * Completions are logged as the activity type followed by "+" for completed or "-" for not, so one
 * string comparison checks both arguments.
 */
#include "platform/ui/ActivityViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

// A source that answers each activity with its name and gives a subject to one activity.
class NamingSource : public ActivityItemSource {
public:
    NamingSource(std::string name, std::string subjectFor)
        : name_(std::move(name)), subjectFor_(std::move(subjectFor)) {}
    ActivityItem activityViewControllerPlaceholderItem(ActivityViewController&) override {
        return ActivityItem::text(name_);
    }
    ActivityItem activityViewControllerItemForActivityType(ActivityViewController&,
                                                           const std::string& type) override {
        // Noted before answering, so the size counts item requests; placeholder and subject
        // requests leave it alone.
        asked.push_back(type);
        return ActivityItem::text(name_ + "@" + type);
    }
    std::optional<std::string> activityViewControllerSubjectForActivityType(
        ActivityViewController&, const std::string& type) override {
        if (type != subjectFor_) {
            return std::nullopt;
        }
        return name_ + " subject";
    }
    std::vector<std::string> asked;

private:
    std::string name_;
    std::string subjectFor_;
};

TEST(ActivityViewControllerTest, AnActivityGetsEverySourcesItemAndTheFirstSubject) {
    // The first source has a subject for print, the second for mail. Mail must therefore pass over
    // the first source's nullopt to reach "b subject", print takes "a subject", and copying finds
    // none.
    auto first = std::make_shared<NamingSource>("a", kActivityTypePrint);
    auto second = std::make_shared<NamingSource>("b", kActivityTypeMail);
    auto sheet = std::make_shared<ActivityViewController>(
        std::vector<std::shared_ptr<ActivityItemSource>>{first, second});
    std::vector<std::string> completed;
    sheet->setCompletionHandler([&](const std::string& type, bool done) {
        completed.push_back(type + (done ? "+" : "-"));
    });

    EXPECT_EQ(sheet->placeholderItems(),
              (std::vector<ActivityItem>{ActivityItem::text("a"), ActivityItem::text("b")}));
    const auto mail = sheet->performActivity(kActivityTypeMail);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->items, (std::vector<ActivityItem>{ActivityItem::text("a@activity.mail"),
                                                      ActivityItem::text("b@activity.mail")}));
    EXPECT_EQ(mail->subject, "b subject");
    EXPECT_EQ(sheet->performActivity(kActivityTypePrint)->subject, "a subject");
    EXPECT_EQ(sheet->performActivity(kActivityTypeCopyToPasteboard)->subject, std::nullopt);

    // An activity the sheet does not offer reaches no source.
    EXPECT_FALSE(sheet->performActivity("activity.unknown"));
    // The three requests come from mail, print and copy; the unknown type adds no request, no
    // delivery and no completion.
    EXPECT_EQ(first->asked.size(), 3u);
    EXPECT_EQ(sheet->deliveries().size(), 3u);
    EXPECT_EQ(completed, (std::vector<std::string>{"activity.mail+", "activity.print+",
                                                   "activity.copyToPasteboard+"}));
}

// Reserved and non-ASCII bytes become % and two hex digits: the space gives %20, # gives %23, and
// é, two bytes in UTF-8, gives %C3%A9. Slashes and dots stay as they are.
TEST(ActivityViewControllerTest, FileUrlsAreAbsoluteAndEncoded) {
    const struct {
        std::string path;
        std::string url;
    } cases[] = {
        {"/tmp/report.csv", "file:///tmp/report.csv"},
        {"/tmp/my report #1.qif", "file:///tmp/my%20report%20%231.qif"},
        {"/tmp/Café.pdf", "file:///tmp/Caf%C3%A9.pdf"},
    };
    for (const auto& c : cases) {
        const auto item = ActivityItem::fileURL(c.path);
        EXPECT_EQ(item.kind, ActivityItem::Kind::FileURL);
        EXPECT_EQ(item.value, c.url);
    }
    // rfind from position 0 can match only at the start, so this is a prefix test. The rest
    // depends on the directory the test runs in and is not compared.
    EXPECT_EQ(ActivityItem::fileURL("relative.csv").value.rfind("file:///", 0), 0u);
    EXPECT_EQ(ActivityItem::bytes(fnd::Data::fromString("x")).data, fnd::Data::fromString("x"));
}

TEST(ActivityViewControllerTest, AFixedItemHandsEveryActivityTheSamePicture) {
    auto picture = cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, {1, 2, 3, 255}));
    ActivityViewController sheet({std::make_shared<FixedActivityItem>(ActivityItem::picture(picture))});
    ASSERT_EQ(sheet.placeholderItems().size(), 1u);
    EXPECT_EQ(sheet.placeholderItems()[0].kind, ActivityItem::Kind::Image);
    for (const auto& type : ActivityViewController::activityTypes()) {
        auto delivery = sheet.performActivity(type);
        ASSERT_TRUE(delivery);
        ASSERT_EQ(delivery->items.size(), 1u);
        // Compares shared pointers, so the very same image object must arrive, not an equal copy.
        EXPECT_EQ(delivery->items[0].image, picture);
    }
    EXPECT_EQ(sheet.deliveries().size(), ActivityViewController::activityTypes().size());
}

// Share targets installed for a test, taken away after it.
class ShareTargetsTest : public ::testing::Test {
protected:
    // The targets go in before the sheet is created, because they apply to sheets from then on.
    // The sheet is presented last, over a root that already sits in a visible window.
    void SetUp() override {
        ActivityViewController::ShareTarget save;
        save.activityType = kActivityTypeSaveToFiles;
        save.title = "Save As";
        save.identifier = "saveAs";
        // Plays a target with a dialog of its own: it records the delivery and returns without
        // answering, so the sheet stays busy until a test calls pending.
        save.perform = [this](const ActivityViewController::Delivery& delivery,
                              std::function<void(const ActivityViewController::ShareOutcome&)>
                                  finished) {
            received.push_back(delivery);
            pending = std::move(finished);
        };
        ActivityViewController::ShareTarget open;
        open.activityType = kActivityTypeOpenWithDefaultProgram;
        open.title = "Open";
        open.identifier = "open";
        // Answers before perform returns, so the sheet must cope with a target that finishes
        // inside the call.
        open.perform = [](const ActivityViewController::Delivery&,
                          std::function<void(const ActivityViewController::ShareOutcome&)> finished) {
            finished({true, ""});
        };
        ActivityViewController::setShareTargets({save, open});
        sheet = create<ActivityViewController>(std::vector<std::shared_ptr<ActivityItemSource>>{
            std::make_shared<FixedActivityItem>(ActivityItem::fileURL("/tmp/report.csv"))});
        sheet->setCompletionHandler([this](const std::string& type, bool done) {
            completions.push_back(type + (done ? "+" : "-"));
        });
        root = create<ViewController>();
        window = create<Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->presentViewController(sheet, false, nullptr);
        testing::runUntilIdle();
    }
    // The target list is static and outlives the fixture, while the save target captures this.
    // Left installed, it would reach later tests and point at a destroyed fixture.
    void TearDown() override { ActivityViewController::setShareTargets({}); }

    // Declared first, so it is built before the members below and destroyed after them; the sheet
    // and window members are released while it still exists.
    testing::EnvironmentScope scope;
    std::vector<ActivityViewController::Delivery> received;
    // Empty until "share.saveAs" is tapped; calling it earlier would throw std::bad_function_call.
    std::function<void(const ActivityViewController::ShareOutcome&)> pending;
    std::vector<std::string> completions;
    std::shared_ptr<ActivityViewController> sheet;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
};

// The sheet shows a button a target and Cancel; a target that answers later with where it
// saved leaves the sheet open saying so, Cancel turned Done; Done closes it and the completion
// hears the activity that completed.
TEST_F(ShareTargetsTest, ATargetThatSaysWhereKeepsTheSheetOpenUntilDone) {
    ASSERT_NE(testing::findView("share.saveAs"), nullptr);
    ASSERT_NE(testing::findView("share.open"), nullptr);
    // Held through the whole test: the later check for "Done" reads this same object, so the sheet
    // has to retitle its button, not replace it.
    auto close = std::dynamic_pointer_cast<Button>(testing::findView("share.close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->titleForState(ControlStates::Normal), "Cancel");

    testing::tap("share.saveAs");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].activityType, kActivityTypeSaveToFiles);
    EXPECT_EQ(received[0].items, std::vector<ActivityItem>{ActivityItem::fileURL("/tmp/report.csv")});
    // While the save dialog is open, another target waits.
    EXPECT_FALSE(sheet->chooseShareTarget("open"));
    pending({true, "Saved to /home/me/report.csv"});
    testing::runUntilIdle();
    EXPECT_EQ(sheet->statusText(), "Saved to /home/me/report.csv");
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(close->titleForState(ControlStates::Normal), "Done");
    EXPECT_TRUE(completions.empty());

    testing::tap("share.close");
    testing::runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(completions, std::vector<std::string>{"activity.saveToFiles+"});
}

// A dialog cancelled leaves the sheet as it was; a target that completes with nothing to say
// closes the sheet; Cancel closes it as not completed; a closed sheet takes nothing more.
TEST_F(ShareTargetsTest, CancelledDialogsKeepTheSheetAndQuietTargetsCloseIt) {
    testing::tap("share.saveAs");
    // The tap on "share.open" below works only if this answer also ended the under-way state,
    // since a busy sheet refuses other targets.
    pending({false, ""});
    EXPECT_EQ(sheet->statusText(), "");
    EXPECT_EQ(root->presentedViewController(), sheet);

    testing::tap("share.open");
    testing::runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(completions, std::vector<std::string>{"activity.openWithDefaultProgram+"});
    // The refusal comes before perform is reached, which is why received still holds just the
    // first delivery.
    EXPECT_FALSE(sheet->chooseShareTarget("saveAs"));
    EXPECT_EQ(received.size(), 1u);

    auto other = create<ActivityViewController>(std::vector<std::shared_ptr<ActivityItemSource>>{});
    // Appends to the same list as the fixture's sheet, so the check below looks at the last entry.
    other->setCompletionHandler([this](const std::string& type, bool done) {
        completions.push_back(type + (done ? "+" : "-"));
    });
    root->presentViewController(other, false, nullptr);
    testing::runUntilIdle();
    other->close();
    testing::runUntilIdle();
    // No target completed, so the type is empty and the flag false, which leaves just "-".
    EXPECT_EQ(completions.back(), "-");
    EXPECT_FALSE(other->chooseShareTarget("nothing"));
}

// Without targets (the headless form today) the sheet shows nothing of them.
TEST(ActivityViewControllerViewTest, WithoutTargetsTheSheetShowsNoButtons) {
    testing::EnvironmentScope scope;
    auto sheet = create<ActivityViewController>(std::vector<std::shared_ptr<ActivityItemSource>>{});
    // Asking for view() is enough to load it, without a window. The target list is empty here
    // because this test does not use the fixture, which clears its own targets.
    EXPECT_TRUE(sheet->view()->subviews().empty());
}

}  // namespace
}  // namespace ui
