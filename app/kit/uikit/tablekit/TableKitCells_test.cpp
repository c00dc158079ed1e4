/*
 * Checks the table cells against their view models: names, texts, accessories, recovery buttons
 * and links. Cells come from their layouts through tableKitCell, are filled by configureWith and
 * are then read or tapped through their public parts. Several tests configure one cell repeatedly,
 * as a table does when it reuses cells, to show that nothing from the previous row remains.
 * Counters and lists captured by the handlers record what a tap did.
 */
#include <gtest/gtest.h>

#include "app/kit/uikit/tablekit/AttributedTextTableCellView.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorViewModel.h"
#include "app/kit/uikit/tablekit/testing/TableKitTestSupport.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

using Accessory = GeneralTableCellViewModel::AccessoryViewType;

// Loads the cell from the layout that classNib names for its class, so outlets and layout settings
// are in place as they would not be after a plain construction. The result can be null, which is
// why several tests assert on it before going on.
template <typename Cell>
std::shared_ptr<Cell> tableKitCell() {
    return ui::Layouts::firstOfClass<Cell>(classNib<Cell>());
}

class TableKitCellsTest : public testing::UIKitTest {};

// The reuse identifier and layout name must equal the class name, so renaming a class changes both
// and breaks the expectations here.
TEST_F(TableKitCellsTest, ViewModelsAndLayoutsAreNamedAfterTheirClasses) {
    EXPECT_EQ(classReuseIdentifier<GeneralTableCellViewModel>(), "GeneralTableCellViewModel");
    EXPECT_EQ(classReuseIdentifier<ErrorViewModel>(), "ErrorViewModel");
    EXPECT_EQ(classReuseIdentifier<AttributedTextViewModel>(), "AttributedTextViewModel");
    EXPECT_EQ(classReuseIdentifier<LoadingIndicatorViewModel>(), "LoadingIndicatorViewModel");
    EXPECT_EQ(classReuseIdentifier<GeneralTableSectionHeaderViewModel>(),
              "GeneralTableSectionHeaderViewModel");
    EXPECT_EQ(classNib<GeneralTableCellView>(), "GeneralTableCellView");
    // The instance answer is its class's.
    auto row = GeneralTableCellViewModel::generalTableCellViewModelWithTitle("A", std::nullopt);
    // Going through the protocol type exercises the virtual call that a table would make, not the
    // class-level function used above.
    const TableCellViewModelProtocol& asRow = *row;
    EXPECT_EQ(asRow.reuseIdentifier(), "GeneralTableCellViewModel");
    EXPECT_EQ(row->accessoryViewType(), Accessory::none);
    EXPECT_FALSE(row->accessoryViewActionHandler());
}

