/*
 * Hands out identities and temporary signing credentials to clients, and later looks those
 * credentials up when a call has to be checked. A client first gets an identity id through getId,
 * then trades it in getCredentials for a key, secret and session token, which issue writes to the
 * store. Both operations turn the request's login tokens into provider and subject pairs through
 * readLogins. find serves the stored credentials back through an in-memory cache. expireAll and
 * deleteIdentityOfLogin change stored credentials, so they also clear that cache and raise its
 * generation, which keeps a lookup already under way from putting an old row back.
 */
#include "server/identity/IdentityService.h"

#include <nlohmann/json.hpp>

#include "server/common/ErrorReplies.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace identity_detail {

using nlohmann::json;

// Every refusal built here has status 400, a missing identity included, so clients tell the cases
// apart by the code and not by the status.
HttpResponse awsError(const std::string& code, const std::string& message) {
    return errorReply(ErrorShape::AwsJson, 400, code, message);
}

HttpResponse awsReply(const json& body) {
    HttpResponse response;
    response.contentType = "application/x-amz-json-1.1";
    response.body = body.dump();
    return response;
}

// Characters from `alphabet`, each from a byte of secure random (the alphabets' sizes divide
// 256, so every character is as likely).
std::string randomText(size_t count, std::string_view alphabet) {
    // One random byte is spent per character and reduced modulo the alphabet's size: byte 250
    // gives index 26, '2', in kBase32 and index 58, '6', in kBase64. An alphabet whose size
    // doesn't divide 256 would favour its first characters, and an empty one would divide by zero.
    const std::string bytes = randomBytes(count);
    std::string out;
    out.reserve(count);
    for (unsigned char b : bytes) out.push_back(alphabet[b % alphabet.size()]);
    return out;
}

constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The region is part of the id itself, so "eu-west-1" gives "eu-west-1:" followed by a random
// UUID.
std::string newIdentityId(const std::string& region) {
    return region + ":" + randomUuid();
}

}  // namespace identity_detail

namespace idd = identity_detail;

IdentityService::IdentityService(SqlStore& store, const ServerClock& clock,
                                 IdentityPoolSettings settings,
                                 const std::filesystem::path& dataDir)
    : store_(store), clock_(clock), settings_(std::move(settings)), sealer_(dataDir) {
    // The schema is brought up to date before the constructor returns, so every method can rely on
    // the identity tables being there.
    Migrator(store_).migrate("identity", identityMigrations(), clock_.nowSeconds());
    // With this setting off, no provider exists until addLoginProvider is called, and any login a
    // client sends is refused.
    if (settings_.allowTestLogins) providers_.push_back(std::make_unique<TestLoginProvider>());
}

// The server is given `this` both as credential resolver and inside the target handler, so the
// service has to outlive the server's use of them.
void IdentityService::registerWith(CloudServer& server) {
    server.setCredentialResolver(this);
    server.addTarget(kTargetPrefix, {"identity", "identity", ErrorShape::AwsJson, ""},
                     [this](HttpRequest& request) { return handle(request); });
    server.setServiceFaultReply("identity", [](const std::string& errorJson) {
        // Parsing with exceptions off yields a discarded value for bad text, which is not an
        // object and so gets the generic fault. Fields missing from a valid object are filled in
        // one by one: {"status":500} gives status 500 with type InternalErrorException and message
        // "injected".
        const auto error = nlohmann::json::parse(errorJson, nullptr, false);
        if (!error.is_object()) return idd::awsError("InternalErrorException", "injected");
        return errorReply(ErrorShape::AwsJson, error.value("status", 400),
                          error.value("__type", "InternalErrorException"),
                          error.value("message", "injected"));
    });
    if (settings_.allowTestLogins) {
        server.addRoute("GET", "/_test/whoami", {"test", "test", ErrorShape::Gateway, "*"},
                        [](HttpRequest& request) {
                            HttpResponse response;
                            response.body = nlohmann::json{
                                {"identityId", request.caller.identityId},
                                {"provider", request.caller.provider},
                                {"subject", request.caller.subject},
                                {"authenticated", !request.caller.provider.empty()}}
                                                .dump();
                            return response;
                        });
    }
}

HttpResponse IdentityService::handle(HttpRequest& request) {
    const std::string target = request.header("X-Amz-Target");
    // Cutting by length relies on the header starting with kTargetPrefix, the prefix this handler
    // is registered under. substr throws if the header is shorter than that.
    const std::string operation = target.substr(std::string(kTargetPrefix).size());
    if (operation == "GetId") return getId(request.body);
    if (operation == "GetCredentialsForIdentity") return getCredentials(request.body);
    return idd::awsError("UnknownOperationException", "no such operation");
}

