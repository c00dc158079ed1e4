/*
 * Checks the time-based codes against published vectors and against the oathtool program, then the
 * width of the accepted time window and the base32 reader. The vectors pin the arithmetic for one
 * known secret; oathtool repeats the check with random ones and sees them as base32, so the
 * encoder is tested as well.
 */
#include "server/identity/UserPoolTotp.h"

#include <gtest/gtest.h>

#include "server/common/testing/CommandRun.h"
#include "server/store/Digest.h"

namespace orvc {
namespace {

// RFC 6238 Appendix B (SHA-1): the eight-digit values, whose last six are the six-digit code.
TEST(UserPoolTotp, MatchesTheVectorsOfRfc6238) {
    // The seed is these twenty ASCII characters as raw bytes, not base32 text.
    const std::string seed = "12345678901234567890";
    // 1111111109 and 1111111111 lie on either side of the step boundary at 1111111110, so a
    // rounding mistake would show. 20000000000 needs more than 32 bits, and "07081804" needs its
    // leading zero.
    const struct {
        std::int64_t seconds;
        const char* eight;
    } cases[] = {{59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
                 {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"}};
    for (const auto& c : cases) {
        EXPECT_EQ(totp::codeAt(seed, c.seconds, 8), c.eight) << c.seconds;
        // Both lengths take a remainder of the same number, so the six-digit code is the end of
        // the eight-digit one.
        EXPECT_EQ(totp::codeAt(seed, c.seconds), std::string(c.eight).substr(2)) << c.seconds;
    }
}

TEST(UserPoolTotp, AgreesWithOathtoolOnSecretsTheServerMakes) {
    for (int i = 0; i < 3; ++i) {
        const std::string secret = randomBytes(20);
        const std::string base32 = totp::base32Encode(secret);
        // 20 bytes are 160 bits, exactly 32 characters of five bits, so no padding is involved.
        ASSERT_EQ(base32.size(), 32u);
        const std::int64_t when = 1700000000 + i * 7919;
        // stderr is joined to the output so that the assertion below can show why the tool failed.
        const auto run = testing::runCommand("oathtool --totp -b " + base32 + " -N @" +
                                             std::to_string(when) + " 2>&1");
        ASSERT_EQ(run.status, 0) << "oathtool is needed (scripts/setup): " << run.out;
        // The tool ends its line with a newline, so just the six digits are compared.
        EXPECT_EQ(run.out.substr(0, 6), totp::codeAt(secret, when)) << base32;
        EXPECT_EQ(totp::base32Decode(base32), secret);
    }
}

TEST(UserPoolTotp, TakesOneStepEitherSideAndNoMore) {
    const std::string secret = "12345678901234567890";
    const std::int64_t now = 1111111111;  // inside step 37037037
    const std::int64_t step = now / 30;
    for (std::int64_t offset : {-1, 0, 1}) {
        // The codes are made from step numbers directly, so the expected step is known without
        // going through the clock.
        const std::string code = totp::hotp(secret, static_cast<std::uint64_t>(step + offset));
        EXPECT_EQ(totp::matchingStep(secret, code, now), step + offset) << offset;
    }
    for (std::int64_t offset : {-2, 2}) {
        const std::string code = totp::hotp(secret, static_cast<std::uint64_t>(step + offset));
        EXPECT_FALSE(totp::matchingStep(secret, code, now)) << offset;
    }
    EXPECT_FALSE(totp::matchingStep(secret, "", now));
    // Seven digits are refused for their length, whatever the secret.
    EXPECT_FALSE(totp::matchingStep(secret, "1234567", now));
}

TEST(UserPoolTotp, Base32RefusesCharactersOutsideItsAlphabet) {
    EXPECT_EQ(totp::base32Decode("gezdgnbv"), totp::base32Decode("GEZDGNBV"));
    // Sixteen characters carry 80 bits, the ten digits here. This also shows that the comparison
    // above is not between two empty results.
    EXPECT_EQ(totp::base32Decode("GEZDGNBVGY3TQOJQ"), std::string("1234567890"));
    // The digits of the alphabet are 2 to 7, so '1' is refused, and so is the space below, which
    // is not skipped as '=' is.
    EXPECT_FALSE(totp::base32Decode("GEZ1"));
    EXPECT_FALSE(totp::base32Decode("GEZ DG"));
}

}  // namespace
}  // namespace orvc
