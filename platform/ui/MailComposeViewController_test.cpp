/*
 * Tests the scripted mail flag and the life of a composer from presentation to dismissal. The
 * fixture shows a root controller in a window, the test presents a filled composer from it and
 * calls finish() in place of the user, and the presenter records what it is told and dismisses the
 * composer. The run loop is driven until idle after presenting and after finishing, so that the
 * checks see the settled state.
 */
#include "platform/ui/MailComposeViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// A presenting screen that dismisses the composer when told how it ended, as a mail delegate
// must.
class Presenter : public MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                  MailComposeResult result,
                                                  const std::optional<fnd::Error>& error) override {
        results.push_back(result);
        errors.push_back(error);
        if (auto presenting = controller.presentingViewController()) {
            presenting->dismissViewControllerAnimated(true, nullptr);
        }
    }
    std::vector<MailComposeResult> results;
    std::vector<std::optional<fnd::Error>> errors;
};

class MailComposeViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = create<Window>(fnd::Rect{0, 0, 375, 667});
        root = create<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override { window->setHidden(true); }

    // Declared first, so that it is set up before the window and the root controller and destroyed
    // after them.
    testing::EnvironmentScope scope;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

TEST_F(MailComposeViewControllerTest, CanSendMailIsScriptedAndOffByDefault) {
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    MailComposeViewController::setCanSendMail(true);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    // The flag is a static that outlives the fixture, so this also leaves it off for tests that
    // run later in the same process.
    MailComposeViewController::setCanSendMail(false);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
}

TEST_F(MailComposeViewControllerTest, KeepsTheComposedMailAndEndsOnceAsTheUserChose) {
    struct Case {
        MailComposeResult result;
        std::optional<fnd::Error> error;
        bool errorReachesDelegate;
    };
    const fnd::Error failure("mail", 3,
                             {{fnd::kLocalizedDescriptionKey, fnd::Value("No network")}});
    // Saved comes with an error to show that finish() drops it; only the Failed case expects one
    // to reach the delegate.
    const std::vector<Case> cases = {
        {MailComposeResult::Sent, std::nullopt, false},
        {MailComposeResult::Cancelled, std::nullopt, false},
        {MailComposeResult::Saved, failure, false},
        {MailComposeResult::Failed, failure, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        // The composer holds its delegate weakly, so this local pointer is what keeps the
        // presenter alive until finish() calls it.
        auto presenter = std::make_shared<Presenter>();
        auto mail = create<MailComposeViewController>();
        mail->setMailComposeDelegate(presenter);
        mail->setToRecipients({"a@example.org"});
        mail->setSubject("Report");
        mail->setMessageBody("<h3>Report</h3>", true);
        mail->addAttachmentData(fnd::Data::fromString("a,b\n"), "text/plain", "one.csv");
        mail->addAttachmentData(fnd::Data::fromString("%PDF-"), "application/pdf", "two.pdf");
        root->presentViewController(mail, true, nullptr);
        testing::runUntilIdle();
        ASSERT_EQ(root->presentedViewController(), mail);

        EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{"a@example.org"});
        EXPECT_EQ(mail->subject(), "Report");
        EXPECT_TRUE(mail->isBodyHTML());
        EXPECT_EQ(mail->messageBody(), "<h3>Report</h3>");
        ASSERT_EQ(mail->attachments().size(), 2u);
        EXPECT_EQ(mail->attachments()[0].mimeType, "text/plain");
        EXPECT_EQ(mail->attachments()[0].fileName, "one.csv");
        EXPECT_EQ(mail->attachments()[0].data.toString(), "a,b\n");
        EXPECT_EQ(mail->attachments()[1].mimeType, "application/pdf");
        EXPECT_FALSE(mail->result());

        EXPECT_TRUE(mail->finish(c.result, c.error));
        // The second result differs from the first in all cases but Sent, so a late call that
        // overwrote the result would show below.
        EXPECT_FALSE(mail->finish(MailComposeResult::Sent));
        testing::runUntilIdle();
        EXPECT_EQ(mail->result(), c.result);
        // One entry proves that the refused second call did not reach the delegate, and the
        // assertion guards the indexing that follows.
        ASSERT_EQ(presenter->results.size(), 1u);
        EXPECT_EQ(presenter->results[0], c.result);
        EXPECT_EQ(presenter->errors[0].has_value(), c.errorReachesDelegate);
        // The root must be free again here, since the next case presents its own composer from it.
        EXPECT_FALSE(root->presentedViewController());
    }
}

}  // namespace
}  // namespace ui
