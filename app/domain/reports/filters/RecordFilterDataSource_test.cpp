/*
 * Tests the record-based report filters together with the cleared-state and account filters, using
 * the settings and record stores of a shared fixture. The tests create records, drive a source
 * through its row and "all" actions, and compare the settings with the expected value. Where it
 * matters, a second source is built to see how the stored value reads back. They cover selection
 * round trips, row lookup, reset, the separate keys of planned reports and the members' dependence
 * on a shared profile.
 */
#include "app/domain/reports/filters/RecordFilterDataSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/reports/filters/BalanceFilterDataSource.h"
#include "app/domain/reports/filters/FixedListFilterDataSource.h"
#include "app/domain/reports/filters/testing/FiltersTestFixture.h"

namespace orv {
namespace {

using testing::FiltersTest;

class RecordFiltersTest : public FiltersTest {
protected:
    // The names of the selected records, in order of selection.
    static std::vector<std::string> selectedNames(const RecordFilterDataSource& source) {
        std::vector<std::string> names;
        for (const auto& record : source.selectedItems()) {
            // The cast result is used directly, so this helper fits only sources whose records are
            // payees.
            names.push_back(std::dynamic_pointer_cast<Payee>(record)->name());
        }
        return names;
    }
};

// The selection of a payee field, step by step from a fresh source, with what is stored after
// each step (keys by name) and what a new source reads from it.
TEST_F(RecordFiltersTest, PayeeSelectionStoresWhatTheNextSourceReads) {
    // stored, filterSet and detail describe the state after the taps, while selected and
    // allSelected are checked on the newly created source only.
    struct Case {
        std::string name;
        std::vector<std::string> payees;
        // Steps: a row to toggle, or -1 for the "all" action.
        std::vector<int64_t> taps;
        std::string stored;  // names of the stored payees, "null" or "[]"
        std::vector<std::string> selected;
        bool allSelected;
        bool filterSet;
        std::string detail;
    };
    const std::string all = localizedText("FiltrTypeAllTitle");
    const std::string several = localizedText("SeveralTitle");
    // A fresh source starts with everything selected, so a leading -1 clears it. In "last
    // deselected" the taps -1, 1, 1 clear the list, add bob and drop him again, which stores an
    // empty list; the next source then reads all three. In "all by hand" the rows are picked as 2,
    // 0, 1, and completing the set again stores the empty list.
    const std::vector<Case> cases = {
        {"no payees, untouched", {}, {}, "null", {}, false, false, all},
        {"no payees, all tapped", {}, {-1}, "[]", {}, false, false, all},
        {"untouched", {"Ann", "bob", "Cid"}, {}, "null", {"Ann", "bob", "Cid"}, true, false, all},
        {"one deselected", {"Ann", "bob", "Cid"}, {1}, "[Ann,Cid]", {"Ann", "Cid"}, false, true,
         several},
        {"last deselected", {"Ann", "bob", "Cid"}, {-1, 1, 1}, "[]", {"Ann", "bob", "Cid"}, true,
         false, all},
        {"all tapped twice", {"Ann", "bob", "Cid"}, {-1, -1}, "[]", {"Ann", "bob", "Cid"}, true,
         false, all},
        {"all by hand", {"Ann", "bob", "Cid"}, {-1, 2, 0, 1}, "[]", {"Ann", "bob", "Cid"}, true,
         false, all},
        {"one left", {"Ann", "bob", "Cid"}, {-1, 2}, "[Cid]", {"Cid"}, false, true, "Cid"},
        {"outside rows", {"Ann", "bob"}, {-1, 5, -3, 0}, "[Ann]", {"Ann"}, false, true, "Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the stored selection and the payees of the previous case
        // are removed first; otherwise the row numbers and the item count would be off.
        settings->set(Keys::kReportsPayee, fnd::Value());
        for (const auto& item : payees->getItems(false)) {
            ASSERT_TRUE(payees->deleteObject(item).ok());
        }
        std::map<std::string, std::string> names;
        for (const auto& name : c.payees) {
            // Remembers which primary key belongs to which name, for turning the stored keys back
            // into readable names below.
            names[addPayee(name)->primaryKey()] = name;
        }
        auto source = PayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
        ASSERT_EQ(source->numberOfItems(), static_cast<int64_t>(c.payees.size()));
        for (int64_t tap : c.taps) {
            // -1 stands for the "all" action, but -3 is let through as a row number, to show that
            // a negative row changes nothing.
            if (tap < 0 && tap != -3) {
                source->selectAllItems();
            } else {
                source->selectItemAtIndex(tap);
            }
        }
        std::string stored = storedKeys(Keys::kReportsPayee);
        for (const auto& [key, name] : names) {
            // Swaps each key in the stored text for its payee's name, so it can be compared with a
            // plain expectation such as "[Ann,Cid]".
            for (size_t at = stored.find(key); at != std::string::npos; at = stored.find(key)) {
                stored.replace(at, key.size(), name);
            }
        }
        EXPECT_EQ(stored, c.stored);
        // A source made now reads the stored selection; the summary of both agrees.
        auto reread = PayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
        EXPECT_EQ(selectedNames(*reread), c.selected);
        EXPECT_EQ(reread->isAllItemsSelected(), c.allSelected);
        // The two can hold different selections, as in "last deselected" with none against three,
        // yet must give the same summary: an empty and a full selection share the "all" title, and
        // both read the filter state from the store.
        for (const auto& shown : {source, reread}) {
            EXPECT_EQ(shown->isFilterSetted(), c.filterSet);
            EXPECT_EQ(shown->detailTitle(), c.detail);
        }
    }
}

// The rows the source answers, in the store's order, and the last selected row.
TEST_F(RecordFiltersTest, RowsTitlesAndLastSelectedIndex) {
    // Added out of order and in mixed case, so the expected rows Alpha, charlie, delta show
    // sorting by name without regard to case.
    addPayee("delta");
    addPayee("Alpha");
    addPayee("charlie");
    auto source = PayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
    ASSERT_EQ(source->numberOfItems(), 3);
    EXPECT_EQ(source->titleForItemAtIndex(0), "Alpha");
    EXPECT_EQ(source->titleForItemAtIndex(2), "delta");
    // One past the end and one before the start: both give an empty title instead of reaching into
    // the list.
    EXPECT_EQ(source->titleForItemAtIndex(3), "");
    EXPECT_EQ(source->titleForItemAtIndex(-1), "");
    EXPECT_EQ(source->itemAtIndex(3), nullptr);
    EXPECT_EQ(source->imageForItemAtIndex(0), nullptr);
    EXPECT_EQ(source->title(), localizedText("PayeeTitle"));
    EXPECT_FALSE(source->isSingleSelect());
    EXPECT_FALSE(source->needsShowReset());
    EXPECT_TRUE(source->showAllCell());

    // Untouched, the selection is a copy of the items in row order, so its last entry is row 2.
    EXPECT_EQ(source->selectedItemIndex(), 2);
    // Everything is selected at this point, so the "all" action clears the selection and no last
    // row remains.
    source->selectAllItems();
    EXPECT_EQ(source->selectedItemIndex(), FilterDataSourceProtocol::kNotFound);
    // Row 2 is picked before row 0, so the expected index 0 is the latest choice and not the
    // highest selected row.
    source->selectItemAtIndex(2);
    source->selectItemAtIndex(0);
    EXPECT_EQ(source->selectedItemIndex(), 0);
    EXPECT_EQ(source->numberOfSelectedItems(), 2);
    EXPECT_TRUE(source->isItemAtIndexSelected(2));
    EXPECT_FALSE(source->isItemAtIndexSelected(1));
}

// Reset removes the stored value (not an empty list) and selects every record; a stored key
// whose record is gone is dropped when read.
TEST_F(RecordFiltersTest, ResetRemovesTheValueAndStaleKeysAreDropped) {
    auto kept = addClass("Kept");
    addClass("Other");
    // Written straight to the settings, bypassing the source, to include a key that matches no
    // class; one selected record is then expected from two stored keys.
    settings->set(Keys::kReportsClassType,
                  fnd::Value(fnd::Value::Array{fnd::Value(kept->primaryKey()),
                                               fnd::Value(std::string("no-such-key"))}));
    auto source = ClassTypeFilterDataSource::initWithReportType(ReportType::PlanFact);
    EXPECT_EQ(source->numberOfSelectedItems(), 1);
    EXPECT_TRUE(source->isFilterSetted());
    EXPECT_EQ(source->detailTitle(), "Kept");

    // Taken just before the reset, so that an increase can only come from the reset itself and not
    // from the setup.
    const int before = filterNotices;
    source->reset();
    // "null" and not "[]": an empty list would read back as everything too, so only this check
    // tells removal from saving a full selection. The next line expects the same on disk.
    EXPECT_EQ(storedKeys(Keys::kReportsClassType), "null");
    EXPECT_TRUE(storedOnDisk(Keys::kReportsClassType).isNull());
    EXPECT_GT(filterNotices, before);
    EXPECT_TRUE(source->isAllItemsSelected());
    EXPECT_FALSE(source->isFilterSetted());
}

// Report type 9 reads and writes the planned keys, every other type the plain ones; each
// change is in the file before the call returns.
TEST_F(RecordFiltersTest, PlannedReportUsesItsOwnKeys) {
    // Two payees and two classes are needed so that toggling row 0 of a full selection leaves one
    // selected and the stored list is not empty.
    addPayee("P");
    addPayee("Q");
    addClass("C");
    addClass("D");
    addAccount("Cash", Balance::kCashFlow);
    addAccount("Card", Balance::kCreditCard);
    struct Case {
        // change makes one selection through a new source of the given report type; planned and
        // plain are the two keys it could write to.
        std::string name;
        std::function<void(ReportType reportType)> change;
        const SettingsKeyDeclaration* planned;
        const SettingsKeyDeclaration* plain;
    };
    const std::vector<Case> cases = {
        {"payees",
         [](ReportType type) { PayeeFilterDataSource::initWithReportType(type)->selectItemAtIndex(0); },
         &Keys::kReportsPlannedPayee, &Keys::kReportsPayee},
        {"classes",
         [](ReportType type) {
             ClassTypeFilterDataSource::initWithReportType(type)->selectItemAtIndex(0);
         },
         &Keys::kReportsPlannedClassType, &Keys::kReportsClassType},
        {"cleared state",
         [](ReportType type) { ClearedStateDataSource::initWithReportType(type)->selectItem(2); },
         &Keys::kReportsPlannedClearedType, &Keys::kReportsClearedType},
        {"accounts",
         [](ReportType type) {
             BalanceFilterDataSource::initWithReportType(type)->selectItemAtIndex(0);
         },
         &Keys::kReportsPlannedCashFlow, &Keys::kReportsCashFlow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (ReportType type : {ReportType::PlannedTransactions, ReportType::IncomeExpense}) {
            SCOPED_TRACE(type);
            // Both keys are cleared before each pass, so a value left by the previous report type
            // can't pass for a new write or spoil the check of the untouched key.
            settings->setValueForKey(fnd::Value(), c.planned->name);
            settings->setValueForKey(fnd::Value(), c.plain->name);
            c.change(type);
            const auto* written = type == ReportType::PlannedTransactions ? c.planned : c.plain;
            // The other key must still be null, which catches a source that writes to both keys or
            // picks the wrong one.
            const auto* untouched = type == ReportType::PlannedTransactions ? c.plain : c.planned;
            EXPECT_FALSE(settings->stored(*written).isNull());
            EXPECT_FALSE(storedOnDisk(*written).isNull());
            EXPECT_TRUE(settings->stored(*untouched).isNull());
        }
    }
    // The reported key path is chosen apart from the key used for reading and writing, so it gets
    // its own check.
    EXPECT_EQ(PayeeFilterDataSource(ReportType::PlannedTransactions).settingsKeyPathForSelectedItems(), "reportsPlannedPayee");
    EXPECT_EQ(ClassTypeFilterDataSource(ReportType::IncomeExpense).settingsKeyPathForSelectedItems(), "reportsClassType");
    EXPECT_EQ(ClearedStateDataSource(ReportType::PlannedTransactions).settingsKeyPathForSelectedItem(),
              "reportsPlannedClearedType");
    EXPECT_EQ(BalanceFilterDataSource(ReportType::PlannedTransactions).settingsKeyPathForSelectedItems(),
              "reportsPlannedCashFlow");
}

// Members: the stored selection counts only in a shared profile; otherwise every member shows
// as selected whatever is stored. Rows show display names.
TEST_F(RecordFiltersTest, MembersFollowTheSharedProfile) {
    auto ann = addUser("Ann");
    addUser("Bob");
    // Ann stays stored throughout both passes; only the shared flag changes, so any difference in
    // the results comes from it.
    settings->set(Keys::kReportsUser, fnd::Value(fnd::Value::Array{fnd::Value(ann->primaryKey())}));
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        // Must be set before the source is created, because the constructor already reads the
        // stored selection.
        environment->shared = shared;
        auto source = UserFilterDataSource::initWithReportType(ReportType::AssetsLiabilities);
        EXPECT_EQ(source->fieldType(), FilterFieldType::Members);
        EXPECT_EQ(source->titleForItemAtIndex(0), ann->displayName());
        // Shared, the stored list narrows the selection to Ann; not shared, it reads as missing
        // and both members count as selected.
        EXPECT_EQ(source->numberOfSelectedItems(), shared ? 1 : 2);
        EXPECT_EQ(source->isFilterSetted(), shared);
        EXPECT_EQ(source->detailTitle(),
                  shared ? ann->displayName() : localizedText("FiltrTypeAllTitle"));
    }
}

}  // namespace
}  // namespace orv
