/*
 * Checks the error builders and classifiers against exact domains, codes and texts. The first
 * fixture swaps in a text provider that answers with bracketed keys, so a test can see which text
 * was looked up, and removes it after each test. The status and CloudKit checks need no texts,
 * while the response tests write XML or JSON bodies to a temporary folder and have them parsed
 * from there. The last test reads the real texts, so it depends on the provider having been
 * removed before it runs.
 */
#include "app/core/foundation/mapping/GeneralErrors.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/foundation/mapping/OVException.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using fnd::Value;

// Shortens the description checks below, which compare the text apart from domain and code.
std::string descriptionOf(const fnd::Error& error) {
    return error.localizedDescription();
}

// Texts in brackets show which key was looked up.
class GeneralErrorsTest : public ::testing::Test {
protected:
    // The provider is shared state outside the fixture, so each test installs it afresh. Setting
    // `found` to false for "Untranslated" gives MissingTextsAreEmpty a key without a text.
    void SetUp() override {
        setLocalizedTextProvider([](const std::string& key, bool& found) {
            found = key != "Untranslated";
            if (key == "AWSErrorEmailExistsWithProvider") {
                return std::string("[%@ with %@]");
            }
            if (key == "LimitDevicesPerUserErrorMessage") {
                return std::string("[limit %@]");
            }
            return "[" + key + "]";
        });
    }
    // Without this reset the bracketed texts would leak into later tests, and
    // EnglishTextsExistForEveryKey would pass for any key, since "[key]" is not empty.
    void TearDown() override { setLocalizedTextProvider(nullptr); }
};

// Hands back the type and JSON it was built with, so a table row can drive the translation without
// an interface client.
class FakeAPIError : public OVAPIErrorProtocol {
public:
    FakeAPIError(std::string type, Value::Dictionary json)
        : type_(std::move(type)), json_(std::move(json)) {}
    std::string type() const override { return type_; }
    Value::Dictionary jsonObject() const override { return json_; }

private:
    std::string type_;
    Value::Dictionary json_;
};

TEST_F(GeneralErrorsTest, GeneralAndMessageErrors) {
    fnd::Error invalid = GeneralErrors::ov_invalidParameterErrorWithDescription("amount");
    EXPECT_EQ(invalid, fnd::Error("com.kestrix.GeneralErrorDomain", 1,
                                  {{fnd::kLocalizedDescriptionKey, "Invalid parameter: amount"}}));

    // The name and the reason travel apart: the description takes "BadThing", the failure reason
    // takes "why", and the nested dictionary under the exception key repeats the name.
    fnd::Error thrown = GeneralErrors::ov_errorWithException(OVException("BadThing", "why"));
    EXPECT_EQ(thrown.domain, "com.kestrix.GeneralErrorDomain");
    EXPECT_EQ(thrown.code, 2);
    EXPECT_EQ(descriptionOf(thrown), "Exception: BadThing");
    EXPECT_EQ(thrown.userInfo.at(kLocalizedFailureReasonKey), Value("why"));
    EXPECT_EQ(thrown.userInfo.at(kUnderlyingExceptionKey)["name"], Value("BadThing"));
    // A standard exception has no name of its own, so its type name is expected, without the
    // "std::" prefix. Its text is empty here and no failure reason entry may appear.
    fnd::Error plain = GeneralErrors::ov_errorWithException(std::out_of_range(""));
    EXPECT_EQ(descriptionOf(plain), "Exception: out_of_range");
    EXPECT_EQ(plain.userInfo.count(kLocalizedFailureReasonKey), 0u);

    // A missing message still overwrites: "old" becomes the empty text, while the unrelated entry
    // "x" is kept.
    fnd::Error none = GeneralErrors::ovErrorWithMessage(
        std::nullopt, 7, Value::Dictionary{{"x", 1}, {fnd::kLocalizedDescriptionKey, "old"}});
    EXPECT_EQ(none,
              fnd::Error("OrvaneErrorDomain", 7, {{"x", 1}, {fnd::kLocalizedDescriptionKey, ""}}));
    // The overload that takes just a message uses code -1.
    EXPECT_EQ(GeneralErrors::ovErrorWithMessage("m"),
              fnd::Error("OrvaneErrorDomain", -1, {{fnd::kLocalizedDescriptionKey, "m"}}));
    EXPECT_EQ(GeneralErrors::ovErrorWithCode(404, {}).domain, "com.kestrix.Orvane.ErrorDomain");
    EXPECT_EQ(GeneralErrors::ovsErrorWithCode(404, {}).domain,
              "com.kestrix.OrvaneSync.ErrorDomain");
    EXPECT_EQ(GeneralErrors::ov_deprecatedAPIError(),
              fnd::Error("com.kestrix.OrvaneAccount.ErrorDomain", 0,
                         {{fnd::kLocalizedDescriptionKey, "[AppVersionIsOutOfDateMessage]"}}));
}

