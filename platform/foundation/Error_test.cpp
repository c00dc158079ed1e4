/*
 * Checks how an error keeps, compares and prints its cause. The tests build chains of up to three
 * errors, then read them back through the accessors, through equality and through the nested
 * dictionary.
 */
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

Error describedError(std::string domain, int64_t code, std::string text) {
    return Error(std::move(domain), code, {{kLocalizedDescriptionKey, Value(std::move(text))}});
}

TEST(ErrorTest, UnderlyingErrorIsKeptApartFromTheUserInfo) {
    Error outer = describedError("outer", 1, "Could not save");
    EXPECT_EQ(outer.underlyingError(), nullptr);
    Error middle = describedError("middle", 2, "Disk trouble");
    middle.setUnderlyingError(Error("NSPOSIXErrorDomain", 28));
    outer.setUnderlyingError(middle);

    // The cause lives in its own field; its key appears only in what fullUserInfo() returns.
    EXPECT_EQ(outer.userInfo.count(kUnderlyingErrorKey), 0u);
    EXPECT_EQ(outer.localizedDescription(), "Could not save");
    ASSERT_NE(outer.underlyingError(), nullptr);
    EXPECT_EQ(*outer.underlyingError(), middle);
    ASSERT_NE(outer.underlyingError()->underlyingError(), nullptr);
    EXPECT_EQ(outer.underlyingError()->underlyingError()->code, 28);

    // Changing the error given as cause afterwards does not reach the copy kept.
    middle.code = 99;
    EXPECT_EQ(outer.underlyingError()->code, 2);
}

TEST(ErrorTest, EqualityComparesUnderlyingErrorsByValue) {
    const Error cause("cause", 7);
    const Error a("d", 1, {}, cause);
    const Error sameCause("d", 1, {}, Error("cause", 7));
    const Error otherCause("d", 1, {}, Error("cause", 8));
    const Error noCause("d", 1);
    // These causes are separate objects, so equality has to compare their contents.
    EXPECT_EQ(a, sameCause);
    // A copy shares the cause pointer, so the comparison ends without looking inside it.
    EXPECT_EQ(a, Error(a));
    EXPECT_NE(a, otherCause);
    EXPECT_NE(a, noCause);
    // Both orders are tried so that the missing cause is once on the right and once on the left.
    EXPECT_NE(noCause, a);
    EXPECT_EQ(noCause, Error("d", 1));
}

TEST(ErrorTest, FullUserInfoShowsTheChainOfCauses) {
    Error root("NSPOSIXErrorDomain", 2);
    Error middle("middle", 5, {{"detail", Value("x")}}, root);
    Error outer = describedError("outer", 1, "Failed");
    // The chain is now outer, middle, root, so root's entry should sit two levels deep, inside the
    // user info shown for middle.
    outer.setUnderlyingError(middle);

    const Value full(outer.fullUserInfo());
    EXPECT_EQ(full[kLocalizedDescriptionKey], Value("Failed"));
    const Value& cause = full[kUnderlyingErrorKey];
    EXPECT_EQ(cause["domain"], Value("middle"));
    EXPECT_EQ(cause["code"], Value::integer(5));
    EXPECT_EQ(cause["userInfo"]["detail"], Value("x"));
    // A cause without user info of its own shows only its domain and code.
    EXPECT_EQ(
        cause["userInfo"][kUnderlyingErrorKey],
        Value::dictionary({{"domain", Value("NSPOSIXErrorDomain")}, {"code", Value::integer(2)}}));
    // With no cause, the result is the plain user info with no key added.
    EXPECT_EQ(Error("plain", 3, {{"k", Value("v")}}).fullUserInfo(),
              (Value::Dictionary{{"k", Value("v")}}));
}

}  // namespace
}  // namespace fnd
