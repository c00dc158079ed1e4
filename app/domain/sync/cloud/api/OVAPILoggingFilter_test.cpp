#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"

namespace orv {
namespace {

std::optional<fnd::Value> parse(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    auto value = OVJSONSerialization::JSONObjectWithString(text, OVJSONSerialization::kReadingAllowFragments);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? std::optional<fnd::Value>(*value) : std::nullopt;
}

std::string text(const std::optional<fnd::Value>& value) {
    if (!value) {
        return "nil";
    }
    auto json = OVJSONSerialization::stringWithJSONObject(fnd::Value(fnd::Value::Array{*value}));
    return json.ok() ? json->substr(1, json->size() - 2) : "?";
}

constexpr const char* kMask = "\"*** IGNORED VALUE (Not Nil) ***\"";

std::string masked(std::string pattern) {
    for (size_t at = pattern.find('#'); at != std::string::npos; at = pattern.find('#', at)) {
        pattern.replace(at, 1, kMask);
        at += std::string(kMask).size();
    }
    return pattern;
}

TEST(OVAPILoggingFilter, MaskingByTheClientsExceptList) {
    struct Case {
        const char* input;
        const char* expected;  // '#' stands for the mask
    };
    const Case cases[] = {
        {R"({"Email":"a@b.c","Items":[{"Object":"x","ObjectId":"o"}]})",
         R"({"Email":#,"Items":[{"Object":#,"ObjectId":"o"}]})"},
        // A pull's parameters: the profile object's JSON text is masked, the top-level
        // "Profile" object is filtered, not masked.
        {R"({"Profile":{"Profile":"{\"a\":1}","Id":"p"}})", R"({"Profile":{"Id":"p","Profile":#}})"},
        {R"({"Email":null,"Code":0,"KeyData":{"a":1}})", R"({"Code":#,"Email":#,"KeyData":#})"},
        // Exact comparison: other cases of a listed key stay.
        {R"({"EMAIL":"x","secret":"s","SECRET":"S"})", R"({"EMAIL":"x","SECRET":"S","secret":#})"},
        {R"([{"Name":"n"},[{"phone_number":"1"}],3,"t"])", R"([{"Name":#},[{"phone_number":#}],3,"t"])"},
        {R"({"Profile":["{\"a\":1}"]})", R"({"Profile":["{\"a\":1}"]})"},
        {R"({})", R"({})"},
        // A sign-in's code challenge proves its password step: never logged.
        {R"({"Email":"a@b.c","RecoveryCode":"K","Session":"s"})",
         R"({"Email":#,"RecoveryCode":#,"Session":#})"},
        // Link's tokens open a user's bank connection: never logged, however deep.
        {R"({"public_token":"public-sandbox-1","institution_id":"ins_1","Parameters":{"link_token":"link-sandbox-2"}})",
         R"({"Parameters":{"link_token":#},"institution_id":"ins_1","public_token":#})"},
    };
    OVAPILoggingFilter filter;
    const auto& keys = OVAPIClient::defaultExceptLoggedKeys();
    EXPECT_EQ(keys.size(), 27u);
    for (const Case& c : cases) {
        EXPECT_EQ(text(filter.filteredLogInfo(parse(c.input), keys)),
                  text(parse(masked(c.expected))))
            << c.input;
    }
    // The log line's description, written in one pass, is the filtered copy's: for each case,
    // and for the values it writes itself (texts with quotes, integers) or leaves to
    // Value::description (reals, large unsigned numbers, booleans, null, data, dates).
    std::vector<std::optional<fnd::Value>> described;
    for (const Case& c : cases) described.push_back(parse(c.input));
    described.push_back(parse(
        R"({"Items":[{"Date":1.5e-7,"Count":-3,"Big":18446744073709551615,"On":true,"None":null,)"
        R"("Empty":[],"Nested":[[{}]],"Text":"a \"q\" \u00e9"}],"Object":{"x":1}})"));
    described.push_back(parse("\"text\""));
    described.push_back(std::nullopt);
    described.push_back(fnd::Value(fnd::Value::Array{fnd::Value(fnd::Data::fromString("abc")),
                                                     fnd::Value(fnd::Date(12.5))}));
    for (const auto& value : described) {
        EXPECT_EQ(filter.filteredLogDescription(value, keys),
                  filter.filteredLogInfo(value, keys).description())
            << (value ? value->description() : "nil");
    }
    // A bare value: nil from the object form, an empty dictionary from the other.
    EXPECT_EQ(text(filter.filteredLogInfoObject(parse("\"text\""), keys)), "nil");
    EXPECT_EQ(text(filter.filteredLogInfo(parse("\"text\""), keys)), "{}");
    EXPECT_EQ(text(filter.filteredLogInfo(std::nullopt, keys)), "{}");
}

TEST(OVAPILoggingFilter, KeepingAWhiteList) {
    struct Case {
        const char* input;
        const char* whitelist;  // "" for none
        const char* expected;   // "nil" for none
    };
    const Case cases[] = {
        {R"({"A":1,"B":2})", R"({"A":null})", R"({"A":1})"},
        {R"({"A":{"x":1,"y":2},"B":2})", R"({"A":{"x":true}})", R"({"A":{"x":1}})"},
        // A dictionary value without an allowed key is nil and leaves its key out.
        {R"({"A":{"y":2},"B":2})", R"({"A":{"x":true},"B":0})", R"({"B":2})"},
        {R"({"B":2})", R"({"A":0})", "nil"},
        // An array of strings keeps those keys at every depth inside them.
        {R"({"Accounts":[{"Id":"1","Iban":"x","Accounts":{"Id":"2","No":3}}],"Token":"t"})",
         R"(["Accounts","Id"])", R"({"Accounts":[{"Accounts":{"Id":"2"},"Id":"1"}]})"},
        // A dictionary element of an array names keys with their own white lists.
        {R"({"A":{"x":1,"y":2},"B":{"x":1,"B":2},"C":3})", R"([{"A":["y"]},"B"])",
         R"({"A":{"y":2},"B":{"B":2}})"},
        // An array element that filters to nothing is left out, as a key would be.
        {R"({"L":[{"Id":"1"},{"Other":"2"},7]})", R"(["L","Id"])", R"({"L":[{"Id":"1"},7]})"},
        // No white list (or one of another kind): every key, nothing filtered inside.
        {R"({"A":{"x":1}})", "", R"({"A":{"x":1}})"},
        {R"({"A":{"x":1}})", "5", R"({"A":{"x":1}})"},
        {R"("bare")", R"(["A"])", "nil"},
        {R"([{"A":1},{"B":2}])", R"(["A"])", R"([{"A":1}])"},
    };
    OVAPILoggingFilter filter;
    for (const Case& c : cases) {
        const auto expected = std::string(c.expected) == "nil" ? std::nullopt : parse(c.expected);
        EXPECT_EQ(text(filter.filteredLogInfo(parse(c.input), parse(c.whitelist))), text(expected))
            << c.input << " under " << c.whitelist;
    }
}

}  // namespace
}  // namespace orv
