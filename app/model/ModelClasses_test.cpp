#include "app/model/ModelClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/model/BaseObject.h"
#include "app/model/ModelClassTable.h"
#include "app/model/testing/ModelTestSupport.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {
namespace {

// The classes of the tree that have no row of the class table: the roots every record class
// builds on, and the change journal's entry (kept in its own table).
const std::set<std::string> kClassesWithoutRow = {
    "Object", "BaseObject", "BaseSyncObject", "BaseGuideObject", "BaseModelObject", "Sync"};

bool isModelClass(const fnd::ClassInfo* info) {
    const auto& classes = modelClasses();
    return std::find(classes.begin(), classes.end(), info) != classes.end();
}

// A value of the property's type that is not its default, or none for types left alone
// (records, lists).
fnd::PropertyValue sampleValue(const fnd::PropertyDefinition& property) {
    const std::string& type = property.type;
    if (type == "B") {
        return fnd::Value(true);
    }
    if (type == "f" || type == "d") {
        return fnd::Value(2.5);
    }
    if (property.isScalarType()) {
        return fnd::Value(3);
    }
    if (type == fnd::kStringTypeCode) {
        return fnd::Value("sample " + property.name);
    }
    if (type == fnd::kDateTypeCode) {
        return fnd::Value(fnd::Date(1700000000));
    }
    return {};
}

// A record made by name the way a received archive makes it, then given a value in every
// plain property, so that a field the copy or an archive form drops shows.
std::shared_ptr<BaseObject> sampleRecord(const fnd::ClassInfo& info) {
    auto record = std::dynamic_pointer_cast<BaseObject>(info.makeObject());
    if (!record) {
        return nullptr;
    }
    record->applyCreationDefaults();
    for (const fnd::PropertyDefinition* property : info.properties()) {
        fnd::PropertyValue value = sampleValue(*property);
        if (property->setter && !property->isReadOnly && !value.isNone()) {
            property->setter(*record, value);
        }
    }
    return record;
}

TEST(ModelClassesTest, StartUpRegistersEachModelClassOnceUnderItsOwnName) {
    ASSERT_FALSE(modelClasses().empty());
    std::set<std::string> names;
    for (const fnd::ClassInfo* info : modelClasses()) {
        SCOPED_TRACE(info->name());
        EXPECT_TRUE(names.insert(info->name()).second);
        EXPECT_EQ(fnd::ClassRegistry::shared().classNamed(info->name()), info);
        EXPECT_EQ(fnd::ClassRegistry::shared().classForType(info->type()), info);
        // Every class of the model is a row of the class table or one of the tree's roots.
        EXPECT_TRUE(ModelClassTable::infoForClass(info->name()) != nullptr ||
                    kClassesWithoutRow.contains(info->name()));
    }
    for (const std::string& name : kClassesWithoutRow) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    // Calling it again (the program and a library's start-up may both) changes nothing.
    const auto before = fnd::ClassRegistry::shared().allClasses().size();
    registerModelClasses();
    EXPECT_EQ(fnd::ClassRegistry::shared().allClasses().size(), before);
}

// Walks the class table: every row that this build has a class for is registered by the
// model's start-up (never only by a test), is made by name as what the row says, copies, comes
// back whole through both archive forms and names its logic class.
TEST(ModelClassesTest, EveryBuiltClassOfTheTableCopiesAndRoundTrips) {
    testing::ScopedModelEnvironment scope;
    int built = 0;
    for (const ModelClassInfo& row : ModelClassTable::allClasses()) {
        const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed(row.className);
        if (info == nullptr) {
            continue;  // not built yet
        }
        ++built;
        SCOPED_TRACE(row.className);
        EXPECT_TRUE(isModelClass(info));
        EXPECT_EQ(BaseObject::getClassLogic(row.className), row.logicClassName);
        EXPECT_FALSE(row.logicClassName.empty());

        auto record = sampleRecord(*info);
        ASSERT_TRUE(record) << "cannot be made by name";
        EXPECT_EQ(record->className(), row.className);
        EXPECT_EQ(record->classInfo(), info);
        EXPECT_TRUE(record->isKindOf(row.superclassName));
        const fnd::Value::Dictionary archived = testing::dictionaryOf(record);

        auto copy = record->copyObject();
        ASSERT_TRUE(copy) << "copyObject";
        EXPECT_NE(copy, record);
        EXPECT_EQ(copy->classInfo(), info);
        EXPECT_TRUE(BaseObject::isEqual(copy, record));
        EXPECT_EQ(testing::dictionaryOf(copy), archived) << "the copy lacks an archived field";

        for (bool keyed : {false, true}) {
            SCOPED_TRACE(keyed ? "keyed archive" : "dictionary archive");
            auto read = keyed ? testing::throughKeyedArchive<BaseObject>(record)
                              : testing::throughDictionary<BaseObject>(record);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->classInfo(), info);
            EXPECT_EQ(testing::dictionaryOf(read), archived);
        }
    }
    EXPECT_GT(built, 0);
}

}  // namespace
}  // namespace orv
