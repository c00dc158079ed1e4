#include "app/core/model/ModelClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/model/BaseObject.h"
#include "app/core/model/JournaledTables.h"
#include "app/core/model/ModelClassTable.h"
#include "app/core/model/ModelLevel.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {
namespace {

// The classes of the tree that have no row of the class table: the roots every record class
// builds on, and the in-memory picture objects records list (never stored in a table).
const std::set<std::string> kClassesWithoutRow = {
    "Object",          "BaseObject", "BaseSyncObject", "BaseGuideObject",
    "BaseModelObject", "Attachment", "ImageAttachment"};
// Classes with a row that this test program declares itself (the worked example, the class
// ModelFields_test declares from several threads).
const std::set<std::string> kDeclaredByTheTestProgram = {"ExampleRecord", "RacedRecord"};

bool isModelClass(const fnd::ClassInfo* info) {
    const auto& classes = modelClasses();
    return std::find(classes.begin(), classes.end(), info) != classes.end();
}

// A value of the type that is not its plain value, or none for types left alone (lists,
// records).
fnd::PropertyValue sampleValueOfType(const std::string& type, const std::string& name) {
    if (type == "B") {
        return fnd::Value(true);
    }
    if (type == "f" || type == "d") {
        return fnd::Value(2.5);
    }
    if (fnd::isScalarTypeCode(type)) {
        return fnd::Value(3);
    }
    if (type == fnd::kStringTypeCode) {
        return fnd::Value("sample " + name);
    }
    if (type == fnd::kDateTypeCode) {
        return fnd::Value(fnd::Date(1700000000));
    }
    return {};
}

// The same for a declared field; a reference gets a record of its class.
fnd::PropertyValue sampleValue(const fnd::ClassInfo& info, const ModelLevel::Field& field) {
    if (field.isReference) {
        // A record of the referenced class, made by name as an archive makes it.
        const fnd::PropertyDefinition* property = info.propertyNamed(field.name);
        auto record = std::dynamic_pointer_cast<BaseObject>(
            fnd::ClassRegistry::shared().makeObject(property->declaredClassName()));
        if (record) {
            record->setPrimaryKey("sample " + field.name);
        }
        return record;
    }
    return sampleValueOfType(field.typeCode(), field.name);
}

// A record made by name the way a received archive makes it, then given a value in every
// declared field it can be given one, so that a field the copy or an archive form drops shows.
fnd::ObjectPtr sampleRecord(const fnd::ClassInfo& info) {
    auto record = std::dynamic_pointer_cast<Object>(info.makeObject());
    if (!record) {
        return nullptr;
    }
    record->applyCreationDefaults();
    std::set<std::string> declared;
    for (const ModelLevel::Level& level : ModelLevel::levelsOf(&info)) {
        for (const ModelLevel::Field* field : level.level->fields()) {
            fnd::PropertyValue value = sampleValue(info, *field);
            if (!value.isNone()) {
                EXPECT_TRUE(field->set(*record, value)) << field->name;
            }
            declared.insert(field->name);
        }
    }
    // A class written by hand sets its own properties through its property table.
    for (const fnd::PropertyDefinition* property : info.properties()) {
        fnd::PropertyValue value = sampleValueOfType(property->type, property->name);
        if (!declared.contains(property->name) && property->setter && !property->isReadOnly &&
            !value.isNone()) {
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
    const auto rows = ModelClassTable::allClasses().size();
    registerModelClasses();
    EXPECT_EQ(fnd::ClassRegistry::shared().allClasses().size(), before);
    EXPECT_EQ(ModelClassTable::allClasses().size(), rows);
}

// Every class the model's headers (subfolders included) declare a body for (ORV_MODEL) is
// declared by the model's start-up: a class left out of modelClasses() would be missing from every
// archive reader.
TEST(ModelClassesTest, EveryClassOfTheModelsHeadersIsDeclaredAtStartUp) {
    const std::filesystem::path folder = ORVANE_MODEL_SOURCE_DIR;
    // A class body's opening line (the examples in comments start with "//").
    const std::regex opening(R"(^\s*ORV_MODEL\((\w+),)", std::regex::multiline);
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // The test programs' own record classes (testing/) are declared by those programs.
        const std::filesystem::path relative = entry.path().lexically_relative(folder);
        if (entry.path().extension() != ".h" || *relative.begin() == "testing") {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), opening), end; it != end; ++it) {
            found.insert((*it)[1]);
        }
    }
    EXPECT_TRUE(found.contains("UserAccount"));
    for (const std::string& name : found) {
        const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed(name);
        EXPECT_TRUE(info != nullptr && isModelClass(info)) << name << " is not in modelClasses()";
    }
}

