#include "app/features/reports/CsvFilterDataSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/TransactionType.h"
#include "app/features/reports/testing/CsvFilterTestFixture.h"
#include "platform/graphics/Image.h"

namespace orv::testing {
namespace {

using Keys = ProfileSettingsKeys;

class CsvFilterSourcesTest : public CsvFilterTest {
protected:
    // The stored list of a key with every key replaced by the record's name.
    std::string storedNames(const SettingsKeyDeclaration& key,
                            const std::map<std::string, std::string>& names) {
        std::string stored = storedKeys(key);
        for (const auto& [primaryKey, name] : names) {
            for (size_t at = stored.find(primaryKey); at != std::string::npos;
                 at = stored.find(primaryKey)) {
                stored.replace(at, primaryKey.size(), name);
            }
        }
        return stored;
    }

    static std::vector<std::string> titles(CsvFilterDataSource& source) {
        std::vector<std::string> names;
        for (int64_t i = 0; i < source.numberOfItems(); ++i) {
            names.push_back(source.titleForItemAtIndex(i));
        }
        return names;
    }
};

// The payee list step by step: what is stored after the steps, what a new list reads back, and
// whether everything reads as selected. Each step is one write with its notice.
TEST_F(CsvFilterSourcesTest, PayeeStepsStoreWhatTheNextListReads) {
    struct Case {
        std::string name;
        std::vector<std::string> payees;
        std::vector<int64_t> taps;  // a row to toggle, or -1 for "all"
        std::string stored;         // stored names, "[]" or "null"
        int64_t selectedCount;      // of a list made afterwards
        bool allSelected;
        int64_t lastIndex;          // of the list that took the taps
    };
    constexpr int64_t none = CsvFilterDataSourceProtocol::kNotFound;
    const std::vector<Case> cases = {
        {"no payees", {}, {}, "null", 0, false, none},
        {"no payees, all tapped", {}, {-1}, "[]", 0, false, none},
        {"untouched", {"Ann", "Bob", "Cid"}, {}, "null", 3, true, 2},
        {"one unticked", {"Ann", "Bob", "Cid"}, {1}, "[Ann,Cid]", 2, false, 2},
        {"unticked and ticked again", {"Ann", "Bob", "Cid"}, {1, 1}, "[]", 3, true, 1},
        {"all off", {"Ann", "Bob", "Cid"}, {-1}, "[]", 3, true, none},
        {"all off, one on", {"Ann", "Bob", "Cid"}, {-1, 2}, "[Cid]", 1, false, 2},
        {"last one completes", {"Ann", "Bob", "Cid"}, {-1, 2, 0, 1}, "[]", 3, true, 1},
        {"all off then all on", {"Ann", "Bob", "Cid"}, {-1, -1}, "[]", 3, true, 2},
        {"rows outside ignored", {"Ann", "Bob"}, {-1, 7, -5, 0}, "[Ann]", 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(provider->executeSQL("DELETE FROM `payee`"), 101);
        provider->getLogic<PayeeLogic>()->clearArrays();
        settings->set(Keys::kReportsPayee, fnd::Value());
        std::map<std::string, std::string> names;
        for (const auto& name : c.payees) {
            names[addPayee(name)->primaryKey()] = name;
        }
        auto source = CsvPayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
        ASSERT_EQ(source->numberOfItems(), static_cast<int64_t>(c.payees.size()));
        const int before = filterNotices;
        int writes = 0;
        for (int64_t tap : c.taps) {
            if (tap == -1) {
                source->selectAllItems();
                ++writes;
            } else {
                const bool inside = tap >= 0 && tap < source->numberOfItems();
                source->selectItemAtIndex(tap);
                writes += inside ? 1 : 0;
            }
        }
        EXPECT_EQ(filterNotices - before, writes);
        EXPECT_EQ(storedNames(Keys::kReportsPayee, names), c.stored);
        EXPECT_EQ(source->selectedItemIndex(), c.lastIndex);
        auto reread = CsvPayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
        EXPECT_EQ(reread->numberOfSelectedItems(), c.selectedCount);
        EXPECT_EQ(reread->isAllItemsSelected(), c.allSelected);
    }
}

// Keys of payees that are gone are dropped when the settings are read: the list starts with the
// payees that remain, or with every payee when none remains.
TEST_F(CsvFilterSourcesTest, StoredKeysOfRemovedPayeesAreDropped) {
    auto ann = addPayee("Ann");
    auto bob = addPayee("Bob");
    settings->set(Keys::kReportsPayee,
                  fnd::Value(fnd::Value::Array{fnd::Value(std::string("gone-1")),
                                               fnd::Value(bob->primaryKey())}));
    auto source = CsvPayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
    EXPECT_EQ(source->numberOfSelectedItems(), 1);
    EXPECT_FALSE(source->isItemAtIndexSelected(0));
    EXPECT_TRUE(source->isItemAtIndexSelected(1));

    settings->set(Keys::kReportsPayee,
                  fnd::Value(fnd::Value::Array{fnd::Value(std::string("gone-1"))}));
    source = CsvPayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
    EXPECT_TRUE(source->isAllItemsSelected());
    EXPECT_EQ(source->numberOfSelectedItems(), 2);
    // Unticking one stores the other alone, by its key.
    source->selectItemAtIndex(0);
    EXPECT_EQ(storedKeys(Keys::kReportsPayee), "[" + bob->primaryKey() + "]");
    (void)ann;
}

// As many selected records as listed is not "all" when one of them is not listed (a payee
// another writer added after the list was read): the selection is stored as it is.
TEST_F(CsvFilterSourcesTest, AsManySelectedAsListedIsNotAllWhenOneIsNotListed) {
    auto ann = addPayee("Ann");
    auto bob = addPayee("Bob");
    auto source = CsvPayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
    source->selectItemAtIndex(1);  // Bob off
    auto cid = addPayee("Cid");
    source->selectItem(cid);
    EXPECT_EQ(source->numberOfSelectedItems(), source->numberOfItems());
    EXPECT_FALSE(source->isAllItemsSelected());
    EXPECT_EQ(storedNames(Keys::kReportsPayee, {{ann->primaryKey(), "Ann"},
                                                {cid->primaryKey(), "Cid"}}),
              "[Ann,Cid]");
    (void)bob;
}

// Every member over its own records, settings key, titles and icons; the records checked
// against the profile's rows by plain SQL.
TEST_F(CsvFilterSourcesTest, MembersListTheirRecordsAndStoreUnderTheirKeys) {
    addClass("Work");
    addClass("Home");
    addPayee("Shop");
    addPayee("Market");
    struct Case {
        std::string itemClass;
        ReportType reportType;
        std::string sourceClass;
        std::string recordsSQL;  // the keys the list holds, in the list's order
        const SettingsKeyDeclaration* key;
        bool icons;
    };
    const std::vector<Case> cases = {
        {"ClassType", ReportType::IncomeExpense, "CsvClassTypeFilterDataSource",
         "SELECT primaryKey FROM classType WHERE isDeleted = 0 ORDER BY primaryKey", &Keys::kReportsClassType,
         false},
        {"Payee", ReportType::Transactions, "CsvPayeeFilterDataSource",
         "SELECT primaryKey FROM payee WHERE isDeleted = 0 ORDER BY primaryKey", &Keys::kReportsPayee,
         false},
        {"Balance", ReportType::IncomeExpense, "CsvBalanceFilterDataSource", "", &Keys::kReportsCashFlow, true},
        {"Balance", ReportType::CashFlow, "CsvBalanceFilterDataSource", "", &Keys::kFutureBalanceArray, true},
        {"Balance", ReportType::FutureBalance, "CsvBalanceFilterDataSource", "", &Keys::kFutureBalanceArray, true},
        {"Balance", ReportType::NetWorth, "CsvBalanceFilterDataSource", "", &Keys::kNetWorthBalanceArray, true},
        {"TransactionType", ReportType::IncomeExpense, "CsvTransactionTypeFilterDataSource", "",
         &Keys::kReportsTransactionType, true},
        {"TransactionType", ReportType::None, "CsvTransactionTypeFilterDataSource", "",
         &Keys::kReportsTransactionType, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itemClass + " " + std::to_string(storedValue(c.reportType)));
        auto source = CsvFilterDataSource::filterDataSourceForItemClass(c.itemClass, c.reportType);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->className(), c.sourceClass);
        ASSERT_GE(source->numberOfItems(), 2);
        if (!c.recordsSQL.empty()) {
            std::vector<std::string> listed;
            for (const auto& record : source->items()) {
                listed.push_back(std::dynamic_pointer_cast<BaseObject>(record)->primaryKey());
            }
            std::sort(listed.begin(), listed.end());
            std::string keys = "[";
            for (const auto& key : listed) {
                keys += (keys.size() > 1 ? "," : "") + key;
            }
            EXPECT_EQ(keys + "]", keysBySQL(c.recordsSQL));
        }
        EXPECT_TRUE(source->isAllItemsSelected()) << "nothing stored selects everything";
        EXPECT_EQ(source->titleForItemAtIndex(source->numberOfItems()), "");
        EXPECT_EQ(source->itemAtIndex(-1), nullptr);
        auto icon = source->imageForItemAtIndex(0);
        EXPECT_EQ(icon != nullptr, c.icons);
        if (icon) {
            EXPECT_EQ(icon->size(), fnd::Size(20, 20));
            EXPECT_EQ(source->imageForItemAtIndexWithSize(0, {30, 30})->size(),
                      fnd::Size(30, 30));
        }
        // Unticking the first record stores the others under the member's key; ticking it
        // again stores no filter.
        source->selectItemAtIndex(0);
        const auto first = std::dynamic_pointer_cast<BaseObject>(source->itemAtIndex(0));
        const std::string stored = storedKeys(*c.key);
        EXPECT_NE(stored, "null");
        EXPECT_EQ(stored.find(first->primaryKey()), std::string::npos);
        EXPECT_EQ(CsvFilterDataSource::filterDataSourceForItemClass(c.itemClass, c.reportType)
                      ->numberOfSelectedItems(),
                  source->numberOfItems() - 1);
        source->selectItemAtIndex(0);
        EXPECT_EQ(storedKeys(*c.key), "[]");
    }
}

// Transaction types: every type a user may pick, or for a statement's values (report type 0)
// expense, income and transfer only.
TEST_F(CsvFilterSourcesTest, TransactionTypesByReportType) {
    auto all = CsvTransactionTypeFilterDataSource::initWithReportType(ReportType::Transactions);
    auto statement = CsvTransactionTypeFilterDataSource::initWithReportType(ReportType::None);
    EXPECT_EQ(all->numberOfItems(), 7);
    ASSERT_EQ(statement->numberOfItems(), 3);
    std::vector<int64_t> identifiers;
    for (const auto& record : statement->items()) {
        identifiers.push_back(std::dynamic_pointer_cast<TransactionType>(record)->identifier());
    }
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (std::vector<int64_t>{0, 1, 2}));
}

// The factory tests the classes in a fixed order and knows no other class.
TEST_F(CsvFilterSourcesTest, FactoryByClass) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ClassType", "CsvClassTypeFilterDataSource"},
        {"Payee", "CsvPayeeFilterDataSource"},
        {"TransactionType", "CsvTransactionTypeFilterDataSource"},
        {"Balance", "CsvBalanceFilterDataSource"},
        {"User", "CsvUserFilterDataSource"},
        {"Categories", ""},
        {"NoSuchClass", ""},
    };
    for (const auto& [itemClass, expected] : cases) {
        SCOPED_TRACE(itemClass);
        auto source = CsvFilterDataSource::filterDataSourceForItemClass(itemClass, ReportType::IncomeExpense);
        EXPECT_EQ(source ? source->className() : std::string(), expected);
    }
    // Members list the profile's members by display name and have no icons.
    auto users = CsvFilterDataSource::filterDataSourceForItemClass("User", ReportType::IncomeExpense);
    ASSERT_TRUE(users);
    EXPECT_EQ(users->numberOfItems(),
              static_cast<int64_t>(scalarSQL("SELECT count(*) FROM users")));
    EXPECT_EQ(users->imageForItemAtIndex(0), nullptr);
}

}  // namespace
}  // namespace orv::testing