// Each row gives an interface error and the message and code it must turn into. The two
// "Auth/UserExist" rows differ in the provider alone: "Federated" selects the text with both
// arguments, an empty provider the alias text. A missing "DevicesLimit" reads as 0, and an
// unlisted type falls back to the general header followed by the type in parentheses.
TEST_F(GeneralErrorsTest, InterfaceErrorsTranslate) {
    struct Row {
        std::string type;
        Value::Dictionary json;
        std::string message;
        int64_t code;
    };
    const Row rows[] = {
        {"Sync/UserNotFound", {}, "[AWSErrorUserNotFound]", -1},
        {"Auth/UserExist",
         {{"Email", "a@b.c"}, {"Provider", "Federated"}},
         "[a@b.c with Federated]",
         -1},
        {"Auth/UserExist", {{"Email", "a@b.c"}, {"Provider", ""}}, "[AWSErrorAliasExists]", -1},
        {"Sync/ShareCodeNotFound", {}, "[OVCInvalidInvitationCode]", -1},
        {"Sync/ShareLimitUsersPerProfile", {}, "", -3},
        {"MFA/LimitTryPerHour", {}, "", -4},
        {"Auth/LimitDevicesPerUser", {{"DevicesLimit", 3}}, "[limit 3]", -2},
        {"Auth/LimitDevicesPerUser", {}, "[limit 0]", -2},
        {"Other/Thing", {}, "[ErrorDirectConnectHeader] (Other/Thing)", -1},
    };
    for (const Row& row : rows) {
        FakeAPIError apiError(row.type, row.json);
        auto error = GeneralErrors::ovErrorWithApiError(&apiError);
        // Stops the test on an empty result, because the following lines dereference it.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, "OrvaneErrorDomain");
        EXPECT_EQ(error->code, row.code) << row.type;
        EXPECT_EQ(descriptionOf(*error), row.message) << row.type;
        // The JSON entries must survive as user information next to the description. Rows with an
        // empty dictionary skip this loop.
        for (const auto& [key, value] : row.json) {
            EXPECT_EQ(error->userInfo.at(key), value) << row.type;
        }
    }
    EXPECT_FALSE(GeneralErrors::ovErrorWithApiError(nullptr).has_value());
}

// A URL error keeps its own description, while the identity errors get a text chosen by code; the
// unlisted 99 falls back to the header with the number in parentheses. The domain is replaced in
// all rows and the code is carried over unchanged.
TEST_F(GeneralErrorsTest, IdentityServiceErrorsTranslate) {
    struct Row {
        fnd::Error incoming;
        std::string message;
    };
    const Row rows[] = {
        {fnd::Error("NSURLErrorDomain", -1009, {{fnd::kLocalizedDescriptionKey, "Offline"}}),
         "Offline"},
        {fnd::Error("Identity", 1), "[AWSErrorAliasExists]"},
        {fnd::Error("Identity", 7), "[AWSErrorExpiredCode]"},
        {fnd::Error("Identity", 20), "[AWSErrorNotAuthorized]"},
        {fnd::Error("Identity", 33), "[AWSErrorUserNotConfirmed]"},
        {fnd::Error("Identity", 34), "[AWSRestorePasswordError]"},
        {fnd::Error("Identity", 37), "[AWSErrorUsernameExists]"},
        {fnd::Error("Identity", 99), "[ErrorDirectConnectHeader] (99)"},
    };
    for (const Row& row : rows) {
        fnd::Error error = GeneralErrors::ovErrorWithAWSError(row.incoming);
        EXPECT_EQ(error, fnd::Error("OrvaneErrorDomain", row.incoming.code,
                                    {{fnd::kLocalizedDescriptionKey, Value(row.message)}}));
    }
}

