#include "app/core/storage/LogicFactory.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/ClassRegistry.h"

namespace orv {
namespace {

class FactoryRecord : public fnd::Object {};
class FactoryNamedRecord : public FactoryRecord {};
class FactoryPlainChild : public FactoryNamedRecord {};
class FactoryOverridden : public FactoryNamedRecord {};
class FactoryUnbuiltLogic : public FactoryRecord {};
ORV_REGISTER_CLASS(FactoryRecord, fnd::Object);
ORV_REGISTER_CLASS(FactoryNamedRecord, FactoryRecord);
ORV_REGISTER_CLASS(FactoryPlainChild, FactoryNamedRecord);
ORV_REGISTER_CLASS(FactoryOverridden, FactoryNamedRecord);
ORV_REGISTER_CLASS(FactoryUnbuiltLogic, FactoryRecord);

// Which maker made a logic: each answers no logic and leaves its name behind.
LogicFactory::Maker recording(std::string name, std::string& made) {
    return [name, &made](const std::shared_ptr<BaseProvider>&, const std::string& objectClass) {
        made = name + " for " + objectClass;
        return std::shared_ptr<BaseLogic>();
    };
}

// A model class's declaration names its logic class and the logic's library registers how it
// is made, each on its own; a maker for the model class itself wins; subclasses inherit.
TEST(LogicFactoryTest, ModelClassesFindTheirLogicByName) {
    LogicFactory& factory = LogicFactory::shared();
    std::string made;
    factory.setLogicClassName("FactoryNamedRecord", "FactoryLogic");
    factory.setLogicClassName("FactoryUnbuiltLogic", "NotBuiltLogic");
    factory.registerLogic("FactoryLogic", recording("FactoryLogic", made));
    factory.registerLogicClass("FactoryOverridden", recording("fake", made));
    factory.registerLogicClass("FactoryRecord", recording("root", made));

    struct Case {
        const char* modelClass;
        const char* madeBy;  // null: no maker
    } cases[] = {
        {"FactoryNamedRecord", "FactoryLogic"},
        {"FactoryPlainChild", "FactoryLogic"},  // inherited from its superclass
        {"FactoryOverridden", "fake"},
        {"FactoryRecord", "root"},
        {"FactoryUnbuiltLogic", nullptr},  // names a logic class nobody registered
        {"NoSuchClass", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modelClass);
        made.clear();
        LogicFactory::Maker maker = factory.makerForModelClass(c.modelClass);
        ASSERT_EQ(static_cast<bool>(maker), c.madeBy != nullptr);
        if (maker) {
            maker(nullptr, c.modelClass);
            EXPECT_EQ(made, std::string(c.madeBy) + " for " + c.modelClass);
        }
    }
    EXPECT_EQ(factory.logicClassName("FactoryNamedRecord"), "FactoryLogic");
    EXPECT_EQ(factory.logicClassName("FactoryPlainChild"), "");

    factory.registerLogic("FactoryLogic", nullptr);
    EXPECT_FALSE(factory.makerForModelClass("FactoryPlainChild"));
    factory.setLogicClassName("FactoryNamedRecord", "");
    factory.setLogicClassName("FactoryUnbuiltLogic", "");
    factory.unregisterLogicClass("FactoryOverridden");
    factory.unregisterLogicClass("FactoryRecord");
    EXPECT_FALSE(factory.makerForModelClass("FactoryPlainChild"));
}

}  // namespace
}  // namespace orv
