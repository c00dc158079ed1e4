/*
 * Drives table rows loaded from their own layouts. A test hands a row a view model and reads the
 * row's controls, and where a choice, tap or toggle matters it changes the control and sends the
 * event itself. Handlers given to the models and the row append to local vectors, so both the
 * number and the order of calls can be compared. Several tests configure one row more than once,
 * to show that nothing from the earlier model stays behind.
 */
#include "app/kit/uikit/pickers/OVViewModelCells.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/cells/OVSwitchCellViewModel.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class ViewModelCellsTest : public testing::UIKitTest {
protected:
    // The class picks both the type searched for and, through its kClassName, the layout to load.
    // Tests that check the result against null do so before touching its outlets.
    template <typename Cell>
    std::shared_ptr<Cell> make() {
        return ui::Layouts::firstOfClass<Cell>(Cell::kClassName);
    }
};

// MARK: segments

TEST_F(ViewModelCellsTest, SegmentsFollowTheItemsTitlesAndPictures) {
    using Item = OVSegmentedControlItem;
    struct Case {
        const char* name;
        // An empty string in either place means that the item lacks that part.
        std::vector<std::pair<std::string, std::string>> items;  // title, picture
        // Per segment: "t" a plain title, "i" a picture.
        std::string kinds;
        // Runs parallel to kinds, one entry per segment and not per item, so it is shorter than
        // items when an item is skipped.
        std::vector<int64_t> segmentItems;
    };
    // In the second case only the middle item has a picture, yet all three segments are expected
    // as "i". In the third the empty middle item drops out, so segment 1 shows item 2.
    const Case cases[] = {
        {"titles only", {{"Day", ""}, {"Week", ""}}, "tt", {0, 1}},
        {"one picture makes every title a picture",
         {{"Day", ""}, {"", "close-outline"}, {"Week", ""}},
         "iii",
         {0, 1, 2}},
        {"an item with neither gets no segment",
         {{"Day", ""}, {"", ""}, {"Week", ""}},
         "tt",
         {0, 2}},
        {"picture and title joined", {{"Day", "close-outline"}}, "i", {0}},
        {"nothing at all", {{"", ""}}, "", {}},
    };
    // One row serves all the cases in turn, so each configuration must replace the segments of the
    // one before. The counts go 2, 3, 2, 1, 0, and a leftover segment would fail the count check.
    auto cell = make<OVSegmentedTableViewCell>();
    ASSERT_NE(cell, nullptr);
    auto control = cell->segmentedControl();
    ASSERT_NE(control, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Item>> items;
        for (const auto& [title, picture] : c.items) {
            items.push_back(std::make_shared<Item>(title, picture));
        }
        cell->configureForViewModel(
            std::make_shared<OVSegmentedTableCellViewModel>(std::move(items), 0));
        // Stops the test on a wrong count, since the loop below asks the control for each expected
        // segment by index.
        ASSERT_EQ(control->numberOfSegments(), c.kinds.size());
        EXPECT_EQ(cell->segmentItems(), c.segmentItems);
        for (size_t s = 0; s < c.kinds.size(); ++s) {
            SCOPED_TRACE(s);
            if (c.kinds[s] == 't') {
                EXPECT_EQ(control->imageForSegmentAtIndex(s), nullptr);
                // The title is looked up through segmentItems because segment and item numbers
                // part after a skipped item: with items Day, empty and Week, segment 1 must read
                // items[2], "Week".
                EXPECT_EQ(control->titleForSegmentAtIndex(s),
                          c.items[size_t(c.segmentItems[s])].first);
            } else {
                // Only the presence of a picture is checked here; its size, with and without a
                // title, has its own test.
                EXPECT_NE(control->imageForSegmentAtIndex(s), nullptr);
            }
        }
    }
}

