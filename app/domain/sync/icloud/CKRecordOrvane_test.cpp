/*
 * Checks how record names are put together and cut, how records are created and copied, and which
 * container an identifier selects. The name tests compare whole strings and lengths, so a change
 * to the separator, the limit or the cutting rule shows up here. The copy test follows one
 * receiver through a refused copy and then an accepted one, so its steps depend on their order.
 * The container test runs in a sandbox fixture, while the others work on values built in the test
 * itself.
 */
#include "app/domain/sync/icloud/CKRecordOrvane.h"

#include <gtest/gtest.h>

#include <string>

#include "app/domain/sync/icloud/CKContainerDefaultOrvaneContainer.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "platform/cloudkit/Container.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace record_format_test {

std::string nameOf(const std::optional<ck::RecordID>& id) {
    return id ? id->recordName() : "<none>";
}

TEST(CKRecordIDExtensionsTest, FormsJoinTheirPartsWithPointsAndNeedEveryPart) {
    using Ids = CKRecordIDExtensions;
    struct Case {
        const char* form;
        std::optional<ck::RecordID> made;
        const char* expected;  // null: none
    };
    // Each form is called while the table is built, and the loop only compares results. The "a.b"
    // row shows that points inside an item id are kept as they are, so a name cannot be split back
    // into its parts by counting points.
    const Case cases[] = {
        {"profile", Ids::recordIDWithRecordType("OrvaneUserAccount", "PK.user"),
         "OrvaneUserAccount.PK.user"},
        {"profile and sender", Ids::recordIDWithRecordType("T", "P", "S"), "T.P.S"},
        {"item", Ids::recordIDWithRecordType("T", "P", "S", "I"), "T.P.S.I"},
        {"item with points", Ids::recordIDWithRecordType("T", "P", "S", "a.b"), "T.P.S.a.b"},
        {"resender", Ids::recordIDWithRecordType("T", "PK", "O", "S", "I", "R"), "T.PK.O.S.I.R"},
        {"no type", Ids::recordIDWithRecordType(""), nullptr},
        {"empty profile", Ids::recordIDWithRecordType("T", ""), nullptr},
        {"empty sender", Ids::recordIDWithRecordType("T", "P", ""), nullptr},
        {"empty item", Ids::recordIDWithRecordType("T", "P", "S", ""), nullptr},
        {"empty owner", Ids::recordIDWithRecordType("T", "PK", "", "S", "I", "R"), nullptr},
        {"empty resender", Ids::recordIDWithRecordType("T", "PK", "O", "S", "I", ""), nullptr},
        {"no type for the service's name", Ids::recordIDWithType(""), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        if (c.expected == nullptr) {
            EXPECT_FALSE(c.made) << nameOf(c.made);
        } else {
            EXPECT_EQ(nameOf(c.made), c.expected);
        }
    }

    // New names: the type, a point and a new UUID; the service's form has no point.
    auto file = Ids::recordIDWithRecordType("OrvaneFile");
    ASSERT_TRUE(file);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    // "OrvaneFile." has 11 characters, so substr(11) below is the UUID, while the service's form
    // has no point and its UUID starts at 10.
    ASSERT_EQ(file->recordName().rfind("OrvaneFile.", 0), 0u);
    EXPECT_TRUE(fnd::isUUIDString(file->recordName().substr(11)));
    // A second call with the same type must give another name, since each call makes its own UUID.
    EXPECT_NE(nameOf(Ids::recordIDWithRecordType("OrvaneFile")), file->recordName());
    auto serviceNamed = Ids::recordIDWithType("OrvaneFile");
    ASSERT_TRUE(serviceNamed);
    EXPECT_TRUE(fnd::isUUIDString(serviceNamed->recordName().substr(10)))
        << serviceNamed->recordName();
}

TEST(CKRecordIDExtensionsTest, LongItemIdsLoseTheirFrontAndNamesStayWithinTheLimit) {
    std::string itemID;
    // The digits repeat every ten characters, so a cut that is off by one to nine characters gives
    // a different text and not merely a different length.
    for (int i = 0; itemID.size() < 300; ++i) {
        itemID += std::to_string(i % 10);
    }
    itemID.resize(300);
    // A 90-character prefix: "OrvaneSync." and a profile key, owner and sender (36, 20, 20).
    const std::string profileKey = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    const std::string owner(20, 'o');
    const std::string sender(20, 's');
    // The first argument already holds the type and the profile key, so the four-part form yields
    // a name with five parts. The prefix is 11 + 36 + 1 + 20 + 1 + 20 + 1 = 90 characters.
    auto id = CKRecordIDExtensions::recordIDWithRecordType("OrvaneSync." + profileKey, owner,
                                                           sender, itemID);
    ASSERT_TRUE(id);
    const std::string& name = id->recordName();
    ASSERT_EQ(name.size(), 255u);
    EXPECT_EQ(name.substr(0, 90), "OrvaneSync." + profileKey + "." + owner + "." + sender + ".");
    // 255 - 90 leaves 165 characters for the item id, so the first 300 - 165 = 135 are dropped.
    EXPECT_EQ(name.substr(90), itemID.substr(135));

    // The resender form keeps its end whole too.
    auto resent = CKRecordIDExtensions::recordIDWithRecordType("T", "PK", "O", "S", itemID,
                                                               std::string(40, 'r'));
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->recordName().size(), 255u);
    // "T.PK.O.S." (9) and "." with the resender (41) leave 205 characters of the item id.
    EXPECT_EQ(resent->recordName(),
              "T.PK.O.S." + itemID.substr(300 - 205) + "." + std::string(40, 'r'));

    struct Case {
        const char* what;
        std::string prefix;
        std::string item;
        std::optional<std::string> expected;
    };
    // In the first row 250 + 5 is exactly 255, so nothing is cut. In the second, 252 + 6 bytes is
    // 3 too many; byte 3 lies inside the second "é", so the cut moves to byte 4 and one "é" stays,
    // which makes 254 bytes. In the last row the prefix alone fills the limit, and the answer is
    // none rather than a name without its item id.
    const Case cases[] = {
        {"an item id that just fits stays whole", std::string(250, 'p'), "12345",
         std::string(250, 'p') + "12345"},
        // "é" is two bytes: the cut moves past it rather than split it.
        {"the cut never splits a character", std::string(252, 'p'), "ééé",
         std::string(252, 'p') + "é"},
        {"a prefix that leaves no room", std::string(255, 'p'), "1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CKRecordIDExtensions::recordNameWithItemID(c.prefix, c.item), c.expected);
    }
}

TEST(CKRecordIDExtensionsTest, RecordTypeIsTheTextBeforeTheFirstPoint) {
    struct Case {
        const char* name;
        std::optional<std::string> type;
    };
    // A name without a point has no type, whereas a leading point gives an empty type. Callers
    // that test only for a value will therefore accept ".leading".
    const Case cases[] = {
        {"OrvaneSync.PK.user.user.item", "OrvaneSync"},
        {"OrvaneUserAccount.PK.user", "OrvaneUserAccount"},
        {"OrvaneFile.3F2504E0-4F89-41D3-9A0C-0305E82C3301", "OrvaneFile"},
        {"NoPointAtAll", std::nullopt},
        {".leading", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CKRecordIDExtensions::recordType(ck::RecordID(c.name)), c.type);
    }
}

TEST(CKRecordOrvaneTest, NewRecordsTakeTheNameOfTheirFormOrNone) {
    auto profile = CKRecordOrvane::recordWithRecordType("OrvaneUserAccount", "PK.user");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->recordType(), "OrvaneUserAccount");
    EXPECT_EQ(profile->recordID().recordName(), "OrvaneUserAccount.PK.user");
    auto item = CKRecordOrvane::recordWithRecordType("OrvaneSync", "P", "S", "I");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->recordID().recordName(), "OrvaneSync.P.S.I");
    auto file = CKRecordOrvane::recordWithRecordType("OrvaneFile");
    ASSERT_TRUE(file);
    EXPECT_EQ(CKRecordIDExtensions::recordType(file->recordID()), "OrvaneFile");
    // An empty part gives no id, and the record factory must pass that on as a null pointer rather
    // than make a record without a name.
    EXPECT_FALSE(CKRecordOrvane::recordWithRecordType("OrvaneSync", "P", ""));
    EXPECT_FALSE(CKRecordOrvane::recordWithRecordType("OrvaneUserAccount", ""));
}

