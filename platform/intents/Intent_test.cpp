/*
 * Checks that objects, intents, option collections, resolution results and responses keep what was
 * put into them. Two small subclasses play the part of an intent's definition: an object with one
 * extra field and an intent whose single parameter holds it. The JSON tests go out through toJSON
 * or parametersJSON and back through fromJSON or setParametersJSON, so the virtual hooks for
 * encoding, decoding and making parameter objects run together. The other tests build values in
 * memory and read them back.
 */
#include "platform/intents/Intent.h"

#include <gtest/gtest.h>

#include "platform/intents/IntentResponse.h"
#include "platform/intents/ObjectCollection.h"
#include "platform/intents/ObjectResolutionResult.h"

namespace in {
namespace {

// An object with a field of its own, as an intent's definition declares one.
class AccountChoice : public Object {
public:
    using Object::Object;
    std::optional<std::string> currency;

protected:
    // Writes beside the base's fields in the same dictionary; an unset currency adds no key, which
    // decoding reads back as none.
    void encodeOwnFields(fnd::Value::Dictionary& fields) const override {
        Object::encodeOwnFields(fields);
        if (currency) {
            fields["currency"] = fnd::Value(*currency);
        }
    }
    // Reads into a local and assigns only once the base has decoded too. A numeric currency fails
    // the first check and a missing displayString fails in the base; either way the object keeps
    // its old currency.
    bool decodeOwnFields(const fnd::Value::Dictionary& fields) override {
        std::optional<std::string> read;
        if (!readOptionalString(fields, "currency", read) || !Object::decodeOwnFields(fields)) {
            return false;
        }
        currency = std::move(read);
        return true;
    }
};

class PickAccountIntent : public Intent {
protected:
    std::shared_ptr<Object> makeParameterObject(const std::string& name) const override {
        // None for any other name is what makes setParametersJSON pass that name over.
        return name == "account" ? std::make_shared<AccountChoice>() : nullptr;
    }
};

TEST(IntentsObjectTest, FieldsSurviveTheirJSON) {
    // One object has all its optional fields and the other none, so both sides of each encoding
    // branch run; the quotes and the non-ASCII sign must survive JSON escaping.
    AccountChoice full(std::string("A 1&2"), "Cash \"€\"", std::string("cash"));
    full.currency = "EUR";
    const AccountChoice bare(std::nullopt, "");
    for (const AccountChoice* original : std::vector<const AccountChoice*>{&full, &bare}) {
        SCOPED_TRACE(original->toJSON());
        auto copy = Object::fromJSON<AccountChoice>(original->toJSON());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->identifier(), original->identifier());
        EXPECT_EQ(copy->displayString(), original->displayString());
        EXPECT_EQ(copy->pronunciationHint(), original->pronunciationHint());
        EXPECT_EQ(copy->currency, original->currency);
    }
    // Absent optional fields are left out, not written as null.
    EXPECT_EQ(bare.toJSON(), R"({"displayString":""})");
}

TEST(IntentsObjectTest, MistypedFieldsAreRefused) {
    // The first two are no JSON object, the third lacks displayString, the next three mistype a
    // base field and the last mistypes the subclass's own.
    const char* texts[] = {
        "",
        "[]",
        R"({"identifier":"A"})",
        R"({"identifier":7,"displayString":"x"})",
        R"({"displayString":true})",
        R"({"displayString":"x","pronunciationHint":{}})",
        R"({"displayString":"x","currency":1})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Object::fromJSON<AccountChoice>(text));
    }
    // A null optional field counts as absent, and an unknown key is ignored whatever its type.
    auto nulls = Object::fromJSON<AccountChoice>(
        R"({"identifier":null,"displayString":"x","extra":[1,2]})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->identifier());
}

TEST(IntentsIntentTest, ParametersTravelAsJSON) {
    PickAccountIntent intent;
    auto chosen = std::make_shared<AccountChoice>(std::string("A1"), "Cash");
    chosen->currency = "USD";
    intent.setParameter("account", chosen);
    PickAccountIntent restored;
    ASSERT_TRUE(restored.setParametersJSON(intent.parametersJSON()));
    // The cast succeeds only if the restored parameter was made by makeParameterObject as the
    // subclass, not as a plain Object.
    auto account = std::dynamic_pointer_cast<AccountChoice>(restored.parameter("account"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->identifier(), "A1");
    EXPECT_EQ(account->currency, "USD");

    // Undeclared names are passed over and null unsets; a bad declared one changes nothing.
    ASSERT_TRUE(restored.setParametersJSON(R"({"other":{"displayString":"x"},"account":null})"));
    EXPECT_TRUE(restored.parameters().empty());
    restored.setParameter("account", chosen);
    // The object lacks displayString, so a declared parameter fails to decode and the whole call
    // is refused.
    EXPECT_FALSE(restored.setParametersJSON(R"({"account":{"identifier":"A2"}})"));
    EXPECT_FALSE(restored.setParametersJSON(R"({"account":"A2"})"));
    EXPECT_FALSE(restored.setParametersJSON("not json"));
    // Compares pointers: the very object set before the three refused calls is still in place.
    EXPECT_EQ(restored.parameter("account"), chosen);
    restored.setParameter("account", nullptr);
    EXPECT_EQ(restored.parametersJSON(), "{}");
}

TEST(IntentsCollectionTest, SectionsKeepTheirTitlesAndOrder) {
    auto a = std::make_shared<Object>(std::string("a"), "A");
    auto b = std::make_shared<Object>(std::string("b"), "B");
    auto c = std::make_shared<Object>(std::string("c"), "C");
    const ObjectCollection<Object> flat(std::vector<std::shared_ptr<Object>>{a, b});
    ASSERT_EQ(flat.sections().size(), 1u);
    EXPECT_FALSE(flat.sections()[0].title);
    // The empty, untitled middle section keeps its place, so "Debts" is at index 2, yet it adds
    // nothing to allItems: b, then c and a.
    const ObjectCollection<Object> grouped(std::vector<ObjectSection<Object>>{
        {std::string("Saving"), {b}}, {std::nullopt, {}}, {std::string("Debts"), {c, a}}});
    EXPECT_EQ(grouped.sections()[2].title, "Debts");
    EXPECT_EQ(grouped.allItems(), (std::vector<std::shared_ptr<Object>>{b, c, a}));
}

TEST(IntentsResultTest, ResolutionsAndResponsesCarryWhatTheyWereMadeWith) {
    auto a = std::make_shared<Object>(std::string("a"), "A");
    auto b = std::make_shared<Object>(std::string("b"), "B");
    using Kind = ObjectResolutionResult::Kind;
    auto success = ObjectResolutionResult::successWithResolvedObject(a);
    auto choose = ObjectResolutionResult::disambiguationWithObjectsToDisambiguate({a, b});
    auto confirm = ObjectResolutionResult::confirmationRequiredWithObjectToConfirm(b);
    EXPECT_EQ(success->kind(), Kind::success);
    EXPECT_EQ(success->objects(), std::vector<std::shared_ptr<Object>>{a});
    EXPECT_EQ(choose->kind(), Kind::disambiguation);
    EXPECT_EQ(choose->objects().size(), 2u);
    EXPECT_EQ(confirm->kind(), Kind::confirmationRequired);
    EXPECT_TRUE(ObjectResolutionResult::needsValue()->objects().empty());

    const IntentResponse plain;
    EXPECT_EQ(plain.rawCode(), 0);
    EXPECT_FALSE(plain.userActivity());
    const IntentResponse answered(4, UserActivity{"show", {{"goalId", fnd::Value("G")}}});
    EXPECT_EQ(answered.rawCode(), 4);
    EXPECT_EQ(answered.userActivity()->activityType, "show");
}

}  // namespace
}  // namespace in