TEST_F(ViewModelCellsTest, PicturesAre22PointsAndJoinedWithTheirTitle) {
    auto cell = make<OVSegmentedTableViewCell>();
    auto control = cell->segmentedControl();
    cell->configureForViewModel(std::make_shared<OVSegmentedTableCellViewModel>(
        std::vector<std::shared_ptr<OVSegmentedControlItem>>{
            std::make_shared<OVSegmentedControlItem>("", "close-outline"),
            std::make_shared<OVSegmentedControlItem>("Weekly", "close-outline")},
        0));
    ASSERT_EQ(control->numberOfSegments(), 2u);
    EXPECT_EQ(control->imageForSegmentAtIndex(0)->size(), fnd::Size(22, 22));
    const fnd::Size joined = control->imageForSegmentAtIndex(1)->size();
    // The bound is 27 points, so a picture drawn without its title, 22 wide, would fail.
    EXPECT_GT(joined.width, 22 + 5) << "the title and a gap before the picture";
    // The joined picture may grow taller than 22 to fit the title's line, but must not cut the
    // picture.
    EXPECT_GE(joined.height, 22);
}

TEST_F(ViewModelCellsTest, AChoiceReportsTheItemOfTheChosenSegment) {
    auto cell = make<OVSegmentedTableViewCell>();
    auto model = std::make_shared<OVSegmentedTableCellViewModel>(
        std::vector<std::shared_ptr<OVSegmentedControlItem>>{
            std::make_shared<OVSegmentedControlItem>("Day", ""),
            std::make_shared<OVSegmentedControlItem>("", ""),
            std::make_shared<OVSegmentedControlItem>("Week", "")},
        0);
    std::vector<int64_t> chosen;
    model->setDidSelectItemHandler([&](int64_t index) { chosen.push_back(index); });
    cell->configureForViewModel(model);
    auto control = cell->segmentedControl();
    // The selection is set first and the event sent after it, because the row's action reads the
    // chosen segment from the control.
    control->setSelectedSegmentIndex(1);
    control->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    EXPECT_EQ(chosen, (std::vector<int64_t>{2})) << "the second segment shows the third item";
    // The control keeps the segment's index, 1. Writing the reported item index back would give 2,
    // which is past the last of the two segments.
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
}

// MARK: accessory button

// A row model with both button handlers.
class BothHandlersModel : public OVAccessoryLocationCellViewModel {
public:
    // Returns the member by reference, so a handler assigned to it after construction is the one
    // the row finds.
    const ActionHandler& buttonActionHandler() const override { return plain; }
    ActionHandler plain;
};

TEST_F(ViewModelCellsTest, TheAccessoryButtonShowsOnlyWithAHandlerAndRunsBothInOrder) {
    auto cell = make<OVAccessoryButtonCell>();
    ASSERT_NE(cell, nullptr);
    // Read before a model is handed over, so the height does not depend on configuring the row.
    EXPECT_DOUBLE_EQ(cell->contentMinHeight(), 44);
    // With neither subtitle nor handler, this model takes both hiding paths at once.
    auto bare = std::make_shared<OVAccessoryCellViewModel>();
    bare->setTitle("Bank");
    cell->configureWithModel(bare);
    EXPECT_FALSE(cell->needShowButton());
    EXPECT_TRUE(cell->button()->isHidden());
    EXPECT_TRUE(cell->subtitleLabel()->isHidden());
    EXPECT_TRUE(cell->titleBottomLayoutConstraint->isActive()) << "no subtitle: title pinned";
    EXPECT_FALSE(cell->subtitleTopLayoutConstraint->isActive());
    EXPECT_FALSE(cell->buttonLeadingLayoutConstraint->isActive());

    // The same row now gets a fuller model, so what the bare one hid or deactivated must come
    // back. The title's bottom and the subtitle's top constraints trade places, with one of the
    // two active each time.
    auto both = std::make_shared<BothHandlersModel>();
    both->setTitle("Bank");
    both->setSubtitle("Checking");
    both->setButtonImage(cg::Image::imageNamed("close-outline"));
    std::vector<std::string> calls;
    std::shared_ptr<OVPopoverPresentationSourceData> source;
    both->plain = [&] { calls.push_back("plain"); };
    both->setButtonActionHandlerWithLocation(
        [&](const std::shared_ptr<OVPopoverPresentationSourceData>& data) {
            calls.push_back("located");
            source = data;
        });
    cell->configureWithLocationModel(both);
    EXPECT_FALSE(cell->button()->isHidden());
    EXPECT_FALSE(cell->titleBottomLayoutConstraint->isActive());
    EXPECT_TRUE(cell->subtitleTopLayoutConstraint->isActive());
    EXPECT_EQ(cell->subtitleLabel()->text(), "Checking");
    EXPECT_DOUBLE_EQ(cell->buttonTrailingLayoutConstraint->constant(), 11) << "half of 22";
    cell->button()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(calls, (std::vector<std::string>{"plain", "located"}));
    ASSERT_NE(source, nullptr);
    // The rectangle is the button's own bounds, so it is in the coordinates of the view it comes
    // with. The two must be passed together for a popover to point at the button.
    EXPECT_EQ(source->view(), cell->button());
    EXPECT_EQ(source->rect(), cell->button()->bounds());

    // Configured again, one tap still runs each handler once.
    cell->configureWithLocationModel(both);
    // Drops the two entries of the first tap. Had the second configuration added its action to the
    // old one, this tap would record four.
    calls.clear();
    cell->button()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(calls.size(), 2u);
}