TEST(CKRecordOrvaneTest, CopyingValuesTakesTheOtherRecordsFieldsAndOnlyFromItsOwnType) {
    ck::Record receiver("OrvaneSync", ck::RecordID("OrvaneSync.a"));
    receiver.setObject("action", int64_t(1));
    receiver.setObject("object", fnd::Data::fromString("old"));
    receiver.setObject("data",
                       ck::Reference(ck::RecordID("OrvaneFile.x"), ck::Reference::Action::None));
    // Clears the marks left by the set-up, so that changedKeys afterwards reports just what the
    // copies did.
    receiver.clearChangedKeys();

    ck::Record other("OrvaneSync", ck::RecordID("OrvaneSync.b"));
    other.setObject("action", int64_t(2));
    other.setObject("object", fnd::Data::fromString("new"));
    other.setObject("version", int64_t(0));

    // Has another record type, so copying from it must leave both the receiver's fields and its
    // list of changes untouched.
    ck::Record stranger("OrvaneFile", ck::RecordID("OrvaneFile.c"));
    stranger.setObject("path", std::string("cGF0aA=="));
    CKRecordOrvane::copyValuesFromRecord(receiver, stranger);
    EXPECT_EQ(receiver.allKeys(), (std::vector<std::string>{"action", "data", "object"}));
    EXPECT_TRUE(receiver.changedKeys().empty());

    // The receiver takes over the fields but keeps its own id: action and object are replaced,
    // version is added and data goes away.
    CKRecordOrvane::copyValuesFromRecord(receiver, other);
    EXPECT_EQ(receiver.values(), other.values());
    EXPECT_EQ(receiver.objectForKey("data"), nullptr);  // the other lacks it: removed
    EXPECT_EQ(receiver.recordID().recordName(), "OrvaneSync.a");
    // The removal is a change the next save sends.
    const auto changed = receiver.changedKeys();
    EXPECT_NE(std::find(changed.begin(), changed.end(), "data"), changed.end());

    auto copy = CKRecordOrvane::recordCopy(other);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->recordType(), "OrvaneSync");
    EXPECT_EQ(copy->recordID(), other.recordID());
    EXPECT_EQ(copy->values(), other.values());
    // Writing to the copy must not reach the source, whose action stays 2.
    copy->setObject("action", int64_t(3));
    EXPECT_EQ(std::get<int64_t>(*other.objectForKey("action")), 2);
}

