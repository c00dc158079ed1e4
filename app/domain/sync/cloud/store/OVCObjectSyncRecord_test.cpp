#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/mapping/OVJSONStringToObjectTransformer.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/OnlineImportIdConverter.h"
#include "app/domain/banking/core/OVSaltEdgeImportIdConverter.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/store/OVCObjectDependency.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/testing/SyncStoreTesting.h"
#include "app/core/foundation/mapping/OVMappingDeserializer.h"
#include "app/core/foundation/mapping/OVMappingSerializer.h"
#include "platform/foundation/testing/TestRunner.h"

namespace orv {

// A bank category as online banking keeps it (keyed by its transaction's import id), in this
// test program only: the journal's table "onlineCategories" names it.
class ParkedBankCategory : public fnd::Object, public OVJSONMappingProtocol {
public:
    ORV_DECLARE_PROPERTIES(ParkedBankCategory);
    OVObjectMapping jsonObjectMapping() const override {
        return OVObjectMapping::mappingForClass<ParkedBankCategory>(
            [](OVObjectMapping& m) { m.mapKeyPath("primaryKey", "primaryKey"); });
    }
    std::string className() const override { return "OBCategoryObject"; }
    std::string primaryKey;
};

ORV_PROPERTIES_NAMED(ParkedBankCategory, fnd::Object, "OBCategoryObject") {
    p.add("primaryKey", &ParkedBankCategory::primaryKey);
}

namespace {

using testing::SyncStoreTest;

std::shared_ptr<OVCObjectSyncRecord> parkedRecord(const std::string& profile,
                                                  const std::string& table, const std::string& id) {
    auto record = std::make_shared<OVCObjectSyncRecord>();
    record->setProfileId(profile);
    record->setDataType(table);
    record->setObjectId(id);
    record->setObjectUID(OVCObjectSyncRecord::objectUIDFor(profile, table, id));
    record->setSyncAction(Sync::kActionEdit);
    return record;
}

std::set<std::string> uidsOf(const std::vector<std::shared_ptr<OVCObjectSyncRecord>>& records) {
    std::set<std::string> uids;
    for (const auto& record : records) {
        uids.insert(record->objectUID().value_or(""));
    }
    return uids;
}

// A payee as the server sends it: the object's text as another device wrote it (its keys in
// an order and spacing this device would not write), every other field given; `changes`
// replaces fields by their JSON text.
std::shared_ptr<OVCObjectSyncRecord> receivedPayee(
    const std::map<std::string, std::string>& changes = {}) {
    std::map<std::string, std::string> fields = {
        {"ObjectUID", R"("P.payee.A")"},
        {"ProfileId", R"("P")"},
        {"DataType", R"("payee")"},
        {"ObjectId", R"("A")"},
        {"Object", R"("{ \"primaryKey\" : \"A\", \"name\" : \"Grocer\" }")"},
        {"EncryptedDataUID", R"({"UID": "file-1", "KeyId": "key-1"})"},
        {"EncryptedDataDownloadURL", R"({"URL": "https://files.test/1"})"},
        {"LocalModificationDate", "1700000000123"},
        {"LocalRestoreDate", "1600000000000"},
        {"ServerModificationDate", "1700000000999"},
        {"SyncAction", "2"},
        {"Version", "5"},
        {"LastModifiedUserId", R"("u-bob")"},
        {"LastModifiedUserName", R"("Bob")"},
        {"LastModifiedDeviceId", R"("DEV-B")"}};
    for (const auto& [key, value] : changes) {
        fields[key] = value;
    }
    std::string text;
    for (const auto& [key, value] : fields) {
        text += (text.empty() ? "{" : ", ") + ("\"" + key + "\": ") + value;
    }
    auto json = OVJSON::jsonWithJSONString(text + "}");
    EXPECT_TRUE(json) << text;
    auto object = std::make_shared<OVSyncAPIObject>();
    if (json) {
        object->initWithJSON(**json);
    }
    return OVCObjectSyncRecord::initWithAPIObject(object.get());
}

class ObjectRowsTest : public SyncStoreTest {
protected:
    void SetUp() override {
        SyncStoreTest::SetUp();
        open();
    }
    // What the specified query gives, run by the test on the store's connection.
    std::set<std::string> resolvedByQuery() {
        std::set<std::string> uids;
        store->performInDatabase([&](OVSQLiteConnection& connection) {
            auto statement = connection.prepareSQL(OVCSyncLocalStore::kResolvedObjectsQuery);
            ASSERT_TRUE(statement);
            while (true) {
                auto row = (*statement)->nextHasRow();
                ASSERT_TRUE(row);
                if (!*row) {
                    break;
                }
                uids.insert((*statement)->stringForColumn("objectUID").value_or(""));
            }
            (*statement)->reset();
        });
        return uids;
    }
};

TEST_F(ObjectRowsTest, ARecordOfALocalEntryNamesProfileTableAndItem) {
    auto entry = Sync::create();
    entry->setItemId("T-1");
    entry->setTableName("transactions");
    entry->setAction(Sync::kActionDelete);
    entry->setSystemDate(fnd::Date(1'700'000'000.75));
    auto record = OVCObjectSyncRecord::newWithSync(*entry, "P", 1234);
    EXPECT_EQ(record->objectUID(), "P.transactions.T-1");
    EXPECT_EQ(record->dataUID(), "EMPTY");
    EXPECT_EQ(record->version(), 5);
    EXPECT_EQ(record->localRestoreDate(), 1234);
    EXPECT_EQ(record->localModificationDate(), 1'700'000'000'750);
    EXPECT_EQ(record->syncAction(), Sync::kActionDelete);

    // And back into an entry for the merge; no date for 0.
    auto merged = record->sync();
    EXPECT_EQ(merged->itemId(), "T-1");
    EXPECT_EQ(merged->tableName(), "transactions");
    EXPECT_EQ(merged->action(), Sync::kActionDelete);
    EXPECT_EQ(merged->systemDate(), fnd::Date(1'700'000'000.75));
    record->setLocalModificationDate(0);
    EXPECT_EQ(record->sync()->systemDate(), std::nullopt);
}

TEST_F(ObjectRowsTest, TheObjectColumnAlwaysHoldsJSONReadBackByTheRowsClass) {
    // No object: "{}", read back as the object the class makes of an empty JSON object.
    store->insertObjectRecord(parkedRecord("P", "payee", "A"), {});
    EXPECT_EQ(texts("SELECT object FROM object"), (std::vector<std::string>{"{}"}));
    auto read = store->fetchObjectRecordWithObjectUID("P.payee.A");
    ASSERT_TRUE(read);
    EXPECT_TRUE(std::dynamic_pointer_cast<Payee>(read->object()));

    // An object comes back with its values.
    auto payee = Payee::create();
    payee->setName("Grocer");
    auto withObject = parkedRecord("P", "payee", "B");
    withObject->setObject(payee);
    store->insertObjectRecord(withObject, {});
    auto back = std::dynamic_pointer_cast<Payee>(
        store->fetchObjectRecordWithObjectUID("P.payee.B")->object());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "Grocer");

    // A table that names no class: the record is stored, its object is none.
    store->insertObjectRecord(parkedRecord("P", "nothing", "C"), {});
    auto unknown = store->fetchObjectRecordWithObjectUID("P.nothing.C");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->object());
    EXPECT_EQ(unknown->dataType(), "nothing");
}

// A received object's text is read as the class's JSON mapping reads it (a new record with its
// creation defaults, the keys of the text over them), whatever the text holds or lacks; texts
// that are no object of the class give none.
TEST_F(ObjectRowsTest, AnObjectsTextReadsAsTheClassMappingReadsIt) {
    auto account = Balance::create();
    account->setName("Cash");
    account->setIndexNumber(4);
    auto expense = Transaction::create();
    expense->setSum(12.5);
    expense->setDate(fnd::Date(1'700'000'000));
    expense->setCashFlow(account);
    struct Case {
        const char* table;
        std::string text;
    };
    const std::vector<Case> read = {
        {"balance", *OVCObjectSyncRecord::jsonTextOfObject(account)},
        {"transactions", *OVCObjectSyncRecord::jsonTextOfObject(expense)},
        // Keys left out keep the class's defaults; a key of the wrong type is skipped.
        {"balance", R"({"primaryKey":"B1","name":"Card"})"},
        {"balance", R"({"primaryKey":"B2","name":5,"indexNumber":"x"})"},
        // (The date and the rule are given: their defaults are new each time.)
        {"transactions",
         R"({"primaryKey":"T1","sum":3,"date":1700000000,"periodicity":{"primaryKey":"R1"}})"},
        {"payee", R"({"primaryKey":"P1","name":"Grocer","unknownKey":[1,2]})"},
        {"category", R"({"primaryKey":"C1","name":"Food"})"},
    };
    for (const Case& c : read) {
        SCOPED_TRACE(std::string(c.table) + " " + c.text);
        const fnd::ClassInfo* objectClass =
            fnd::ClassRegistry::shared().classNamed(*SyncLogic::classByTableName(c.table));
        fnd::PropertyValue expected =
            OVJSONStringToObjectTransformer::transformerForClass(objectClass)
                ->transformedValue(fnd::Value(c.text));
        ASSERT_TRUE(expected.isObject());
        fnd::ObjectPtr object = OVCObjectSyncRecord::objectOfJSONText(fnd::Value(c.text), c.table);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->className(), expected.object()->className());
        EXPECT_EQ(OVCObjectSyncRecord::jsonTextOfObject(object),
                  OVCObjectSyncRecord::jsonTextOfObject(expected.object()));
        // Fields outside the JSON form have their creation defaults too.
        if (auto received = std::dynamic_pointer_cast<Balance>(object)) {
            EXPECT_TRUE(received->calculateSum());
        }
        if (auto received = std::dynamic_pointer_cast<BaseModelObject>(object)) {
            EXPECT_TRUE(received->date());
        }
    }

    // Without a key the record has a new one, as a new record of the class would.
    auto first = OVCObjectSyncRecord::objectOfJSONText(fnd::Value(R"({"name":"Card"})"), "balance");
    auto second = OVCObjectSyncRecord::objectOfJSONText(fnd::Value(R"({"name":"Card"})"), "balance");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::dynamic_pointer_cast<Balance>(first)->primaryKey().size(), 36u);
    EXPECT_NE(std::dynamic_pointer_cast<Balance>(first)->primaryKey(),
              std::dynamic_pointer_cast<Balance>(second)->primaryKey());
    EXPECT_EQ(std::dynamic_pointer_cast<Balance>(first)->name(), "Card");

    struct Refused {
        fnd::Value text;
        std::optional<std::string> table;
    };
    const std::vector<Refused> refused = {
        {fnd::Value(""), "balance"},
        {fnd::Value("not json"), "balance"},
        {fnd::Value(R"([{"primaryKey":"B1"}])"), "balance"},
        {fnd::Value("42"), "balance"},
        {fnd::Value(R"("text")"), "balance"},
        {fnd::Value(R"({"primaryKey":"B1"})"), "nothing"},
        {fnd::Value(R"({"primaryKey":"B1"})"), std::nullopt},
        {fnd::Value(int64_t(7)), "balance"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.table.value_or("(no table)"));
        EXPECT_FALSE(OVCObjectSyncRecord::objectOfJSONText(c.text, c.table));
    }
}

TEST_F(ObjectRowsTest, AParkedObjectIsResolvedOnceEverythingItWaitsForArrived) {
    auto transaction = parkedRecord("P", "transactions", "T");
    store->insertObjectRecord(transaction, {"balance.A", "categories.C"});
    EXPECT_EQ(rows("SELECT objectUID, dependencyUID FROM objectDependency ORDER BY dependencyUID"),
              (std::vector<fnd::Value::Array>{
                  {fnd::Value("P.transactions.T"), fnd::Value("P.balance.A")},
                  {fnd::Value("P.transactions.T"), fnd::Value("P.categories.C")}}));
    auto alone = parkedRecord("P", "payee", "Z");
    store->insertObjectRecord(alone, {});
    EXPECT_EQ(uidsOf(store->fetchObjectRecordsWithResolvedDependencies()),
              (std::set<std::string>{"P.payee.Z"}));

    // The account arrived and was merged: only the wait on the category is left.
    store->deleteObjectRecord(parkedRecord("P", "balance", "A"));
    EXPECT_EQ(texts("SELECT dependencyUID FROM objectDependency"),
              (std::vector<std::string>{"P.categories.C"}));
    EXPECT_EQ(uidsOf(store->fetchObjectRecordsWithResolvedDependencies()),
              (std::set<std::string>{"P.payee.Z"}));
    store->deleteObjectRecord(alone);
    store->deleteObjectRecord(parkedRecord("P", "categories", "C"));
    EXPECT_EQ(uidsOf(store->fetchObjectRecordsWithResolvedDependencies()),
              (std::set<std::string>{"P.transactions.T"}));

    // Deleting a waiting record takes its own waits with it.
    store->insertObjectRecord(parkedRecord("P", "transactions", "U"), {"balance.B"});
    store->deleteObjectRecord(parkedRecord("P", "transactions", "U"));
    EXPECT_EQ(number("SELECT COUNT(*) FROM objectDependency"), 0);
}

TEST_F(ObjectRowsTest, AWriteThatFailsHalfwayLeavesTheRecordAndItsWaitsAsTheyWere) {
    store->performInDatabase([](OVSQLiteConnection& connection) {
        ASSERT_TRUE(connection.executeSQL(
            "CREATE TRIGGER refuse_waits BEFORE INSERT ON objectDependency WHEN "
            "NEW.dependencyUID = 'P.categories.C' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    // The second wait is refused: neither the record nor its first wait is kept, so it cannot
    // pass for resolved.
    store->insertObjectRecord(parkedRecord("P", "transactions", "T"),
                              {"balance.A", "categories.C"});
    EXPECT_EQ(number("SELECT COUNT(*) FROM object"), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM objectDependency"), 0);
    EXPECT_TRUE(store->fetchObjectRecordsWithResolvedDependencies().empty());

    store->insertObjectRecord(parkedRecord("P", "transactions", "T"), {"balance.A"});
    store->performInDatabase([](OVSQLiteConnection& connection) {
        ASSERT_TRUE(connection.executeSQL(
            "CREATE TRIGGER refuse_clearing BEFORE DELETE ON objectDependency BEGIN SELECT "
            "RAISE(ABORT, 'refused'); END"));
    });
    // Its waits cannot be cleared: the record stays parked with them.
    store->deleteObjectRecord(parkedRecord("P", "transactions", "T"));
    EXPECT_EQ(number("SELECT COUNT(*) FROM object"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM objectDependency"), 1);
    EXPECT_EQ(resolvedByQuery(), uidsOf(store->fetchObjectRecordsWithResolvedDependencies()));
}

// Inside a caller's transaction a deletion of an object that has no row (the usual case after a
// merge) and one of an object that has one fail whole, and the resolved records stay the
// query's, whether the transaction then commits or not.
TEST_F(ObjectRowsTest, ADeletionThatFailsInsideATransactionChangesNothing) {
    for (const bool commit : {true, false}) {
        store->performInDatabase([](OVSQLiteConnection& connection) {
            ASSERT_TRUE(connection.executeSQL("DROP TRIGGER IF EXISTS refuse_clearing"));
            ASSERT_TRUE(connection.executeSQL("DELETE FROM object"));
            ASSERT_TRUE(connection.executeSQL("DELETE FROM objectDependency"));
        });
        store->insertObjectRecord(parkedRecord("P", "transactions", "T"), {"payee.A"});
        store->insertObjectRecord(parkedRecord("P", "transactions", "U"), {"payee.A"});
        store->insertObjectRecord(parkedRecord("P", "payee", "Z"), {});
        EXPECT_EQ(uidsOf(store->fetchObjectRecordsWithResolvedDependencies()),
                  (std::set<std::string>{"P.payee.Z"}));
        // Only U's wait is refused: a deletion of both must keep T's too.
        store->performInDatabase([](OVSQLiteConnection& connection) {
            ASSERT_TRUE(connection.executeSQL(
                "CREATE TRIGGER refuse_clearing BEFORE DELETE ON objectDependency WHEN "
                "OLD.objectUID = 'P.transactions.U' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        });
        (void)store->performInTransaction([&](OVSQLiteConnection&) {
            // The payee both wait for has no row: neither wait goes, both stay parked.
            store->deleteObjectRecord(parkedRecord("P", "payee", "A"));
            EXPECT_EQ(uidsOf(store->fetchObjectRecordsWithResolvedDependencies()),
                      (std::set<std::string>{"P.payee.Z"}));
            // U has a row and a wait: neither goes.
            store->deleteObjectRecord(parkedRecord("P", "transactions", "U"));
            // Z has a row and nothing to clear: it goes.
            store->deleteObjectRecord(parkedRecord("P", "payee", "Z"));
            EXPECT_TRUE(store->fetchObjectRecordsWithResolvedDependencies().empty());
            return commit;
        });
        EXPECT_EQ(texts("SELECT objectUID FROM object ORDER BY objectUID"),
                  commit ? (std::vector<std::string>{"P.transactions.T", "P.transactions.U"})
                         : (std::vector<std::string>{"P.payee.Z", "P.transactions.T",
                                                     "P.transactions.U"}));
        EXPECT_EQ(rows("SELECT objectUID, dependencyUID FROM objectDependency ORDER BY objectUID"),
                  (std::vector<fnd::Value::Array>{
                      {fnd::Value("P.transactions.T"), fnd::Value("P.payee.A")},
                      {fnd::Value("P.transactions.U"), fnd::Value("P.payee.A")}}))
            << commit;
        EXPECT_EQ(resolvedByQuery(), uidsOf(store->fetchObjectRecordsWithResolvedDependencies()))
            << commit;
    }
}

// Inside a caller's transaction, as outside, a deletion clears the object's own waits and every
// wait for it whether or not the object has a row, and nothing else.
TEST_F(ObjectRowsTest, ADeletionClearsTheWaitsOfAnObjectWithoutARow) {
    for (const bool inTransaction : {true, false}) {
        store->performInDatabase([](OVSQLiteConnection& connection) {
            ASSERT_TRUE(connection.executeSQL("DELETE FROM object"));
            ASSERT_TRUE(connection.executeSQL("DELETE FROM objectDependency"));
        });
        // Waits of objects that have no row, as the generic writes leave them.
        store->performInDatabase([&](OVSQLiteConnection& connection) {
            for (const auto& [object, dependency] :
                 std::vector<std::pair<std::string, std::string>>{{"P.payee.A", "P.payee.B"},
                                                                  {"P.payee.C", "P.payee.A"},
                                                                  {"P.payee.D", "P.payee.E"},
                                                                  {"P.payee.F", "P.payee.G"}}) {
                ASSERT_TRUE(store->insertOrUpdateObject(
                    OVCObjectDependency::newWithObjectUID(object, dependency), connection));
            }
        });
        auto deletions = [&] {
            // A waits and is waited for, D only waits, Z has nothing.
            store->deleteObjectRecord(parkedRecord("P", "payee", "A"));
            store->deleteObjectRecord(parkedRecord("P", "payee", "D"));
            store->deleteObjectRecord(parkedRecord("P", "payee", "Z"));
            return true;
        };
        if (inTransaction) {
            ASSERT_TRUE(
                store->performInTransaction([&](OVSQLiteConnection&) { return deletions(); }));
        } else {
            deletions();
        }
        EXPECT_EQ(
            rows("SELECT objectUID, dependencyUID FROM objectDependency"),
            (std::vector<fnd::Value::Array>{{fnd::Value("P.payee.F"), fnd::Value("P.payee.G")}}))
            << inTransaction;
        EXPECT_EQ(resolvedByQuery(), uidsOf(store->fetchObjectRecordsWithResolvedDependencies()));
    }
}

TEST_F(ObjectRowsTest, AnUpdateSetsTheNonNilColumnsOnly) {
    auto record = parkedRecord("P", "payee", "A");
    record->setDataUID(std::string("file-1"));
    record->setLastModifiedUserName(std::string("Ann"));
    store->insertObjectRecord(record, {});
    auto change = std::make_shared<OVCObjectSyncRecord>();
    change->setObjectUID(record->objectUID());
    change->setServerModificationDate(77);
    change->setLastModifiedUserName(std::string("Bob"));
    store->updateObjectRecord(change);
    EXPECT_EQ(rows("SELECT dataUID, serverModificationDate, lastModifiedUserName, profileId "
                   "FROM object"),
              (std::vector<fnd::Value::Array>{
                  {fnd::Value("file-1"), fnd::Value(77), fnd::Value("Bob"), fnd::Value("P")}}));
}

TEST_F(ObjectRowsTest, RecordsCompareByRestoreDateThenModificationDateWithoutCorrection) {
    struct Case {
        int64_t restore, modified, otherRestore, otherModified;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{2, 0, 1, 9, 1},
                                           {1, 9, 2, 0, -1},
                                           {1, 5000, 1, 5999, -1},
                                           {1, 5999, 1, 5000, 1},
                                           {1, 7, 1, 7, 0}}) {
        OVCObjectSyncRecord a, b;
        a.setLocalRestoreDate(c.restore);
        a.setLocalModificationDate(c.modified);
        b.setLocalRestoreDate(c.otherRestore);
        b.setLocalModificationDate(c.otherModified);
        EXPECT_EQ(a.compareByDates(b), c.expected) << c.restore << " " << c.modified;
    }
}

TEST_F(ObjectRowsTest, OldFormatsConvertSaltEdgeImportIdsOfTransactionsAndBankCategories) {
    const OVSaltEdgeImportIdConverter converter(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
    // 2023-11-14 23:00 UTC: an old id of the local midnight of 15 November in Berlin.
    const std::string oldId = "1700002800_acc_1";
    ASSERT_TRUE(converter.needsConvertImportId(oldId));
    const std::string newId = converter.convertImportId(oldId);

    struct Case {
        int32_t version;
        bool converted;
    };
    for (const Case& c : std::vector<Case>{{0, true}, {1, true}, {2, false}, {5, false}}) {
        auto transaction = Transaction::createClear();
        transaction->setImportId(oldId);
        auto record = parkedRecord("P", "transactions", "T");
        record->setVersion(c.version);
        record->setObject(transaction);
        record->upgradeImportIdIfNeeded(converter);
        EXPECT_EQ(transaction->importId(), c.converted ? newId : oldId) << c.version;
        EXPECT_EQ(record->objectUID(), "P.transactions.T");

        auto category = std::make_shared<ParkedBankCategory>();
        category->primaryKey = oldId;
        auto bank = parkedRecord("P", "onlineCategories", oldId);
        bank->setVersion(c.version);
        bank->setObject(category);
        bank->upgradeImportIdIfNeeded(converter);
        const std::string key = c.converted ? newId : oldId;
        EXPECT_EQ(category->primaryKey, key) << c.version;
        EXPECT_EQ(bank->objectId(), key);
        EXPECT_EQ(bank->objectUID(), "P.onlineCategories." + key);
    }
}

TEST_F(ObjectRowsTest, TheJSONFormCapitalisesItsKeysAndReadsButNeverWritesTheAuthor) {
    auto payee = Payee::create();
    payee->setName("Grocer");
    auto record = parkedRecord("P", "payee", "A");
    record->setObject(payee);
    record->setLastModifiedUserId(std::string("U"));
    fnd::Value::Dictionary json =
        OVMappingSerializer().serializeObject(*record, *OVCObjectSyncRecord::classDefaultMapping());
    EXPECT_EQ(json["ObjectUID"], fnd::Value("P.payee.A"));
    EXPECT_EQ(json["DataType"], fnd::Value("payee"));
    EXPECT_EQ(json["Version"], fnd::Value(5));
    EXPECT_EQ(json.count("LastModifiedUserId"), 0u);
    ASSERT_TRUE(json["Object"].isString());

    json["LastModifiedUserName"] = fnd::Value("Bob");
    auto read = std::dynamic_pointer_cast<OVCObjectSyncRecord>(
        OVMappingDeserializer().objectFromRepresentation(
            fnd::Value(json), *OVCObjectSyncRecord::classDefaultMapping()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lastModifiedUserName(), "Bob");
    auto readPayee = std::dynamic_pointer_cast<Payee>(read->object());
    ASSERT_TRUE(readPayee);
    EXPECT_EQ(readPayee->name(), "Grocer");
}

// A received record's row keeps the object's text as it came, so that reading the row gives
// the object the record holds; not once another object was set, nor for a format whose
// import ids the record converted, whose row holds the converted object.
TEST_F(ObjectRowsTest, AReceivedObjectsRowKeepsItsTextUnlessTheObjectChanged) {
    const OVSaltEdgeImportIdConverter converter;
    const std::string oldId = "1700002800_acc_1";
    ASSERT_TRUE(converter.needsConvertImportId(oldId));
    auto transaction = Transaction::createClear();
    transaction->setPrimaryKey("T");
    transaction->setImportId(oldId);
    const std::string transactionText =
        OVCObjectSyncRecord::jsonTextOfObject(transaction).value_or("");
    const auto quotedJSON = [](const std::string& text) {
        std::string quoted = "\"";
        for (char c : text) {
            quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        }
        return quoted + "\"";
    };

    auto asReceived = receivedPayee();
    ASSERT_TRUE(asReceived && asReceived->object());
    const std::string sent = R"({ "primaryKey" : "A", "name" : "Grocer" })";
    ASSERT_NE(OVCObjectSyncRecord::jsonTextOfObject(asReceived->object()), sent)
        << "the text differs from what this device writes";
    EXPECT_EQ(asReceived->receivedObjectText(), sent);
    store->insertObjectRecord(asReceived, {});
    EXPECT_EQ(texts("SELECT object FROM object WHERE objectUID = 'P.payee.A'"),
              (std::vector<std::string>{sent}));

    auto replaced = receivedPayee({{"ObjectUID", R"("P.payee.B")"}, {"ObjectId", R"("B")"}});
    auto other = Payee::create();
    other->setPrimaryKey("B");
    other->setName("Baker");
    replaced->setObject(other);
    EXPECT_FALSE(replaced->receivedObjectText());
    store->insertObjectRecord(replaced, {});
    EXPECT_EQ(texts("SELECT object FROM object WHERE objectUID = 'P.payee.B'"),
              (std::vector<std::string>{*OVCObjectSyncRecord::jsonTextOfObject(other)}));

    for (const int version : {1, 5}) {
        const std::string uid = "P.transactions.T" + std::to_string(version);
        auto received = receivedPayee({{"ObjectUID", "\"" + uid + "\""},
                                       {"DataType", R"("transactions")"},
                                       {"ObjectId", R"("T")"},
                                       {"Version", std::to_string(version)},
                                       {"Object", quotedJSON(transactionText)}});
        ASSERT_TRUE(received && received->object()) << version;
        EXPECT_EQ(received->receivedObjectText().has_value(), version > 1) << version;
        store->insertObjectRecord(received, {});
        auto read = store->fetchObjectRecordWithObjectUID(uid);
        ASSERT_TRUE(read) << version;
        auto back = std::dynamic_pointer_cast<Transaction>(read->object());
        ASSERT_TRUE(back) << version;
        EXPECT_EQ(back->importId(),
                  version > 1 ? oldId : converter.convertImportId(oldId)) << version;
    }
}

// A record held in memory is answered for its parked row only while the row holds exactly it;
// a row changed after the record was parked (by the store's own writes, which keep the
// resolved set, or by a caller's statement, which does not) is read as it now is.
TEST_F(ObjectRowsTest, AHeldRecordStandsForItsRowOnlyWhileTheRowHoldsItExactly) {
    struct Case {
        const char* name;
        // Changes the row or the held record between the park and the release.
        std::function<void(OVCSyncLocalStore&, OVCObjectSyncRecord& held)> change;
        bool heldAnswered;
        // The name the released record's payee has.
        std::string payee = "Grocer";
    };
    const auto updated = [](std::map<std::string, std::string> fields) {
        return [fields](OVCSyncLocalStore& store, OVCObjectSyncRecord&) {
            store.updateObjectRecord(receivedPayee(fields));
        };
    };
    const std::vector<Case> cases = {
        {"nothing", [](OVCSyncLocalStore&, OVCObjectSyncRecord&) {}, true},
        {"the server date", updated({{"ServerModificationDate", "1700000001999"}}), false},
        {"the modification date", updated({{"LocalModificationDate", "1700000000124"}}), false},
        {"the restore date", updated({{"LocalRestoreDate", "1600000000001"}}), false},
        {"the device", updated({{"LastModifiedDeviceId", R"("DEV-C")"}}), false},
        {"the file", updated({{"EncryptedDataUID", R"({"UID": "file-2", "KeyId": "key-1"})"}}),
         false},
        {"the object, same dates",
         updated({{"Object", R"("{\"primaryKey\":\"A\",\"name\":\"Baker\"}")"}}), false,
         "Baker"},
        {"the object in memory",
         [](OVCSyncLocalStore&, OVCObjectSyncRecord& held) {
             auto other = Payee::create();
             other->setPrimaryKey("A");
             other->setName("Baker");
             held.setObject(other);
         },
         false},
        {"a caller's statement",
         [](OVCSyncLocalStore& store, OVCObjectSyncRecord&) {
             store.performInDatabase([](OVSQLiteConnection& connection) {
                 ASSERT_TRUE(connection.executeSQL(
                     "UPDATE object SET lastModifiedUserName = 'Carol'"));
             });
         },
         false},
    };
    for (const Case& c : cases) {
        store->deleteObjectRecord(receivedPayee());
        auto held = receivedPayee();
        store->insertObjectRecord(held, {"balance.W"});
        // Resolved and asked for once, so that the set is kept by the store's writes.
        (void)store->fetchObjectRecordsWithResolvedDependencies();
        c.change(*store, *held);
        store->deleteObjectRecord(parkedRecord("P", "balance", "W"));
        int asked = 0;
        const auto released = store->fetchObjectRecordsWithResolvedDependencies(
            [&](const std::string& uid) -> std::shared_ptr<OVCObjectSyncRecord> {
                ++asked;
                return uid == "P.payee.A" ? held : nullptr;
            });
        ASSERT_EQ(released.size(), 1u) << c.name;
        EXPECT_EQ(released[0] == held, c.heldAnswered) << c.name;
        auto disk = store->fetchObjectRecordWithObjectUID("P.payee.A");
        ASSERT_TRUE(disk) << c.name;
        for (const auto& [mine, theirs] :
             {std::pair{released[0]->serverModificationDate(), disk->serverModificationDate()},
              std::pair{released[0]->localModificationDate(), disk->localModificationDate()},
              std::pair{released[0]->localRestoreDate(), disk->localRestoreDate()}}) {
            EXPECT_EQ(mine, theirs) << c.name;
        }
        EXPECT_EQ(released[0]->lastModifiedDeviceId(), disk->lastModifiedDeviceId()) << c.name;
        EXPECT_EQ(released[0]->lastModifiedUserName(), disk->lastModifiedUserName()) << c.name;
        EXPECT_EQ(released[0]->dataUID(), disk->dataUID()) << c.name;
        auto payee = std::dynamic_pointer_cast<Payee>(released[0]->object());
        ASSERT_TRUE(payee) << c.name;
        EXPECT_EQ(payee->name(), c.payee) << c.name;
        EXPECT_EQ(uidsOf(released), resolvedByQuery()) << c.name;
        store->deleteObjectRecord(released[0]);
    }
}

// The dates of a parked record without its object, and none without a row.
TEST_F(ObjectRowsTest, TheDatesOfAParkedRecordAreReadAlone) {
    EXPECT_FALSE(store->fetchObjectRecordDatesWithObjectUID("P.payee.A"));
    store->insertObjectRecord(receivedPayee(), {"balance.W"});
    auto dates = store->fetchObjectRecordDatesWithObjectUID("P.payee.A");
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->objectUID(), "P.payee.A");
    EXPECT_EQ(dates->localModificationDate(), 1700000000123);
    EXPECT_EQ(dates->localRestoreDate(), 1600000000000);
    EXPECT_EQ(dates->serverModificationDate(), 1700000000999);
    EXPECT_FALSE(dates->object());
    EXPECT_EQ(dates->compareByDates(*receivedPayee()), 0);
}

// The resolved records the store gives equal what the specified query gives, whatever writes
// came before: the store's own, statements of a caller's block, a second connection's, and
// transactions that commit or roll back.
TEST_F(ObjectRowsTest, TheResolvedRecordsEqualTheQuerysOverRandomHistories) {
    auto other = openStore();
    ASSERT_TRUE(other);
    std::mt19937 random(20240611);
    const int steps = fnd::testing::testSize(400, 4000);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto someRecord = [&] {
        return parkedRecord(pick(4) == 0 ? "Q" : "P", "payee", std::to_string(pick(24)));
    };
    auto someWaits = [&] {
        std::vector<std::string> waits;
        for (int i = pick(4); i > 0; --i) {
            waits.push_back("payee." + std::to_string(pick(24)));
        }
        return waits;
    };
    for (int step = 0; step < steps; ++step) {
        const int kind = pick(20);
        if (kind < 7) {
            store->insertObjectRecord(someRecord(), someWaits());
        } else if (kind < 13) {
            store->deleteObjectRecord(someRecord());
        } else if (kind == 13) {
            auto change = someRecord();
            change->setServerModificationDate(step);
            store->updateObjectRecord(change);
        } else if (kind == 14) {
            // The generic writes of dependency rows.
            auto wait = OVCObjectDependency::newWithObjectUID(
                someRecord()->objectUID().value(), "P.payee." + std::to_string(pick(24)));
            store->performInDatabase([&](OVSQLiteConnection& connection) {
                if (pick(2) == 0) {
                    store->insertOrUpdateObject(wait, connection);
                } else {
                    store->deleteObject(wait, connection);
                }
            });
        } else if (kind == 15) {
            // A caller's own statement.
            store->performInDatabase([&](OVSQLiteConnection& connection) {
                (void)connection.executeSQL(
                    "DELETE FROM objectDependency WHERE rowid IN (SELECT rowid "
                    "FROM objectDependency ORDER BY random() LIMIT 1)");
            });
        } else if (kind == 16) {
            const bool commit = pick(2) == 0;
            (void)store->performInTransaction([&](OVSQLiteConnection&) {
                store->insertObjectRecord(someRecord(), someWaits());
                store->deleteObjectRecord(someRecord());
                (void)store->fetchObjectRecordsWithResolvedDependencies();
                store->deleteObjectRecord(someRecord());
                return commit;
            });
        } else if (kind == 17) {
            // Another connection to the same file.
            if (pick(2) == 0) {
                other->insertObjectRecord(someRecord(), someWaits());
            } else {
                other->deleteObjectRecord(someRecord());
            }
        } else if (kind == 18 && pick(4) == 0) {
            store->deleteProfileRecordWithProfileID("Q");
        } else {
            for (const auto& resolved : store->fetchObjectRecordsWithResolvedDependencies()) {
                if (pick(3) == 0) {
                    store->deleteObjectRecord(resolved);
                }
            }
        }
        ASSERT_EQ(uidsOf(store->fetchObjectRecordsWithResolvedDependencies()), resolvedByQuery())
            << "after step " << step << " of kind " << kind;
    }
}

}  // namespace
}  // namespace orv
