/*
 * Exercises the dictionary wrapper around JSON: creating it from text, typed getters, setters that
 * filter what they store, and nested wrappers. Two small classes serve as material, one that
 * converts to and from JSON and one that does not. Much of the checking concerns sharing, that is,
 * whether a change made through one wrapper shows in another or in the storage underneath.
 */
#include "app/core/foundation/mapping/OVJSON.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using fnd::Value;

class JSONDevice : public fnd::Object,
                   public OVJSONInitableProtocol,
                   public OVJSONPresentableProtocol {
public:
    std::string name;
    void initWithJSON(const OVJSON& json) override {
        // A missing name, or one that is not a string, becomes empty text instead of an error.
        name = json.stringForKey("name").value_or("");
    }
    std::shared_ptr<OVJSON> json() const override {
        auto json = std::make_shared<OVJSON>();
        json->setString(name, "name");
        return json;
    }
};

// Has neither JSON protocol, so the tests can show what happens to an object that cannot be
// converted.
class PlainThing : public fnd::Object {};

TEST(OVJSONTest, CreationErrors) {
    struct Row {
        std::string text;
        int64_t code;
    };
    const Row rows[] = {{"", OVJSON::kErrorEmptyInput},
                        {"[1, 2]", OVJSON::kErrorNotDictionary},
                        {"\"text\"", OVJSON::kErrorNotDictionary},
                        {R"({"a": [1, 2)", OVJSON::kErrorInvalidJSON}};
    for (const Row& row : rows) {
        auto json = OVJSON::jsonWithJSONString(row.text);
        ASSERT_FALSE(json.ok()) << row.text;
        EXPECT_EQ(json.error().domain, OVJSON::kErrorDomain);
        EXPECT_EQ(json.error().code, row.code) << row.text;
        // Only a parser failure has an underlying error to carry. "[1, 2]" and "\"text\"" are
        // refused for their top-level kind, and empty input has its own code.
        EXPECT_EQ(json.error().underlyingError() != nullptr, row.code == OVJSON::kErrorInvalidJSON)
            << row.text;
    }
    EXPECT_EQ(OVJSON::jsonWithJSONData(fnd::Data()).error().code, OVJSON::kErrorEmptyInput);
    auto json = OVJSON::jsonWithJSONString(R"({"a": 1})");
    ASSERT_TRUE(json.ok());
    EXPECT_EQ((*json)->allKeys(), std::vector<std::string>{"a"});
}

TEST(OVJSONTest, GettersAnswerOnlyTheExpectedType) {
    auto json = *OVJSON::jsonWithJSONString(
        R"({"n": 5, "s": "5", "d": {"name": "dev"}, "list": [{"name": "a"}, 3, {"name": "b"}]})");
    EXPECT_EQ(json->numberForKey("n"), Value(5));
    // Getters do not convert: the text "5" is no number, and the number 5 is no text.
    EXPECT_EQ(json->numberForKey("s"), std::nullopt);
    EXPECT_EQ(json->stringForKey("n"), std::nullopt);
    EXPECT_EQ(json->stringForKey("s"), "5");

    auto nested = json->jsonForKey("d");
    ASSERT_NE(nested, nullptr);
    // The nested wrapper is changed, then the parent is asked again and must still say "dev".
    nested->setString("changed", "name");
    EXPECT_EQ(json->jsonForKey("d")->stringForKey("name"), "dev");
    EXPECT_EQ(json->jsonForKey("s"), nullptr);

    EXPECT_EQ(json->objectOfClass<JSONDevice>("d")->name, "dev");
    EXPECT_EQ(json->objectOfClass<JSONDevice>("missing"), nullptr);
    EXPECT_EQ(json->objectOfClass<PlainThing>("d"), nullptr);
    auto devices = json->arrayOfObjectClass<JSONDevice>("list");
    ASSERT_TRUE(devices.has_value());
    // The 3 in the list is skipped rather than failing the whole, and the remaining two keep their
    // order.
    ASSERT_EQ(devices->size(), 2u);
    EXPECT_EQ((*devices)[1]->name, "b");
    // A dictionary in place of a list gives no value, which differs from an empty list.
    EXPECT_EQ(json->arrayOfObjectClass<JSONDevice>("d"), std::nullopt);
}

