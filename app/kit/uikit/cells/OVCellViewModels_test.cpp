/*
 * Checks the row view models without building any cell. The first test runs a table of models
 * through the dynamic casts that cells rely on; the others cover hint text, the observable switch
 * state, what constructors and factories leave at their defaults, and the change handler. Each
 * test builds its own models, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "app/kit/uikit/cells/OVAccessoryCellViewModel.h"
#include "app/kit/uikit/cells/OVBalanceCellViewModel.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVCurrencyCellViewModel.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVHintLinkCellViewModel.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/cells/OVSegmentedTableCellViewModel.h"
#include "app/kit/uikit/cells/OVSwitchCellViewModel.h"
#include "app/kit/uikit/cells/OVTableCellViewModel.h"
#include "app/kit/uikit/cells/OVTitleTextCellViewModel.h"

namespace orv {
namespace {

// A cell picks what to show by the capabilities of its model; each model
// must answer exactly the capabilities it declares.
TEST(OVCellViewModels, CapabilitiesAnswerAsDeclared) {
    // One model and the casts expected to succeed on it; the name labels failures.
    struct Row {
        const char* name;
        std::shared_ptr<OVViewModelProtocol> model;
        bool cell, header, tableCell, hint, title, button, location;
    };
    // The title column stands for OVTitlePresentable alone. Table cell and switch rows have a
    // title() through OVTableCellViewModelProtocol, an unrelated interface, so they expect false
    // there. Title text is both a cell and a header.
    const std::vector<Row> rows = {
        {"section header", std::make_shared<OVSectionHeaderCellViewModel>(), false, false, false,
         false, false, false, false},
        {"title text", OVTitleTextCellViewModel::newWithText("a", "b"), true, true, false, false,
         false, false, false},
        {"table cell", std::make_shared<OVTableCellViewModel>("t", 1), true, false, true, false,
         false, false, false},
        {"switch", std::make_shared<OVSwitchCellViewModel>("t", true), true, false, true, false,
         false, false, false},
        {"cell", std::make_shared<OVCellViewModel>(), true, false, false, false, false, false,
         false},
        {"hint", OVHintCellViewModel::newWithText("h"), true, false, false, true, false, false,
         false},
        {"info", OVInfoCellViewModel::newWithText("h"), true, false, false, true, false, false,
         false},
        {"hint link", OVHintLinkCellViewModel::newWithText("h"), true, false, false, true, false,
         false, false},
        {"accessory", std::make_shared<OVAccessoryCellViewModel>(), true, false, false, false, true,
         true, false},
        {"accessory location", std::make_shared<OVAccessoryLocationCellViewModel>(), true, false,
         false, false, true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The casts start from the common base, as the hint, title and button interfaces do not
        // derive from it and are reached only through the object's dynamic type.
        const auto* model = row.model.get();
        EXPECT_EQ(dynamic_cast<const OVCellViewModelProtocol*>(model) != nullptr, row.cell);
        EXPECT_EQ(dynamic_cast<const OVHeaderViewModelProtocol*>(model) != nullptr, row.header);
        EXPECT_EQ(dynamic_cast<const OVTableCellViewModelProtocol*>(model) != nullptr,
                  row.tableCell);
        EXPECT_EQ(dynamic_cast<const OVHintPresentable*>(model) != nullptr, row.hint);
        EXPECT_EQ(dynamic_cast<const OVTitlePresentable*>(model) != nullptr, row.title);
        // The location model inherits this interface along two paths. Virtual inheritance leaves
        // one copy; with two, the cast would be ambiguous and yield null.
        EXPECT_EQ(dynamic_cast<const OVButtonPresentable*>(model) != nullptr, row.button);
        EXPECT_EQ(dynamic_cast<const OVButtonLocationPresentable*>(model) != nullptr, row.location);
    }
}

TEST(OVCellViewModels, HintIsThePlainTextNeverTheAttributedOne) {
    auto plain = OVHintCellViewModel::newWithText("Plain");
    EXPECT_EQ(plain->hint(), "Plain");
    EXPECT_FALSE(plain->attributedText().has_value());

    auto attributed = OVHintLinkCellViewModel::newWithAttributedText(
        fnd::AttributedString("Attributed"), "More", "https://example.org/help");
    // Text given only in attributed form is not copied into the plain fields, so a cell reading
    // hint() gets an empty string.
    EXPECT_EQ(attributed->hint(), "");
    EXPECT_EQ(attributed->text(), "");
    EXPECT_EQ(attributed->linkTitle(), "More");
    EXPECT_EQ(attributed->linkURLString(), "https://example.org/help");
    // Unset styling stays an empty optional, which a reader can tell apart from a chosen font or
    // colour.
    EXPECT_FALSE(attributed->textFont().has_value());
    EXPECT_FALSE(attributed->linkColor().has_value());

    auto info = OVInfoCellViewModel::newWithText("Info");
    info->setInfoImageName("ofxInfoTemplate");
    // Reads the hint through the interface, as a cell would after its cast, and shows that naming
    // an image leaves it unchanged.
    const OVHintPresentable& presentable = *info;
    EXPECT_EQ(presentable.hint(), "Info");
}

TEST(OVCellViewModels, SwitchBoxesItsStateAndHasNoAccessory) {
    OVSwitchCellViewModel model("Reminders", true);
    EXPECT_EQ(model.accessoryType(), 0u);
    // The pointer is dereferenced next, so a null must stop the test here.
    ASSERT_NE(model.switchOn(), nullptr);
    EXPECT_TRUE(model.switchOn()->value());

    std::vector<bool> seen;
    model.switchOn()->setValueDidChangeHandler([&](const bool& on) { seen.push_back(on); });
    model.switchOn()->setValue(false);
    // One entry only: installing the handler does not replay the initial true, and the later
    // change to false is reported once.
    EXPECT_EQ(seen, std::vector<bool>{false});
    // The toggle handler is separate from the observable's handler and stays empty until it is
    // set.
    EXPECT_FALSE(model.switchToggleHandler());
}

TEST(OVCellViewModels, InitialisersSetOnlyWhatTheyName) {
    auto titleText = OVTitleTextCellViewModel::newWithText("Account", "Cash");
    // Both arguments go to text and detail text; the title is a separate property and stays empty.
    EXPECT_EQ(titleText->title(), "");
    EXPECT_EQ(titleText->text(), "Account");
    EXPECT_EQ(titleText->detailText(), "Cash");

    auto currency = OVCurrencyCellViewModel::newWithTitle("Euro", nullptr);
    EXPECT_EQ(currency->title(), "Euro");
    // Null is accepted and handed back unchanged, as it is for the balance below.
    EXPECT_EQ(currency->currency(), nullptr);

    OVBalanceCellViewModel balance(nullptr);
    EXPECT_EQ(balance.balance(), nullptr);

    OVCellViewModel cell;
    EXPECT_EQ(cell.accessoryType(), 0u);
    EXPECT_FALSE(cell.needShowTopSeparator());
    EXPECT_FALSE(cell.needShowBottomSeparator());

    OVAccessoryCellViewModel accessory;
    EXPECT_FALSE(accessory.buttonActionHandler());
    EXPECT_EQ(accessory.buttonImage(), nullptr);

    std::vector<std::shared_ptr<OVSegmentedControlItem>> items = {
        std::make_shared<OVSegmentedControlItem>("Day", ""),
        std::make_shared<OVSegmentedControlItem>("", "calendar")};
    OVSegmentedTableCellViewModel segmented(items, 1);
    EXPECT_EQ(segmented.selectedSegment(), 1);
    // Checked with ASSERT because indexing a shorter list at 1 would be out of bounds.
    ASSERT_EQ(segmented.items().size(), 2u);
    EXPECT_EQ(segmented.items()[1]->imageName(), "calendar");
}

TEST(OVCellViewModels, ChangeHandlerIsCalledOnlyWhenSet) {
    OVCellViewModel model;
    model.didChanged();  // no handler: nothing happens
    int calls = 0;
    model.setDidChangedHandler([&] { ++calls; });
    model.didChanged();
    // The count is 1, not 2: the change announced before the handler was set is not delivered
    // later.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orv