TEST_F(GeneralErrorsTest, MissingTextsAreEmpty) {
    // The provider returns "[Untranslated]" here but reports it as not found, so the flag decides
    // and the returned text is dropped.
    EXPECT_EQ(localizedText("Untranslated"), "");
    setLocalizedTextProvider(nullptr);
    EXPECT_EQ(localizedText("NoSuchKeyAnywhere"), "");
    // The arguments are used up in order: "%@" takes "a" and "%ld" takes "7". "%%" prints one
    // percent sign without using an argument, and "%d" has none left, so it prints nothing and the
    // space before it ends the result.
    EXPECT_EQ(formatLocalized("%@ (%ld) 100%% %d", {"a", "7"}), "a (7) 100% ");
    // An inserted argument is not scanned again, so placeholders inside it stay as they are.
    EXPECT_EQ(formatLocalized("%@", {"%@ %d"}), "%@ %d");
}

TEST(GeneralErrorsStatusTest, StatusCodesAndCloudKitTests) {
    // Both ends of the error range count as errors; 299 and 600 lie just outside it.
    for (int64_t code : {300, 404, 599}) {
        EXPECT_TRUE(GeneralErrors::isErrorStatusCode(code)) << code;
    }
    for (int64_t code : {299, 600, 200}) {
        EXPECT_FALSE(GeneralErrors::isErrorStatusCode(code)) << code;
    }
    using Test = bool (*)(const fnd::Error*);
    // Pairs each classifier with the one CloudKit code it must accept.
    const std::pair<Test, int64_t> tests[] = {
        {GeneralErrors::isPartialFailureError, 2},
        {GeneralErrors::isUnknownItemError, 11},
        {GeneralErrors::isServerRejectedRequestError, 15},
        {GeneralErrors::isAssetFileNotFoundError, 16},
        {GeneralErrors::isAssetFileModifiedError, 17},
        {GeneralErrors::isOperationCancelledError, 20},
        {GeneralErrors::isChangeTokenExpiredError, 21},
        {GeneralErrors::isQuotaExceededError, 25},
    };
    for (const auto& [test, code] : tests) {
        // Domain and code must both match. Adding 100 gives 102 to 125, which cannot hit another
        // code of the table, the largest being 25. A null error counts as no match.
        fnd::Error cloudKit("CKErrorDomain", code);
        fnd::Error other("OtherDomain", code);
        fnd::Error wrongCode("CKErrorDomain", code + 100);
        EXPECT_TRUE(test(&cloudKit)) << code;
        EXPECT_FALSE(test(&other)) << code;
        EXPECT_FALSE(test(&wrongCode)) << code;
        EXPECT_FALSE(test(nullptr)) << code;
    }
}

class GeneralErrorsResponseTest : public fnd::testing::SandboxTest {
protected:
    std::filesystem::path write(const std::string& name, const std::string& body) {
        auto path = folder_.path() / name;
        // The temporary stream is closed at the end of this statement, so the body is on disk
        // before the path is returned. Opening it truncates, which lets a test reuse one file
        // name.
        std::ofstream(path) << body;
        return path;
    }
    fnd::testing::TemporaryFolder folder_;
};

