#include "app/features/lists/guides/GuideListViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/ClassType.h"
#include "app/features/lists/guides/GuideViewController.h"
#include "app/features/lists/guides/SearchBar.h"
#include "app/features/lists/guides/testing/GuidesTestFixture.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class GuideListTest : public testing::GuidesTest {
protected:
    std::shared_ptr<GuideListViewController> openPayees(
        const std::function<void(GuideListViewController&)>& configure = nullptr) {
        return openList(GuideListViewController::kPayeeSegue, configure);
    }

    // Replaces the search text as typing would, then lets the debounced search run.
    void search(const std::shared_ptr<GuideListViewController>& list, const std::string& text) {
        auto bar = list->searchBar();
        ASSERT_TRUE(bar);
        if (!bar->isFirstResponder()) {
            ASSERT_TRUE(bar->becomeFirstResponder());
        }
        ASSERT_TRUE(
            ui::testing::deleteBackward(static_cast<int>(fnd::UnicodeString::length(bar->text()))));
        if (!text.empty()) {
            ASSERT_TRUE(ui::testing::type(text));
        }
        ui::testing::advance(GuideListViewController::kSearchDelay);
        ui::testing::runUntilIdle();
    }

    static bool quickAddShown(const GuideListViewController& list) {
        return !list.fastButton()->isHidden();
    }
};

// The search rule, with "Bob" and "Café Central" stored: rows contain the text ignoring case
// and diacritics; quick add is offered unless a name equals the text exactly (case and
// diacritics count); blank text shows every row and no quick add.
TEST_F(GuideListTest, SearchListsMatchesAndOffersQuickAddUnlessTheNameExists) {
    addPayee("Bob");
    addPayee("Café Central");
    addPayee("Bobby's Bar");
    auto list = openPayees();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->searchBar());
    const std::vector<std::string> all = rows(*list);
    ASSERT_EQ(all.size(), payees->getArray().size());

    struct Case {
        std::string text;
        std::vector<std::string> rows;
        bool quickAdd;
    };
    const std::vector<Case> cases = {
        {"bob", {"Bob", "Bobby's Bar"}, true},
        {"Bob", {"Bob", "Bobby's Bar"}, false},
        {"  Bob \n", {"Bob", "Bobby's Bar"}, false},
        {"cafe", {"Café Central"}, true},
        {"CAFÉ central", {"Café Central"}, true},
        {"Café Central", {"Café Central"}, false},
        {"Cafe Central", {"Café Central"}, true},
        {"zzz", {}, true},
        {"   ", all, false},
        {"", all, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        search(list, c.text);
        EXPECT_EQ(rows(*list), c.rows);
        EXPECT_EQ(quickAddShown(*list), c.quickAdd);
        EXPECT_DOUBLE_EQ(list->searchView()->frame().height(),
                         c.quickAdd ? GuideListViewController::kSearchViewHeightWithButton
                                    : GuideListViewController::kSearchViewHeight);
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), static_cast<int64_t>(c.rows.size()));
        if (c.quickAdd) {
            EXPECT_EQ(
                list->fastButton()->titleForState(ui::ControlStates::Normal).value_or(""),
                "Add " + fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(c.text));
        }
    }
}

