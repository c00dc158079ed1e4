/*
 * Signs users in to an Amazon Cognito user pool over its JSON API and keeps their tokens in the
 * keychain. A pool posts operations through call; a user builds the request bodies, and operations
 * that need an access token go through authenticatedCall, which first gets one from getSession.
 * That method uses the stored tokens, renews them with the refresh token, or starts an interactive
 * sign-in by SRP, perhaps followed by a one-time code, with a delegate supplying the answers. Pool
 * and users work on one Shared object, whose mutex guards the delegate and the running flows.
 * Results travel as tasks, and then turns reply texts into typed values.
 */
#include "platform/aws/CognitoIdentityUserPool.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/URLSession.h"

namespace aws {

using nlohmann::json;

namespace user_pool_registry {

// Holds strong references, so a registered pool lives at least until its key is removed or
// registered again. The mutex must be held for any access to the map.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<CognitoIdentityUserPool>> pools;
};

Registry& registry() {
    // A function-local static is built on first use, and C++ makes that construction thread-safe,
    // so registration also works from other static initialisers.
    static Registry shared;
    return shared;
}

}  // namespace user_pool_registry

// The client's half of the pool's SRP-6a: RFC 5054's 3072-bit group, g = 2, SHA-256 over the
// padded big-endian forms, HKDF-SHA256 "Caldera Derived Key" for the key, HMAC-SHA256 claim.
namespace user_pool_srp {

// Both start and claim parse this text, so the public value and the shared secret are computed
// modulo the same number. Changing it on one side of the exchange makes the two secrets differ.
constexpr const char* kPrimeHex =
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

struct BnFree {
    // Wipes the number's memory before freeing it, since these numbers include the private
    // exponent a and the password-derived x.
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Returns null unless the whole text is hex. BN_hex2bn stops at the first character that is not a
// hex digit and returns how many it consumed, so "12G4" gives 2 against a size of 4 and is
// refused. Callers must test the result before using a number that came from outside.
Bn hexNumber(const std::string& hex) {
    BIGNUM* n = nullptr;
    if (hex.empty() || BN_hex2bn(&n, hex.c_str()) != static_cast<int>(hex.size())) {
        // A partly parsed number may already be allocated here; BN_free accepts null for the
        // empty-text case, where nothing was parsed.
        BN_free(n);
        return nullptr;
    }
    return Bn(n);
}

// Gives the big-endian bytes with a zero byte in front when the top bit is set, as a signed
// encoding needs to stay positive. 0x7F stays 7F, 0x80 becomes 00 80, and zero, which has no bytes
// at all, becomes a single 00. The hashes below depend on this exact form, so a different padding
// yields a signature that does not match.
std::string padded(const BIGNUM* n) {
    std::string bytes(static_cast<size_t>(BN_num_bytes(n)), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(bytes.data()));
    if (bytes.empty() || (static_cast<unsigned char>(bytes[0]) & 0x80) != 0) bytes.insert(0, 1, '\0');
    return bytes;
}

// Returns the 32 raw digest bytes, not hex, so that a result can be joined with other bytes and
// hashed again, as claim does for x.
std::string sha256(const std::string& bytes) {
    unsigned char out[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(out), length);
}

std::string hmac(const std::string& key, const std::string& bytes) {
    unsigned char out[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, &length);
    return std::string(reinterpret_cast<char*>(out), length);
}

// Reads the bytes as an unsigned big-endian number, so leading zero bytes do not change the value.
Bn bytesNumber(const std::string& bytes) {
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()), nullptr));
}