// MARK: picker

TEST_F(ViewModelCellsTest, TheCustomPickerKeepsItsDefaultAndReportsToTheRowFirst) {
    auto cell = make<OVCustomPickerTableViewCell>();
    ASSERT_NE(cell, nullptr);
    auto model =
        std::make_shared<OVCustomPickerCellViewModel>(std::vector<std::string>{"A", "B", "C"}, 2);
    std::vector<std::string> calls;
    model->setDidSelectItemHandler(
        [&](int64_t index) { calls.push_back("model " + std::to_string(index)); });
    cell->setReturnHandler([&](int64_t index) { calls.push_back("row " + std::to_string(index)); });
    // Both handlers are in place before this call, so a report made while the default row is being
    // selected would also land in calls.
    cell->configureForViewModel(model);
    auto picker = cell->picker();
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    // Index 2 now means "Z" instead of "C": the default is kept as a position, not as a text, and
    // four items still hold it.
    cell->setItems({"X", "Y", "Z", "W"});
    EXPECT_EQ(picker->selectedRowInComponent(0), 2) << "the default again after new items";
    picker->spinToRow(1, 0);
    // Exactly two entries also show that selecting the default, on configuring and on new items,
    // reports nothing; only the spin does.
    EXPECT_EQ(calls, (std::vector<std::string>{"row 1", "model 1"}));
}

// MARK: switch

TEST_F(ViewModelCellsTest, AReusedSwitchRowNoLongerFollowsTheOldValue) {
    auto cell = make<OVSwitchCell>();
    ASSERT_NE(cell, nullptr);
    auto first = std::make_shared<OVSwitchCellViewModel>("Sync", false);
    // Starts on, as the first value will be by then, so that turning the first one off later would
    // visibly move a switch that still followed it.
    auto second = std::make_shared<OVSwitchCellViewModel>("Backup", true);
    std::vector<bool> toggles;
    first->setSwitchToggleHandler([&](bool on) { toggles.push_back(on); });
    cell->configureForViewModel(first);
    EXPECT_EQ(cell->titleLabel()->text(), "Sync");
    EXPECT_FALSE(cell->switchControl()->isOn());
    first->switchOn()->setValue(true);
    EXPECT_TRUE(cell->switchControl()->isOn()) << "follows its row's value";

    // The user's toggle goes to the screen; the cell does not write the value.
    cell->switchControl()->setOn(false);
    cell->switchControl()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    EXPECT_EQ(toggles, (std::vector<bool>{false}));
    // The handler only records the toggle, so the value stays true although the switch was moved
    // to off.
    EXPECT_TRUE(first->switchOn()->value());

    // Comes before the next configuration, as when a table hands out a used row.
    cell->prepareForReuse();
    cell->configureForViewModel(second);
    EXPECT_TRUE(cell->switchControl()->isOn());
    first->switchOn()->setValue(false);
    EXPECT_TRUE(cell->switchControl()->isOn()) << "the old row's value moves nothing";
    second->switchOn()->setValue(false);
    EXPECT_FALSE(cell->switchControl()->isOn());

    // The installed handler does not keep the cell alive.
    std::weak_ptr<OVSwitchCell> weak = cell;
    // Drops the test's only strong reference to the row while the second model, with the handler
    // installed on it, lives on. A handler holding the row strongly would keep the weak pointer
    // from expiring.
    cell.reset();
    EXPECT_TRUE(weak.expired());
    // The value changes once more with the row gone, so whatever is still installed has to cope
    // with an expired row.
    second->switchOn()->setValue(true);
}