// The status is matched by its exact characters. The upper-case codes become the expired text,
// while the same code in lower or mixed case is shown as it stands.
TEST_F(TableKitCellsTest, ConnectionRowsReadExpiredConsentCodesExactly) {
    const std::string expired = "Access expired, please reconnect";
    struct Case {
        std::string status;
        std::string subtitle;
    };
    // The first three rows are the codes that get replaced, the next two differ from the first
    // only in case, and the last two are an ordinary status and an empty one, which still keeps
    // its brackets: "plaid ()".
    const Case cases[] = {
        {"ITEM_LOGIN_REQUIRED", "plaid (" + expired + ")"},
        {"ACCESS_NOT_GRANTED", "plaid (" + expired + ")"},
        {"INSUFFICIENT_CREDENTIALS", "plaid (" + expired + ")"},
        {"item_login_required", "plaid (item_login_required)"},
        {"Item_Login_Required", "plaid (Item_Login_Required)"},
        {"ACTIVE", "plaid (ACTIVE)"},
        {"", "plaid ()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        testing::FakeConnection connection("Sparkasse", "plaid", c.status);
        auto row = GeneralTableCellViewModel::generalTableCellViewModelWithConnection(connection);
        EXPECT_EQ(row->title(), "Sparkasse");
        EXPECT_EQ(row->subtitle(), c.subtitle);
        // A connection row has no accessory, whether or not its status was replaced.
        EXPECT_EQ(row->accessoryViewType(), Accessory::none);
    }
}

TEST_F(TableKitCellsTest, GeneralCellShowsSubtitleOnlyWhenTheRowHasOne) {
    auto cell = tableKitCell<GeneralTableCellView>();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    // The {} is an absent subtitle, not an empty one.
    cell->configureWith(GeneralTableCellViewModel::generalTableCellViewModelWithTitle("Rent", {}));
    EXPECT_EQ(cell->titleLabel()->text(), "Rent");
    EXPECT_TRUE(cell->subtitleLabel()->isHidden());
    // The text must be cleared as well as hidden, so that nothing old shows if the label is
    // revealed later.
    EXPECT_EQ(cell->subtitleLabel()->text(), "");
    // The same cell is used again to check that a label hidden by the previous row becomes
    // visible.
    cell->configureWith(
        GeneralTableCellViewModel::generalTableCellViewModelWithTitle("Rent", "Monthly"));
    EXPECT_FALSE(cell->subtitleLabel()->isHidden());
    EXPECT_EQ(cell->subtitleLabel()->text(), "Monthly");
}

// Moves one row through close, arrow and none. Changing the row's type is not enough by itself;
// the test calls configureWith after each change to bring the cell up to date.
TEST_F(TableKitCellsTest, GeneralCellAccessoriesAndTheCloseHandler) {
    auto cell = tableKitCell<GeneralTableCellView>();
    auto row = GeneralTableCellViewModel::generalTableCellViewModelWithTitle("Filter", {});
    row->setAccessoryViewType(Accessory::close);
    cell->configureWith(row);
    auto button = std::dynamic_pointer_cast<ui::Button>(cell->accessoryView());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->frame(), fnd::Rect(0, 0, 16, 16));
    EXPECT_EQ(button->imageForState(ui::ControlStates::Normal)->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);
    // Without a handler a tap does nothing; with one it runs once.
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    int taps = 0;
    // The handler is set after the cell was configured and the cell is not configured again, yet
    // the tap runs it. The handler must therefore be looked up at the time of the tap, not copied
    // when the button is made.
    row->setAccessoryViewActionHandler([&] { ++taps; });
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);

    row->setAccessoryViewType(Accessory::arrow);
    cell->configureWith(row);
    // The cast also checks the kind of view: an arrow is a picture, whereas close was a button
    // that can be tapped.
    auto arrow = std::dynamic_pointer_cast<ui::ImageView>(cell->accessoryView());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->frame(), fnd::Rect(0, 0, 20, 20));

    row->setAccessoryViewType(Accessory::none);
    cell->configureWith(row);
    // Both ways of showing an accessory have to be cleared, the custom view and the built-in
    // accessory type.
    EXPECT_EQ(cell->accessoryView(), nullptr);
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);
}

// Starts with an arrow in place, so that "unchanged" can be told apart from "removed".
TEST_F(TableKitCellsTest, AMissingAccessoryPictureLeavesTheAccessoryAsItWas) {
    auto cell = tableKitCell<GeneralTableCellView>();
    auto row = GeneralTableCellViewModel::generalTableCellViewModelWithTitle("Filter", {});
    row->setAccessoryViewType(Accessory::arrow);
    cell->configureWith(row);
    auto arrow = cell->accessoryView();
    ASSERT_NE(arrow, nullptr);
    // With no folders to search, the picture for close cannot be found. This comes after the arrow
    // is configured, since the arrow needs its own picture.
    cg::Image::setNamedImageFolders({});
    row->setAccessoryViewType(Accessory::close);
    cell->configureWith(row);
    // Compares pointers, so the very same arrow view must still be there even though the row now
    // asks for close.
    EXPECT_EQ(cell->accessoryView(), arrow);
}

// Describes the recovery area as a list of strings in arranged order, so a test can compare kinds,
// texts and order at once. A button gives "button Try again" and a label gives "label or"; a view
// that is neither is skipped.
std::vector<std::string> recoveryParts(const ErrorTableCellView& cell) {
    std::vector<std::string> parts;
    for (const auto& view : cell.buttonsContainer()->arrangedSubviews()) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) {
            auto title = button->attributedTitleForState(ui::ControlStates::Normal);
            // A button without an attributed title shows up as "button ?", which fails the
            // comparison readably instead of dereferencing null.
            parts.push_back("button " + (title ? title->string() : "?"));
        } else if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) {
            parts.push_back("label " + label->text());
        }
    }
    return parts;
}