// Only the last of quick successive changes searches.
TEST_F(GuideListTest, TypingIsDebounced) {
    addPayee("Bob");
    auto list = openPayees();
    ASSERT_TRUE(list->searchBar()->becomeFirstResponder());
    ASSERT_TRUE(ui::testing::type("zz"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(quickAddShown(*list));
    ui::testing::advance(GuideListViewController::kSearchDelay);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(quickAddShown(*list));
    EXPECT_TRUE(rows(*list).empty());
}

// The keyboard goes to the search bar on first appearance only with more than 10 items, and
// the decision is taken once.
TEST_F(GuideListTest, SearchFocusIsDecidedOnceForMoreThanTenItems) {
    const size_t stored = payees->getArray().size();
    for (const size_t count : {size_t(10), size_t(11)}) {
        SCOPED_TRACE(count);
        while (payees->getArray().size() < count) {
            addPayee("Payee " + std::to_string(payees->getArray().size()));
        }
        ASSERT_GE(count, stored);
        auto list = openPayees();
        ASSERT_EQ(list->items().size(), count);
        ASSERT_TRUE(list->activateSearchWhenAppear().has_value());
        EXPECT_EQ(*list->activateSearchWhenAppear(), count > 10);
        EXPECT_EQ(list->searchBar()->isFirstResponder(), count > 10);
        if (count > 10) {
            list->searchBar()->resignFirstResponder();
            // Fewer items later change nothing.
            for (const auto& item : payees->getItems(false)) {
                if (item->name().rfind("Payee ", 0) == 0) {
                    ASSERT_TRUE(payees->deleteObject(item).ok());
                }
            }
            settle(list);
            EXPECT_LE(list->items().size(), 10u);
            list->viewDidAppear(false);
            EXPECT_TRUE(*list->activateSearchWhenAppear());
        }
        navigation->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// Editing swaps the bar buttons, hides quick add and stops swipe-back; leaving it searches
// again; a tap on a row opens the editor instead of picking; a delete needs no question.
TEST_F(GuideListTest, EditingModeEditsInsteadOfPicking) {
    addPayee("Bob");
    int picks = 0;
    auto list = openPayees([&](GuideListViewController& opened) {
        opened.setReturnHandler([&](const std::shared_ptr<BaseGuideObject>&) { ++picks; });
    });
    search(list, "bo");
    ASSERT_TRUE(quickAddShown(*list));
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), list->backBarButtonItem());
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->editBarButtonItem());

    ui::testing::tap(list->editBarButtonItem());
    EXPECT_TRUE(list->isEditing());
    EXPECT_TRUE(list->tableView()->isEditing());
    EXPECT_FALSE(quickAddShown(*list));
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), list->addBarButtonItem());
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->doneBarButtonItem());
    EXPECT_FALSE(UIViewControllerOrvane::canPopBySwipe(*list));

    // A change of the text while editing does not offer quick add either.
    search(list, "b");
    EXPECT_FALSE(quickAddShown(*list));

    ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    auto editor = std::dynamic_pointer_cast<GuideViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->item()->name(), "Bob");
    EXPECT_EQ(editor->objectClass(), "Payee");
    EXPECT_FALSE(list->showObject());
    EXPECT_EQ(picks, 0);
    ui::testing::tap(editor->cancelBarButtonItem());
    ui::testing::runUntilIdle();
    ASSERT_EQ(navigation->topViewController(), list);

    list->tableViewCommitEditingStyle(*list->tableView(), ui::TableViewCellEditingStyle::Delete,
                                      ui::IndexPath::forRow(0, 0));
    settle(list);
    EXPECT_TRUE(rows(*list).empty());
    EXPECT_EQ(storedPayees().back(), "Bob deleted");

    ui::testing::tap(list->doneBarButtonItem());
    EXPECT_FALSE(list->isEditing());
    EXPECT_TRUE(quickAddShown(*list));
    EXPECT_TRUE(UIViewControllerOrvane::canPopBySwipe(*list));
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), list->backBarButtonItem());
}

// Quick add creates a new item even when a deleted one has the name; the editor's save of a
// deleted name revives the deleted item under its old key.
TEST_F(GuideListTest, QuickAddCreatesWhereTheEditorRevives) {
    auto list = openPayees();
    search(list, "Bakery");
    ui::testing::tap(list->fastButton());
    settle(list);
    EXPECT_EQ(rows(*list), std::vector<std::string>{"Bakery"});
    EXPECT_FALSE(quickAddShown(*list));
    const std::string firstKey = list->items().front()->primaryKey();

    ui::testing::tap(list->editBarButtonItem());
    list->tableViewCommitEditingStyle(*list->tableView(), ui::TableViewCellEditingStyle::Delete,
                                      ui::IndexPath::forRow(0, 0));
    settle(list);
    ui::testing::tap(list->doneBarButtonItem());
    settle(list);
    EXPECT_TRUE(rows(*list).empty());
    EXPECT_TRUE(quickAddShown(*list));

    // Quick add again: a second row of that name, under a new key.
    ui::testing::tap(list->fastButton());
    settle(list);
    ASSERT_EQ(list->items().size(), 1u);
    const std::string secondKey = list->items().front()->primaryKey();
    EXPECT_NE(secondKey, firstKey);

    // Delete it too; the editor's save of the name brings back a deleted item's key.
    ui::testing::tap(list->editBarButtonItem());
    list->tableViewCommitEditingStyle(*list->tableView(), ui::TableViewCellEditingStyle::Delete,
                                      ui::IndexPath::forRow(0, 0));
    settle(list);
    ui::testing::tap(list->addBarButtonItem());
    ui::testing::runUntilIdle();
    auto editor = std::dynamic_pointer_cast<GuideViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->item());
    ASSERT_TRUE(ui::testing::type("Bakery"));
    ui::testing::tap(editor->saveBarButtonItem());
    settle(list);
    ASSERT_EQ(navigation->topViewController(), list);
    ASSERT_EQ(list->items().size(), 1u);
    const std::string revived = list->items().front()->primaryKey();
    EXPECT_TRUE(revived == firstKey || revived == secondKey) << revived;
    EXPECT_EQ(storedPayees().size(), 2u);
}

