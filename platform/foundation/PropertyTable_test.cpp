/*
 * Checks how C++ members turn into property definitions, using one sample class whose members span
 * scalars, optionals, plain values and related objects. The ORV_PROPERTIES block declares the
 * table, and the tests look its entries up by name through sampleClass(). Some tests inspect the
 * stored codes, names and flags; others call the stored getters and setters directly on a
 * TableSample of their own, so they share the table but no object state.
 */
#include "platform/foundation/PropertyTable.h"

#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"

namespace fnd {
namespace {

// The fixed underlying type decides the type code: two signed bytes give "s", where a plain enum
// class would be an int and give "i".
enum class TableKind : int16_t { A = 1, B = 2 };

// The related class for owner and owners. TableSample is also an Object but not a TableOwner,
// which makes it the wrong-class value in the setter test.
class TableOwner : public Object {};

class TableSample : public Object {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) {
        title_ = title;
        // Counts calls that reach the accessor, so a test can tell a refused value from one that
        // was passed on.
        ++setterCalls;
    }
    int64_t total() const { return 42; }
    void setLegacy(int32_t value) { legacy = value; }

    bool flag = false;
    int8_t tiny = 0;
    uint8_t utiny = 0;
    TableKind kind = TableKind::A;
    uint16_t ushort = 0;
    int32_t integer = 0;
    uint32_t uinteger = 0;
    // Starts away from zero so that a refused set, which must leave 7, differs from one that wrote
    // a default.
    int64_t big = 7;
    uint64_t ubig = 0;
    float single = 0;
    double real = 0;
    std::optional<double> maybe;
    std::optional<std::string> note;
    Date date;
    std::optional<Date> due;
    Data blob;
    Value any;
    Value::Array list;
    Value::Dictionary map;
    std::shared_ptr<TableOwner> owner;
    std::vector<std::shared_ptr<TableOwner>> owners;
    int32_t legacy = 0;
    int setterCalls = 0;

