#include "platform/ui/StandInSharing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

// A sheet over a window's root controller offering one exported file ("Report 1.csv", a name
// with a space as exports have), with the stand-in's targets installed for the test.
class StandInSharingTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        StandInSharing::install();
        exported = root() / "tmp" / "Report 1.csv";
        std::filesystem::create_directories(exported.parent_path());
        std::ofstream(exported, std::ios::binary) << "date,amount\n2024-01-05,-4.20\n";
        sheet = create<ActivityViewController>(std::vector<std::shared_ptr<ActivityItemSource>>{
            std::make_shared<FixedActivityItem>(ActivityItem::fileURL(exported))});
        sheet->setCompletionHandler([this](const std::string& type, bool done) {
            completions.push_back(type + (done ? "+" : "-"));
        });
        presenter = create<ViewController>();
        window = create<Window>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        presenter->presentViewController(sheet, false, nullptr);
        testing::runUntilIdle();
    }
    void TearDown() override {
        ActivityViewController::setShareTargets({});
        MailComposeViewController::setCanSendMail(false);
        SandboxTest::TearDown();
    }

    testing::EnvironmentScope scope;
    std::filesystem::path exported;
    std::vector<std::string> completions;
    std::shared_ptr<ActivityViewController> sheet;
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<Window> window;
};

// Saving copies the file whole into Documents and says where; a second save of the same file
// takes a free name beside the first; Done closes the sheet as completed.
TEST_F(StandInSharingTest, SavingCopiesIntoDocumentsUnderAFreeNameAndSaysWhere) {
    ASSERT_NE(testing::findView("share.saveToDocuments"), nullptr);
    ASSERT_NE(testing::findView("share.mail"), nullptr);
    testing::tap("share.saveToDocuments");
    testing::runUntilIdle();
    EXPECT_EQ(sheet->statusText(), "Saved to Documents/Report 1.csv");
    const auto first = fnd::FileManager::defaultManager().contentsOfFile(
        fnd::Sandbox::documents() / "Report 1.csv");
    const auto original = fnd::FileManager::defaultManager().contentsOfFile(exported);
    ASSERT_TRUE(first.ok() && original.ok());
    EXPECT_EQ(first.value(), original.value());

    testing::tap("share.saveToDocuments");
    testing::runUntilIdle();
    EXPECT_EQ(sheet->statusText(), "Saved to Documents/Report 1 (2).csv");
    EXPECT_TRUE(std::filesystem::exists(fnd::Sandbox::documents() / "Report 1 (2).csv"));

    testing::tap("share.close");
    testing::runUntilIdle();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(completions, std::vector<std::string>{"activity.saveToFiles+"});
}

// A file that is gone by the time of the save is reported and nothing is written.
TEST_F(StandInSharingTest, AFileGoneBeforeTheSaveIsReported) {
    std::filesystem::remove(exported);
    testing::tap("share.saveToDocuments");
    testing::runUntilIdle();
    EXPECT_EQ(sheet->statusText().rfind("Could not save: ", 0), 0u) << sheet->statusText();
    EXPECT_FALSE(std::filesystem::exists(fnd::Sandbox::documents() / "Report 1.csv"));
    EXPECT_EQ(presenter->presentedViewController(), sheet);
}

// Without a mail account the sheet says so; with one the composer opens over the sheet with the
// file attached, and its sending closes both.
TEST_F(StandInSharingTest, MailGoesThroughTheComposerWhenTheDeviceCanSend) {
    testing::tap("share.mail");
    testing::runUntilIdle();
    EXPECT_EQ(sheet->statusText(), "No mail account is set up on this device.");

    MailComposeViewController::setCanSendMail(true);
    testing::tap("share.mail");
    testing::runUntilIdle();
    auto composer = std::dynamic_pointer_cast<MailComposeViewController>(
        sheet->presentedViewController());
    ASSERT_NE(composer, nullptr);
    ASSERT_EQ(composer->attachments().size(), 1u);
    EXPECT_EQ(composer->attachments()[0].fileName, "Report 1.csv");
    EXPECT_TRUE(composer->finish(MailComposeResult::Sent));
    testing::runUntilIdle();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(completions, std::vector<std::string>{"activity.mail+"});
}

}  // namespace
}  // namespace ui