// Walks the class table: every row that this build has a class for is registered by the
// model's start-up (never only by a test), is made by name as what the row says, names its
// logic class, comes back whole through both archive forms and copies each field it declares
// copied.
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
        EXPECT_EQ(isModelClass(info), !kDeclaredByTheTestProgram.contains(row.className));
        EXPECT_EQ(BaseObject::getClassLogic(row.className), row.logicClassName);
        EXPECT_FALSE(row.logicClassName.empty());

        fnd::ObjectPtr record = sampleRecord(*info);
        ASSERT_TRUE(record) << "cannot be made by name";
        EXPECT_EQ(record->className(), row.className);
        EXPECT_EQ(record->classInfo(), info);
        EXPECT_TRUE(record->isKindOf(row.superclassName));
        const fnd::Value::Dictionary archived = testing::dictionaryOf(record);

        for (bool keyed : {false, true}) {
            SCOPED_TRACE(keyed ? "keyed archive" : "dictionary archive");
            auto read = keyed ? testing::throughKeyedArchive<Object>(record)
                              : testing::throughDictionary<Object>(record);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->classInfo(), info);
            EXPECT_EQ(testing::dictionaryOf(read), archived);
        }

        auto original = std::dynamic_pointer_cast<BaseObject>(record);
        if (!original) {
            continue;  // not a record with a key: nothing to copy
        }
        auto copy = original->copyObject();
        ASSERT_TRUE(copy) << "copyObject";
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->classInfo(), info);
        EXPECT_TRUE(BaseObject::isEqual(copy, original));
        for (const ModelLevel::Level& level : ModelLevel::levelsOf(info)) {
            for (const ModelLevel::Field* field : level.level->fields()) {
                if (field->decl.copiedField) {
                    EXPECT_EQ(field->get(*copy), field->get(*original))
                        << "the copy lacks " << field->name;
                }
            }
        }
    }
    EXPECT_GT(built, 1);
}

// The journaled table looked up by a logic's name, read in place, is the one the first row of
// allClasses() with that logic names, for every logic of the table (declared or still to come)
// and for names no journaled row carries.
TEST(ModelClassesTest, TheJournaledTableOfALogicIsTheFirstRowsTable) {
    std::set<std::string> logics{"", "NoSuchLogic", "GoalLogic", "SyncLogic"};
    for (const ModelClassInfo& row : ModelClassTable::allClasses()) {
        logics.insert(row.logicClassName);
    }
    int journaled = 0;
    for (const std::string& logic : logics) {
        SCOPED_TRACE(logic);
        std::string expected;
        for (const ModelClassInfo& row : ModelClassTable::allClasses()) {
            if (row.journalOrder > 0 && row.tableName && row.logicClassName == logic) {
                expected = *row.tableName;
                break;
            }
        }
        journaled += expected.empty() ? 0 : 1;
        EXPECT_EQ(journaledTableByLogic(logic), expected);
    }
    EXPECT_EQ(journaledTableByLogic("OfxLogic"), "ofx");
    EXPECT_EQ(journaledTableByLogic("GoalLogic"), "");
    EXPECT_GE(journaled, 17);
}

// A class that still has a row among the classes to come may be declared only with the row's
// facts: any one fact told otherwise stops the program.
TEST(ModelClassesDeathTest, DeclaringAClassToComeWithOtherFactsStops) {
    const ModelClassInfo* row = ModelClassTable::infoForClass("Csv");
    ASSERT_NE(row, nullptr);
    std::vector<ModelClassInfo> others(5, *row);
    others[0].superclassName = "BaseObject";
    others[1].tableName = "csvOther";
    others[2].logicClassName = "OtherLogic";
    others[3].journalOrder = row->journalOrder + 1;
    others[4].jsonHooks = ModelClassInfo::JSONHooks::None;
    for (const ModelClassInfo& other : others) {
        EXPECT_DEATH(ModelClassTable::addDeclaredClass(other), "declared with facts other");
    }
}

}  // namespace
}  // namespace orv