// BN_bn2hex writes upper-case digits in whole bytes, so ten comes out as "0A" and leaves here as
// "0a". The text belongs to OpenSSL's allocator and has to go back through OPENSSL_free.
std::string lowerHex(const BIGNUM* n) {
    char* text = BN_bn2hex(n);
    std::string hex(text);
    OPENSSL_free(text);
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// One sign-in's client values: a and A.
struct Exchange {
    // The private exponent. It stays in this object and is used again in claim, so the same
    // Exchange has to serve both halves of one sign-in.
    Bn a;
    std::string aHex;
};

// Draws a 256-bit private exponent a and computes A = g^a mod N. The loop repeats with fresh
// random bytes if A comes out as zero, because a zero public value would make the shared secret
// independent of a.
Exchange start() {
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    const Bn prime = hexNumber(kPrimeHex);
    const Bn g = hexNumber("2");
    for (;;) {
        unsigned char random[32];
        RAND_bytes(random, sizeof random);
        Exchange exchange{bytesNumber(std::string(reinterpret_cast<char*>(random), sizeof random)), ""};
        Bn aPublic(BN_new());
        BN_mod_exp(aPublic.get(), g.get(), exchange.a.get(), prime.get(), ctx.get());
        if (BN_is_zero(aPublic.get())) continue;
        exchange.aHex = lowerHex(aPublic.get());
        return exchange;
    }
}

// The claim signature, or none when the server's values are unusable (B mod N = 0, u = 0).
std::optional<std::string> claim(const Exchange& exchange, const std::string& bHex,
                                 const std::string& saltHex, const std::string& poolName,
                                 const std::string& userId, const std::string& password,
                                 const std::string& secretBlock, const std::string& timestamp) {
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    const Bn prime = hexNumber(kPrimeHex);
    const Bn g = hexNumber("2");
    const Bn bPublic = hexNumber(bHex);
    const Bn salt = hexNumber(saltHex);
    const Bn aPublic = hexNumber(exchange.aHex);
    // These two come from the server's reply and may be missing or malformed, so they are tested
    // before any arithmetic reads them.
    if (!bPublic || !salt) return std::nullopt;
    // The zero test has to be made on B reduced modulo N: B = N or B = 2N is not zero itself, yet
    // acts as zero in the formula below. The unreduced B is still the one that goes into the hash
    // for u.
    Bn reduced(BN_new());
    BN_nnmod(reduced.get(), bPublic.get(), prime.get(), ctx.get());
    if (BN_is_zero(reduced.get())) return std::nullopt;
    // u ties the two public values together, so A must come first and B second, as on the server.
    const Bn u = bytesNumber(sha256(padded(aPublic.get()) + padded(bPublic.get())));
    if (BN_is_zero(u.get())) return std::nullopt;
    // The multiplier k hashes N and g in their padded forms: N starts with FF and so gains a
    // leading 00, while g is the single byte 02 and is not stretched to the length of N.
    const Bn k = bytesNumber(sha256(padded(prime.get()) + padded(g.get())));
    // x depends on the pool's short name and the user id from the challenge as well as the
    // password. The inner hash goes in as raw bytes after the padded salt.
    const Bn x = bytesNumber(sha256(padded(salt.get()) + sha256(poolName + userId + ":" + password)));
    Bn gx(BN_new()), kgx(BN_new()), base(BN_new()), ux(BN_new()), exponent(BN_new()), s(BN_new());
    BN_mod_exp(gx.get(), g.get(), x.get(), prime.get(), ctx.get());
    BN_mod_mul(kgx.get(), k.get(), gx.get(), prime.get(), ctx.get());
    // Computes S = (B - k*g^x)^(a + u*x) mod N in steps. The modular subtraction brings a negative
    // difference back into range: with N = 23, B = 3 and k*g^x = 5 the base is 21, not -2.
    BN_mod_sub(base.get(), bPublic.get(), kgx.get(), prime.get(), ctx.get());
    BN_mul(ux.get(), u.get(), x.get(), ctx.get());
    // The exponent is left as a plain integer. Reducing it modulo N would give a different power,
    // since exponents repeat with the order of the group and not with N.
    BN_add(exponent.get(), exchange.a.get(), ux.get());
    BN_mod_exp(s.get(), base.get(), exponent.get(), prime.get(), ctx.get());
    // HKDF written out by hand: the extract step is keyed with u as the salt, and the expand step
    // needs just its first block, which is why the label ends in the counter byte 1. The first 16
    // of that block's 32 bytes are the key.
    const std::string prk = hmac(padded(u.get()), padded(s.get()));
    const std::string key = hmac(prk, std::string("Caldera Derived Key") + '\x01').substr(0, 16);
    // The signature covers these four values joined without separators. The timestamp has to be
    // the same text that is sent beside the signature, and the secret block goes in as decoded
    // bytes, not as base64 text.
    return fnd::base64EncodedString(
        fnd::Data::fromString(hmac(key, poolName + userId + secretBlock + timestamp)));
}

// "EEE MMM d HH:mm:ss UTC yyyy" in English, the day not padded.
std::string timestamp(double seconds) {
    // The names are written out here so that the text does not follow the process locale, as
    // strftime would.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Converts to UTC into a local struct, so concurrent sign-ins do not share gmtime's static
    // buffer. Zero seconds gives weekday 4, month 0 and year 70, which prints as "Thu Jan 1
    // 00:00:00 UTC 1970".
    gmtime_r(&t, &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%s %s %d %02d:%02d:%02d UTC %d", days[tm.tm_wday],
                  months[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return out;
}

}  // namespace user_pool_srp

namespace user_pool_detail {

// A name is stored as it looks once errorCodeForType has cut off the namespace and the word
// Exception. The comparison is exact, so case matters.
struct ErrorName {
    const char* name;
    int64_t code;
};
// The service's error names in the client's table (alphabetical, from 1).
constexpr ErrorName kErrorNames[] = {
    {"AliasExists", 1}, {"CodeDeliveryFailure", 2}, {"CodeMismatch", 3},
    {"ConcurrentModification", 4}, {"DuplicateProvider", 5}, {"EnableSoftwareTokenMFA", 6},
    {"ExpiredCode", 7}, {"GroupExists", 8}, {"InternalError", 9},
    {"InvalidEmailRoleAccessPolicy", 10}, {"InvalidLambdaResponse", 11}, {"InvalidOAuthFlow", 12},
    {"InvalidParameter", 13}, {"InvalidPassword", 14}, {"InvalidSmsRoleAccessPolicy", 15},
    {"InvalidSmsRoleTrustRelationship", 16}, {"InvalidUserPoolConfiguration", 17},
    {"LimitExceeded", 18}, {"MFAMethodNotFound", 19}, {"NotAuthorized", 20},
    {"PasswordResetRequired", 21}, {"PreconditionNotMet", 22}, {"ResourceNotFound", 23},
    {"ScopeDoesNotExist", 24}, {"SoftwareTokenMFANotFound", 25}, {"TooManyFailedAttempts", 26},
    {"TooManyRequests", 27}, {"UnexpectedLambda", 28}, {"UnsupportedIdentityProvider", 29},
    {"UnsupportedUserState", 30}, {"UserImportInProgress", 31}, {"UserLambdaValidation", 32},
    {"UserNotConfirmed", 33}, {"UserNotFound", 34}, {"UserPoolAddOnNotEnabled", 35},
    {"UserPoolTagging", 36}, {"UsernameExists", 37},
};

// Builds errors in the pool's own domain. The service's raw type is kept under "__type" when there
// is one; errors raised on the client side pass an empty type and carry no such entry.
fnd::Error poolError(int64_t code, const std::string& type, const std::string& message) {
    fnd::Value::Dictionary info{{fnd::kLocalizedDescriptionKey, fnd::Value(message)}};
    if (!type.empty()) info.emplace("__type", fnd::Value(type));
    return fnd::Error(CognitoIdentityUserPool::kErrorDomain, code, std::move(info));
}

// Reads a string member without throwing. A value that is not an object, a missing key and a
// member of another type all give an empty string, so callers cannot tell these cases from an
// empty text.
std::string text(const json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

json attributesJson(const std::vector<CognitoIdentityUserAttributeType>& attributes) {
    // Starting from an explicit array makes an empty input serialise as [] and not as null.
    json list = json::array();
    for (const auto& a : attributes) list.push_back({{"Name", a.name}, {"Value", a.value}});
    return list;
}

CognitoIdentityCodeDeliveryDetails deliveryOf(const json& object) {
    // The texts fill the struct by position, so their order has to follow the order of its fields.
    return {text(object, "Destination"), text(object, "DeliveryMedium"), text(object, "AttributeName")};
}

// Maps a task's reply text through `fn`, keeping its error or cancellation.
template <typename T, typename Fn>
Task<T> then(const Task<std::string>& task, Fn fn) {
    TaskCompletionSource<T> source;
    // fn runs just for a successful reply; a cancelled or failed call passes through with its
    // state unchanged.
    task.continueWith([source, fn](const Task<std::string>& done) mutable {
        if (done.isCancelled()) {
            source.setCancelled();
        } else if (done.isFaulted()) {
            source.setError(*done.error());
        } else {
            // The parser is told not to throw. Anything that is not an object is replaced with an
            // empty one, so fn may use value and contains on it directly and falls back to its
            // defaults.
            const auto body = json::parse(*done.result(), nullptr, false);
            source.setResult(fn(body.is_object() ? body : json::object()));
        }
    });
    return source.task();
}

}  // namespace user_pool_detail

namespace upd = user_pool_detail;

// What the pool and its users share, kept alive by the calls in flight.
struct CognitoIdentityUserPool::Shared {
    // Set once in the pool's constructor, and left null when the endpoint is not configured; call
    // tests for that.
    std::shared_ptr<fnd::URLSession> session;
    fnd::Keychain keychain;
    // Guards delegate and flows. It is not recursive and delegate() locks it too, so it must be
    // released before a sign-in is started or the delegate is looked up.
    std::mutex mutex;
    // Held weakly, so the pool does not keep the application's delegate alive; a delegate that has
    // gone counts as none.
    std::weak_ptr<CognitoIdentityInteractiveAuthenticationDelegate> delegate;
    // The session flow running for a user name, if any.
    std::map<std::string, Task<CognitoIdentityUserSession>> flows;

    explicit Shared(fnd::Keychain k) : keychain(std::move(k)) {}
};

namespace user_pool_tokens {

// Entries are separated by pool in the service and by app client and user in the account. For pool
// P, client C and user ann the tokens lie under "aws.CognitoIdentityUserPool.P" and
// "C.ann.tokens", and the last known user under "C.currentUser". Changing either format makes
// tokens stored earlier unreachable.
fnd::KeychainQuery query(const CognitoIdentityUserPoolConfiguration& c, const std::string& account) {
    fnd::KeychainQuery q;
    q.service = "aws.CognitoIdentityUserPool." + c.poolId;
    q.account = c.clientId + "." + account;
    q.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    return q;
}

// Returns the stored session whether or not it has expired; judging the time is left to the
// caller. An empty user name, a missing entry and text that is not a JSON object all mean no
// session.
std::optional<CognitoIdentityUserSession> load(fnd::Keychain& keychain,
                                               const CognitoIdentityUserPoolConfiguration& c,
                                               const std::string& username) {
    if (username.empty()) return std::nullopt;
    const auto stored = keychain.passwordForQuery(query(c, username + ".tokens"));
    if (!stored) return std::nullopt;
    const auto object = json::parse(*stored, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    CognitoIdentityUserSession session;
    session.idToken = upd::text(object, "idToken");
    session.accessToken = upd::text(object, "accessToken");
    session.refreshToken = upd::text(object, "refreshToken");
    // A missing expiration becomes time zero, so such tokens count as expired and lead to a
    // renewal.
    session.expirationTime = fnd::Date(object.value("expiration", 0.0));
    return session;
}

// Keeps the tokens and the user as the last known one; the keychain's error when it cannot.
fnd::Status store(fnd::Keychain& keychain, const CognitoIdentityUserPoolConfiguration& c,
                  const std::string& username, const CognitoIdentityUserSession& session) {
    const json object = {{"idToken", session.idToken},
                         {"accessToken", session.accessToken},
                         {"refreshToken", session.refreshToken},
                         {"expiration", session.expirationTime.timeIntervalSince1970()}};
    // The tokens are written before the name. If this write fails, the last known user remains the
    // former one and does not point to a user whose tokens were not kept.
    const fnd::Status kept = keychain.setPassword(object.dump(), query(c, username + ".tokens"));
    if (!kept) return kept;
    return keychain.setPassword(username, query(c, "currentUser"));
}

// Deletes the user's token entry alone. The last known user name stays, so currentUser still
// returns that user, who is then reported as not signed in.
void remove(fnd::Keychain& keychain, const CognitoIdentityUserPoolConfiguration& c,
            const std::string& username) {
    // Removing fails only when the keychain cannot be written; the tokens then stay, and the
    // service still ends them when they are revoked.
    (void)keychain.removeItems(query(c, username + ".tokens"));
}

// Turns the service's AuthenticationResult into a session. A renewal reply may carry no refresh
// token, in which case the one passed in is kept; after a fresh sign-in callers pass an empty text
// because there is nothing to keep.
CognitoIdentityUserSession fromResult(const json& result, const std::string& keptRefreshToken) {
    CognitoIdentityUserSession session;
    session.idToken = upd::text(result, "IdToken");
    session.accessToken = upd::text(result, "AccessToken");
    session.refreshToken = upd::text(result, "RefreshToken");
    if (session.refreshToken.empty()) session.refreshToken = keptRefreshToken;
    // The service gives a lifetime in seconds, which is stored as an absolute time: a reply
    // received at 1000 with ExpiresIn 300 expires at 1300. Without the field an hour is assumed.
    session.expirationTime =
        fnd::Date::now().addingTimeInterval(result.value("ExpiresIn", 3600.0));
    return session;
}

}  // namespace user_pool_tokens

namespace upt = user_pool_tokens;

// Reduces a service error type to its short name and looks that up. For
// "ns#NotAuthorizedException" the part up to the hash is cut, then the suffix, and "NotAuthorized"
// gives 20. An empty or unknown type gives kErrorInternal.
int64_t CognitoIdentityUserPool::errorCodeForType(const std::string& type) {
    std::string name = type;
    if (const auto hash = name.rfind('#'); hash != std::string::npos) name = name.substr(hash + 1);
    const std::string suffix = "Exception";
    // The strict comparison leaves a bare "Exception" as it is instead of reducing it to an empty
    // name.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    for (const auto& known : upd::kErrorNames) {
        if (name == known.name) return known.code;
    }
    return kErrorInternal;
}

CognitoIdentityUserPool::CognitoIdentityUserPool(RegionType region,
                                                 CognitoIdentityUserPoolConfiguration configuration)
    : CognitoIdentityUserPool(region, std::move(configuration), ServiceEndpoint::cloudServices(),
                              fnd::Keychain::defaultKeychain()) {}

CognitoIdentityUserPool::CognitoIdentityUserPool(RegionType region,
                                                 CognitoIdentityUserPoolConfiguration configuration,
                                                 ServiceEndpoint endpoint, fnd::Keychain keychain)
    : region_(region),
      configuration_(std::move(configuration)),
      endpoint_(std::move(endpoint)),
      shared_(std::make_shared<Shared>(std::move(keychain))) {
    if (!configuration_.clientSecret.empty()) {
        // Static, so the warning appears once per process however many pools are created with a
        // secret.
        static std::once_flag warned;
        std::call_once(warned, [] {
            std::cerr << "WARN CognitoIdentityUserPool: the app client's secret is ignored; the "
                         "client is public and sends no SECRET_HASH"
                      << std::endl;
        });
    }
    // Without a configured endpoint the pool can still be built and can read the keychain; its
    // calls to the service then fail at once.
    if (endpoint_.isConfigured()) shared_->session = endpoint_.makeSession();
}

CognitoIdentityUserPool::~CognitoIdentityUserPool() = default;

void CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
    RegionType region, const CognitoIdentityUserPoolConfiguration& configuration,
    const std::string& key) {
    // The pool is built before the lock is taken, which keeps the constructor's work out of the
    // critical section. A pool already under this key is replaced, while users that still hold the
    // old one keep it alive.
    auto pool = std::make_shared<CognitoIdentityUserPool>(region, configuration);
    auto& registry = user_pool_registry::registry();
    std::lock_guard lock(registry.mutex);
    registry.pools[key] = std::move(pool);
}

// Returns null for a key that is not registered; no pool is created on demand.
std::shared_ptr<CognitoIdentityUserPool> CognitoIdentityUserPool::CognitoIdentityUserPoolForKey(
    const std::string& key) {
    auto& registry = user_pool_registry::registry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.pools.find(key);
    return found == registry.pools.end() ? nullptr : found->second;
}

// An unknown key is ignored. The call just drops the registry's reference and leaves the stored
// tokens alone.
void CognitoIdentityUserPool::removeCognitoIdentityUserPoolForKey(const std::string& key) {
    auto& registry = user_pool_registry::registry();
    std::lock_guard lock(registry.mutex);
    registry.pools.erase(key);
}

// This is the name under which logins hands over the ID token, the form that a Cognito identity
// pool expects for a user pool as login provider.
std::string CognitoIdentityUserPool::identityProviderName() const {
    return "cognito-idp." + regionName(region_) + ".amazonaws.com/" + configuration_.poolId;
}

std::string CognitoIdentityUserPool::currentUsername() const {
    return shared_->keychain.passwordForQuery(upt::query(configuration_, "currentUser")).value_or("");
}

// Decided from the keychain alone, without a request. A refresh token is what counts, so the
// answer may be true although the access token has expired or the service has since revoked the
// session.
bool CognitoIdentityUserPool::isSignedIn() const {
    const auto tokens = upt::load(shared_->keychain, configuration_, currentUsername());
    return tokens && !tokens->refreshToken.empty();
}

// Does not return null: with no last known user the result is a user with an empty name, for which
// load finds no tokens.
std::shared_ptr<CognitoIdentityUser> CognitoIdentityUserPool::currentUser() {
    return getUser(currentUsername());
}

// Needs the pool to be owned by a shared_ptr, because shared_from_this throws otherwise. The new
// user holds the pool, so the pool outlives its users.
std::shared_ptr<CognitoIdentityUser> CognitoIdentityUserPool::getUser(const std::string& username) {
    return std::make_shared<CognitoIdentityUser>(shared_from_this(), username);
}

// Forgets the name but not the tokens; a user obtained with getUser and the same name still finds
// them.
void CognitoIdentityUserPool::clearLastKnownUser() {
    (void)shared_->keychain.removeItems(upt::query(configuration_, "currentUser"));
}

void CognitoIdentityUserPool::clearAll() {
    fnd::KeychainQuery everything;
    // The query sets no account, unlike the ones from query, so it is not tied to one app client
    // or one user of this pool.
    everything.service = "aws.CognitoIdentityUserPool." + configuration_.poolId;
    (void)shared_->keychain.removeItems(everything);
}

void CognitoIdentityUserPool::setDelegate(
    std::weak_ptr<CognitoIdentityInteractiveAuthenticationDelegate> delegate) {
    std::lock_guard lock(shared_->mutex);
    shared_->delegate = std::move(delegate);
}

std::shared_ptr<CognitoIdentityInteractiveAuthenticationDelegate>
CognitoIdentityUserPool::delegate() const {
    std::lock_guard lock(shared_->mutex);
    // The caller gets a strong reference, so the delegate cannot vanish while it is being used;
    // the result is null once it has gone.
    return shared_->delegate.lock();
}

// Posts one operation and completes with the raw reply text. Success needs both a status from 200
// to 299 and a JSON object, so later parsing of a result can count on an object. Everything else
// becomes an error.
Task<std::string> CognitoIdentityUserPool::call(const std::string& operation,
                                                const std::string& bodyJson) {
    TaskCompletionSource<std::string> source;
    if (!shared_->session) {
        source.setError(notConfiguredError(kErrorDomain, kErrorInternal));
        return source.task();
    }
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(endpoint_.url + "/", "POST");
    request.setValue("application/x-amz-json-1.1", "Content-Type");
    // All operations go to the same address; this header is what selects one.
    request.setValue("AWSCognitoIdentityProviderService." + operation, "X-Amz-Target");
    request.httpBody = fnd::Data::fromString(bodyJson);
    shared_->session
        ->dataTaskWithRequest(
            std::move(request),
            [source](const std::optional<fnd::Data>& data,
                     const std::optional<fnd::HTTPURLResponse>& response,
                     const std::optional<fnd::Error>& error) mutable {
                // A transport error is passed on unchanged. Its code belongs to its own domain,
                // which is why callers compare the domain as well as the code before they act on a
                // refusal.
                if (error) {
                    source.setError(*error);
                    return;
                }
                const std::string body = data ? data->toString() : "";
                const auto parsed = json::parse(body, nullptr, false);
                if (response->statusCode >= 200 && response->statusCode < 300 && parsed.is_object()) {
                    source.setResult(body);
                    return;
                }
                const std::string type = upd::text(parsed, "__type");
                std::string message = upd::text(parsed, "message");
                // The text is looked for under both spellings. If neither is present the status
                // stands in: a 200 reply that is not an object ends as kErrorInternal with "the
                // user pool answered 200".
                if (message.empty()) message = upd::text(parsed, "Message");
                if (message.empty()) {
                    message = "the user pool answered " + std::to_string(response->statusCode);
                }
                source.setError(upd::poolError(errorCodeForType(type), type, message));
            })
        ->resume();
    return source.task();
}

// Creates the account but stores no tokens, so the returned user is not signed in yet.
Task<CognitoIdentityUserPoolSignUpResponse> CognitoIdentityUserPool::signUp(
    const std::string& username, const std::string& password,
    const std::vector<CognitoIdentityUserAttributeType>& userAttributes,
    const std::vector<CognitoIdentityUserAttributeType>& validationData) {
    json body = {{"ClientId", configuration_.clientId},
                 {"Username", username},
                 {"Password", password},
                 {"UserAttributes", upd::attributesJson(userAttributes)}};
    if (!validationData.empty()) body["ValidationData"] = upd::attributesJson(validationData);
    // Captured so that the pool is still there when the reply arrives and getUser is called on it.
    auto self = shared_from_this();
    return upd::then<CognitoIdentityUserPoolSignUpResponse>(
        call("SignUp", body.dump()), [self, username](const json& reply) {
            CognitoIdentityUserPoolSignUpResponse response;
            response.user = self->getUser(username);
            response.userConfirmed = reply.value("UserConfirmed", false);
            response.userSub = upd::text(reply, "UserSub");
            // Reading an absent key with operator[] on a const json is not allowed, so its
            // presence is tested first.
            if (reply.contains("CodeDeliveryDetails")) {
                response.codeDeliveryDetails = upd::deliveryOf(reply["CodeDeliveryDetails"]);
            }
            return response;
        });
}

Task<std::map<std::string, std::string>> CognitoIdentityUserPool::logins() {
    // Someone who is signed out gets an empty map here; going on to getSession would ask for a
    // password instead.
    if (!isSignedIn()) return Task<std::map<std::string, std::string>>::completed({});
    TaskCompletionSource<std::map<std::string, std::string>> source;
    const std::string provider = identityProviderName();
    currentUser()->getSession().continueWith(
        [source, provider](const Task<CognitoIdentityUserSession>& done) mutable {
            if (done.isCancelled()) source.setCancelled();
            else if (done.isFaulted()) source.setError(*done.error());
            else source.setResult({{provider, done.result()->idToken}});
        });
    return source.task();
}

// --- the user ------------------------------------------------------------------------------------

struct CognitoIdentityUser::Flow {
    // One Flow lasts through all password and code attempts of a sign-in. The source is what the
    // caller of getSession or signInAgain waits on, and code stays null until the service asks for
    // a one-time code.
    TaskCompletionSource<CognitoIdentityUserSession> source;
    std::shared_ptr<CognitoIdentityPasswordAuthentication> password;
    std::shared_ptr<CognitoIdentityMultiFactorAuthentication> code;
};

CognitoIdentityUser::CognitoIdentityUser(std::shared_ptr<CognitoIdentityUserPool> pool,
                                         std::string username)
    : pool_(std::move(pool)), username_(std::move(username)) {}

bool CognitoIdentityUser::isSignedIn() const {
    const auto tokens = upt::load(pool_->shared_->keychain, pool_->configuration_, username_);
    return tokens && !tokens->refreshToken.empty();
}

// Works on the keychain alone and does not tell the service; globalSignOut does that as well.
void CognitoIdentityUser::signOut() {
    upt::remove(pool_->shared_->keychain, pool_->configuration_, username_);
}

// Concurrent callers for the same user name share one task, so a renewal is sent once and the
// password is asked for once. The task is registered before the work starts, and the lock is
// dropped before the keychain, the network or the delegate is touched.
Task<CognitoIdentityUserSession> CognitoIdentityUser::getSession() {
    auto& shared = *pool_->shared_;
    TaskCompletionSource<CognitoIdentityUserSession> source;
    {
        std::lock_guard lock(shared.mutex);
        const auto running = shared.flows.find(username_);
        // A finished task is not handed out again, because its tokens may have expired since; the
        // new task takes its place in the map.
        if (running != shared.flows.end() && !running->second.isCompleted()) return running->second;
        shared.flows[username_] = source.task();
    }
    const auto tokens = upt::load(shared.keychain, pool_->configuration_, username_);
    const double now = fnd::Date::now().timeIntervalSince1970();
    // The token is used while its expiry minus the margin is still later than now. One that
    // expires exactly a margin from now is already renewed, which leaves time for the request that
    // will carry it.
    if (tokens && !tokens->accessToken.empty() &&
        tokens->expirationTime.timeIntervalSince1970() - CognitoIdentityUserPool::kRenewalMarginSeconds > now) {
        source.setResult(*tokens);
        return source.task();
    }
    if (!tokens || tokens->refreshToken.empty()) {
        startInteractive(source);
        return source.task();
    }
    const json body = {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                       {"ClientId", pool_->configuration_.clientId},
                       {"AuthParameters", {{"REFRESH_TOKEN", tokens->refreshToken}}}};
    auto self = shared_from_this();
    // Copied for the callback, since the renewal reply may leave the refresh token out and it must
    // then be stored again.
    const std::string refreshToken = tokens->refreshToken;
    pool_->call("InitiateAuth", body.dump())
        .continueWith([self, source, refreshToken](const Task<std::string>& done) mutable {
            if (done.isFaulted()) {
                const fnd::Error error = *done.error();
                // A refusal by the pool itself is the one failure that discards the stored tokens.
                // Others, such as a lost connection, are reported and leave the tokens in place,
                // so a later getSession can try the renewal again.
                if (error.domain == CognitoIdentityUserPool::kErrorDomain &&
                    error.code == CognitoIdentityUserPool::kErrorNotAuthorized) {
                    // The refresh token is no longer good: sign in again.
                    self->signOut();
                    // The same source is passed on, so callers who were waiting for the renewal
                    // receive the session from the interactive sign-in.
                    self->startInteractive(source);
                } else {
                    source.setError(error);
                }
                return;
            }
            const json reply = json::parse(*done.result(), nullptr, false);
            const auto session = upt::fromResult(reply.value("AuthenticationResult", json::object()),
                                                 refreshToken);
            const fnd::Status kept = upt::store(self->pool_->shared_->keychain,
                                                self->pool_->configuration_, self->username_, session);
            // A session that could not be stored is reported as a failure, although the service
            // did issue the tokens.
            if (!kept) return source.setError(kept.error());
            source.setResult(session);
        });
    return source.task();
}

Task<CognitoIdentityUserSession> CognitoIdentityUser::signInAgain() {
    // Not registered as the user's running flow: callers of getSession go on with the kept
    // tokens meanwhile.
    TaskCompletionSource<CognitoIdentityUserSession> source;
    // Goes straight to the password without looking at the stored tokens; a successful sign-in
    // then stores its new tokens.
    startInteractive(source);
    return source.task();
}

// Gets a password handler from the delegate and begins the first attempt. If there is no delegate,
// or it returns no handler, the source fails at once and nothing is sent to the service.
void CognitoIdentityUser::startInteractive(TaskCompletionSource<CognitoIdentityUserSession> source) {
    auto flow = std::make_shared<Flow>();
    flow->source = source;
    const auto delegate = pool_->delegate();
    if (delegate) flow->password = delegate->startPasswordAuthentication();
    if (!flow->password) {
        source.setError(upd::poolError(CognitoIdentityUserPool::kErrorNotAuthorized, "",
                                       "a password is needed and nobody can be asked for it"));
        return;
    }
    askPassword(flow);
}

// Runs one password attempt: ask the handler, send A, answer the challenge with a signature, then
// store the tokens or move on to the code. A refused request or an unusable challenge leads to
// another attempt with the same flow. No attempts are counted, so a handler ends the repetition by
// cancelling its details task or failing it.
void CognitoIdentityUser::askPassword(std::shared_ptr<Flow> flow) {
    TaskCompletionSource<CognitoIdentityPasswordAuthenticationDetails> details;
    auto self = shared_from_this();
    details.task().continueWith(
        [self, flow](const Task<CognitoIdentityPasswordAuthenticationDetails>& given) {
            if (given.isCancelled()) {
                flow->source.setCancelled();
                return;
            }
            if (given.isFaulted()) {
                flow->source.setError(*given.error());
                return;
            }
            const CognitoIdentityPasswordAuthenticationDetails answer = *given.result();
            // Every attempt gets a new private value. It is shared with the callback because the
            // signature has to be computed from the same a whose A was sent.
            auto exchange = std::make_shared<user_pool_srp::Exchange>(user_pool_srp::start());
            const auto& configuration = self->pool_->configuration_;
            const json initiate = {{"AuthFlow", "USER_SRP_AUTH"},
                                   {"ClientId", configuration.clientId},
                                   {"AuthParameters",
                                    {{"USERNAME", answer.username}, {"SRP_A", exchange->aHex}}}};
            // A failed step is told to the handler, then the password is asked for again.
            const auto retry = [self, flow](const fnd::Error& error) {
                flow->password->didCompletePasswordAuthenticationStepWithError(error);
                self->askPassword(flow);
            };
            self->pool_->call("InitiateAuth", initiate.dump())
                .continueWith([self, flow, exchange, answer, retry](const Task<std::string>& first) {
                    if (first.isFaulted()) return retry(*first.error());
                    const json reply = json::parse(*first.result(), nullptr, false);
                    const json c = reply.value("ChallengeParameters", json::object());
                    const auto& configuration = self->pool_->configuration_;
                    // The signature uses the part of the pool id after the first underscore:
                    // "us-east-1_AbC" gives "AbC". Without an underscore, npos + 1 wraps to 0 and
                    // the whole id is taken.
                    const std::string poolName =
                        configuration.poolId.substr(configuration.poolId.find('_') + 1);
                    const std::string userId = upd::text(c, "USER_ID_FOR_SRP");
                    const std::string blockText = upd::text(c, "SECRET_BLOCK");
                    const auto block = fnd::dataWithBase64EncodedString(blockText);
                    // Taken once and used both in the signature and in the TIMESTAMP field; two
                    // separate readings could differ by a second and the signature would not
                    // match.
                    const std::string when = user_pool_srp::timestamp(fnd::Date::now().timeIntervalSince1970());
                    // The block is decoded for signing, while its original text is sent back
                    // unchanged. If it does not decode, there is no signature and the attempt is
                    // treated as failed below.
                    const auto signature = block ? user_pool_srp::claim(
                                                       *exchange, upd::text(c, "SRP_B"),
                                                       upd::text(c, "SALT"), poolName, userId,
                                                       answer.password, block->toString(), when)
                                                 : std::nullopt;
                    if (upd::text(reply, "ChallengeName") != "PASSWORD_VERIFIER" || !signature) {
                        return retry(upd::poolError(CognitoIdentityUserPool::kErrorInternal, "",
                                                    "the user pool's challenge is not usable"));
                    }
                    // The name the service uses for this account, which can differ from what was
                    // typed, for instance when the person entered an e-mail address. The response,
                    // the stored tokens and the user for the code step all use it.
                    const std::string canonical = upd::text(c, "USERNAME");
                    const json respond = {{"ChallengeName", "PASSWORD_VERIFIER"},
                                          {"ClientId", configuration.clientId},
                                          {"ChallengeResponses",
                                           {{"USERNAME", canonical},
                                            {"PASSWORD_CLAIM_SECRET_BLOCK", blockText},
                                            {"PASSWORD_CLAIM_SIGNATURE", *signature},
                                            {"TIMESTAMP", when}}}};
                    self->pool_->call("RespondToAuthChallenge", respond.dump())
                        .continueWith([self, flow, canonical, retry](const Task<std::string>& second) {
                            if (second.isFaulted()) return retry(*second.error());
                            const json answered = json::parse(*second.result(), nullptr, false);
                            // Tells the handler that the password was accepted, even if a code is
                            // still to come.
                            flow->password->didCompletePasswordAuthenticationStepWithError(std::nullopt);
                            auto user = self->pool_->getUser(canonical);
                            if (upd::text(answered, "ChallengeName") == "SOFTWARE_TOKEN_MFA") {
                                // Looked up again because the delegate is held weakly and may have
                                // gone or been replaced while the requests were running.
                                const auto delegate = self->pool_->delegate();
                                if (delegate) flow->code = delegate->startMultiFactorAuthentication();
                                if (!flow->code) {
                                    flow->source.setError(upd::poolError(
                                        CognitoIdentityUserPool::kErrorNotAuthorized, "",
                                        "a code is needed and nobody can be asked for it"));
                                    return;
                                }
                                // Continues on the user with the service's name, so askCode
                                // answers and stores the tokens under that name. The session text
                                // links the code to the password step just passed.
                                user->askCode(flow, upd::text(answered, "Session"));
                                return;
                            }
                            const auto session = upt::fromResult(
                                answered.value("AuthenticationResult", json::object()), "");
                            const fnd::Status kept = upt::store(self->pool_->shared_->keychain,
                                                                self->pool_->configuration_,
                                                                canonical, session);
                            if (!kept) return flow->source.setError(kept.error());
                            flow->source.setResult(session);
                        });
                });
        });
    // The handler is asked after the continuation is in place. Its answer, given now or later,
    // sets off the steps above.
    flow->password->getPasswordAuthenticationDetails({username_}, details);
}

// Asks for a one-time code and answers the challenge with it. A wrong code leads back here with
// the same session text; a cancelled or failed request for the code ends the whole sign-in.
void CognitoIdentityUser::askCode(std::shared_ptr<Flow> flow, std::string session) {
    TaskCompletionSource<CognitoIdentityMfaCodeDetails> details;
    auto self = shared_from_this();
    details.task().continueWith([self, flow, session](const Task<CognitoIdentityMfaCodeDetails>& given) {
        if (given.isCancelled()) {
            flow->source.setCancelled();
            return;
        }
        if (given.isFaulted()) {
            flow->source.setError(*given.error());
            return;
        }
        const json respond = {{"ChallengeName", "SOFTWARE_TOKEN_MFA"},
                              {"ClientId", self->pool_->configuration_.clientId},
                              {"Session", session},
                              {"ChallengeResponses",
                               {{"USERNAME", self->username_},
                                {"SOFTWARE_TOKEN_MFA_CODE", given.result()->mfaCode}}}};
        self->pool_->call("RespondToAuthChallenge", respond.dump())
            .continueWith([self, flow, session](const Task<std::string>& done) {
                if (done.isFaulted()) {
                    const fnd::Error error = *done.error();
                    // The handler hears about the failure before it is asked for another code, so
                    // it can show the reason first.
                    flow->code->didCompleteMultifactorAuthenticationStepWithError(error);
                    // A wrong code may be tried again in the same challenge; anything else ends it.
                    if (error.domain == CognitoIdentityUserPool::kErrorDomain &&
                        error.code == CognitoIdentityUserPool::kErrorCodeMismatch) {
                        self->askCode(flow, session);
                    } else {
                        flow->source.setError(error);
                    }
                    return;
                }
                flow->code->didCompleteMultifactorAuthenticationStepWithError(std::nullopt);
                const json reply = json::parse(*done.result(), nullptr, false);
                // Tokens arrive just after this last step, so nothing is stored while the code is
                // outstanding.
                const auto tokens = upt::fromResult(reply.value("AuthenticationResult", json::object()), "");
                const fnd::Status kept = upt::store(self->pool_->shared_->keychain,
                                                    self->pool_->configuration_, self->username_, tokens);
                if (!kept) return flow->source.setError(kept.error());
                flow->source.setResult(tokens);
            });
    });
    // The handler is told about the challenge before it is asked for the code. This happens again
    // on each repeated attempt.
    flow->code->didStartMultiFactorAuthenticationChallenge(session);
    flow->code->getMultiFactorAuthenticationCode(details);
}

// Sends an operation with this user's access token. The body must be the text of a JSON object,
// "{}" when there are no parameters, and need not contain the token, since attempt adds it.
Task<std::string> CognitoIdentityUser::authenticatedCall(const std::string& operation,
                                                         const std::string& bodyJson) {
    TaskCompletionSource<std::string> source;
    attempt(operation, bodyJson, source, true);
    return source.task();
}

// One try of an authenticated operation. The original body is passed along without the token, so
// that a second try is built with the renewed one.
void CognitoIdentityUser::attempt(std::string operation, std::string bodyJson,
                                  TaskCompletionSource<std::string> source, bool mayRetry) {
    auto self = shared_from_this();
    getSession().continueWith([self, operation, bodyJson, source,
                               mayRetry](const Task<CognitoIdentityUserSession>& s) mutable {
        // The operation is not sent without a session; a sign-in that was cancelled or failed
        // becomes the outcome of the call.
        if (s.isCancelled()) return source.setCancelled();
        if (s.isFaulted()) return source.setError(*s.error());
        json body = json::parse(bodyJson);
        body["AccessToken"] = s.result()->accessToken;
        self->pool_->call(operation, body.dump())
            .continueWith([self, operation, bodyJson, source, mayRetry](const Task<std::string>& done) mutable {
                // With mayRetry true, a refusal empties the stored access token and tries again
                // with mayRetry false. getSession then finds no access token and renews, and a
                // second refusal goes to the caller, so an operation is sent at most twice.
                if (done.isFaulted() && mayRetry &&
                    done.error()->domain == CognitoIdentityUserPool::kErrorDomain &&
                    done.error()->code == CognitoIdentityUserPool::kErrorNotAuthorized) {
                    // The kept access token was refused (revoked, or ended early): renew once.
                    auto kept = upt::load(self->pool_->shared_->keychain,
                                          self->pool_->configuration_, self->username_);
                    if (kept) {
                        // Just the access token is emptied. The refresh token has to stay, because
                        // without it the second try would ask for the password.
                        kept->accessToken.clear();
                        (void)upt::store(self->pool_->shared_->keychain,
                                         self->pool_->configuration_, self->username_, *kept);
                    }
                    self->attempt(operation, bodyJson, source, false);
                    return;
                }
                if (done.isFaulted()) source.setError(*done.error());
                else source.setResult(*done.result());
            });
    });
}

// Lists missing from the reply count as empty, and MFA entries that are not strings are skipped.
Task<CognitoIdentityUserGetDetailsResponse> CognitoIdentityUser::getDetails() {
    return upd::then<CognitoIdentityUserGetDetailsResponse>(
        authenticatedCall("GetUser", "{}"), [](const json& reply) {
            CognitoIdentityUserGetDetailsResponse details;
            details.username = upd::text(reply, "Username");
            for (const auto& a : reply.value("UserAttributes", json::array())) {
                details.userAttributes.push_back({upd::text(a, "Name"), upd::text(a, "Value")});
            }
            for (const auto& m : reply.value("UserMFASettingList", json::array())) {
                if (m.is_string()) details.mfaSettingList.push_back(m.get<std::string>());
            }
            details.preferredMfaSetting = upd::text(reply, "PreferredMfaSetting");
            return details;
        });
}

namespace user_pool_detail {
// For operations whose reply holds nothing of use. Success itself is the answer, and a failure
// arrives as the task's error and not as false.
bool done(const json&) { return true; }
}  // namespace user_pool_detail

// The local tokens are removed after the service has confirmed. If the call fails they stay, and
// the user remains signed in on this device.
Task<bool> CognitoIdentityUser::globalSignOut() {
    auto self = shared_from_this();
    return upd::then<bool>(authenticatedCall("GlobalSignOut", "{}"), [self](const json&) {
        self->signOut();
        return true;
    });
}

// Sent without an access token, since a user who is not confirmed has no session yet; the name and
// the client id identify the account.
Task<bool> CognitoIdentityUser::confirmSignUp(const std::string& confirmationCode) {
    const json body = {{"ClientId", pool_->configuration_.clientId},
                       {"Username", username_},
                       {"ConfirmationCode", confirmationCode}};
    return upd::then<bool>(pool_->call("ConfirmSignUp", body.dump()), upd::done);
}

Task<CognitoIdentityCodeDeliveryDetails> CognitoIdentityUser::resendConfirmationCode() {
    const json body = {{"ClientId", pool_->configuration_.clientId}, {"Username", username_}};
    return upd::then<CognitoIdentityCodeDeliveryDetails>(
        pool_->call("ResendConfirmationCode", body.dump()),
        [](const json& reply) { return upd::deliveryOf(reply.value("CodeDeliveryDetails", json::object())); });
}

// Starts a reset for someone who cannot sign in, so it too goes out by name and without a token.
// The details say where the code was sent; confirmForgotPassword then takes that code with the new
// password.
Task<CognitoIdentityCodeDeliveryDetails> CognitoIdentityUser::forgotPassword() {
    const json body = {{"ClientId", pool_->configuration_.clientId}, {"Username", username_}};
    return upd::then<CognitoIdentityCodeDeliveryDetails>(
        pool_->call("ForgotPassword", body.dump()),
        [](const json& reply) { return upd::deliveryOf(reply.value("CodeDeliveryDetails", json::object())); });
}

// Sets the new password but does not sign in, and leaves stored tokens untouched.
Task<bool> CognitoIdentityUser::confirmForgotPassword(const std::string& confirmationCode,
                                                      const std::string& password) {
    const json body = {{"ClientId", pool_->configuration_.clientId},
                       {"Username", username_},
                       {"ConfirmationCode", confirmationCode},
                       {"Password", password}};
    return upd::then<bool>(pool_->call("ConfirmForgotPassword", body.dump()), upd::done);
}

// Needs a session besides the current password. The stored tokens are not changed here.
Task<bool> CognitoIdentityUser::changePassword(const std::string& currentPassword,
                                               const std::string& proposedPassword) {
    const json body = {{"PreviousPassword", currentPassword}, {"ProposedPassword", proposedPassword}};
    return upd::then<bool>(authenticatedCall("ChangePassword", body.dump()), upd::done);
}

// Returns one entry for each code the service says it sent, which may be none. Those codes are
// handed in through verifyAttribute.
Task<std::vector<CognitoIdentityCodeDeliveryDetails>> CognitoIdentityUser::updateAttributes(
    const std::vector<CognitoIdentityUserAttributeType>& attributes) {
    const json body = {{"UserAttributes", upd::attributesJson(attributes)}};
    return upd::then<std::vector<CognitoIdentityCodeDeliveryDetails>>(
        authenticatedCall("UpdateUserAttributes", body.dump()), [](const json& reply) {
            std::vector<CognitoIdentityCodeDeliveryDetails> list;
            for (const auto& d : reply.value("CodeDeliveryDetailsList", json::array())) {
                list.push_back(upd::deliveryOf(d));
            }
            return list;
        });
}

// Asks for a code for a single attribute; verifyAttribute with the same attribute name completes
// the step.
Task<CognitoIdentityCodeDeliveryDetails> CognitoIdentityUser::getAttributeVerificationCode(
    const std::string& attributeName) {
    const json body = {{"AttributeName", attributeName}};
    return upd::then<CognitoIdentityCodeDeliveryDetails>(
        authenticatedCall("GetUserAttributeVerificationCode", body.dump()),
        [](const json& reply) { return upd::deliveryOf(reply.value("CodeDeliveryDetails", json::object())); });
}

Task<bool> CognitoIdentityUser::verifyAttribute(const std::string& attributeName,
                                                const std::string& code) {
    const json body = {{"AttributeName", attributeName}, {"Code", code}};
    return upd::then<bool>(authenticatedCall("VerifyUserAttribute", body.dump()), upd::done);
}

// First step of setting up an authenticator app: the result is the secret to enter there, or an
// empty text if the reply has none. verifySoftwareToken then proves that the app produces matching
// codes, and setUserMfaPreference turns the method on.
Task<std::string> CognitoIdentityUser::associateSoftwareToken() {
    return upd::then<std::string>(authenticatedCall("AssociateSoftwareToken", "{}"),
                                  [](const json& reply) { return upd::text(reply, "SecretCode"); });
}

Task<bool> CognitoIdentityUser::verifySoftwareToken(const std::string& userCode,
                                                    const std::string& friendlyDeviceName) {
    json body = {{"UserCode", userCode}};
    if (!friendlyDeviceName.empty()) body["FriendlyDeviceName"] = friendlyDeviceName;
    // The task can succeed with false: the request was accepted, but its status is something other
    // than SUCCESS. Callers must look at the value as well as the error.
    return upd::then<bool>(authenticatedCall("VerifySoftwareToken", body.dump()),
                           [](const json& reply) { return upd::text(reply, "Status") == "SUCCESS"; });
}

// Both settings are sent together, so a call meant to change one has to pass the wanted value of
// the other too.
Task<bool> CognitoIdentityUser::setUserMfaPreference(bool enabled, bool preferred) {
    const json body = {{"SoftwareTokenMfaSettings", {{"Enabled", enabled}, {"PreferredMfa", preferred}}}};
    return upd::then<bool>(authenticatedCall("SetUserMFAPreference", body.dump()), upd::done);
}

// Tokens are dropped after the service has deleted the account, because the request itself needs
// them. The last known user name is left in place; clearLastKnownUser removes it.
Task<bool> CognitoIdentityUser::deleteUser() {
    auto self = shared_from_this();
    return upd::then<bool>(authenticatedCall("DeleteUser", "{}"), [self](const json&) {
        self->signOut();
        return true;
    });
}

}  // namespace aws
