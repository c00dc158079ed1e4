#include "platform/ui/EditCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/EditMenu.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

// Refuses every change of its field's text.
class RefusingDelegate : public TextFieldDelegate {
public:
    bool textFieldShouldChangeCharactersInRange(TextField&, const fnd::Range&,
                                                const std::string&) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

class EditCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = create<Window>(fnd::Rect(0, 0, 320, 480));
        first_ = create<TextField>(fnd::Rect(10, 10, 200, 30));
        second_ = create<TextField>(fnd::Rect(10, 60, 200, 30));
        window_->addSubview(first_);
        window_->addSubview(second_);
        window_->makeKeyAndVisible();
    }

    testing::EnvironmentScope scope_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<TextField> first_;
    std::shared_ptr<TextField> second_;
};

// Copy takes the whole text of the field (there is no selection), Paste types it into another
// field after what it holds, Cut empties the field as typing would.
TEST_F(EditCommandsTest, CopyCutAndPasteMoveTheWholeTextThroughThePasteboard) {
    auto& board = Pasteboard::generalPasteboard();
    first_->becomeFirstResponder();
    first_->insertText("1,250.40");
    ASSERT_TRUE(EditCommands::perform(EditCommand::Copy, *window_));
    EXPECT_EQ(board.string(), "1,250.40");
    EXPECT_EQ(first_->text(), "1,250.40");

    second_->becomeFirstResponder();
    second_->insertText("Total ");
    int changes = 0;
    second_->addAction(ControlEvent::EditingChanged, [&] { ++changes; });
    ASSERT_TRUE(EditCommands::perform(EditCommand::Paste, *window_));
    EXPECT_EQ(second_->text(), "Total 1,250.40");
    EXPECT_EQ(changes, 1);

    ASSERT_TRUE(EditCommands::perform(EditCommand::Cut, *window_));
    EXPECT_EQ(second_->text(), "");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(board.string(), "Total 1,250.40");
    // An empty field has nothing to copy or cut; the pasteboard keeps its text.
    EXPECT_FALSE(EditCommands::canPerform(EditCommand::Copy, *window_));
    EXPECT_FALSE(EditCommands::perform(EditCommand::Cut, *window_));
    EXPECT_EQ(board.string(), "Total 1,250.40");
}

// What may not or cannot take a command: a password never leaves its field; a field whose
// delegate refuses the change keeps its text and the pasteboard its own; with nothing copied
// (or no field first responder) nothing is pasted.
TEST_F(EditCommandsTest, SecureRefusedAndAbsentCasesChangeNothing) {
    auto& board = Pasteboard::generalPasteboard();
    EXPECT_FALSE(EditCommands::canPerform(EditCommand::Paste, *window_));
    first_->becomeFirstResponder();
    EXPECT_FALSE(EditCommands::perform(EditCommand::Paste, *window_));

    first_->setSecureTextEntry(true);
    first_->insertText("1234");
    EXPECT_FALSE(EditCommands::perform(EditCommand::Copy, *window_));
    EXPECT_FALSE(EditCommands::perform(EditCommand::Cut, *window_));
    EXPECT_FALSE(board.hasStrings());
    EXPECT_EQ(first_->text(), "1234");

    board.setString("kept");
    auto refusing = std::make_shared<RefusingDelegate>();
    second_->setText("fixed");
    second_->setDelegate(refusing);
    second_->becomeFirstResponder();
    EXPECT_FALSE(EditCommands::perform(EditCommand::Cut, *window_));
    EXPECT_EQ(second_->text(), "fixed");
    EXPECT_EQ(board.string(), "kept");
    EditCommands::perform(EditCommand::Paste, *window_);
    EXPECT_EQ(second_->text(), "fixed");
    EXPECT_EQ(refusing->asked, 2);

    second_->resignFirstResponder();
    EXPECT_FALSE(EditCommands::canPerform(EditCommand::Paste, *window_));
}