    ORV_DECLARE_PROPERTIES(TableSample);

private:
    std::string title_;
};

ORV_REGISTER_CLASS(TableOwner, Object);
ORV_PROPERTIES(TableSample, Object) {
    // Only records the name "isFlag"; the value is still read straight from the member.
    p.add("flag", &TableSample::flag).getter("isFlag");
    p.add("tiny", &TableSample::tiny);
    p.add("utiny", &TableSample::utiny);
    p.add("kind", &TableSample::kind);
    p.add("ushort", &TableSample::ushort);
    p.add("integer", &TableSample::integer);
    p.add("uinteger", &TableSample::uinteger);
    p.add("big", &TableSample::big);
    p.add("ubig", &TableSample::ubig);
    p.add("single", &TableSample::single);
    p.add("real", &TableSample::real).setter("assignReal:");
    p.add("maybe", &TableSample::maybe);
    p.add("note", &TableSample::note);
    p.add("date", &TableSample::date);
    p.add("due", &TableSample::due);
    p.add("blob", &TableSample::blob);
    p.add("any", &TableSample::any);
    p.add("list", &TableSample::list);
    p.add("map", &TableSample::map);
    p.add("owner", &TableSample::owner);
    p.add("owners", &TableSample::owners);
    // title_ is private, so the property goes through the accessors: the stored setter copies
    // title(), converts into the copy and calls setTitle only if that worked.
    p.add("title", &TableSample::title, &TableSample::setTitle);
    p.add("total", &TableSample::total);
    // A second property over the same member as "big". Here add() installs a setter and readOnly()
    // removes it again, whereas "total" never gets one.
    p.add("frozen", &TableSample::big).readOnly();
    // Adds a setter only; no property named "legacy" enters the table.
    p.setter("setLegacy:", &TableSample::setLegacy);
}

const ClassInfo& sampleClass() {
    return *ClassRegistry::shared().classOf<TableSample>();
}

TEST(PropertyTableTest, TypeCodesFollowTheMemberTypes) {
    struct Row {
        const char* name;
        const char* type;
        bool scalar;
    };
    const Row rows[] = {
        {"flag", "B", true},
        {"tiny", "c", true},
        {"utiny", "C", true},
        {"kind", "s", true},
        {"ushort", "S", true},
        {"integer", "i", true},
        {"uinteger", "I", true},
        {"big", "q", true},
        {"ubig", "Q", true},
        {"single", "f", true},
        {"real", "d", true},
        {"maybe", "@\"Number\"", false},
        {"note", "@\"String\"", false},
        {"date", "@\"Date\"", false},
        {"due", "@\"Date\"", false},
        {"blob", "@\"Data\"", false},
        {"any", "@", false},
        {"list", "@\"Array\"", false},
        {"map", "@\"Dictionary\"", false},
        {"owner", "@\"TableOwner\"", false},
        {"owners", "@\"Array\"", false},
        {"title", "@\"String\"", false},
    };
    for (const Row& row : rows) {
        const PropertyDefinition* d = sampleClass().propertyNamed(row.name);
        // Stops the test on a missing entry, because the next lines dereference the pointer.
        ASSERT_NE(d, nullptr) << row.name;
        EXPECT_EQ(d->type, row.type) << row.name;
        EXPECT_EQ(d->isScalarType(), row.scalar) << row.name;
    }
    EXPECT_EQ(sampleClass().propertyNamed("owner")->declaredClassName(), "TableOwner");
    EXPECT_EQ(sampleClass().propertyNamed("any")->declaredClassName(), "id");
    // The type code of a list says only "Array", so the class of its elements is kept in a field
    // of its own.
    EXPECT_EQ(sampleClass().propertyNamed("owners")->elementClassName, "TableOwner");
    EXPECT_EQ(sampleClass().propertyNamed("undeclared"), nullptr);
}

TEST(PropertyTableTest, ScalarCodesAcceptOnlySingleKnownCharacters) {
    for (const char* code :
         {"B", "b", "c", "C", "s", "S", "i", "I", "l", "L", "q", "Q", "f", "d"}) {
        EXPECT_TRUE(isScalarTypeCode(code)) << code;
    }
    // "qq" repeats a valid code but has two characters, and the empty text has none; both fail on
    // length before any lookup.
    for (const char* code : {"", "@", "qq", "v", "*", "@\"String\""}) {
        EXPECT_FALSE(isScalarTypeCode(code)) << code;
    }
}

TEST(PropertyTableTest, AccessorNamesAndReadOnlyFlags) {
    const ClassInfo& c = sampleClass();
    EXPECT_TRUE(c.propertyNamed("flag")->definesCustomGetter());
    EXPECT_EQ(c.propertyNamed("flag")->customGetter, "isFlag");
    EXPECT_FALSE(c.propertyNamed("flag")->definesCustomSetter());
    EXPECT_EQ(c.propertyNamed("flag")->setterName(), "setFlag:");
    EXPECT_EQ(c.propertyNamed("real")->setterName(), "assignReal:");
    EXPECT_NE(c.setterNamed("assignReal:"), nullptr);
    // The custom name replaces the derived one instead of adding to it.
    EXPECT_EQ(c.setterNamed("setReal:"), nullptr);
    EXPECT_NE(c.setterNamed("setLegacy:"), nullptr);

    for (const char* name : {"total", "frozen"}) {
        EXPECT_TRUE(c.propertyNamed(name)->isReadOnly) << name;
        // The setter must be empty as well as the flag set, since the two are separate fields.
        EXPECT_FALSE(c.propertyNamed(name)->setter) << name;
    }
    EXPECT_EQ(setterNameForProperty("name"), "setName:");
}

TEST(PropertyTableTest, GettersGiveValuesWithTheirStorageWidth) {
    TableSample s;
    s.tiny = -3;
    s.integer = 5;
    s.single = 1.5f;
    const ClassInfo& c = sampleClass();
    Value tiny = c.propertyNamed("tiny")->getter(s).value();
    // The width comes from sizeof the member's type, not from the size of the number: -3 in an
    // int8_t reports 1, and 5 in an int32_t reports 4.
    EXPECT_EQ(tiny.storageWidth(), 1);
    EXPECT_EQ(tiny.integerValue(), -3);
    EXPECT_EQ(c.propertyNamed("integer")->getter(s).value().storageWidth(), 4);
    EXPECT_EQ(c.propertyNamed("big")->getter(s).value().storageWidth(), 8);
    EXPECT_TRUE(c.propertyNamed("flag")->getter(s).value().isBool());
    EXPECT_EQ(c.propertyNamed("single")->getter(s).value().storageWidth(), 4);
    EXPECT_EQ(c.propertyNamed("total")->getter(s), PropertyValue(int64_t{42}));
    // An empty optional and a null pointer both read as none, while an empty object list is still
    // a list.
    EXPECT_TRUE(c.propertyNamed("note")->getter(s).isNone());
    EXPECT_TRUE(c.propertyNamed("owner")->getter(s).isNone());
    EXPECT_TRUE(c.propertyNamed("owners")->getter(s).isObjects());
}

TEST(PropertyTableTest, SettersConvertOrRefuse) {
    TableSample s;
    const ClassInfo& c = sampleClass();
    // Calls the stored function directly. The name must be a declared, writable property: a null
    // lookup or an empty setter is not handled here.
    auto set = [&](const char* name, const PropertyValue& v) {
        return c.propertyNamed(name)->setter(s, v);
    };
    EXPECT_TRUE(set("flag", Value(2)));
    EXPECT_TRUE(s.flag);
    EXPECT_TRUE(set("kind", Value(2)));
    EXPECT_EQ(s.kind, TableKind::B);
    EXPECT_TRUE(set("real", Value("12.5")));
    EXPECT_DOUBLE_EQ(s.real, 12.5);
    // Scalars have no empty state, so none is refused just like an array, and the member keeps its
    // 7.
    EXPECT_FALSE(set("big", Value(Value::Array{})));
    EXPECT_FALSE(set("big", PropertyValue()));
    EXPECT_EQ(s.big, 7);

    // The optional converts into a temporary double first, so 3 becomes 3.0; none resets it,
    // unlike the plain scalar above.
    EXPECT_TRUE(set("maybe", Value(3)));
    EXPECT_EQ(s.maybe, 3.0);
    EXPECT_TRUE(set("maybe", PropertyValue()));
    EXPECT_FALSE(s.maybe.has_value());

    EXPECT_TRUE(set("title", Value("Rent")));
    EXPECT_EQ(s.title(), "Rent");
    EXPECT_EQ(s.setterCalls, 1);
    // 5 is not text, so the conversion fails before setTitle is reached and the count stays at 1.
    EXPECT_FALSE(set("title", Value(5)));
    EXPECT_EQ(s.setterCalls, 1);

    EXPECT_TRUE(set("due", Value(Date(10))));
    EXPECT_EQ(s.due, Date(10));
    EXPECT_TRUE(set("date", Value(Date(10))));
    // A plain Date cannot be absent, so none is accepted and stores a default Date over the 10.
    EXPECT_TRUE(set("date", PropertyValue()));
    EXPECT_EQ(s.date, Date());

    auto owner = std::make_shared<TableOwner>();
    EXPECT_TRUE(set("owner", owner));
    EXPECT_EQ(s.owner, owner);
    // The dynamic cast to TableOwner fails, and the earlier owner must survive the refusal.
    EXPECT_FALSE(set("owner", std::make_shared<TableSample>()));
    EXPECT_EQ(s.owner, owner);
    EXPECT_TRUE(set("owner", PropertyValue()));
    EXPECT_EQ(s.owner, nullptr);

    // The list setter succeeds despite the foreign element: it drops the TableSample and keeps the
    // repeated owner, so three objects in give two out.
    EXPECT_TRUE(set("owners", PropertyValue(std::vector<ObjectPtr>{
                                  owner, std::make_shared<TableSample>(), owner})));
    EXPECT_EQ(s.owners.size(), 2u);
}

}  // namespace
}  // namespace fnd