// A pick marks the row, closes the list and only then hands the item back.
TEST_F(GuideListTest, APickClosesTheListBeforeTheHandlerRuns) {
    auto bob = addPayee("Bob");
    auto ann = addPayee("Ann");
    std::vector<std::string> events;
    auto list = openList(GuideListViewController::kClassTypeSegue);
    EXPECT_FALSE(list->searchBar());
    EXPECT_EQ(list->objectClass(), "ClassType");
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();

    list = openPayees([&](GuideListViewController& opened) {
        opened.setSelectedObject(bob);
        opened.setReturnHandler([&](const std::shared_ptr<BaseGuideObject>& item) {
            events.push_back("handler " + item->name() +
                             (navigation->topViewController() == opener ? " closed" : " open"));
        });
    });
    EXPECT_EQ(list->title(), "Payee");
    const auto& items = list->items();
    auto rowOf = [&](const std::string& name) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->name() == name) {
                return ui::IndexPath::forRow(static_cast<int64_t>(i), 0);
            }
        }
        return ui::IndexPath::forRow(-1, 0);
    };
    auto bobCell = list->tableView()->cellForRowAtIndexPath(rowOf("Bob"));
    auto annCell = list->tableView()->cellForRowAtIndexPath(rowOf("Ann"));
    ASSERT_TRUE(bobCell && annCell);
    EXPECT_TRUE(bobCell->accessoryView());
    EXPECT_FALSE(annCell->accessoryView());

    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), rowOf("Ann"));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(list->selectedObject(), ann);
    ui::testing::runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>{"handler Ann closed"});
}

// The screen test on a template profile: the payee list opened as the transaction editor
// opens it finds "Café Central" for "cafe"; quick-adding "Bakery" picks it at once: the list
// closes and the handler receives the stored payee after that.
TEST_F(GuideListTest, ThePayeePickerFindsQuickAddsAndReturnsTheStoredPayee) {
    auto central = addPayee("Café Central");
    std::shared_ptr<BaseGuideObject> returned;
    bool closedFirst = false;
    auto list = openPayees([&](GuideListViewController& opened) {
        opened.setSelectedObject(central);
        opened.setReturnHandler([&](const std::shared_ptr<BaseGuideObject>& item) {
            returned = item;
            closedFirst = navigation->topViewController() == opener;
        });
    });
    search(list, "cafe");
    EXPECT_EQ(rows(*list), std::vector<std::string>{"Café Central"});
    search(list, "Bakery");
    ASSERT_TRUE(quickAddShown(*list));
    ui::testing::tap(list->fastButton());
    ui::testing::runUntilIdle();
    ASSERT_TRUE(returned);
    EXPECT_TRUE(closedFirst);
    auto stored = payees->getObjectByName("Bakery");
    ASSERT_TRUE(stored);
    EXPECT_EQ(returned->primaryKey(), stored->primaryKey());
    EXPECT_FALSE(stored->isDeleted());
}

// The editor: no delete row for a new item; Save only for a trimmed name that is not empty
// and not another live item's; a refused save keeps the editor open.
TEST_F(GuideListTest, TheEditorEnablesSaveByTheLogicsRule) {
    addPayee("Bob");
    auto list = openPayees();
    ui::testing::tap(list->editBarButtonItem());
    ui::testing::tap(list->addBarButtonItem());
    ui::testing::runUntilIdle();
    auto editor = std::dynamic_pointer_cast<GuideViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), "Add");
    EXPECT_EQ(editor->tableView()->numberOfSections(), 1);
    EXPECT_TRUE(editor->nameCell()->textField()->isFirstResponder());
    EXPECT_FALSE(editor->saveBarButtonItem()->isEnabled());
    ASSERT_TRUE(ui::testing::type("   "));
    EXPECT_FALSE(editor->saveBarButtonItem()->isEnabled());
    ASSERT_TRUE(ui::testing::type("Bo"));
    EXPECT_TRUE(editor->saveBarButtonItem()->isEnabled());
    EXPECT_EQ(editor->itemEditing()->name(), "Bo");
    // Another live item's name is the logic's to refuse on Save.
    ASSERT_TRUE(ui::testing::type("b"));
    editor->saveButtonTap();
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_TRUE(editor->nameCell()->textField()->isFirstResponder());

    ui::testing::tap(editor->cancelBarButtonItem());
    ui::testing::runUntilIdle();
    ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    editor = std::dynamic_pointer_cast<GuideViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), "Edit");
    ASSERT_EQ(editor->tableView()->numberOfSections(), 2);
    ui::testing::tap(std::string("guideEditor.delete"));
    settle(list);
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_TRUE(rows(*list).empty());
}

}  // namespace
}  // namespace orv