// In a sandbox of its own: the containers look at the data folder's account file.
class CKContainerDefaultOrvaneContainerTest : public fnd::testing::SandboxTest {};

TEST_F(CKContainerDefaultOrvaneContainerTest, AnEmptyIdentifierSelectsTheDefaultContainer) {
    // Comparing with defaultContainer() shows that the empty text is not used as an identifier of
    // its own.
    EXPECT_EQ(CKContainerDefaultOrvaneContainer::containerForIdentifier(""),
              ck::Container::defaultContainer());
    auto named = CKContainerDefaultOrvaneContainer::containerForIdentifier("iCloud.test.records");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->containerIdentifier(), "iCloud.test.records");

    // The channel's container is the information list's, made once.
    const std::string listed =
        fnd::Bundle::mainBundle()
            .objectForInfoDictionaryKey(CKContainerDefaultOrvaneContainer::kContainerIdentifierKey)
            .stringOr("");
    // The test needs the identifier in the bundle's information list. Stopping here keeps a
    // missing entry from looking like a wrong container below.
    ASSERT_FALSE(listed.empty());
    auto channel = CKContainerDefaultOrvaneContainer::defaultOrvaneContainer();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->containerIdentifier(), listed);
    EXPECT_EQ(CKContainerDefaultOrvaneContainer::defaultOrvaneContainer(), channel);
}

}  // namespace record_format_test
}  // namespace orv