// Covers no options, an ordinary option followed by support, and a single option, all on the same
// cell. The word "or" is expected only in the case where support follows another option.
TEST_F(TableKitCellsTest, ErrorCellBuildsAButtonPerOptionWithOrBeforeSupport) {
    auto cell = tableKitCell<ErrorTableCellView>();
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(cell->contentContainer()->layer()->cornerRadius(), 2.5);
    EXPECT_EQ(cell->errorImageView()->image()->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);

    // The view model has a title too, but the error label shows just the description.
    auto plain = ErrorViewModel::errorViewModelWithTitle("Title", "No connection.");
    cell->configureWith(plain);
    EXPECT_EQ(cell->errorLabel()->text(), "No connection.");
    EXPECT_TRUE(cell->buttonsContainer()->isHidden());

    auto retry = testing::CountingRecoveryOption::ordinary("Try again");
    auto support = testing::CountingRecoveryOption::contactSupport();
    auto withOptions = ErrorViewModel::errorViewModelWithTitle(std::nullopt, "Login failed.");
    withOptions->addRecoveryOption(retry);
    withOptions->addRecoveryOption(support);
    cell->configureWith(withOptions);
    EXPECT_FALSE(cell->buttonsContainer()->isHidden());
    EXPECT_EQ(recoveryParts(*cell),
              (std::vector<std::string>{"button Try again", "label or", "button Contact Support"}));
    // Index 0 is the retry button, as the list compared above has just confirmed.
    auto retryButton =
        std::dynamic_pointer_cast<ui::Button>(cell->buttonsContainer()->arrangedSubviews()[0]);
    auto title = retryButton->attributedTitleForState(ui::ControlStates::Normal);
    EXPECT_EQ(title->attributesAtIndex(0).underlineStyle,
              fnd::TextAttributes::kUnderlineStyleSingle);
    EXPECT_EQ(retryButton->contentEdgeInsets(), cg::EdgeInsets(2, 4, 2, 4));
    retryButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // Both counters are checked, to show that each button is tied to its own option and a tap does
    // not run its neighbour.
    EXPECT_EQ(retry->runs, 1);
    EXPECT_EQ(support->runs, 0);

    // Configuring again replaces every part.
    auto once = ErrorViewModel::errorViewModelWithTitle(std::nullopt, "Again.");
    once->addRecoveryOption(testing::CountingRecoveryOption::ordinary("Reconnect"));
    cell->configureWith(once);
    EXPECT_EQ(recoveryParts(*cell), (std::vector<std::string>{"button Reconnect"}));
    // Counts subviews as well as arranged views: a view dropped from a stack's arrangement can
    // remain its child, and would then still be drawn.
    EXPECT_EQ(cell->buttonsContainer()->subviews().size(), 1u);
}

TEST_F(TableKitCellsTest, LinksGoToTheHandlerAndAreNeverOpened) {
    auto cell = tableKitCell<AttributedTextTableCellView>();
    ASSERT_NE(cell, nullptr);
    fnd::AttributedString text("See the FAQ.");
    fnd::TextAttributes link;
    link.link = "https://example.org/faq";
    // The range is a start and a length. In "See the FAQ." the F is at index 8, so {8, 3} covers
    // indexes 8 to 10 and leaves out the full stop.
    text.addAttributes(link, {8, 3});
    std::vector<std::string> urls;
    cell->configureWith(AttributedTextViewModel::textLinkViewModelWithAttributedText(
        text, [&](const std::string& url) { urls.push_back(url); }));
    auto app = ui::Application::sharedApplication();
    // Takes the count beforehand, so the test depends only on whether it grows and not on what the
    // application opened earlier.
    const size_t opened = app->openedURLs().size();

    // Index 2 lies in "See", outside the link, so the interaction is refused. Index 9 is the A of
    // "FAQ" and reaches the handler.
    EXPECT_FALSE(cell->textView()->interactWithLinkAtIndex(2));
    EXPECT_TRUE(cell->textView()->interactWithLinkAtIndex(9));
    EXPECT_EQ(urls, std::vector<std::string>{"https://example.org/faq"});
    EXPECT_EQ(app->openedURLs().size(), opened);

    // Without a handler nothing happens, and still nothing opens.
    cell->configureWith(
        AttributedTextViewModel::textLinkViewModelWithAttributedText(text, nullptr));
    // The touch still counts as handled without a handler; returning false here would be a change
    // in behaviour even though nothing opens either way.
    EXPECT_TRUE(cell->textView()->interactWithLinkAtIndex(9));
    EXPECT_EQ(app->openedURLs().size(), opened);
}

}  // namespace
}  // namespace orv