// Has three outcomes: nullopt with `error` set when a login is refused, an empty vector when the
// request carries no logins, and otherwise one entry per login. Callers may therefore dereference
// `error` whenever the result is nullopt. The body must already be known to be a JSON object,
// which both callers check first. One bad login refuses the whole request, even if the others are
// good.
std::optional<std::vector<IdentityService::Login>> IdentityService::readLogins(
    const std::string& bodyText, std::optional<HttpResponse>& error) const {
    const auto body = nlohmann::json::parse(bodyText, nullptr, false);
    std::vector<Login> logins;
    const auto found = body.find("Logins");
    if (found == body.end() || found->is_null()) return logins;
    if (!found->is_object()) {
        error = idd::awsError("InvalidParameterException", "Logins must be a map");
        return std::nullopt;
    }
    // nlohmann::json keeps object keys sorted, so the logins come out in order of provider name
    // and not in the order the client wrote them. This decides which login counts as the first one
    // in getId and getCredentials.
    for (const auto& [provider, token] : found->items()) {
        const LoginProvider* match = nullptr;
        for (const auto& candidate : providers_) {
            if (candidate->name() == provider) match = candidate.get();
        }
        if (match == nullptr) {
            error = idd::awsError("NotAuthorizedException",
                                  "Invalid login token. Logins from this provider are not accepted.");
            return std::nullopt;
        }
        // A token that isn't a string takes the same path as one the provider rejects, so the
        // client sees the same reply for both.
        const auto subject = token.is_string() ? match->subjectFor(token.get<std::string>())
                                               : std::nullopt;
        if (!subject) {
            error = idd::awsError("NotAuthorizedException", "Invalid login token.");
            return std::nullopt;
        }
        logins.push_back({provider, *subject});
    }
    return logins;
}

// Returns the identity already tied to one of the logins, or creates a new one. Without logins
// there is nothing to look up, so each guest call creates another identity.
HttpResponse IdentityService::getId(const std::string& bodyText) {
    const auto body = nlohmann::json::parse(bodyText, nullptr, false);
    if (!body.is_object()) return idd::awsError("SerializationException", "the body is not JSON");
    if (body.value("IdentityPoolId", "") != settings_.poolId) {
        return idd::awsError("ResourceNotFoundException", "IdentityPool not found.");
    }
    std::optional<HttpResponse> error;
    const auto logins = readLogins(bodyText, error);
    if (!logins) return *error;
    if (logins->empty() && !settings_.allowUnauthenticated) {
        return idd::awsError("NotAuthorizedException",
                             "Unauthenticated access is not supported for this identity pool.");
    }
    std::string identityId;
    const std::int64_t now = clock_.nowSeconds();
    store_.transaction(
        [&](SqlTransaction& tx) {
            // Results captured from outside are reset at the start of the transaction body, so
            // running the body again can't carry over an earlier answer. The other transactions
            // here that fill captured results follow the same rule.
            identityId.clear();
            for (const Login& login : *logins) {
                const auto rows = tx.query(
                    "SELECT identity_id FROM identity_logins WHERE provider = $1 AND subject = $2",
                    {login.provider, login.subject});
                if (!rows.empty()) {
                    // The first login with a row decides the identity. Further logins in the
                    // request are not linked to it on this path.
                    identityId = sqlText(rows[0][0]);
                    return;
                }
            }
            identityId = idd::newIdentityId(settings_.region);
            tx.exec("INSERT INTO identities (identity_id, authenticated, created_at) "
                    "VALUES ($1, $2, $3)",
                    {identityId, static_cast<std::int64_t>(logins->empty() ? 0 : 1), now});
            for (const Login& login : *logins) {
                tx.exec("INSERT INTO identity_logins (provider, subject, identity_id) "
                        "VALUES ($1, $2, $3)",
                        {login.provider, login.subject, identityId});
            }
        },
        SqlStore::Isolation::Serializable);
    return idd::awsReply({{"IdentityId", identityId}});
}

// Runs inside the caller's transaction, so the credentials are stored together with any linking of
// logins done there, or not at all. The secret and the token leave in plain form only through the
// returned struct. An empty `login` marks guest credentials.
IssuedCredentials IdentityService::issue(SqlTransaction& tx, const std::string& identityId,
                                         const Login& login) {
    IssuedCredentials credentials;
    credentials.identityId = identityId;
    credentials.accessKeyId = "ASIA" + idd::randomText(16, idd::kBase32);
    credentials.secretKey = idd::randomText(40, idd::kBase64);
    credentials.sessionToken = idd::randomText(160, idd::kBase64);
    credentials.expiration = clock_.nowSeconds() + kCredentialSeconds;
    tx.exec("INSERT INTO identity_credentials (access_key_id, identity_id, provider, subject, "
            "sealed_secret, token_digest, expires_at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
            {credentials.accessKeyId, identityId, login.provider, login.subject,
             SqlBlob{sealer_.seal(credentials.secretKey, credentials.accessKeyId)},
             hexLower(sha256(credentials.sessionToken)), credentials.expiration});
    return credentials;
}