TEST(OVJSONTest, SettersAcceptOnlyJSON) {
    OVJSON json;
    auto snapshot = json.jsonObject();
    json.setObject(Value("x"), "key");
    EXPECT_TRUE(snapshot.empty());
    // A refused value leaves the earlier one in place, so "key" still holds "x" after the date and
    // after the infinity.
    json.setObject(Value(fnd::Date(1)), "key");
    EXPECT_EQ(json.jsonObject()["key"], Value("x"));
    json.setObject(Value(std::numeric_limits<double>::infinity()), "key");
    EXPECT_EQ(json.jsonObject()["key"], Value("x"));

    auto device = std::make_shared<JSONDevice>();
    device->name = "phone";
    // Items are filtered one by one: the device is stored as its JSON, the 3 as it is, while the
    // date and the object without JSON are dropped.
    json.setObject(std::vector<OVJSONItem>{device, Value(fnd::Date(1)), Value(3),
                                           fnd::ObjectPtr(std::make_shared<PlainThing>())},
                   "items");
    EXPECT_EQ(json.jsonObject()["items"],
              Value::array({Value::dictionary({{"name", "phone"}}), Value(3)}));
    json.setObject(device, "device");
    EXPECT_EQ(json.jsonObject()["device"], Value::dictionary({{"name", "phone"}}));
    // A null object or an absent string removes the key, unlike a refused value, so only "items"
    // is left.
    json.setObject(fnd::ObjectPtr(), "device");
    json.setString(std::nullopt, "key");
    EXPECT_EQ(json.allKeys(), std::vector<std::string>{"items"});

    EXPECT_EQ(*json.jsonStringWithError(), R"({"items":[{"name":"phone"},3]})");
}

TEST(OVJSONTest, WrapsTheGivenDictionaryItself) {
    auto storage = std::make_shared<fnd::Value::Dictionary>();
    OVJSON json(storage);
    json.setNumber(Value(1), "a");
    // The write through the wrapper shows in the caller's own dictionary.
    EXPECT_EQ((*storage)["a"], Value(1));
    for (const Value& value : {Value("t"), Value(2), Value(), Value::array({1})}) {
        EXPECT_TRUE(OVJSON::isWritableAsJSON(value)) << value.description();
    }
    for (const Value& value :
         {Value(fnd::Data()), Value(fnd::Date(0)), Value::array({Value(fnd::Date(0))})}) {
        EXPECT_FALSE(OVJSON::isWritableAsJSON(value)) << value.description();
    }
}

// A nested wrapper of either kind reads the nested dictionary; the shared one is that dictionary
// (and keeps it alive), the other a copy.
TEST(OVJSONTest, ANestedDictionaryIsWrappedAsACopyOrItself) {
    auto whole =
        OVJSON::jsonWithJSONString(R"({"Response":{"data":[1,2],"name":"page"},"Status":0})");
    ASSERT_TRUE(whole);
    auto copied = (*whole)->jsonForKey("Response");
    auto shared = (*whole)->sharedJSONForKey("Response");
    ASSERT_TRUE(copied);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->stringForKey("name"), "page");
    EXPECT_EQ(shared->jsonObject(), copied->jsonObject());

    shared->setString("changed", "name");
    EXPECT_EQ((*whole)->jsonForKey("Response")->stringForKey("name"), "changed");
    // This copy was taken before the change, so it keeps "page", while a copy taken afterwards
    // reads "changed".
    EXPECT_EQ(copied->stringForKey("name"), "page");

    // A key holding a number is answered like a missing one.
    for (const char* key : {"Status", "missing"}) {
        EXPECT_FALSE((*whole)->sharedJSONForKey(key)) << key;
        EXPECT_FALSE((*whole)->jsonForKey(key)) << key;
    }
    // Lets go of the test's pointer to the outer wrapper, so the reads below depend on what
    // `shared` itself keeps alive.
    whole->reset();
    EXPECT_EQ(shared->stringForKey("name"), "changed");
    EXPECT_EQ(shared->internalStorage()->at("data").count(), 2u);
}

}  // namespace
}  // namespace orv
