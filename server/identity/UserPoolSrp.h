#pragma once

// The user pool's SRP-6a: the 3072-bit group of RFC 5054 with g = 2 and SHA-256, numbers
// hashed in their padded big-endian form (even hex length, "00" in front when the top bit is
// set), the session key derived with HKDF-SHA256 ("Caldera Derived Key", 16 bytes) and the
// client's proof an HMAC-SHA256 over the pool name, the user, the secret block and a timestamp.
// Numbers travel as lower-case hex.

#include <optional>
#include <string>

namespace orvc {

namespace srp {

// The group's prime and generator, as hex.
const std::string& primeHex();
const std::string& generatorHex();

// The padded big-endian bytes of a hex number.
std::string paddedBytes(const std::string& hex);
// k = H(pad(N) || pad(g)), as hex.
std::string multiplierHex();
// x = H(salt || H(poolName || userId || ":" || password)), as hex; `saltHex` as sent in SALT.
std::string privateKeyHex(const std::string& saltHex, const std::string& poolName,
                          const std::string& userId, const std::string& password);
// v = g^x mod N, as hex.
std::string verifierHex(const std::string& saltHex, const std::string& poolName,
                        const std::string& userId, const std::string& password);
// A salt of 16 random bytes whose hex form is its own padded form (top bit clear, first byte
// not zero), so that both sides hash the same bytes.
std::string newSaltHex();

// The server's half of one exchange.
struct ServerStep {
    std::string privateHex;  // b
    std::string publicHex;   // B = (k v + g^b) mod N
};
// B for verifier `v` and private `b` (a random 256-bit b when empty).
ServerStep serverStep(const std::string& verifierHex, const std::string& privateHex = {});
// A = g^a mod N.
std::string clientPublicHex(const std::string& privateHex);
// u = H(pad(A) || pad(B)), as hex.
std::string scrambleHex(const std::string& aPublicHex, const std::string& bPublicHex);
// Whether A is usable: not 0 mod N.
bool acceptablePublic(const std::string& publicHex);

// The shared secret S on the server: (A v^u)^b mod N; nothing when A mod N = 0 or u = 0.
std::optional<std::string> serverSecretHex(const std::string& aPublicHex,
                                           const std::string& verifierHex,
                                           const ServerStep& step);
// The same secret on the client: (B - k g^x)^(a + u x) mod N; nothing when B mod N = 0 or
// u = 0.
std::optional<std::string> clientSecretHex(const std::string& bPublicHex,
                                           const std::string& aPrivateHex,
                                           const std::string& aPublicHex,
                                           const std::string& xHex);
// HKDF-SHA256(ikm = pad(S), salt = pad(u), info "Caldera Derived Key"), 16 raw bytes.
std::string sessionKey(const std::string& secretHex, const std::string& scrambleHex);
// base64 HMAC-SHA256(key, poolName || userId || secretBlock || timestamp); `secretBlock` is the
// raw bytes of the base64 SECRET_BLOCK.
std::string claimSignature(const std::string& key, const std::string& poolName,
                           const std::string& userId, const std::string& secretBlock,
                           const std::string& timestamp);

// "EEE MMM d HH:mm:ss UTC yyyy" (English names, day not padded) for seconds since 1970.
std::string claimTimestamp(long long seconds);
// The seconds a claim timestamp names, or nothing when it is not in that form.
std::optional<long long> parseClaimTimestamp(const std::string& text);

}  // namespace srp

}  // namespace orvc