HttpResponse IdentityService::getCredentials(const std::string& bodyText) {
    const auto body = nlohmann::json::parse(bodyText, nullptr, false);
    if (!body.is_object()) return idd::awsError("SerializationException", "the body is not JSON");
    const std::string requested = body.value("IdentityId", "");
    if (requested.empty()) return idd::awsError("InvalidParameterException", "IdentityId is required");
    std::optional<HttpResponse> error;
    // An identity that is gone (its user deleted) is told before its logins are read: the
    // logins of a deleted user are no longer valid either, and the client must learn that the
    // identity itself no longer exists.
    bool known = false;
    store_.transaction(
        [&](SqlTransaction& tx) {
            known = !tx.query("SELECT 1 FROM identities WHERE identity_id = $1", {requested}).empty();
        },
        SqlStore::Isolation::ReadOnly);
    if (!known) return idd::awsError("ResourceNotFoundException", "Identity not found.");
    const auto logins = readLogins(bodyText, error);
    if (!logins) return *error;

    IssuedCredentials credentials;
    store_.transaction(
        [&](SqlTransaction& tx) {
            error.reset();
            // The identity is read again because it may have been deleted since the first
            // transaction ended. This read and the writes below share one serializable
            // transaction.
            const auto identity = tx.query(
                "SELECT authenticated FROM identities WHERE identity_id = $1", {requested});
            if (identity.empty()) {
                error = idd::awsError("ResourceNotFoundException", "Identity not found.");
                return;
            }
            // `answered` is the identity the credentials are for and may differ from the requested
            // one. `used` is the login recorded with them and stays empty for a guest.
            std::string answered = requested;
            Login used;
            if (sqlInt(identity[0][0]) != 0) {
                // An authenticated identity answers only to one of its own logins.
                bool own = false;
                for (const Login& login : *logins) {
                    const auto rows = tx.query(
                        "SELECT 1 FROM identity_logins WHERE provider = $1 AND subject = $2 AND "
                        "identity_id = $3",
                        {login.provider, login.subject, requested});
                    if (!rows.empty()) {
                        own = true;
                        used = login;
                        break;
                    }
                }
                // Sending no logins also ends here, since the loop then finds nothing: knowing the
                // id of an authenticated identity is not enough to get its credentials.
                if (!own) {
                    error = idd::awsError("NotAuthorizedException",
                                          "Access to Identity is forbidden.");
                    return;
                }
            } else if (!logins->empty()) {
                // An unauthenticated identity given a login: the login's own identity when it has
                // one, else this identity becomes the login's.
                used = logins->front();
                const auto owner = tx.query(
                    "SELECT identity_id FROM identity_logins WHERE provider = $1 AND subject = $2",
                    {used.provider, used.subject});
                if (!owner.empty()) {
                    // If guest G is requested with a login that belongs to identity A, the
                    // credentials and the IdentityId in the reply are A's, and G's own row stays
                    // as it is.
                    answered = sqlText(owner[0][0]);
                } else {
                    // From here on the identity counts as authenticated, so later requests for it
                    // must bring one of the logins linked below.
                    tx.exec("UPDATE identities SET authenticated = 1 WHERE identity_id = $1",
                            {requested});
                    for (const Login& login : *logins) {
                        tx.exec("INSERT INTO identity_logins (provider, subject, identity_id) "
                                "VALUES ($1, $2, $3)",
                                {login.provider, login.subject, requested});
                    }
                }
            } else if (!settings_.allowUnauthenticated) {
                error = idd::awsError("NotAuthorizedException",
                                      "Unauthenticated access is not supported for this identity "
                                      "pool.");
                return;
            }
            credentials = issue(tx, answered, used);
        },
        SqlStore::Isolation::Serializable);
    // Refusals inside the transaction body are carried out through `error`, because a return there
    // leaves only the lambda. `credentials` is filled only when `error` is empty.
    if (error) return *error;
    return idd::awsReply({{"IdentityId", credentials.identityId},
                          {"Credentials",
                           {{"AccessKeyId", credentials.accessKeyId},
                            {"SecretKey", credentials.secretKey},
                            {"SessionToken", credentials.sessionToken},
                            {"Expiration", credentials.expiration}}}});
}

