/*
 * Checks how refusal texts are read and how the resulting errors describe themselves. A table runs
 * fromError over well-formed, partial and broken texts, and the other tests cover errors without
 * such a text and the order of the filled-in values.
 */
#include "app/domain/account/federated/FederatedSignInError.h"

#include <gtest/gtest.h>

#include "app/core/services/LocalizationServiceFacade.h"

namespace orv {
namespace {

// fromError looks only at the "error" entry, so the domain and code here do not affect the
// results.
fnd::Error refusalWith(const std::string& text) {
    return fnd::Error("orvane.aws.HostedSignInErrorDomain", 2, {{"error", fnd::Value(text)}});
}

TEST(FederatedSignInErrorTest, RefusalTextsGiveTheirCaseOrNone) {
    struct Case {
        const char* text;
        std::optional<FederatedSignInError> expected;
    };
    // Each row changes one thing about the text. In the last one the brace order gives the pieces
    // `x `, nothing and `"message":"m"`; the second piece makes an empty object, which has no
    // message, so the result is none.
    const Case cases[] = {
        // What the user pool answers for an e-mail that a native account has.
        {"Already found an entry for username ann@example.com. {\"message\":\"Already found an "
         "entry\",\"email\":\"ann@example.com\",\"provider\":\"Google\"}.",
         FederatedSignInError::valueError("ann@example.com", "Google")},
        {"Already found. {\"message\":\"Already found\",\"email\":\"ann@example.com\"}.",
         FederatedSignInError::unknown("Already found")},
        {"{\"message\":\"m\",\"email\":\"e@x.io\",\"provider\":\"SignInWithApple\"}",
         FederatedSignInError::valueError("e@x.io", "SignInWithApple")},
        // The provider must be a string.
        {"x {\"message\":\"m\",\"email\":\"e@x.io\",\"provider\":7}.", FederatedSignInError::unknown("m")},
        {"Already found an entry for username ann@example.com.", std::nullopt},
        {"", std::nullopt},
        // An object nested in the first is cut at its brace.
        {"x {\"message\":\"m\",\"inner\":{\"a\":1},\"email\":\"e\",\"provider\":\"Google\"}.",
         std::nullopt},
        {"x {\"email\":\"e\",\"provider\":\"Google\"}.", std::nullopt},
        {"x {\"message\":3}.", std::nullopt},
        {"x {not json}.", std::nullopt},
        {"x }{\"message\":\"m\"}", std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares the optionals whole: a missing result equals only nullopt, and a present one
        // must match in case, e-mail, provider and message.
        EXPECT_EQ(FederatedSignInError::fromError(refusalWith(c.text)), c.expected) << c.text;
    }
}

// Three ways to have no refusal text: no user information, an "error" that is a number, and a
// readable object under another key.
TEST(FederatedSignInErrorTest, ErrorsWithoutARefusalTextGiveNone) {
    EXPECT_FALSE(FederatedSignInError::fromError(fnd::Error("d", 1)).has_value());
    EXPECT_FALSE(FederatedSignInError::fromError(
                     fnd::Error("d", 1, {{"error", fnd::Value(int64_t{3})}}))
                     .has_value());
    EXPECT_FALSE(FederatedSignInError::fromError(
                     fnd::Error("d", 1, {{"message", fnd::Value("{\"message\":\"m\"}")}}))
                     .has_value());
}

TEST(FederatedSignInErrorTest, DescriptionsTakeTheEmailThenTheProvider) {
    const auto valueError = FederatedSignInError::valueError("ann@example.com", "Google");
    const std::string format =
        LocalizationServiceFacade::localizedStringForKey("AWSErrorEmailExistsWithProvider");
    // The expected text is built from the localized format itself, so the test holds for any
    // wording with two "%@".
    const auto email = format.find("%@");
    ASSERT_NE(email, std::string::npos);
    std::string expected = format;
    expected.replace(email, 2, "ann@example.com");
    // The first "%@" is already gone, so this search finds the second one.
    expected.replace(expected.find("%@"), 2, "Google");
    EXPECT_EQ(valueError.localizedDescription(), expected);
    EXPECT_LT(valueError.localizedDescription().find("ann@example.com"),
              valueError.localizedDescription().find("Google"));

    // A provider text that looks like a format stays as it is.
    EXPECT_EQ(FederatedSignInError::unknown("50 %@ off %d").localizedDescription(), "50 %@ off %d");

    const auto error = valueError.error();
    EXPECT_EQ(error.domain, FederatedSignInError::kErrorDomain);
    // The code is the number of the enum case: 0 for valueError, 1 for unknown.
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.localizedDescription(), expected);
    EXPECT_EQ(FederatedSignInError::unknown("m").error().code, 1);
}

}  // namespace
}  // namespace orv