// Text views take the commands as fields do.
TEST_F(EditCommandsTest, TextViewsTakeTheCommands) {
    auto note = create<TextView>(fnd::Rect(10, 120, 200, 100));
    note->setEditable(true);
    window_->addSubview(note);
    Pasteboard::generalPasteboard().setString("Rent");
    ASSERT_TRUE(note->becomeFirstResponder());
    ASSERT_TRUE(EditCommands::perform(EditCommand::Paste, *window_));
    EXPECT_EQ(note->text(), "Rent");
    ASSERT_TRUE(EditCommands::perform(EditCommand::Cut, *window_));
    EXPECT_EQ(note->text(), "");
}

// The edit menu offers what the field takes now, above the field; a button performs its
// command on the field and the menu goes. Nothing to offer: no menu.
TEST_F(EditCommandsTest, TheEditMenuOffersWhatTheFieldTakesAndGoesAfterACommand) {
    EXPECT_FALSE(EditMenu::showForField(first_));
    EXPECT_FALSE(EditMenu::isShown());

    first_->setText("12.50");
    ASSERT_TRUE(EditMenu::showForField(first_));
    EXPECT_TRUE(first_->isFirstResponder());
    EXPECT_NE(testing::findView("edit.cut"), nullptr);
    EXPECT_NE(testing::findView("edit.copy"), nullptr);
    EXPECT_EQ(testing::findView("edit.paste"), nullptr);
    // Below the field: there is no room above it.
    EXPECT_GT(EditMenu::frameInWindow().origin.y, 40);
    testing::tap("edit.copy");
    EXPECT_FALSE(EditMenu::isShown());
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), "12.50");

    ASSERT_TRUE(EditMenu::showForField(second_));
    EXPECT_EQ(testing::findView("edit.cut"), nullptr);
    EXPECT_LT(EditMenu::frameInWindow().origin.y, 60);
    testing::tap("edit.paste");
    EXPECT_EQ(second_->text(), "12.50");
    EXPECT_EQ(testing::findView("edit.menu"), nullptr);
}

// The desktop clipboard's side: what the application copies is handed out; what another
// program copied comes in without being handed back, and counts as a change.
TEST(PasteboardTest, CopiesGoOutAndOutsideTextComesInOnce) {
    testing::EnvironmentScope scope;
    auto& board = Pasteboard::generalPasteboard();
    std::vector<std::string> exported;
    board.setExportHandler([&](const std::string& text) { exported.push_back(text); });
    board.setString("42.00");
    board.takeStringFromOutside("from a mail");
    board.takeStringFromOutside("from a mail");
    EXPECT_EQ(board.string(), "from a mail");
    EXPECT_EQ(exported, std::vector<std::string>{"42.00"});
    EXPECT_EQ(board.changeCount(), 2);
    board.takeStringFromOutside(std::nullopt);
    EXPECT_FALSE(board.hasStrings());
}

// A screen that prints when the Print command reaches it.
class PrintingScreen : public ViewController {
public:
    bool canPrintContent() const override { return printable; }
    void printContent() override { ++printed; }
    bool printable = true;
    int printed = 0;
};

// Print goes to the screen the user sees: the top of the selected tab's stack, the front-most
// presented screen over it; a screen under others, or one that cannot print, is not asked.
TEST(EditCommandsPrintTest, PrintReachesTheScreenShown) {
    testing::EnvironmentScope scope;
    auto report = create<PrintingScreen>();
    auto below = create<PrintingScreen>();
    auto navigation = create<NavigationController>(below);
    navigation->pushViewController(report, false);
    auto other = create<NavigationController>(create<ViewController>());
    auto tabs = create<TabBarController>();
    tabs->setViewControllers({other, navigation});
    auto window = create<Window>(fnd::Rect(0, 0, 375, 812));
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    testing::runUntilIdle();

    EXPECT_EQ(EditCommands::printTarget(*window), nullptr);
    tabs->setSelectedIndex(1);
    EXPECT_EQ(EditCommands::printTarget(*window), report);
    report->printable = false;
    EXPECT_EQ(EditCommands::printTarget(*window), nullptr);
    report->printable = true;

    auto sheet = create<PrintingScreen>();
    sheet->printable = false;
    tabs->presentViewController(sheet, false, nullptr);
    testing::runUntilIdle();
    EXPECT_EQ(EditCommands::printTarget(*window), nullptr);
    sheet->printable = true;
    EXPECT_EQ(EditCommands::printTarget(*window), sheet);
}

}  // namespace
}  // namespace ui
