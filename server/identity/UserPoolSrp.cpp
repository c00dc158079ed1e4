/*
 * Computes the server's and the client's half of a password login in which the server works from a
 * verifier instead of the password. Hex strings pass between the functions; inside them,
 * srp_detail turns the hex into self-freeing OpenSSL numbers, calculates modulo the prime and
 * returns to hex. The server runs serverStep, then serverSecretHex with the client's A and that
 * same step, then sessionKey over the secret and scrambleHex, and lastly claimSignature with that
 * key. The client reaches the same key through clientPublicHex, privateKeyHex and clientSecretHex.
 * The only shared state is constants built on first use.
 */
#include "server/identity/UserPoolSrp.h"

#include <openssl/bn.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "server/store/Digest.h"

namespace orvc {

namespace srp_detail {

// BN_clear_free wipes the digits before releasing them, because these numbers include private
// exponents and shared secrets.
struct BnFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

Bn fromHex(const std::string& hex) {
    BIGNUM* n = nullptr;
    // BN_hex2bn stops at the first character it cannot use and returns how many it consumed, so
    // "12zz" gives 2 against a size of 4 and is refused. It may have allocated n by then, hence
    // the free before the throw.
    if (hex.empty() || BN_hex2bn(&n, hex.c_str()) != static_cast<int>(hex.size())) {
        BN_free(n);
        throw std::invalid_argument("not a hex number");
    }
    return Bn(n);
}

Bn fromBytes(const std::string& bytes) {
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()), nullptr));
}

Bn fresh() { return Bn(BN_new()); }

std::string toHex(const BIGNUM* n) {
    // BN_bn2hex writes whole bytes in upper case, so 2 comes out as "02". The buffer belongs to
    // OpenSSL's allocator and has to go back through OPENSSL_free.
    char* text = BN_bn2hex(n);
    std::string hex(text);
    OPENSSL_free(text);
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (hex == "0") return "0";
    return hex;
}

// The padded form: even length, "00" in front when the top bit is set.
std::string padHex(std::string hex) {
    // Evening the length comes first, since it can settle the top bit too: "abc" becomes "0abc"
    // and needs nothing more, while "80" becomes "0080". In the other order "abc" would gain a
    // needless zero byte and hash differently.
    if (hex.size() % 2 != 0) hex.insert(0, "0");
    if (!hex.empty() && std::strchr("89abcdefABCDEF", hex[0]) != nullptr) hex.insert(0, "00");
    return hex;
}

std::string hexToBytes(const std::string& hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string bytesOf(const BIGNUM* n) { return hexToBytes(padHex(toHex(n))); }

// Parsed once and owned by the static, so callers must not free the pointer.
const BIGNUM* prime() {
    static const Bn n = fromHex(srp::primeHex());
    return n.get();
}
const BIGNUM* generator() {
    static const Bn g = fromHex(srp::generatorHex());
    return g.get();
}

Bn modExp(const BIGNUM* base, const BIGNUM* exponent, BN_CTX* ctx) {
    Bn out = fresh();
    if (BN_mod_exp(out.get(), base, exponent, prime(), ctx) != 1) {
        throw std::runtime_error("modular exponentiation failed");
    }
    return out;
}

// True for 0 and for multiples of N alike, since the remainder is what gets tested.
bool zeroModN(const BIGNUM* n, BN_CTX* ctx) {
    Bn r = fresh();
    BN_nnmod(r.get(), n, prime(), ctx);
    return BN_is_zero(r.get());
}

}  // namespace srp_detail

namespace sd = srp_detail;

