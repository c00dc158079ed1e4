// A model class declares its property table once; the JSON mapping, the
// record mapping and key-value access all read that one table.
#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSONMappingProtocol.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/mapping/OVMapper.h"
#include "app/core/foundation/mapping/OVMapping.h"
#include "app/core/foundation/mapping/OVMappingDeserializer.h"
#include "app/core/foundation/mapping/OVMappingSerializer.h"
#include "app/core/foundation/mapping/OVSecondsToDateTransformer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {
namespace {

// Sample model with one property of each kind: text behind accessors, a number, a flag and an
// optional date. The date is the one whose JSON key and form differ from the property.
class ExamplePayee : public fnd::Object, public OVJSONMappingProtocol {
public:
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    double sum() const { return sum_; }
    std::optional<fnd::Date> lastUse() const { return lastUse_; }

    OVObjectMapping jsonObjectMapping() const override {
        return OVObjectMapping::mappingForClass<ExamplePayee>([](OVObjectMapping& m) {
            // The listed name is left out of the automatic mapping, since the next line maps it by
            // hand; otherwise the JSON would hold the date twice, under "lastUse" and "last_use".
            m.mapPropertiesOfClass({"lastUse"});
            m.mapKeyPath("last_use", "lastUse", OVSecondsToDateTransformer::name());
        });
    }

    ORV_DECLARE_PROPERTIES(ExamplePayee);

private:
    std::string name_;
    double sum_ = 0;
    bool hidden_ = false;
    std::optional<fnd::Date> lastUse_;
};

// The name goes through its getter and setter, the others straight to their private fields.
ORV_PROPERTIES(ExamplePayee, fnd::Object) {
    p.add("name", &ExamplePayee::name, &ExamplePayee::setName);
    p.add("sum", &ExamplePayee::sum_);
    // The getter name is an extra; the property is still read and written under "hidden".
    p.add("hidden", &ExamplePayee::hidden_).getter("isHidden");
    p.add("lastUse", &ExamplePayee::lastUse_);
}

TEST(MappingExampleTest, OneTableServesJSONAndRecords) {
    // The flag is given as the number 1 and the date as seconds, so both need converting on the
    // way in.
    auto json = OVJSONSerialization::JSONObjectWithString(
        R"({"name": "Grocer", "sum": 12.5, "hidden": 1, "last_use": 1000})");
    ASSERT_TRUE(json.ok());
    auto payee = OVJSONMappingProtocol::objectWithJSONObject<ExamplePayee>(*json);
    ASSERT_NE(payee, nullptr);
    EXPECT_EQ(payee->name(), "Grocer");
    EXPECT_DOUBLE_EQ(payee->sum(), 12.5);
    EXPECT_EQ(payee->lastUse(), fnd::Date(1000));
    // The class has no public accessor for the flag, so it is read by key.
    EXPECT_EQ(fnd::valueForKey(*payee, "hidden"), fnd::PropertyValue(true));

    // Back to JSON: the table's keys, and the date through its transformer.
    fnd::Value written = payee->jsonObject();
    // Four keys: name, sum, hidden and last_use.
    EXPECT_EQ(written.count(), 4u);
    EXPECT_EQ(written["name"], fnd::Value("Grocer"));
    EXPECT_EQ(written["hidden"], fnd::Value(true));
    EXPECT_EQ(written["last_use"], fnd::Value(1000.0));

    // The record mapping takes its attributes from the same table.
    auto mapping = OVMapping::mappingWithObjectClass<ExamplePayee>();
    mapping->addAttributesOfClass();
    fnd::Value::Dictionary row = OVMappingSerializer().serializeObject(*payee, *mapping);
    EXPECT_EQ(row.size(), 4u);
    EXPECT_EQ(row["sum"], fnd::Value(12.5));

    // The deserializer returns a more general pointer; the cast gives null for another class,
    // which the next check catches.
    auto copy = std::dynamic_pointer_cast<ExamplePayee>(
        OVMappingDeserializer().objectFromRepresentation(fnd::Value(row), *mapping));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Grocer");
    EXPECT_DOUBLE_EQ(copy->sum(), 12.5);
    EXPECT_EQ(copy->lastUse(), fnd::Date(1000));
}

}  // namespace
}  // namespace orv
