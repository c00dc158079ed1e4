/*
 * Checks that a category record survives the archive, the JSON form and a property copy, and which
 * fields count for equality. The cases start from one helper that builds a fully filled record
 * with the deleted mark set. Because equality ignores that mark, each round trip checks it
 * separately after comparing the records.
 */
#include "app/domain/banking/core/OBCategoryObject.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/model/archive/AnyCoder.h"

namespace orv {
namespace {

// Each call returns a new record with the same fixed values, so a test can change one and compare
// it with another.
std::shared_ptr<OBCategoryObject> bankView(std::optional<std::string> category) {
    auto record = OBCategoryObject::create("1700000000_abc-0", std::move(category),
                                           "CARD 1234 GROCER", "acc-9", "tx-77");
    // Set to true so that a form which drops the mark gives a visible difference from an unset
    // one.
    record->setIsDeleted(true);
    return record;
}

TEST(OBCategoryObject, TheArchiveKeepsEveryField) {
    // The category is archived only when present, so both the written and the left-out key need a
    // round trip.
    for (const std::optional<std::string>& category :
         {std::optional<std::string>("groceries"), std::optional<std::string>()}) {
        SCOPED_TRACE(category.value_or("<none>"));
        auto record = bankView(category);
        const auto data = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(record));
        ASSERT_TRUE(data.ok());
        const auto read = AnyCoder::unarchiveObjectWithData(*data);
        ASSERT_TRUE(read.ok());
        const auto back = read->objectAs<OBCategoryObject>();
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqualToCategoryObject(*record));
        // Compared with the input as well as with the record, so a category lost while building
        // would show.
        EXPECT_EQ(back->category(), category);
        EXPECT_TRUE(back->isDeleted());
    }
}

TEST(OBCategoryObject, TheJsonFormKeepsItsKeys) {
    auto record = bankView(std::string("groceries"));
    const fnd::Value json = record->jsonObject();
    EXPECT_EQ(json["primaryKey"], fnd::Value("1700000000_abc-0"));
    EXPECT_EQ(json["category"], fnd::Value("groceries"));
    EXPECT_EQ(json["importDescription"], fnd::Value("CARD 1234 GROCER"));
    EXPECT_EQ(json["accountId"], fnd::Value("acc-9"));
    EXPECT_EQ(json["transactionId"], fnd::Value("tx-77"));
    // The mark is written as the integer 1, not as a JSON true.
    EXPECT_EQ(json["isDeleted"], fnd::Value(1));
    const auto back = OBCategoryObject::objectWithJSONObject<OBCategoryObject>(json);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualToCategoryObject(*record));
    EXPECT_TRUE(back->isDeleted());
}

TEST(OBCategoryObject, EqualityLeavesTheDeletedMarkOutAndCopyTakesAll) {
    struct Case {
        std::string label;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(OBCategoryObject&);
        bool equal;
    };
    // Each row changes exactly one field of an otherwise equal record, so a failure points at the
    // field named by its label.
    const std::vector<Case> cases = {
        {"deleted mark", [](OBCategoryObject& r) { r.setIsDeleted(false); }, true},
        {"key", [](OBCategoryObject& r) { r.setPrimaryKey("other"); }, false},
        {"category", [](OBCategoryObject& r) { r.setCategory(std::string("rent")); }, false},
        {"no category", [](OBCategoryObject& r) { r.setCategory(std::nullopt); }, false},
        {"description", [](OBCategoryObject& r) { r.setImportDescription("x"); }, false},
        {"account id", [](OBCategoryObject& r) { r.setAccountId("acc-1"); }, false},
        {"transaction id", [](OBCategoryObject& r) { r.setTransactionId("tx-1"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto record = bankView(std::string("groceries"));
        auto changed = bankView(std::string("groceries"));
        c.change(*changed);
        EXPECT_EQ(record->isEqualToCategoryObject(*changed), c.equal);
    }
    // Two absent optionals compare equal, so a missing category on both sides is no difference.
    auto none = bankView(std::nullopt);
    EXPECT_TRUE(none->isEqualToCategoryObject(*bankView(std::nullopt)));

    auto copy = OBCategoryObject::create();
    // The target starts blank, so every value checked below must have come from the copy.
    copy->copyPropertyFromObject(*bankView(std::string("groceries")));
    EXPECT_TRUE(copy->isEqualToCategoryObject(*bankView(std::string("groceries"))));
    EXPECT_TRUE(copy->isDeleted());
}

}  // namespace
}  // namespace orv