TEST_F(GeneralErrorsResponseTest, XMLErrorBodiesBecomeUnderlyingErrors) {
    auto xml = write("error.xml",
                     "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code>"
                     "<Message>The key does not exist.</Message></Error>");
    // The lower-case field name checks that the header lookup ignores letter case.
    OVHTTPResponse response{404, {{"content-type", "application/xml"}}};
    fnd::Error error;
    ASSERT_TRUE(GeneralErrors::isErrorResponse(&response, xml, &error));
    EXPECT_EQ(error.domain, "com.kestrix.Orvane.ErrorDomain");
    EXPECT_EQ(error.code, 404);
    EXPECT_EQ(descriptionOf(error), "not found");
    // The outer error describes the status; the underlying one takes its description from the
    // body's Message element and keeps the parsed body under "Error". Both carry the code 404.
    const fnd::Error* underlying = error.underlyingError();
    ASSERT_NE(underlying, nullptr);
    EXPECT_EQ(underlying->domain, "com.kestrix.OrvaneSync.ErrorDomain");
    EXPECT_EQ(underlying->code, 404);
    EXPECT_EQ(descriptionOf(*underlying), "The key does not exist.");
    EXPECT_EQ(underlying->userInfo.at("Error")["Code"], Value("NoSuchKey"));

    // Only the exact content type counts; other bodies give no underlying error.
    auto json = write("error.json", R"({"Error": {"Message": "x"}})");
    for (const char* type : {"application/json", "application/xml; charset=utf-8"}) {
        OVHTTPResponse other{404, {{"Content-Type", type}}};
        EXPECT_FALSE(GeneralErrors::isXMLResponse(&other)) << type;
        fnd::Error plain;
        // "application/" is 12 characters long, so index 12 is the first letter of the subtype:
        // 'j' picks the JSON body, 'x' the XML one. The second case thus has a readable XML body
        // that is ignored because of the charset parameter.
        ASSERT_TRUE(GeneralErrors::isErrorResponse(&other, type[12] == 'j' ? json : xml, &plain));
        EXPECT_EQ(plain.code, 404);
        EXPECT_EQ(plain.underlyingError(), nullptr) << type;
    }

    // Bodies without "Error" / "Message", and unreadable ones, give nothing.
    for (const char* body : {"<Other><Message>m</Message></Other>", "<Error><Code>1</Code></Error>",
                             "<Error>", "<Error><Message><b/></Message></Error>"}) {
        // In order: a different root element, no Message, an unclosed element, and a Message that
        // holds an element instead of text.
        EXPECT_FALSE(GeneralErrors::parseErrorResponse(&response, write("b.xml", body)).has_value())
            << body;
    }
    EXPECT_FALSE(GeneralErrors::parseErrorResponse(&response, folder_.path() / "none.xml"));

    // The status decides first: a 200 is no error even though the file holds an error body.
    OVHTTPResponse ok{200, {}};
    EXPECT_FALSE(GeneralErrors::isErrorResponse(&ok, xml, &error));
    EXPECT_FALSE(GeneralErrors::isErrorResponse(nullptr, xml, &error));
    EXPECT_TRUE(GeneralErrors::isErrorResponse(&response, xml, nullptr));
}

// Runs without a provider. A key with no text yields the empty string, so a non-empty result shows
// that the text exists.
TEST(GeneralErrorsTextsTest, EnglishTextsExistForEveryKey) {
    for (const char* key :
         {"AppVersionIsOutOfDateMessage", "AWSErrorUserNotFound", "AWSErrorEmailExistsWithProvider",
          "AWSErrorAliasExists", "OVCInvalidInvitationCode", "LimitDevicesPerUserErrorMessage",
          "ErrorDirectConnectHeader", "AWSErrorExpiredCode", "AWSErrorNotAuthorized",
          "AWSErrorUserNotConfirmed", "AWSRestorePasswordError", "AWSErrorUsernameExists"}) {
        EXPECT_FALSE(localizedText(key).empty()) << key;
    }
}

}  // namespace
}  // namespace orv