// Looks in the cache first and then in the store, without holding the mutex during the query so
// that other lookups can go on. Expiry is not judged here: an expired credential is returned too,
// with its expiresAt for the caller to compare. Unknown keys are not cached, so each such lookup
// reaches the store.
std::optional<IssuedCredential> IdentityService::find(const std::string& accessKeyId) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(cacheMutex_);
        if (const auto cached = cache_.find(accessKeyId); cached != cache_.end()) {
            return cached->second;
        }
        // Taken under the same lock as the cache miss, so any clearing after this point shows up
        // as a different number below.
        generation = cacheGeneration_;
    }
    std::optional<IssuedCredential> found;
    store_.transaction([&](SqlTransaction& tx) {
        found.reset();
        const auto rows = tx.query(
            "SELECT identity_id, provider, subject, sealed_secret, token_digest, expires_at "
            "FROM identity_credentials WHERE access_key_id = $1",
            {accessKeyId});
        if (rows.empty()) return;
        const auto secret = sealer_.open(sqlBytes(rows[0][3]), accessKeyId);
        if (!secret) return;  // altered or sealed under another key: not ours
        IssuedCredential credential;
        credential.secretKey = *secret;
        credential.sessionTokenDigest = sqlText(rows[0][4]);
        credential.expiresAt = sqlInt(rows[0][5]);
        credential.caller = {sqlText(rows[0][0]), sqlText(rows[0][1]), sqlText(rows[0][2])};
        found = credential;
    });
    std::lock_guard lock(cacheMutex_);
    // Say the generation was 4 at the miss and expireAll made it 5 during the query: the row may
    // hold the old expiry, so it is returned for this call but not cached, and the next lookup
    // reads the store again.
    if (found && generation == cacheGeneration_) {
        // A full cache is emptied as a whole instead of evicting single entries. This loses
        // nothing, as dropped entries are loaded from the store again when needed.
        if (cache_.size() >= kMaxCachedCredentials) cache_.clear();
        cache_.emplace(accessKeyId, *found);
    }
    return found;
}

void IdentityService::expireAll(std::int64_t nowSeconds) {
    // The mutex is held across the update, so no lookup can hit or fill the cache between the
    // change in the store and the clearing. The order is mutex first, then store; code inside a
    // transaction must not take this mutex, or the two could wait on each other.
    std::lock_guard lock(cacheMutex_);
    store_.transaction([&](SqlTransaction& tx) {
        // Only later expiries are pulled back: with nowSeconds 1000, an expiry of 1500 becomes
        // 1000 and one of 900 stays.
        tx.exec("UPDATE identity_credentials SET expires_at = $1 WHERE expires_at > $1",
                {nowSeconds});
    });
    cache_.clear();
    ++cacheGeneration_;
}

}  // namespace orvc

namespace orvc {

// The service takes ownership. The provider list is read without a lock while requests are
// handled, so providers have to be added before serving starts.
void IdentityService::addLoginProvider(std::unique_ptr<LoginProvider> provider) {
    providers_.push_back(std::move(provider));
}

// nullopt can mean that no provider has this name or that the provider itself had no answer for
// the subject; callers can't tell these apart. accountOf works the same way.
std::optional<std::string> IdentityService::userNameOf(const std::string& provider,
                                                       const std::string& subject) const {
    for (const auto& candidate : providers_) {
        if (candidate->name() == provider) return candidate->userNameFor(subject);
    }
    return std::nullopt;
}

std::optional<LoginAccount> IdentityService::accountOf(const std::string& provider,
                                                      const std::string& subject) const {
    for (const auto& candidate : providers_) {
        if (candidate->name() == provider) return candidate->accountFor(subject);
    }
    return std::nullopt;
}

// Removes the whole identity behind a login, including its other logins and all its credentials,
// and returns its id, or nullopt if the login had none. The same login can come back later, but
// getId then creates a fresh identity with a new id.
std::optional<std::string> IdentityService::deleteIdentityOfLogin(const std::string& provider,
                                                                  const std::string& subject) {
    std::optional<std::string> deleted;
    // Held until the cache is cleared, as in expireAll, so that a deleted credential can't be
    // served from the cache once the store has dropped it.
    std::lock_guard lock(cacheMutex_);
    store_.transaction(
        [&](SqlTransaction& tx) {
            deleted.reset();
            const auto rows = tx.query(
                "SELECT identity_id FROM identity_logins WHERE provider = $1 AND subject = $2",
                {provider, subject});
            if (rows.empty()) return;
            const std::string identityId = sqlText(rows[0][0]);
            tx.exec("DELETE FROM identity_credentials WHERE identity_id = $1", {identityId});
            tx.exec("DELETE FROM identity_logins WHERE identity_id = $1", {identityId});
            tx.exec("DELETE FROM identities WHERE identity_id = $1", {identityId});
            deleted = identityId;
        },
        SqlStore::Isolation::Serializable);
    // Credentials of the identity may be cached: none of them may sign a call any more.
    cache_.clear();
    // Clearing alone would miss a find that read its row before the delete and has yet to store
    // it; the new generation makes it skip the cache.
    ++cacheGeneration_;
    return deleted;
}

}  // namespace orvc