namespace srp {

const std::string& primeHex() {
    static const std::string hex =
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
        "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
        "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
        "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF05"
        "98DA48361C55D39A69163FA8FD24CF5F83655D23DCA3AD961C62F356208552BB"
        "9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
        "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF695581718"
        "3995497CEA956AE515D2261898FA051015728E5A8AAAC42DAD33170D04507A33"
        "A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
        "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864"
        "D87602733EC86A64521F2B18177B200CBBE117577A615D6C770988C0BAD946E2"
        "08E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF";
    return hex;
}

const std::string& generatorHex() {
    static const std::string hex = "2";
    return hex;
}

// Going through a number drops leading zeros before padding, so "0012" and "12" both give the
// single byte 0x12, and "80" gives 00 80. Throws std::invalid_argument on text that fromHex
// refuses.
std::string paddedBytes(const std::string& hex) {
    return sd::bytesOf(sd::fromHex(hex).get());
}

// The prime is 384 bytes with its top bit set, so it is hashed as 385 bytes, followed by the
// single byte 02 for the generator.
std::string multiplierHex() {
    return hexLower(sha256(paddedBytes(primeHex()) + paddedBytes(generatorHex())));
}

std::string privateKeyHex(const std::string& saltHex, const std::string& poolName,
                          const std::string& userId, const std::string& password) {
    // The inner digest goes into the outer hash as it is, without hex encoding or padding.
    const std::string inner = sha256(poolName + userId + ":" + password);
    return hexLower(sha256(paddedBytes(saltHex) + inner));
}

std::string verifierHex(const std::string& saltHex, const std::string& poolName,
                        const std::string& userId, const std::string& password) {
    const sd::Ctx ctx(BN_CTX_new());
    const sd::Bn x = sd::fromHex(privateKeyHex(saltHex, poolName, userId, password));
    return sd::toHex(sd::modExp(sd::generator(), x.get(), ctx.get()).get());
}

std::string newSaltHex() {
    std::string salt = randomBytes(16);
    // A first byte of 0x80 becomes 0x01 and 0xff becomes 0x7f. Without the mask, padding would add
    // a zero byte; without the set bit, a leading zero byte could be lost in paddedBytes.
    salt[0] = static_cast<char>((static_cast<unsigned char>(salt[0]) & 0x7f) | 0x01);
    return hexLower(salt);
}

// Keep the returned step until the client answers: serverSecretHex needs its b as exponent and its
// B for the scramble. Passing privateHex makes the result repeatable.
ServerStep serverStep(const std::string& verifierHex, const std::string& privateHex) {
    const sd::Ctx ctx(BN_CTX_new());
    ServerStep step;
    step.privateHex = privateHex.empty() ? hexLower(randomBytes(32)) : privateHex;
    const sd::Bn b = sd::fromHex(step.privateHex);
    const sd::Bn v = sd::fromHex(verifierHex);
    const sd::Bn k = sd::fromHex(multiplierHex());
    sd::Bn kv = sd::fresh();
    BN_mod_mul(kv.get(), k.get(), v.get(), sd::prime(), ctx.get());
    const sd::Bn gb = sd::modExp(sd::generator(), b.get(), ctx.get());
    sd::Bn bPublic = sd::fresh();
    BN_mod_add(bPublic.get(), kv.get(), gb.get(), sd::prime(), ctx.get());
    step.publicHex = sd::toHex(bPublic.get());
    return step;
}

std::string clientPublicHex(const std::string& privateHex) {
    const sd::Ctx ctx(BN_CTX_new());
    const sd::Bn a = sd::fromHex(privateHex);
    return sd::toHex(sd::modExp(sd::generator(), a.get(), ctx.get()).get());
}

std::string scrambleHex(const std::string& aPublicHex, const std::string& bPublicHex) {
    return hexLower(sha256(paddedBytes(aPublicHex) + paddedBytes(bPublicHex)));
}

// Turns unparsable text into false, whereas serverSecretHex lets that exception out.
bool acceptablePublic(const std::string& publicHex) {
    try {
        const sd::Ctx ctx(BN_CTX_new());
        return !sd::zeroModN(sd::fromHex(publicHex).get(), ctx.get());
    } catch (const std::invalid_argument&) {
        return false;
    }
}

std::optional<std::string> serverSecretHex(const std::string& aPublicHex,
                                           const std::string& verifierHex,
                                           const ServerStep& step) {
    const sd::Ctx ctx(BN_CTX_new());
    const sd::Bn a = sd::fromHex(aPublicHex);
    // With A = 0 mod N the secret would be 0 whatever the verifier.
    if (sd::zeroModN(a.get(), ctx.get())) return std::nullopt;
    const sd::Bn u = sd::fromHex(scrambleHex(aPublicHex, step.publicHex));
    // With u = 0, v^u is 1 and the verifier would drop out of the secret.
    if (BN_is_zero(u.get())) return std::nullopt;
    const sd::Bn v = sd::fromHex(verifierHex);
    const sd::Bn b = sd::fromHex(step.privateHex);
    // Both sides arrive at g^(b(a + ux)). With a = 3, b = 2, u = 1, x = 4, the server gets (2^3 *
    // 2^4)^2 = 2^14 and the client (2^2)^(3 + 4) = 2^14.
    const sd::Bn vu = sd::modExp(v.get(), u.get(), ctx.get());
    sd::Bn base = sd::fresh();
    BN_mod_mul(base.get(), a.get(), vu.get(), sd::prime(), ctx.get());
    return sd::toHex(sd::modExp(base.get(), b.get(), ctx.get()).get());
}

std::optional<std::string> clientSecretHex(const std::string& bPublicHex,
                                           const std::string& aPrivateHex,
                                           const std::string& aPublicHex,
                                           const std::string& xHex) {
    const sd::Ctx ctx(BN_CTX_new());
    const sd::Bn bPublic = sd::fromHex(bPublicHex);
    if (sd::zeroModN(bPublic.get(), ctx.get())) return std::nullopt;
    const sd::Bn u = sd::fromHex(scrambleHex(aPublicHex, bPublicHex));
    if (BN_is_zero(u.get())) return std::nullopt;
    const sd::Bn x = sd::fromHex(xHex);
    const sd::Bn k = sd::fromHex(multiplierHex());
    const sd::Bn a = sd::fromHex(aPrivateHex);
    const sd::Bn gx = sd::modExp(sd::generator(), x.get(), ctx.get());
    sd::Bn kgx = sd::fresh();
    BN_mod_mul(kgx.get(), k.get(), gx.get(), sd::prime(), ctx.get());
    sd::Bn base = sd::fresh();
    // Removing k g^x from B leaves g^b; BN_mod_sub keeps the result non-negative when B is the
    // smaller.
    BN_mod_sub(base.get(), bPublic.get(), kgx.get(), sd::prime(), ctx.get());
    sd::Bn ux = sd::fresh();
    // Plain multiplication and addition on purpose: this is an exponent, and reducing it modulo N
    // would change the power.
    BN_mul(ux.get(), u.get(), x.get(), ctx.get());
    sd::Bn exponent = sd::fresh();
    BN_add(exponent.get(), a.get(), ux.get());
    return sd::toHex(sd::modExp(base.get(), exponent.get(), ctx.get()).get());
}

std::string sessionKey(const std::string& secretHex, const std::string& scrambleHex) {
    // HKDF's extract step, keyed by the scramble. The expand step below needs just its first
    // block, marked by the byte 0x01, because 16 bytes fit within one 32-byte HMAC.
    const std::string prk = hmacSha256(paddedBytes(scrambleHex), paddedBytes(secretHex));
    return hmacSha256(prk, std::string("Caldera Derived Key") + '\x01').substr(0, 16);
}

std::string claimSignature(const std::string& key, const std::string& poolName,
                           const std::string& userId, const std::string& secretBlock,
                           const std::string& timestamp) {
    // The parts are joined without separators, so both sides must supply identical bytes in this
    // order.
    return base64Encode(hmacSha256(key, poolName + userId + secretBlock + timestamp));
}

namespace {
// Indexed by tm_wday and tm_mon, which count from 0 for Sunday and January; the parser relies on
// the month order as well.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

// Fixed name tables keep the text independent of the locale. 0 gives "Thu Jan 1 00:00:00 UTC
// 1970".
std::string claimTimestamp(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %s %d %02d:%02d:%02d UTC %d", kDays[tm.tm_wday],
                  kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return buffer;
}

std::optional<long long> parseClaimTimestamp(const std::string& text) {
    char day[4] = {};
    char month[4] = {};
    int mday = 0, hour = 0, minute = 0, second = 0, year = 0, used = 0;
    // %n records the characters consumed without counting towards the 7 fields, so comparing it
    // with the size refuses trailing text.
    if (std::sscanf(text.c_str(), "%3s %3s %d %2d:%2d:%2d UTC %4d%n", day, month, &mday, &hour,
                    &minute, &second, &year, &used) != 7 ||
        used != static_cast<int>(text.size())) {
        return std::nullopt;
    }
    int monthIndex = -1;
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(month, kMonths[i]) == 0) monthIndex = i;
    }
    if (monthIndex < 0 || mday < 1 || mday > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = monthIndex;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC and rolls impossible dates over: "Feb 31" of 2023 becomes Mar
    // 3. Formatting the result again exposes that, and also a padded day such as "01", a negative
    // hour or extra spaces, which sscanf lets through.
    const long long seconds = static_cast<long long>(timegm(&tm));
    // The text must name the day it would print (no "Feb 31", no wrong weekday).
    if (claimTimestamp(seconds) != text) return std::nullopt;
    return seconds;
}

}  // namespace srp

}  // namespace orvc
