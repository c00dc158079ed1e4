/*
 * Tests the type list in two layers. The first group drives the list model and its converters
 * alone, with a RecordingView that writes down each call the model makes, so that both the calls
 * and their order can be compared. The second group puts a real title view with the same kind of
 * model into a window and checks frames, bar buttons, cells and touches. Its fixture extends the
 * first one and so shares its model environment. Animations and delays are moved on by hand with
 * runUntilIdle and advance.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/TransactionType.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"
#include "app/kit/ledger/editing/TypeSelectorItemStringRepresenter.h"
#include "app/kit/ledger/editing/TypeSelectorItemToTransactionTypeConverter.h"
#include "app/kit/ledger/editing/TypeSelectorTitleView.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelFactory.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using Items = std::vector<TypeSelectorItem>;

// What a list tells its view, in order ("title Expense", "reload", "hide", "show").
class RecordingView : public TypeSelectorViewModelUIDelegate {
public:
    std::vector<std::string> told;
    void viewModelUIDelegateNeedsReloadTableView() override { told.push_back("reload"); }
    void viewModelUIDelegateNeedsHideTableView(bool hide) override {
        told.push_back(hide ? "hide" : "show");
    }
    void viewModelUIDelegateDidSelectItemWithTitle(const std::string& title) override {
        told.push_back("title " + title);
    }
};

// An open profile whose transaction-type logic answers the nine types.
class TypeSelectorTest : public testing::UIKitTest {
protected:
    TypeSelectorTest() {
        // Items are turned into types through the open profile, so most tests need a provider. The
        // first test takes it away again to see the lookup fail.
        model_.environment->provider = std::make_shared<BaseProvider>();
        view_ = std::make_shared<RecordingView>();
    }

    std::shared_ptr<TransactionTypeSelectorViewModel> makeModel() {
        auto model =
            TypeSelectorViewModelFactory::createTransactionTypeSelectorViewModelWithViewDelegate(
                view_);
        // Does what setViewModel of the title view would do, then forgets the calls this caused,
        // so that a test sees only what its own steps bring about.
        model->viewInitialized();
        view_->told.clear();
        return model;
    }

    static std::vector<bool> enabled(const TransactionTypeSelectorViewModel& model) {
        std::vector<bool> out;
        // Position in the result equals the item's number. Item 10 is one past the more row (9)
        // and is expected to be disabled in each case.
        for (TypeSelectorItem item = 0; item <= 10; ++item) {
            out.push_back(model.isItemEnabled(item));
        }
        return out;
    }

    static std::shared_ptr<TransactionType> type(int32_t identifier) {
        return TransactionType::typeWithIdentifier(identifier);
    }

    testing::ScopedModelEnvironment model_;
    std::shared_ptr<RecordingView> view_;
};

TEST_F(TypeSelectorTest, ItemsTitlesAndTypesBothWays) {
    struct Case {
        TypeSelectorItem item;
        std::string title;
        // False for the more row, which has a title but stands for no type, and for numbers that
        // name no item.
        bool hasType;
    };
    const Case cases[] = {
        {0, TransactionType::nameForIdentifier(0), true},
        {6, TransactionType::nameForIdentifier(6), true},
        {8, TransactionType::nameForIdentifier(8), true},
        {9, "More", false},
        {10, "", false},
        {1000, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(TypeSelectorItemStringRepresenter(c.item).description(), c.title);
        auto converted = TypeSelectorItemToTransactionTypeConverter::convertWithItemType(c.item);
        EXPECT_EQ(converted != nullptr, c.hasType);
        if (converted) {
            EXPECT_EQ(converted->identifier(), static_cast<int32_t>(c.item));
        }
    }
    // One literal title, since the cases above compare with nameForIdentifier and would agree with
    // it whatever it returned.
    EXPECT_EQ(TypeSelectorItemStringRepresenter(0).description(), "Expense");
    // For the nine types, item and identifier are the same number.
    for (int32_t identifier = 0; identifier <= 8; ++identifier) {
        EXPECT_EQ(TypeSelectorItemToTransactionTypeConverter::convertWithTransactionType(
                      type(identifier).get()),
                  TypeSelectorItem(identifier));
    }
    // No type at all and an identifier without an item, such as 12, both fall back to item 0, the
    // expense.
    EXPECT_EQ(TypeSelectorItemToTransactionTypeConverter::convertWithTransactionType(nullptr), 0u);
    EXPECT_EQ(
        TypeSelectorItemToTransactionTypeConverter::convertWithTransactionType(type(12).get()), 0u);
    // Without an open profile no item has a type.
    model_.environment->provider.reset();
    EXPECT_EQ(TypeSelectorItemToTransactionTypeConverter::convertWithItemType(1), nullptr);
}

// Which items may be picked: the more row always, then the available identifiers when set
// (the flow is not consulted), else the flow.
TEST_F(TypeSelectorTest, EnabledItemsFollowTheAvailableIdentifiersOrTheFlow) {
    struct Case {
        const char* name;
        FlowType flow;
        // Unset and empty differ: {} in a case leaves the flow in charge, while an empty vector is
        // a restriction that allows nothing but the more row.
        std::optional<std::vector<int64_t>> available;
        std::vector<bool> enabled;  // items 0 to 10
    };
    // Reading the rows: an income flow leaves 1, 2, 4, 5 and 9, an expense flow 0, 2, 3, 6, 7, 8
    // and 9, so the transfer (2) and the more row appear in both. With {0, 2} available, item 0 is
    // enabled although the income flow alone would refuse it, and 1, 4 and 5 drop out.
    const Case cases[] = {
        {"no restriction", FlowType::None, {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"incomes and transfers", FlowType::Income, {}, {0, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0}},
        {"expenses and transfers", FlowType::Expense, {}, {1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}},
        {"available overrides the flow",
         FlowType::Income,
         std::vector<int64_t>{0, 2},
         {1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"nothing available but more",
         FlowType::None,
         std::vector<int64_t>{},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so no flow or identifier list carries over from the one
        // before.
        auto model = makeModel();
        model->setFlowType(c.flow);
        model->setAvailableTransactionTypeIdentifiers(c.available);
        EXPECT_EQ(enabled(*model), c.enabled);
    }
}

// The list's shape and marks as types are set and rows picked.
TEST_F(TypeSelectorTest, CollapsedAndExpandedLists) {
    struct Case {
        const char* name;
        // Unset means that setTransactionType is not called, as for a new transaction.
        std::optional<int32_t> type;
        Items items;
        TypeSelectorItem selected;
        bool canSelect;
    };
    // The short list is 0, 1, 2 and the more row. Items 3 to 6 are found only in the long list, so
    // setting one of them expands it, and the more row goes. Items 7 and 8 are in neither list:
    // the short one stays and no other item can be picked.
    const Case cases[] = {
        {"a new transaction: expense", {}, {0, 1, 2, 9}, 0, true},
        {"income", 1, {0, 1, 2, 9}, 1, true},
        {"an asset kind expands", 3, {0, 1, 2, 3, 4, 5, 6}, 3, true},
        {"a liability payment expands", 6, {0, 1, 2, 3, 4, 5, 6}, 6, true},
        {"an opening balance keeps its type", 7, {0, 1, 2, 9}, 7, false},
        {"a balance adjustment keeps its type", 8, {0, 1, 2, 9}, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        if (c.type) {
            model->setTransactionType(type(*c.type));
        }
        EXPECT_EQ(model->items(), c.items);
        EXPECT_EQ(model->currentSelectedItem(), c.selected);
        EXPECT_EQ(model->canSelectOtherItem(), c.canSelect);
        // The check mark belongs to the selected item alone, so with 7 or 8 selected no row has
        // one. The down arrow belongs to the more row.
        for (int64_t row = 0; row < model->numberOfRowsInSection(0); ++row) {
            const ui::IndexPath path{0, row};
            const TypeSelectorItem item = model->itemTypeAtIndexPath(path);
            EXPECT_EQ(model->hasAccessoryMarkForRowAtIndexPath(path), item == c.selected) << row;
            EXPECT_EQ(model->hasArrowDownForRowAtIndexPath(path), item == 9) << row;
            EXPECT_FALSE(model->hasNewMarkForRowAtIndexPath(path));
            EXPECT_FALSE(model->customAccessoryImageNameForRowAtIndexPath(path));
        }
    }
    auto model = makeModel();
    model->setTransactionType(type(4));
    // A single change to a type of the long list is told as two rounds of title and reload, and
    // the order inside each round counts.
    EXPECT_EQ(view_->told, (std::vector<std::string>{"title Out of asset", "reload",
                                                     "title Out of asset", "reload"}));
}

TEST_F(TypeSelectorTest, PickingExpandingAndClosing) {
    auto model = makeModel();
    std::vector<TypeSelectorItem> picked;
    // The action stands for the screen; it should hear real picks only.
    model->setPickerAction([&picked](TypeSelectorItem item) { picked.push_back(item); });

    // The more row expands and keeps the list open; it is no pick.
    model->didSelectRowAtIndexPath({0, 3});
    // Row 3 of the short list is the more row, so it is replaced by items 3 to 6.
    EXPECT_EQ(model->items(), (Items{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(view_->told, (std::vector<std::string>{"reload", "show"}));
    EXPECT_TRUE(picked.empty());

    // Closed from the title with expense selected: collapsed again.
    view_->told.clear();
    // The expense is in the short list, so closing can collapse to four rows without losing sight
    // of the selection.
    model->itemsListHidden();
    EXPECT_EQ(model->items(), (Items{0, 1, 2, 9}));
    EXPECT_EQ(view_->told, (std::vector<std::string>{"reload"}));

    // A pick of an asset kind selects, hides, then tells the screen; closing keeps the list
    // expanded.
    model->didSelectRowAtIndexPath({0, 3});
    // Drops the reload and show caused by expanding again, leaving only the calls of the pick.
    view_->told.clear();
    // In the long list row and item numbers agree, so row 4 is item 4.
    model->didSelectRowAtIndexPath({0, 4});
    EXPECT_EQ(model->currentSelectedItem(), 4u);
    // The title and the rows are brought up to date before the list is hidden.
    EXPECT_EQ(view_->told, (std::vector<std::string>{"title Out of asset", "reload", "hide"}));
    EXPECT_EQ(picked, (Items{4}));
    model->itemsListHidden();
    // Item 4 has no row in the short list; collapsing would leave the selected item without one,
    // so the seven rows stay.
    EXPECT_EQ(model->items().size(), 7u);

    // Disabled rows and rows beyond the list are ignored.
    view_->told.clear();
    model->setAvailableTransactionTypeIdentifiers(std::vector<int64_t>{0, 2});
    // Cleared again, so that whatever the new restriction made the model say does not count below.
    view_->told.clear();
    // Row 1 is item 1, which is not among the available 0 and 2. Row 40 lies far past the seven
    // rows and must not be looked up.
    model->didSelectRowAtIndexPath({0, 1});
    model->didSelectRowAtIndexPath({0, 40});
    EXPECT_TRUE(view_->told.empty());
    EXPECT_EQ(picked, (Items{4}));
}

// The view owns its model; the model keeps the view weakly, so neither keeps the other alive.
TEST_F(TypeSelectorTest, TheViewOwnsItsModelWhichHoldsItWeakly) {
    std::weak_ptr<TransactionTypeSelectorViewModel> weakModel;
    std::weak_ptr<TypeSelectorTitleView> weakView;
    {
        // Both strong pointers end with this block. If the model, or a closure inside the view,
        // held the view strongly, the counts would not reach zero and the checks after the block
        // would fail.
        auto view = ui::create<TypeSelectorTitleView>();
        auto model =
            TypeSelectorViewModelFactory::createTransactionTypeSelectorViewModelWithViewDelegate(
                std::static_pointer_cast<TypeSelectorViewModelUIDelegate>(view));
        view->setViewModel(model);
        weakModel = model;
        weakView = view;
        EXPECT_EQ(model->uiDelegate(),
                  std::static_pointer_cast<TypeSelectorViewModelUIDelegate>(view));
    }
    EXPECT_TRUE(weakView.expired());
    EXPECT_TRUE(weakModel.expired());
    // No maker is registered in these tests, so the factory answers null and the null arguments
    // are not used.
    EXPECT_EQ(TypeSelectorViewModelFactory::createGoalTypeSelectorViewModelWithViewDelegate(
                  nullptr, nullptr),
              nullptr);
}

// The title view over a screen: a tap opens the list over the content and swaps the bar's
// buttons; the done button or the backdrop closes it and puts them back.
class TypeSelectorTitleViewTest : public TypeSelectorTest {
protected:
    TypeSelectorTitleViewTest() {
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->makeKeyAndVisible();
        // The list should take its width of 375 from this view, and the backdrop has to line up
        // with a place 100 points down the window.
        content_ = ui::create<ui::View>(fnd::Rect(0, 100, 375, 700));
        window_->addSubview(content_);
        // Starts without any size; the frame gets its width when the model sends its first title.
        title_ = ui::create<TypeSelectorTitleView>(fnd::Rect(100, 50, 0, 0));
        title_->setAccessibilityIdentifier("typeSelector.title");
        window_->addSubview(title_);
        list_ =
            TypeSelectorViewModelFactory::createTransactionTypeSelectorViewModelWithViewDelegate(
                std::static_pointer_cast<TypeSelectorViewModelUIDelegate>(title_));
        // The model answers viewInitialized with the title "Expense", and from here on it can
        // count its rows for the frame that setContentView sets.
        title_->setViewModel(list_);
        title_->setContentView(content_);
        item_ = std::make_shared<ui::NavigationItem>();
        left_ =
            ui::BarButtonItem::itemWithTitle(std::string("Back"), ui::BarButtonItemStyle::Plain);
        right_ =
            ui::BarButtonItem::itemWithTitle(std::string("Save"), ui::BarButtonItemStyle::Done);
        item_->setLeftBarButtonItem(left_);
        item_->setRightBarButtonItem(right_);
        title_->setNavigationItem(item_);
        // Setting up may have logged animations; the tests want to read only their own.
        ui::AnimationLog::shared().clear();
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<TypeSelectorTitleView> title_;
    std::shared_ptr<TransactionTypeSelectorViewModel> list_;
    // The title view keeps the navigation item and the content view weakly, so the fixture has to
    // hold them for as long as a test runs.
    std::shared_ptr<ui::NavigationItem> item_;
    std::shared_ptr<ui::BarButtonItem> left_;
    std::shared_ptr<ui::BarButtonItem> right_;
};

TEST_F(TypeSelectorTitleViewTest, OpeningAndClosingTheList) {
    EXPECT_EQ(title_->currentTitle(), std::optional<std::string>("Expense"));
    EXPECT_TRUE(title_->isListHidden());
    EXPECT_TRUE(title_->overlapView()->isHidden());
    // The width includes the 24 extra points, so anything above that shows that the title itself
    // was measured.
    const double fitted = title_->frame().width();
    EXPECT_GT(fitted, TypeSelectorTitleView::kExtraWidth);

    // Three ways to close that should leave the same state behind.
    struct Close {
        const char* name;
        std::function<void()> close;
    };
    const Close closes[] = {
        {"the done button", [&] { ui::testing::tap(title_->cancelButtonItem()); }},
        {"the backdrop", [&] { title_->overlapViewClicked(); }},
        {"the title", [&] { title_->titleButtonClicked(); }},
    };
    for (const Close& c : closes) {
        SCOPED_TRACE(c.name);
        // Each round opens the list again, so it also proves that the round before left the title
        // ready to open and the bar with the screen's own buttons.
        title_->titleButtonClicked();
        EXPECT_FALSE(title_->isListHidden());
        EXPECT_FALSE(title_->overlapView()->isHidden());
        // Four rows of 50 points at the full width of the content. The frame holds its end value
        // as soon as the animation is started.
        EXPECT_EQ(title_->tableView()->frame(), fnd::Rect(0, 0, 375, 200));
        EXPECT_EQ(title_->tableView()->numberOfRowsInSection(0), 4);
        EXPECT_EQ(item_->leftBarButtonItem(), title_->fakeButtonItem());
        EXPECT_EQ(item_->rightBarButtonItem(), title_->cancelButtonItem());
        // Asserted, because last() needs a record to return.
        ASSERT_FALSE(ui::AnimationLog::shared().empty());
        const ui::AnimationRecord spring = ui::AnimationLog::shared().last();
        EXPECT_EQ(spring.kind, "spring");
        EXPECT_DOUBLE_EQ(spring.duration, 0.25);
        EXPECT_DOUBLE_EQ(spring.dampingRatio, 1.0);
        c.close();
        // The overlap view is hidden only when the animation has ended, so the closing has to run
        // out before the checks.
        ui::testing::runUntilIdle();
        EXPECT_TRUE(title_->isListHidden());
        EXPECT_TRUE(title_->overlapView()->isHidden());
        // Closed, the list waits one full height above the edge, at -(4 * 50).
        EXPECT_EQ(title_->tableView()->frame().origin.y, -200);
        EXPECT_EQ(item_->leftBarButtonItem(), left_);
        EXPECT_EQ(item_->rightBarButtonItem(), right_);
    }
}

TEST_F(TypeSelectorTitleViewTest, RowsShowTheListsMarksAndDisabledItemsAtHalfAlpha) {
    // Leaves the expense (row 0), the transfer (row 2) and the more row (row 3) enabled; the
    // income (row 1) is the disabled one.
    list_->setAvailableTransactionTypeIdentifiers(std::vector<int64_t>{0, 2});
    title_->titleButtonClicked();
    auto table = title_->tableView();
    const cg::Color tint = title_->tintColor();
    struct Row {
        int64_t row;
        bool enabled;
        bool mark;
        bool arrow;
    };
    // Only the selected expense has an accessory and only the more row a picture, so the other
    // rows also show that cells without them stay bare.
    for (const Row& r : {Row{0, true, true, false}, Row{1, false, false, false},
                         Row{2, true, false, false}, Row{3, true, false, true}}) {
        SCOPED_TRACE(r.row);
        auto cell = table->cellForRowAtIndexPath({0, r.row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->textColor(),
                  r.enabled ? tint : tint.colorWithAlphaComponent(0.5));
        EXPECT_EQ(cell->accessoryView() != nullptr, r.mark);
        EXPECT_EQ(cell->imageView()->image() != nullptr, r.arrow);
    }
    // A tap on a disabled row does nothing; on the more row the list grows and stays.
    title_->tableViewDidSelectRowAtIndexPath(*table, {0, 1});
    // The view passes the tap on; it is the model that ignores it, so nothing asks the list to
    // hide.
    EXPECT_FALSE(title_->isListHidden());
    title_->tableViewDidSelectRowAtIndexPath(*table, {0, 3});
    ui::testing::runUntilIdle();
    EXPECT_FALSE(title_->isListHidden());
    // The list now has seven rows, 7 * 50 points. The view resizes it when the model asks for it
    // to be shown while it is already open.
    EXPECT_EQ(table->frame().height(), 350);
    // The list takes no touches for a moment after a pick.
    title_->tableViewDidSelectRowAtIndexPath(*table, {0, 2});
    // Checked right after the pick, before the main queue has run the block that gives touches
    // back.
    EXPECT_FALSE(table->isUserInteractionEnabled());
    // Just past the pause of 0.15 seconds.
    ui::testing::advance(0.2);
    EXPECT_TRUE(table->isUserInteractionEnabled());
    EXPECT_TRUE(title_->isListHidden());
    // Row 2 is the transfer in both the short and the long list.
    EXPECT_EQ(title_->currentTitle(), std::optional<std::string>("Transfer"));
}

TEST_F(TypeSelectorTitleViewTest, FixedTypesShowNoArrowAndDisabledTitlesFade) {
    // Type 7 allows no other pick, so the title should lose its arrow, its touches and the room on
    // the right.
    list_->setTransactionType(TransactionType::typeWithIdentifier(7));
    EXPECT_TRUE(title_->arrowView()->isHidden());
    EXPECT_FALSE(title_->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(title_->titleEdgeInsets().right, 0);
    // Going back to the expense has to undo all of it, which shows that the title is set in both
    // directions.
    list_->setTransactionType(TransactionType::typeWithIdentifier(0));
    EXPECT_FALSE(title_->arrowView()->isHidden());
    EXPECT_DOUBLE_EQ(title_->titleEdgeInsets().right, TypeSelectorTitleView::kArrowWidth);
    title_->setEnabled(false);
    // The arrow and the text fade together to kDisabledAlpha.
    EXPECT_DOUBLE_EQ(title_->arrowView()->alpha(), 0.2);
    EXPECT_DOUBLE_EQ(title_->titleLabel()->alpha(), 0.2);
    title_->setEnabled(true);
    EXPECT_DOUBLE_EQ(title_->arrowView()->alpha(), 1);
    // The width was already fitted when the title was set. Fitting again must not add another 24
    // points, or the title would grow with each call.
    const double before = title_->frame().width();
    title_->sizeToFit();
    EXPECT_DOUBLE_EQ(title_->frame().width(), before);
    EXPECT_DOUBLE_EQ(title_->frame().width(),
                     title_->sizeThatFits(title_->bounds().size).width + 24);
}

}  // namespace
}  // namespace orv
