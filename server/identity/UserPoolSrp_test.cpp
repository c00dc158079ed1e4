/*
 * Runs the SRP sign-in arithmetic through both sides of one exchange and compares each
 * intermediate value with a Python calculation that shares no code with it. Both calculations get
 * the same JSON input, so the first expectation to fail points at the step that went wrong. The
 * remaining tests cover what the comparison leaves out: public values that must be refused, the
 * form of new salts, and the exact text of claim timestamps.
 */
#include "server/identity/UserPoolSrp.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/common/testing/CommandRun.h"
#include "server/store/Digest.h"

namespace orvc {
namespace {

using nlohmann::json;

// The exchange computed again by python3 alone: the prime from RFC 3526's formula (pi by
// Machin's series), SHA-256 and HMAC from hashlib/hmac, pow for the exponentiations, HKDF
// written out from RFC 5869.
constexpr const char* kOracle = R"PY(
import hashlib, hmac, json, sys, base64
inp = json.load(sys.stdin)
def pi_bits(bits):
    one = 1 << (bits + 64)
    def arctan_inv(x):
        total = term = one // x
        n, sign = 1, -1
        while term:
            term //= x * x
            total += sign * (term // (2 * n + 1))
            sign, n = -sign, n + 1
        return total
    return (4 * (4 * arctan_inv(5) - arctan_inv(239))) >> 64
N = 2**3072 - 2**3008 - 1 + 2**64 * (pi_bits(2942) + 1690314)
g = 2
def pad(n):
    h = '%x' % n
    if len(h) % 2: h = '0' + h
    if h[0] in '89abcdef': h = '00' + h
    return bytes.fromhex(h)
H = lambda b: hashlib.sha256(b).digest()
Hn = lambda b: int.from_bytes(H(b), 'big')
k = Hn(pad(N) + pad(g))
salt = int(inp['salt'], 16)
x = Hn(pad(salt) + H((inp['pool'] + inp['user'] + ':' + inp['password']).encode()))
v = pow(g, x, N)
a = int(inp['a'], 16); b = int(inp['b'], 16)
A = pow(g, a, N)
B = (k * v + pow(g, b, N)) % N
u = Hn(pad(A) + pad(B))
S = pow(A * pow(v, u, N), b, N)
S2 = pow((B - k * pow(g, x, N)) % N, a + u * x, N)
assert S == S2
prk = hmac.new(pad(u), pad(S), hashlib.sha256).digest()
key = hmac.new(prk, b'Caldera Derived Key\x01', hashlib.sha256).digest()[:16]
block = base64.b64decode(inp['block'])
msg = inp['pool'].encode() + inp['user'].encode() + block + inp['timestamp'].encode()
claim = base64.b64encode(hmac.new(key, msg, hashlib.sha256).digest()).decode()
print(json.dumps({'N': '%x' % N, 'k': '%x' % k, 'x': '%x' % x, 'v': '%x' % v, 'A': '%x' % A,
                  'B': '%x' % B, 'u': '%x' % u, 'S': '%x' % S, 'key': key.hex(), 'claim': claim}))
)PY";

// Brings hex to the form of Python's '%x', which has no leading zeros, while digests and padded
// values can start with some. "00ab" becomes "ab", and a text of zeros alone becomes "0" rather
// than an empty string.
std::string stripZeros(std::string hex) {
    const auto first = hex.find_first_not_of('0');
    return first == std::string::npos ? "0" : hex.substr(first);
}

// The values are checked in the order they depend on each other: x gives v, v and b give B, A and
// B give u, and these lead to S, the key and the claim.
TEST(UserPoolSrp, AgreesWithAnIndependentOracleOnEveryValue) {
    const json input = {{"salt", "1f2e3d4c5b6a79880123456789abcdef"},
                        {"pool", "a1b2c3d4e5"},
                        {"user", "alice@example.com"},
                        {"password", "correct horse battery"},
                        {"a", "9c2f0e1d" + std::string(56, '7')},
                        // a b with its top bit set, so the padded forms matter
                        {"b", "f1e2d3c4" + std::string(56, 'a')},
                        {"block", base64Encode(std::string("\x00\x01secret-block\xff", 16))},
                        {"timestamp", "Tue Mar 3 04:05:06 UTC 2026"}};
    // The script holds quotes and newlines, so it is quoted as one shell argument; the input goes
    // in on stdin, where the script's json.load reads it.
    const auto run = testing::runCommand("python3 -c " + testing::shellQuote(kOracle), input.dump());
    // The script also asserts that its own two ways to S agree, and a failed assert shows here as
    // a non-zero status. Going on would parse output that is not JSON.
    ASSERT_EQ(run.status, 0) << run.out;
    const json want = json::parse(run.out);

    // The prime's top bit is set, so its padded form starts with a 00 byte that the oracle's
    // number lacks.
    EXPECT_EQ(stripZeros(hexLower(srp::paddedBytes(srp::primeHex()))), want["N"]);
    EXPECT_EQ(stripZeros(srp::multiplierHex()), want["k"]);
    const std::string x = srp::privateKeyHex(input["salt"], input["pool"], input["user"], input["password"]);
    EXPECT_EQ(stripZeros(x), want["x"]);
    const std::string v = srp::verifierHex(input["salt"], input["pool"], input["user"], input["password"]);
    EXPECT_EQ(v, want["v"]);
    const std::string aPublic = srp::clientPublicHex(input["a"]);
    EXPECT_EQ(aPublic, want["A"]);
    // Passing b fixes the server's public value; otherwise B could not be compared with the
    // oracle's.
    const srp::ServerStep step = srp::serverStep(v, input["b"]);
    EXPECT_EQ(step.publicHex, want["B"]);
    const std::string u = srp::scrambleHex(aPublic, step.publicHex);
    EXPECT_EQ(stripZeros(u), want["u"]);
    // The server gets S from A, v and its own step, the client from B, a and x. Both must reach
    // the same number though neither side holds the other's inputs.
    const auto serverSecret = srp::serverSecretHex(aPublic, v, step);
    const auto clientSecret = srp::clientSecretHex(step.publicHex, input["a"], aPublic, x);
    // Both results are optional and are dereferenced below, so the test has to stop here when one
    // is missing.
    ASSERT_TRUE(serverSecret && clientSecret);
    EXPECT_EQ(*serverSecret, want["S"]);
    EXPECT_EQ(*clientSecret, want["S"]);
    const std::string key = srp::sessionKey(*serverSecret, u);
    EXPECT_EQ(hexLower(key), want["key"]);
    // The signature covers the decoded block, not its base64 text. The block starts with a zero
    // byte, so it has to be handled by length and not as a C string.
    const std::string block = *base64Decode(input["block"].get<std::string>());
    EXPECT_EQ(srp::claimSignature(key, input["pool"], input["user"], block, input["timestamp"]),
              want["claim"]);
}

// With A a multiple of the prime, S = (A * v^u)^b is 0 whatever the password, so such an A must
// not lead to a secret. Both 0 and the prime itself are tried, as the second is caught only by
// reducing it first.
TEST(UserPoolSrp, RefusesAPublicValueThatIsZeroModuloThePrime) {
    const std::string v = srp::verifierHex("11", "pool", "user", "password1");
    const srp::ServerStep step = srp::serverStep(v);
    for (const std::string& aPublic : {std::string("0"), srp::primeHex()}) {
        EXPECT_FALSE(srp::acceptablePublic(aPublic)) << aPublic.substr(0, 8);
        EXPECT_FALSE(srp::serverSecretHex(aPublic, v, step)) << aPublic.substr(0, 8);
    }
    EXPECT_FALSE(srp::acceptablePublic("not hex"));
    // A real public value has to pass, or a check that refuses everything would satisfy the lines
    // above.
    EXPECT_TRUE(srp::acceptablePublic(srp::clientPublicHex("abcdef")));
}

// Padding puts a 00 byte before a value whose top bit is set, so a salt equals its padded form
// only when its first digit is 0 to 7. Random salts without that rule would fail about half the
// time, which fifty rounds would hardly miss.
TEST(UserPoolSrp, SaltsAreTheirOwnPaddedForm) {
    for (int i = 0; i < 50; ++i) {
        const std::string salt = srp::newSaltHex();
        ASSERT_EQ(salt.size(), 32u);
        EXPECT_EQ(hexLower(srp::paddedBytes(salt)), salt);
    }
}

TEST(UserPoolSrp, ClaimTimestampsPrintTheDayUnpaddedAndParseOnlyThatForm) {
    // 2026-03-03 04:05:06 UTC was a Tuesday; 2026-12-19 16:07:08 a Saturday.
    EXPECT_EQ(srp::claimTimestamp(1772510706), "Tue Mar 3 04:05:06 UTC 2026");
    // A two-digit day and an afternoon hour show that the day is not cut and the clock runs to 24.
    EXPECT_EQ(srp::claimTimestamp(1797696428), "Sat Dec 19 16:07:08 UTC 2026");
    EXPECT_EQ(srp::parseClaimTimestamp("Tue Mar 3 04:05:06 UTC 2026"), 1772510706);
    // Apart from the empty text, each entry breaks one part of a good timestamp: a padded day, the
    // wrong weekday, another zone, a trailing space, an unpadded hour, an unknown month.
    for (const char* bad : {"Tue Mar 03 04:05:06 UTC 2026", "Wed Mar 3 04:05:06 UTC 2026",
                            "Tue Mar 3 04:05:06 GMT 2026", "Tue Mar 3 04:05:06 UTC 2026 ",
                            "Tue Mar 3 4:05:06 UTC 2026", "", "Tue Foo 3 04:05:06 UTC 2026"}) {
        EXPECT_FALSE(srp::parseClaimTimestamp(bad)) << bad;
    }
}

}  // namespace
}  // namespace orvc