// MARK: hints

TEST_F(ViewModelCellsTest, AHintLinkIsMarkedOnlyWhereItsTitleOccurs) {
    auto cell = make<OVHintLinkCell>();
    ASSERT_NE(cell, nullptr);
    auto view = cell->textView();
    // Dereferences the attributed text, so it may be called only once the view has one.
    const auto linkAt = [&](uint64_t index) {
        return view->attributedText()->attributesAtIndex(index).link;
    };
    auto linked = OVHintLinkCellViewModel::newWithAttributedText(
        fnd::AttributedString("Read our terms here"), "terms", "orvane://terms");
    linked->setLinkColor(cg::Color(1, 0, 0));
    cell->configureForCellViewModel(*linked);
    ASSERT_TRUE(view->attributedText().has_value());
    // "Read our " takes indexes 0 to 8, so "terms" covers 9 to 13. Checking 9, 13 and 14 pins both
    // ends of the link.
    EXPECT_EQ(linkAt(9), std::optional<std::string>("orvane://terms"));
    EXPECT_EQ(linkAt(13), std::optional<std::string>("orvane://terms"));
    EXPECT_EQ(linkAt(14), std::nullopt);
    EXPECT_EQ(linkAt(0), std::nullopt);
    ASSERT_TRUE(view->linkTextAttributes().has_value());
    EXPECT_EQ(view->linkTextAttributes()->foregroundColor, cg::Color(1, 0, 0).rgba());

    // The link's title does not occur in this text, so no range can be marked, but the text must
    // still appear, centred.
    auto missing = OVHintLinkCellViewModel::newWithAttributedText(
        fnd::AttributedString("Nothing to follow"), "terms", "orvane://terms");
    auto other = make<OVHintLinkCell>();
    other->configureForCellViewModel(*missing);
    const auto attributes = other->textView()->attributedText()->attributesAtIndex(3);
    EXPECT_EQ(attributes.link, std::nullopt);
    ASSERT_TRUE(attributes.paragraphStyle.has_value());
    EXPECT_EQ(attributes.paragraphStyle->alignment, fnd::TextAlignment::Center);

    auto plain = make<OVHintLinkCell>();
    plain->configureForCellViewModel(*OVHintLinkCellViewModel::newWithText("Just a hint"));
    EXPECT_EQ(plain->textView()->text(), "Just a hint");
    // Plain text takes the other path and leaves the attributed text unset.
    EXPECT_FALSE(plain->textView()->attributedText().has_value());
}

TEST_F(ViewModelCellsTest, HintAndInfoRowsShowTheirText) {
    auto hint = make<OVHintCell>();
    hint->configureWithModel(OVHintCellViewModel::newWithText("Pick a bank"));
    EXPECT_EQ(hint->hintLabel()->text(), "Pick a bank");
    EXPECT_EQ(hint->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    hint->applyPrimaryColor(cg::Color(0, 0, 1));
    EXPECT_EQ(hint->hintLabel()->textColor(), cg::Color(0, 0, 1, 0.7));

    auto info = make<OVInfoCell>();
    auto model = OVInfoCellViewModel::newWithText("Sync is off");
    model->setInfoImageName("ofxInfoTemplate");
    info->configureWithModel(model);
    EXPECT_EQ(info->infoLabel()->text(), "Sync is off");
    // Zero lines means no limit, so a long hint wraps instead of being cut off.
    EXPECT_EQ(info->infoLabel()->numberOfLines(), 0);
    ASSERT_NE(info->infoImageView()->image(), nullptr);
    // A template picture is drawn in the tint colour, using only its shape.
    EXPECT_EQ(info->infoImageView()->image()->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);
}

}  // namespace
}  // namespace orv
