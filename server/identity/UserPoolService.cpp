/*
 * Answers the user pool's JSON operations: sign-up, password sign-in by SRP, authenticator codes,
 * changes of attributes and passwords, and the control routes for users and policy. registerWith
 * connects the routes, handle picks the operation from the target header, and the handlers check
 * the client's secret or the access token. State lives in SQL tables and changes inside
 * transactions: a thrown Refusal undoes the work, while a failure that has to be counted leaves
 * through a captured variable so that the transaction commits. Sign-in takes two or three
 * requests, and what the server must remember between them is sealed in a challenge row. Tokens
 * name a session row, so revoking that row stops them before they expire. The policy and the
 * outbox each have a mutex of their own.
 */
#include "server/identity/UserPoolService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <iostream>
#include <regex>
#include <stdexcept>

#include "server/common/ErrorReplies.h"
#include "server/identity/IdentityService.h"
#include "server/identity/UserPoolSrp.h"
#include "server/identity/UserPoolTotp.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace user_pool_detail {

using nlohmann::json;

// Adds the suffix itself, so callers pass the bare name: NotAuthorized goes out as
// NotAuthorizedException. The status is always 400, so a client can tell these errors apart only
// by name and message.
HttpResponse poolError(const std::string& name, const std::string& message) {
    return errorReply(ErrorShape::AwsJson, 400, name + "Exception", message);
}

HttpResponse poolReply(const json& body) {
    HttpResponse response;
    response.contentType = "application/x-amz-json-1.1";
    response.body = body.dump();
    return response;
}

// A refusal thrown inside a transaction: the transaction rolls back and the reply is the error.
struct Refusal {
    HttpResponse reply;
};
// Only for code that runs under handle, which is where a Refusal is caught. The noreturn mark
// tells the compiler that the lines after a failed check, such as the dereference in requireUser,
// are not reached.
[[noreturn]] void refuse(const std::string& name, const std::string& message) {
    throw Refusal{poolError(name, message)};
}

// A missing key and a value that is not a string both read as empty, so handlers test for empty
// and not for the type. A list item that is not an object has no keys to find and reads as empty
// too.
std::string text(const json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string value) {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
}

std::string uuid() { return randomUuid(); }

bool validEmail(const std::string& email) {
    static const std::regex pattern(R"([A-Za-z0-9_%+-][A-Za-z0-9._%+-]{0,63}@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)");
    return email.size() <= 254 && std::regex_match(email, pattern);
}

// A plus sign and 6 to 15 digits, without spaces or dashes: +12345 is refused, +123456 passes.
bool validPhone(const std::string& phone) {
    static const std::regex pattern(R"(\+[0-9]{6,15})");
    return std::regex_match(phone, pattern);
}

// Six digits from secure random bytes, without the bias of a plain modulo: values past the
// last whole million are drawn again.
std::string newCode() {
    // 2^32 is 4294967296, so the top 967296 values are redrawn, about one draw in 4440. If they
    // were kept, codes from 000000 to 967295 would come up slightly more often than the others.
    constexpr std::uint32_t kLimit = 4294000000u;  // 4294 * 10^6 <= 2^32
    for (;;) {
        unsigned char bytes[4];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random");
        const std::uint32_t value = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                                    (std::uint32_t(bytes[2]) << 8) | bytes[3];
        if (value >= kLimit) continue;
        std::string code = std::to_string(value % 1000000);
        // to_string drops leading zeros, so they are put back: a value of 1000042 leaves 42 and
        // becomes 000042.
        return std::string(6 - code.size(), '0') + code;
    }
}

// Ties the code to its user, purpose and attribute, so a code sent for sign-up does not match a
// password reset even if the digits are the same. sendCode stores this digest and takeCode
// computes it again, so a change in the fields or their order makes codes already sent useless.
std::string codeDigest(const std::string& userName, const std::string& kind,
                       const std::string& attribute, const std::string& code) {
    return hexLower(sha256(userName + "\n" + kind + "\n" + attribute + "\n" + code));
}

// What a code's delivery shows: the address with most of its local part hidden.
std::string maskedDestination(const std::string& destination) {
    const auto at = destination.find('@');
    if (at == std::string::npos) {
        return destination.size() <= 4 ? destination
                                       : "+*******" + destination.substr(destination.size() - 4);
    }
    return destination.substr(0, 1) + "***" + destination.substr(at);
}

// The outbox file of an address: the address lower-cased, any byte outside a safe set
// written as %XX, so that no address names another path.
std::string outboxFileName(const std::string& destination) {
    // A dot is kept only when something stands before it, so no name starts with one: ../a becomes
    // %2E.%2Fa.jsonl. The percent sign is outside the safe set and becomes %25, so an address that
    // contains %2F does not share a file with one that contains a slash.
    std::string name;
    for (unsigned char c : lower(destination)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' || c == '_' ||
            c == '-' || c == '+' || (c == '.' && !name.empty())) {
            name.push_back(static_cast<char>(c));
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    return name + ".jsonl";
}

// The sub has its own column and is not in the attributes JSON, so it is added by hand, in first
// place. Each stored value must be a string, because get throws on other types; that is why the
// verified flags are kept as the texts true and false.
json attributeList(const json& attributes, const std::string& sub) {
    json list = json::array({{{"Name", "sub"}, {"Value", sub}}});
    for (const auto& [name, value] : attributes.items()) {
        list.push_back({{"Name", name}, {"Value", value.get<std::string>()}});
    }
    return list;
}

// What users may set for themselves; signUp and updateUserAttributes refuse other names. The
// verified flags are left out on purpose: with them in the list a user could declare an address
// verified without a code.
constexpr const char* kAttributes[] = {"email", "name", "phone_number"};
// How old the password sign-in behind an access token may be when it turns the authenticator off.
constexpr std::int64_t kMfaOffSignInSeconds = 5 * 60;

bool settableAttribute(const std::string& name) {
    for (const char* known : kAttributes) {
        if (name == known) return true;
    }
    return false;
}

// One user as readUser decodes it. An empty sealed field stands for a NULL column, so it means
// that there is no secret. The password itself is not held, only the salt and the SRP verifier
// made from it.
struct UserRow {
    std::string userName;
    std::string sub;
    json attributes;
    std::string salt;
    std::string verifier;
    bool confirmed = false;
    std::string mfaSecretSealed;
    // Waits here between associateSoftwareToken and verifySoftwareToken. It is sealed under a
    // context of its own, so these bytes do not open as the active secret.
    std::string pendingSecretSealed;
    std::string mfaDevice;
    // Separate from having a secret: verifySoftwareToken stores the secret without setting this,
    // and setUserMfaPreference switches it. passwordVerifier asks for a code only when the flag is
    // set and a secret exists.
    bool mfaEnabled = false;
};

// readUser takes the columns by position, so a change of order here must be matched there. A new
// column is best added at the end, where it leaves the existing indexes alone.
constexpr const char* kUserColumns =
    "user_name, sub, attributes, salt, verifier, confirmed, mfa_secret, pending_secret, "
    "mfa_device, mfa_enabled";

// Matches user_name exactly, without lower-casing and without looking at the e-mail key. Callers
// pass a name that came from a row or from findUserName, or lower-case it first, as controlUser
// does.
std::optional<UserRow> readUser(SqlTransaction& tx, const std::string& userName) {
    const auto rows = tx.query(std::string("SELECT ") + kUserColumns +
                                   " FROM user_pool_users WHERE user_name = $1",
                               {userName});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    UserRow user;
    user.userName = sqlText(r[0]);
    user.sub = sqlText(r[1]);
    user.attributes = json::parse(sqlText(r[2]));
    user.salt = sqlText(r[3]);
    user.verifier = sqlText(r[4]);
    user.confirmed = sqlInt(r[5]) != 0;
    user.mfaSecretSealed = isNull(r[6]) ? "" : sqlBytes(r[6]);
    user.pendingSecretSealed = isNull(r[7]) ? "" : sqlBytes(r[7]);
    user.mfaDevice = sqlText(r[8]);
    user.mfaEnabled = sqlInt(r[9]) != 0;
    return user;
}

// Needed even after accessTokenUser has accepted a token, because that check ran in an earlier
// transaction and the user may have been deleted since. It refuses by throwing, so the caller's
// transaction is rolled back.
UserRow requireUser(SqlTransaction& tx, const std::string& userName) {
    auto user = readUser(tx, userName);
    if (!user) refuse("UserNotFound", "User does not exist.");
    return *user;
}

// A missing attribute reads as empty, so callers cannot tell it from one that is stored as an
// empty string.
std::string attr(const json& attributes, const char* name) {
    return attributes.value(name, std::string());
}

// Only the exact text true counts, so a missing flag is false.
bool flag(const json& attributes, const char* name) { return attr(attributes, name) == "true"; }

}  // namespace user_pool_detail

namespace upd = user_pool_detail;
using nlohmann::json;

// Starts from defaults for the keys that are missing, so an empty object is a valid policy: 8
// characters, no confirmation, 5 failures in 900 seconds, no clients. Errors of the JSON library,
// such as a text where a number belongs, are turned into std::invalid_argument, so callers have
// one exception type to handle.
UserPoolPolicy UserPoolPolicy::fromJson(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("the user pool's policy is not an object");
    UserPoolPolicy policy;
    try {
        policy.minimumPasswordLength = object.value("minimumPasswordLength", 8);
        policy.requireConfirmation = object.value("requireConfirmation", false);
        policy.passwordFailures = object.value("passwordFailures", 5);
        policy.passwordFailureWindowSeconds = object.value("passwordFailureWindowSeconds", 900);
        if (const auto clients = object.find("clients"); clients != object.end()) {
            for (const auto& client : *clients) {
                UserPoolClient made{client.at("clientId").get<std::string>(),
                                    client.value("clientSecret", "")};
                // A request without a ClientId reads as an empty id, so a client with an empty id
                // would match requests that name none. The exception is not a JSON one and passes
                // the handler below unchanged.
                if (made.clientId.empty()) throw std::invalid_argument("a client needs an id");
                policy.clients.push_back(made);
            }
        }
    } catch (const json::exception& error) {
        throw std::invalid_argument(std::string("the user pool's policy: ") + error.what());
    }
    // With a failure limit of 0 the test of count against limit would hold for a user without
    // failures, and nobody could sign in. With a window of 0 seconds a failure would drop out of
    // the count in the second it was recorded.
    if (policy.minimumPasswordLength < 6 || policy.passwordFailures < 1 ||
        policy.passwordFailureWindowSeconds < 1) {
        throw std::invalid_argument("the user pool's policy is out of range");
    }
    return policy;
}

// Parses without exceptions, so text that is not JSON comes back as a discarded value and gets the
// same error as JSON that is not an object. Settings without a userPool entry are valid and give a
// default-constructed policy.
UserPoolPolicy UserPoolPolicy::fromSettingsJson(const std::string& text) {
    const auto settings = json::parse(text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        throw std::invalid_argument("the settings are not a JSON object");
    }
    const auto found = settings.find("userPool");
    if (found == settings.end()) return {};
    return fromJson(*found);
}

UserPoolService::UserPoolService(SqlStore& store, const ServerClock& clock,
                                 UserPoolSettings settings, UserPoolPolicy policy,
                                 const std::filesystem::path& dataDir)
    : store_(store),
      clock_(clock),
      settings_(std::move(settings)),
      dataDir_(dataDir),
      sealer_(dataDir),
      tokens_(dataDir),
      policy_(std::move(policy)) {
    // Runs before the constructor returns, so the handlers can rely on the identity tables being
    // there.
    Migrator(store_).migrate("identity", identityMigrations(), clock_.nowSeconds());
}

// For region eu-west-1 and pool eu-west-1_Abc this gives
// cognito-idp.eu-west-1.amazonaws.com/eu-west-1_Abc. controlUser passes the same string to the
// identity service to name the login, so both sides must agree on it to the letter.
std::string UserPoolService::providerName() const {
    return "cognito-idp." + settings_.region + ".amazonaws.com/" + settings_.poolId;
}

// Written into each token and compared as a whole when a token comes back, so a change of region
// or pool id makes the tokens already issued invalid.
std::string UserPoolService::issuer() const { return "https://" + providerName(); }

// Returns a copy, because controlPolicy may replace the policy while requests are running. Two
// calls in one handler can therefore give different policies; code that needs a consistent view
// keeps one copy, as signUp does.
UserPoolPolicy UserPoolService::policy() const {
    std::lock_guard lock(policyMutex_);
    return policy_;
}

// The client from the settings comes first and has no secret, so a policy entry with the same id
// cannot add one to it. An empty id does not match the settings, even if they leave the client id
// empty.
std::optional<UserPoolClient> UserPoolService::findClient(const std::string& clientId) const {
    if (!clientId.empty() && clientId == settings_.clientId) return UserPoolClient{clientId, ""};
    // The loop holds a reference into the temporary policy, which keeps that copy alive until the
    // loop ends.
    for (const auto& client : policy().clients) {
        if (client.clientId == clientId) return client;
    }
    return std::nullopt;
}

// The handlers capture this, so the service must live as long as the server can call them. The
// identity service is optional: without it no login provider is added, and controlUser answers
// with a null identityId.
void UserPoolService::registerWith(CloudServer& server, IdentityService* identity) {
    identity_ = identity;
    if (identity_ != nullptr) identity_->addLoginProvider(std::make_unique<UserPoolLoginProvider>(*this));
    server.addTarget(kTargetPrefix, {"user-pool", "user-pool", ErrorShape::AwsJson, ""},
                     [this](HttpRequest& request) { return handle(request); });
    // The error type of an injected fault goes out as written, without the suffix that poolError
    // adds, and it may carry a status other than 400. Text that is not a JSON object falls back to
    // a plain internal error.
    server.setServiceFaultReply("user-pool", [](const std::string& errorJson) {
        const auto error = json::parse(errorJson, nullptr, false);
        if (!error.is_object()) return upd::poolError("InternalError", "injected");
        return errorReply(ErrorShape::AwsJson, error.value("status", 400),
                          error.value("__type", "InternalErrorException"),
                          error.value("message", "injected"));
    });
    // The path is that of issuer() followed by /.well-known/jwks.json, where verifiers of OpenID
    // Connect tokens commonly look for the signing keys.
    server.addRoute("GET", "/" + settings_.poolId + "/.well-known/jwks.json",
                    {"user-pool", "user-pool", ErrorShape::Gateway, ""},
                    [this](HttpRequest&) {
                        HttpResponse response;
                        response.body = tokens_.jwks().dump();
                        return response;
                    });
    server.addControlRoute("POST", "/identity/users",
                           [this](HttpRequest& request) { return controlCreateUser(request); });
    // POST and DELETE share one handler, which tells them apart by the method.
    server.addControlRoute("POST", "/identity/users/*",
                           [this](HttpRequest& request) { return controlUser(request); });
    server.addControlRoute("DELETE", "/identity/users/*",
                           [this](HttpRequest& request) { return controlUser(request); });
    server.addControlRoute("PUT", "/identity/policy",
                           [this](HttpRequest& request) { return controlPolicy(request); });
}

// Names are matched exactly, case included, against a table that is built once. A new operation
// needs an entry here to be reachable. The body is parsed before the name is looked up, so a
// malformed body gets the serialization error even when the operation does not exist.
HttpResponse UserPoolService::handle(HttpRequest& request) {
    static const std::vector<std::pair<std::string, Handler>> kOperations = {
        {"SignUp", &UserPoolService::signUp},
        {"ConfirmSignUp", &UserPoolService::confirmSignUp},
        {"ResendConfirmationCode", &UserPoolService::resendConfirmationCode},
        {"InitiateAuth", &UserPoolService::initiateAuth},
        {"RespondToAuthChallenge", &UserPoolService::respondToAuthChallenge},
        {"GetUser", &UserPoolService::getUser},
        {"UpdateUserAttributes", &UserPoolService::updateUserAttributes},
        {"GetUserAttributeVerificationCode", &UserPoolService::getUserAttributeVerificationCode},
        {"VerifyUserAttribute", &UserPoolService::verifyUserAttribute},
        {"ForgotPassword", &UserPoolService::forgotPassword},
        {"ConfirmForgotPassword", &UserPoolService::confirmForgotPassword},
        {"ChangePassword", &UserPoolService::changePassword},
        {"AssociateSoftwareToken", &UserPoolService::associateSoftwareToken},
        {"VerifySoftwareToken", &UserPoolService::verifySoftwareToken},
        {"SetUserMFAPreference", &UserPoolService::setUserMfaPreference},
        {"GlobalSignOut", &UserPoolService::globalSignOut},
        {"DeleteUser", &UserPoolService::deleteUser},
    };
    // The header must be at least as long as the prefix, because substr throws when the start lies
    // past the end; the route is registered under that prefix.
    const std::string operation =
        request.header("X-Amz-Target").substr(std::string(kTargetPrefix).size());
    const auto body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return upd::poolError("Serialization", "the body is not a JSON object");
    for (const auto& [name, handler] : kOperations) {
        if (name != operation) continue;
        // Catches refusals only. Other exceptions, such as a failed write to the outbox, pass on
        // to the server.
        try {
            return (this->*handler)(body);
        } catch (const upd::Refusal& refusal) {
            return refusal.reply;
        }
    }
    return upd::poolError("UnknownOperation", "no such operation");
}

// Returns an error reply, or nothing when the client may go on. The client argument is also filled
// when the secret check fails, so it is to be used only after nothing was returned.
std::optional<HttpResponse> UserPoolService::checkClient(const json& body,
                                                         const std::string& secretHash,
                                                         const std::string& userName,
                                                         UserPoolClient& client) const {
    const std::string clientId = upd::text(body, "ClientId");
    const auto found = findClient(clientId);
    if (!found) {
        return upd::poolError("ResourceNotFound",
                              "User pool client " + clientId + " does not exist.");
    }
    client = *found;
    if (client.clientSecret.empty()) return std::nullopt;  // a public client: nothing to check
    if (secretHash.empty()) {
        return upd::poolError("NotAuthorized", "Client " + clientId +
                                                   " is configured for secret but secret was "
                                                   "not received");
    }
    const std::string expected = base64Encode(hmacSha256(client.clientSecret, userName + clientId));
    // Compares in constant time, so the duration does not show how many leading characters of a
    // guess were right.
    if (!constantTimeEquals(expected, secretHash)) {
        return upd::poolError("NotAuthorized",
                              "Unable to verify secret hash for client " + clientId);
    }
    return std::nullopt;
}

// Accepts the user name or the current e-mail address in any letter case and returns the name as
// the row holds it, which is the key of the other tables. If the text is one user's name and
// another user's e-mail key, the ordering puts the owner of the name first.
std::optional<std::string> UserPoolService::findUserName(SqlTransaction& tx,
                                                         const std::string& name) const {
    const std::string key = upd::lower(name);
    const auto rows = tx.query(
        "SELECT user_name FROM user_pool_users WHERE user_name = $1 OR email_key = $1 "
        "ORDER BY CASE WHEN user_name = $1 THEN 0 ELSE 1 END",
        {key});
    if (rows.empty()) return std::nullopt;
    return sqlText(rows[0][0]);
}

// Returns the user name, or nothing with error filled in; callers rely on that when they
// dereference error. The token passes through four tests: its signature, its kind and issuer, its
// expiry, and a session that has not been revoked.
std::optional<std::string> UserPoolService::accessTokenUser(const json& body,
                                                            std::optional<HttpResponse>& error) const {
    const auto claims = tokens_.verify(upd::text(body, "AccessToken"));
    if (!claims || claims->value("token_use", "") != "access" ||
        claims->value("iss", "") != issuer()) {
        error = upd::poolError("NotAuthorized", "Invalid Access Token");
        return std::nullopt;
    }
    // A token is expired in the second that exp names. A missing exp reads as 0 and is refused as
    // well.
    if (claims->value("exp", std::int64_t{0}) <= clock_.nowSeconds()) {
        error = upd::poolError("NotAuthorized", "Access Token has expired");
        return std::nullopt;
    }
    std::optional<std::string> userName;
    store_.transaction(
        [&](SqlTransaction& tx) {
            userName.reset();
            // A valid signature is not enough: origin_jti must name a session that is not revoked.
            // Comparing sub as well ties the token to the account and not just to its name, since
            // createUser draws a new sub for each account.
            const auto rows = tx.query(
                "SELECT s.user_name FROM user_pool_sessions s JOIN user_pool_users u ON "
                "u.user_name = s.user_name WHERE s.session_id = $1 AND s.revoked = 0 AND "
                "u.sub = $2",
                {claims->value("origin_jti", ""), claims->value("sub", "")});
            if (!rows.empty()) userName = sqlText(rows[0][0]);
        },
        SqlStore::Isolation::ReadOnly);
    if (!userName) error = upd::poolError("NotAuthorized", "Access Token has been revoked");
    return userName;
}

// Gives the sub only for an unexpired id token of this issuer whose session is still live. Every
// refusal looks the same to the caller. An access token is turned away by token_use, although it
// is signed by the same tokens_ object.
std::optional<std::string> UserPoolService::subjectOfIdToken(const std::string& token) const {
    const auto claims = tokens_.verify(token);
    if (!claims || claims->value("token_use", "") != "id" ||
        claims->value("iss", "") != issuer() ||
        claims->value("exp", std::int64_t{0}) <= clock_.nowSeconds()) {
        return std::nullopt;
    }
    // The audience must still be a known client, so taking a client out of the policy also ends
    // the use of the id tokens issued to it.
    const auto aud = claims->find("aud");
    if (aud == claims->end() || !aud->is_string() || !findClient(aud->get<std::string>())) {
        return std::nullopt;
    }
    const std::string sub = claims->value("sub", "");
    bool live = false;
    store_.transaction(
        [&](SqlTransaction& tx) {
            live = !tx.query("SELECT 1 FROM user_pool_sessions s JOIN user_pool_users u ON "
                             "u.user_name = s.user_name WHERE s.session_id = $1 AND "
                             "s.revoked = 0 AND u.sub = $2",
                             {claims->value("origin_jti", ""), sub})
                        .empty();
        },
        SqlStore::Isolation::ReadOnly);
    if (!live || sub.empty()) return std::nullopt;
    return sub;
}

// Gives a name to show and not a key: for a federated user with an e-mail it returns that address,
// which differs from the row's user_name. Searching the key with rfind from position 0 is a test
// for the prefix.
std::optional<std::string> UserPoolService::userNameOfSubject(const std::string& sub) const {
    std::optional<std::string> userName;
    store_.transaction(
        [&](SqlTransaction& tx) {
            const auto rows = tx.query(
                "SELECT user_name, email_key, attributes FROM user_pool_users WHERE sub = $1", {sub});
            if (rows.empty()) {
                userName.reset();
                return;
            }
            userName = sqlText(rows[0][0]);
            // A federated user's name is its provider's id: its address is its e-mail.
            if (sqlText(rows[0][1]).rfind("federated:", 0) == 0) {
                const std::string email = upd::attr(json::parse(sqlText(rows[0][2])), "email");
                if (!email.empty()) userName = email;
            }
        },
        SqlStore::Isolation::ReadOnly);
    return userName;
}

// Collects what a login provider reports about a user, or nothing for an unknown sub.
std::optional<LoginAccount> UserPoolService::accountOfSubject(const std::string& sub) const {
    std::optional<LoginAccount> account;
    store_.transaction(
        [&](SqlTransaction& tx) {
            // Cleared at the start of the body, so that if the store runs it again, nothing from
            // the earlier run is left. Other transactions here reset their captured results for
            // the same reason.
            account.reset();
            const auto rows = tx.query(
                "SELECT user_name, attributes, mfa_enabled FROM user_pool_users WHERE sub = $1", {sub});
            if (rows.empty()) return;
            const json attributes = json::parse(sqlText(rows[0][1]));
            LoginAccount found;
            found.userName = sqlText(rows[0][0]);
            found.name = upd::attr(attributes, "name");
            found.email = upd::attr(attributes, "email");
            // Narrowed to the texts true and false, so a missing attribute comes out as false and
            // not as empty.
            found.emailVerified = upd::attr(attributes, "email_verified") == "true" ? "true" : "false";
            found.phoneNumber = upd::attr(attributes, "phone_number");
            if (sqlInt(rows[0][2]) != 0) found.mfa.push_back("SOFTWARE_TOKEN_MFA");
            account = std::move(found);
        },
        SqlStore::Isolation::ReadOnly);
    return account;
}

// Works in two modes. With withRefresh it ignores sessionId, starts a new session and returns a
// refresh token for it; without it sessionId must name an existing session, and no refresh token
// is returned. authTime is the moment of the password step and not of this call, which
// setUserMfaPreference depends on. The session row is written in the caller's transaction, so it
// stands or falls with the rest of the sign-in.
json UserPoolService::issueTokens(SqlTransaction& tx, const std::string& userName,
                                  const std::string& clientId, const std::string& sessionId,
                                  std::int64_t authTime, bool withRefresh,
                                  const std::string& scope, std::string* newSession) {
    const upd::UserRow user = upd::requireUser(tx, userName);
    const std::int64_t now = clock_.nowSeconds();
    std::string session = sessionId;
    std::string refreshToken;
    if (withRefresh) {
        session = upd::uuid();
        refreshToken = base64UrlEncode(randomBytes(32));
        // Only the digest of the refresh token is kept. The token itself leaves in this reply and
        // cannot be read back from the table; initiateAuth hashes what it receives and searches
        // for the digest.
        tx.exec("INSERT INTO user_pool_sessions (session_id, user_name, client_id, "
                "refresh_digest, auth_time, expires_at, revoked) VALUES ($1, $2, $3, $4, $5, $6, 0)",
                {session, userName, clientId, hexLower(sha256(refreshToken)), authTime,
                 now + kRefreshSeconds});
        if (newSession != nullptr) *newSession = session;
    }
    // The two tokens share this id and the session, while each has a jti of its own.
    const std::string eventId = upd::uuid();
    // origin_jti carries the session id, which accessTokenUser and subjectOfIdToken look up;
    // without it a token could not be revoked before it expires.
    json id = {{"sub", user.sub},
               {"email_verified", upd::flag(user.attributes, "email_verified")},
               {"iss", issuer()},
               {"cognito:username", user.userName},
               {"origin_jti", session},
               {"aud", clientId},
               {"event_id", eventId},
               {"token_use", "id"},
               {"auth_time", authTime},
               {"exp", now + kTokenSeconds},
               {"iat", now},
               {"jti", upd::uuid()},
               {"email", upd::attr(user.attributes, "email")}};
    if (user.attributes.contains("name")) id["name"] = upd::attr(user.attributes, "name");
    // A federated user's id token names its provider identities, as its attributes do.
    if (user.attributes.contains("identities")) {
        // The attribute holds JSON as text, like the other attribute values. It is parsed without
        // exceptions, and unless it is a list the claim is left out and the sign-in goes on.
        const auto identities = json::parse(upd::attr(user.attributes, "identities"), nullptr, false);
        if (identities.is_array()) id["identities"] = identities;
    }
    // Both phone claims depend on the attribute being there, whereas the e-mail claims are always
    // written, as empty and false when nothing is stored.
    if (user.attributes.contains("phone_number")) {
        id["phone_number"] = upd::attr(user.attributes, "phone_number");
        id["phone_number_verified"] = upd::flag(user.attributes, "phone_number_verified");
    }
    const json access = {{"sub", user.sub},
                         {"iss", issuer()},
                         {"client_id", clientId},
                         {"origin_jti", session},
                         {"event_id", eventId},
                         {"token_use", "access"},
                         {"scope", scope},
                         {"auth_time", authTime},
                         {"exp", now + kTokenSeconds},
                         {"iat", now},
                         {"jti", upd::uuid()},
                         {"username", user.userName}};
    json result = {{"AccessToken", tokens_.sign(access)},
                   {"ExpiresIn", kTokenSeconds},
                   {"IdToken", tokens_.sign(id)},
                   {"TokenType", "Bearer"}};
    // After a refresh the key is absent, which tells the client to keep using the refresh token it
    // has.
    if (withRefresh) result["RefreshToken"] = refreshToken;
    return result;
}

// Delivers a code by appending one JSON line to the file of its address. Failures are thrown and
// pass through sendCode, so no reply claims a delivery that did not happen.
void UserPoolService::writeOutbox(const json& entry, const std::string& destination) {
    const auto folder = dataDir_ / "outbox";
    const std::string file = upd::outboxFileName(destination);
    // Held until the end, so threads of this process create the folder and append their lines one
    // after another.
    std::lock_guard lock(outboxMutex_);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::string line = entry.dump() + "\n";
    // O_APPEND puts the line at the current end of the file, O_NOFOLLOW makes the open fail if the
    // name is a symbolic link, and O_CLOEXEC keeps the descriptor out of programs started later.
    // The mode applies only when the file is created.
    const int fd = ::open((folder / file).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error("cannot open the outbox of " + destination);
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    // A short write counts as a failure too, since part of a line is not usable JSON.
    if (written != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("cannot write the outbox of " + destination);
    }
    // The code itself stays in the outbox; standard error only says where to look.
    std::cerr << "orvane-cloud: user pool: a " << entry.value("kind", "") << " code for "
              << destination << " is in outbox/" << file << std::endl;
}

// Makes a code, records its digest and writes the plain code to the outbox. When the address has
// had too many codes, error is set and the return value is a null JSON, so callers must look at
// error first.
json UserPoolService::sendCode(SqlTransaction& tx, const std::string& userName,
                               const std::string& kind, const std::string& attribute,
                               const std::string& destination, std::int64_t lifetime,
                               std::optional<HttpResponse>& error) {
    const std::int64_t now = clock_.nowSeconds();
    // The limit belongs to the lower-cased address and not to the user, so codes for sign-up,
    // reset and attributes count together, and different spellings do not get a count of their
    // own.
    const std::string key = upd::lower(destination);
    const auto sent = tx.query(
        "SELECT COUNT(*) FROM user_pool_sends WHERE destination = $1 AND sent_at > $2",
        {key, now - 3600});
    // Counts the sends of the last 3600 seconds that are already recorded, so exactly
    // kSendsPerHour codes can go to an address in that time and the next is refused.
    if (sqlInt(sent[0][0]) >= kSendsPerHour) {
        error = upd::poolError("LimitExceeded", "Attempt limit exceeded, please try after some time.");
        return {};
    }
    const std::string code = upd::newCode();
    // Leaves one valid code for each user, kind and attribute. Asking again ends the earlier code
    // and starts the count of wrong tries at 0.
    tx.exec("DELETE FROM user_pool_codes WHERE user_name = $1 AND kind = $2 AND attribute = $3",
            {userName, kind, attribute});
    tx.exec("INSERT INTO user_pool_codes (user_name, kind, attribute, code_digest, expires_at, "
            "tries) VALUES ($1, $2, $3, $4, $5, 0)",
            {userName, kind, attribute, upd::codeDigest(userName, kind, attribute, code),
             now + lifetime});
    // These rows lie outside the hour that the query above counts, so dropping them changes no
    // limit and keeps the table small. It covers all addresses, not just this one.
    tx.exec("DELETE FROM user_pool_sends WHERE sent_at <= $1", {now - 3600});
    tx.exec("INSERT INTO user_pool_sends (destination, sent_at) VALUES ($1, $2)", {key, now});
    writeOutbox({{"time", now},
                 {"kind", kind},
                 {"attribute", attribute},
                 {"destination", destination},
                 {"code", code}},
                destination);
    return {{"Destination", upd::maskedDestination(destination)},
            {"DeliveryMedium", attribute == "phone_number" ? "SMS" : "EMAIL"},
            {"AttributeName", attribute}};
}

// Returns nothing when the code is right, and has then used it up. A wrong code comes back as an
// error and is not thrown, because a throw would undo the raised count of tries. Callers must
// therefore let their transaction end normally and reply after it.
std::optional<HttpResponse> UserPoolService::takeCode(SqlTransaction& tx,
                                                      const std::string& userName,
                                                      const std::string& kind,
                                                      const std::string& attribute,
                                                      const std::string& code) {
    const auto rows = tx.query(
        "SELECT code_digest, expires_at, tries FROM user_pool_codes WHERE user_name = $1 AND "
        "kind = $2 AND attribute = $3",
        {userName, kind, attribute});
    const SqlParams key = {userName, kind, attribute};
    // A missing code and an expired one get the same answer. The code is already expired in the
    // second that expires_at names.
    if (rows.empty() || sqlInt(rows[0][1]) <= clock_.nowSeconds()) {
        return upd::poolError("ExpiredCode", "Invalid code provided, please request a code again.");
    }
    if (!constantTimeEquals(sqlText(rows[0][0]), upd::codeDigest(userName, kind, attribute, code))) {
        // The stored count does not include the present try, hence the plus one. If kCodeTries
        // were 3, the first two wrong codes would raise tries to 1 and 2, and the third would
        // delete the row; after that even the right code is answered as expired.
        if (sqlInt(rows[0][2]) + 1 >= kCodeTries) {
            tx.exec("DELETE FROM user_pool_codes WHERE user_name = $1 AND kind = $2 AND "
                    "attribute = $3",
                    key);
        } else {
            tx.exec("UPDATE user_pool_codes SET tries = tries + 1 WHERE user_name = $1 AND "
                    "kind = $2 AND attribute = $3",
                    key);
        }
        return upd::poolError("CodeMismatch", "Invalid verification code provided, please try again.");
    }
    // The code goes in the same transaction as the change it allows, so it works once, and it is
    // not lost if that change fails.
    tx.exec("DELETE FROM user_pool_codes WHERE user_name = $1 AND kind = $2 AND attribute = $3",
            key);
    return std::nullopt;
}

// Marks the rows and does not delete them. The refresh flow and both token checks ask for revoked
// = 0, so this also stops tokens whose own expiry is still ahead.
void UserPoolService::revokeSessions(SqlTransaction& tx, const std::string& userName) {
    tx.exec("UPDATE user_pool_sessions SET revoked = 1 WHERE user_name = $1", {userName});
}

// Deletes the dependent rows first and the user last. user_pool_sends is left alone: it is keyed
// by address, so deleting an account and signing up again does not start a new hourly allowance of
// codes.
void UserPoolService::removeUser(SqlTransaction& tx, const std::string& userName) {
    for (const char* table : {"user_pool_sessions", "user_pool_codes", "user_pool_failures",
                              "user_pool_challenges"}) {
        // A table name cannot be an SQL parameter, so it is joined into the text; the names come
        // from the fixed list above.
        tx.exec(std::string("DELETE FROM ") + table + " WHERE user_name = $1", {userName});
    }
    tx.exec("DELETE FROM user_pool_users WHERE user_name = $1", {userName});
}

// Returns whether there was such a user. It changes only the pool's own tables, unlike
// controlUser, which also asks the identity service to delete the identity of the login.
bool UserPoolService::removeUserOfSubject(const std::string& sub) {
    bool removed = false;
    store_.transaction([&](SqlTransaction& tx) {
        const auto rows = tx.query("SELECT user_name FROM user_pool_users WHERE sub = $1", {sub});
        removed = !rows.empty();
        if (removed) removeUser(tx, sqlText(rows[0][0]));
    });
    return removed;
}

// --- sign-up ---------------------------------------------------------------------------------

std::string UserPoolService::createUser(const ControlUser& made, std::optional<HttpResponse>& error) {
    // The lower-cased address becomes the user name, the e-mail key and the name hashed into the
    // password verifier. The email attribute keeps the spelling that was given.
    const std::string userName = upd::lower(made.email);
    if (!upd::validEmail(made.email)) {
        error = upd::poolError("InvalidParameter", "Username should be an email.");
        return {};
    }
    // Counts bytes and not characters, so a letter outside ASCII counts as two or more in UTF-8.
    if (static_cast<int>(made.password.size()) < policy().minimumPasswordLength) {
        error = upd::poolError("InvalidPassword",
                               "Password did not conform with policy: Password not long enough");
        return {};
    }
    if (!made.phoneNumber.empty() && !upd::validPhone(made.phoneNumber)) {
        error = upd::poolError("InvalidParameter", "Invalid phone number format.");
        return {};
    }
    std::string sealedSecret;
    if (!made.authenticatorSecret.empty()) {
        const auto secret = totp::base32Decode(made.authenticatorSecret);
        // Ten bytes are 80 bits, or 16 base32 characters; shorter secrets are refused with the
        // same message as text that is not base32.
        if (!secret || secret->size() < 10) {
            error = upd::poolError("InvalidParameter", "the authenticator secret is not base32");
            return {};
        }
        // The context contains the user name, so the sealed bytes open only for this user.
        // softwareTokenMfa builds the same context to read them.
        sealedSecret = sealer_.seal(*secret, "mfa:" + userName);
    }
    json attributes = {{"email", made.email},
                       {"email_verified", made.emailVerified ? "true" : "false"}};
    if (!made.name.empty()) attributes["name"] = made.name;
    if (!made.phoneNumber.empty()) {
        attributes["phone_number"] = made.phoneNumber;
        attributes["phone_number_verified"] = "false";
    }
    // The verifier is computed from the part of the pool id after the underscore: eu-west-1_Abc
    // gives Abc. An id without one is used whole, because npos + 1 wraps to 0. The sign-in and
    // password code cuts the id in the same way, and all of them must agree or correct passwords
    // would fail.
    const std::string salt = srp::newSaltHex();
    const std::string verifier =
        srp::verifierHex(salt, settings_.poolId.substr(settings_.poolId.find('_') + 1), userName,
                         made.password);
    const std::string sub = upd::uuid();
    const std::int64_t now = clock_.nowSeconds();
    bool taken = false;
    store_.transaction([&](SqlTransaction& tx) {
        // The search and the insert share a transaction. Both columns are searched, because the
        // new address may be the name of one user or the present e-mail of another who has changed
        // theirs.
        taken = !tx.query("SELECT 1 FROM user_pool_users WHERE user_name = $1 OR email_key = $1",
                          {userName})
                     .empty();
        if (taken) return;
        // The first parameter fills both user_name and email_key. last_totp_step starts at -1,
        // below any real time step, so the first authenticator code can be accepted. A secret
        // given at creation is active at once, with mfa_enabled set to 1.
        tx.exec("INSERT INTO user_pool_users (user_name, sub, email_key, attributes, salt, "
                "verifier, confirmed, mfa_secret, pending_secret, mfa_device, mfa_enabled, "
                "last_totp_step, created_at, updated_at) VALUES ($1, $2, $1, $3, $4, $5, 1, $6, "
                "NULL, '', $7, -1, $8, $8)",
                {userName, sub, attributes.dump(), salt, verifier,
                 sealedSecret.empty() ? SqlValue(nullptr) : SqlValue(SqlBlob{sealedSecret}),
                 static_cast<std::int64_t>(sealedSecret.empty() ? 0 : 1), now});
    });
    if (taken) {
        error = upd::poolError("UsernameExists", "An account with the given email already exists.");
        return {};
    }
    return sub;
}

// Checks the client with the name as it was sent, gathers the attributes and leaves the checks of
// address, password and phone to createUser. A name that appears twice in the list keeps its last
// value.
HttpResponse UserPoolService::signUp(const json& body) {
    const std::string given = upd::text(body, "Username");
    UserPoolClient client;
    if (auto error = checkClient(body, upd::text(body, "SecretHash"), given, client)) return *error;
    const std::string password = upd::text(body, "Password");
    json attributes = json::object();
    if (const auto list = body.find("UserAttributes"); list != body.end()) {
        if (!list->is_array()) return upd::poolError("InvalidParameter", "UserAttributes must be a list");
        for (const auto& item : *list) {
            const std::string name = upd::text(item, "Name");
            if (!upd::settableAttribute(name)) {
                return upd::poolError("InvalidParameter",
                                      "Attribute does not exist in the schema: " + name);
            }
            attributes[name] = upd::text(item, "Value");
        }
    }
    // Without an email attribute the user name serves as the address. With one, the two may differ
    // in letter case only, and the spelling of the attribute is the one stored.
    const std::string email = attributes.value("email", given);
    if (upd::lower(email) != upd::lower(given)) {
        return upd::poolError("InvalidParameter", "The email attribute must be the user name.");
    }
    // Caught ahead of the length check in createUser, so a missing password gets an error of its
    // own.
    if (password.empty()) {
        return upd::poolError("InvalidParameter", "1 validation error detected: Value at 'password' "
                                                  "failed to satisfy constraint: Member must not "
                                                  "be null");
    }
    // One copy serves the rest of the call, so the UserConfirmed flag in the reply and the branch
    // that sends the code agree even if controlPolicy replaces the policy meanwhile.
    const UserPoolPolicy rules = policy();
    ControlUser made;
    made.email = email;
    made.name = attributes.value("name", "");
    made.phoneNumber = attributes.value("phone_number", "");
    made.password = password;
    std::optional<HttpResponse> error;
    const std::string sub = createUser(made, error);
    if (error) return *error;
    const std::string userName = upd::lower(email);
    json reply = {{"UserConfirmed", !rules.requireConfirmation}, {"UserSub", sub}};
    if (rules.requireConfirmation) {
        store_.transaction([&](SqlTransaction& tx) {
            error.reset();
            tx.exec("UPDATE user_pool_users SET confirmed = 0 WHERE user_name = $1", {userName});
            reply["CodeDeliveryDetails"] =
                sendCode(tx, userName, "signup", "email", email, kSignUpCodeSeconds, error);
            // Going over the send limit does not fail the sign-up: the account stays, unconfirmed,
            // and the reply has no delivery details. resendConfirmationCode can ask for a code
            // later.
            if (error) reply.erase("CodeDeliveryDetails");
        });
    }
    return upd::poolReply(reply);
}

// Uses the code from signUp or resendConfirmationCode. Unknown and already confirmed users are
// refused by a throw, since nothing needs to be kept; a wrong code is passed out in error so that
// its try is counted.
HttpResponse UserPoolService::confirmSignUp(const json& body) {
    const std::string given = upd::text(body, "Username");
    UserPoolClient client;
    if (auto error = checkClient(body, upd::text(body, "SecretHash"), given, client)) return *error;
    std::optional<HttpResponse> error;
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        const auto userName = findUserName(tx, given);
        if (!userName) upd::refuse("UserNotFound", "Username/client id combination not found.");
        const upd::UserRow user = upd::requireUser(tx, *userName);
        // Tested before the code, so a repeated confirmation reports the status and not an expired
        // code.
        if (user.confirmed) {
            upd::refuse("NotAuthorized", "User cannot be confirmed. Current status is CONFIRMED");
        }
        error = takeCode(tx, *userName, "signup", "email", upd::text(body, "ConfirmationCode"));
        if (!error) tx.exec("UPDATE user_pool_users SET confirmed = 1 WHERE user_name = $1", {*userName});
    });
    if (error) return *error;
    return upd::poolReply(json::object());
}

HttpResponse UserPoolService::resendConfirmationCode(const json& body) {
    const std::string given = upd::text(body, "Username");
    UserPoolClient client;
    if (auto error = checkClient(body, upd::text(body, "SecretHash"), given, client)) return *error;
    std::optional<HttpResponse> error;
    json details;
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        const auto userName = findUserName(tx, given);
        if (!userName) upd::refuse("UserNotFound", "Username/client id combination not found.");
        const upd::UserRow user = upd::requireUser(tx, *userName);
        if (user.confirmed) upd::refuse("InvalidParameter", "User is already confirmed.");
        // Goes to the stored address and not to the name in the request. It has the same kind and
        // attribute as the code from signUp, which it replaces.
        details = sendCode(tx, *userName, "signup", "email", upd::attr(user.attributes, "email"),
                           kSignUpCodeSeconds, error);
    });
    if (error) return *error;
    return upd::poolReply({{"CodeDeliveryDetails", details}});
}

// --- sign-in ---------------------------------------------------------------------------------

HttpResponse UserPoolService::initiateAuth(const json& body) {
    const std::string flow = upd::text(body, "AuthFlow");
    const json parameters = body.value("AuthParameters", json::object());
    if (!parameters.is_object()) return upd::poolError("InvalidParameter", "AuthParameters must be a map");
    const std::string poolName = settings_.poolId.substr(settings_.poolId.find('_') + 1);
    // The first half of an SRP sign-in: the client sends its public value, and the server answers
    // with the salt, its own public value and a secret block. The password is not sent in either
    // direction; passwordVerifier checks the proof in the next request.
    if (flow == "USER_SRP_AUTH") {
        const std::string given = upd::text(parameters, "USERNAME");
        UserPoolClient client;
        if (auto error = checkClient(body, upd::text(parameters, "SECRET_HASH"), given, client)) {
            return *error;
        }
        const std::string aPublic = upd::lower(upd::text(parameters, "SRP_A"));
        // The tests of length and alphabet come first, so srp::acceptablePublic is handed nothing
        // but non-empty lower-case hex. The limit of 1024 digits is 4096 bits.
        if (aPublic.empty() || aPublic.size() > 1024 ||
            aPublic.find_first_not_of("0123456789abcdef") != std::string::npos ||
            !srp::acceptablePublic(aPublic)) {
            return upd::poolError("InvalidParameter", "SRP_A is not valid");
        }
        json reply;
        store_.transaction([&](SqlTransaction& tx) {
            const auto userName = findUserName(tx, given);
            if (!userName) upd::refuse("UserNotFound", "User does not exist.");
            const upd::UserRow user = upd::requireUser(tx, *userName);
            if (!user.confirmed) upd::refuse("UserNotConfirmed", "User is not confirmed.");
            const std::int64_t now = clock_.nowSeconds();
            const auto failures = tx.query(
                "SELECT COUNT(*) FROM user_pool_failures WHERE user_name = $1 AND failed_at > $2",
                {*userName, now - policy().passwordFailureWindowSeconds});
            // There is no stored lock, only a count over a sliding window. With 5 failures in 900
            // seconds allowed, the sixth attempt is refused until the oldest of the five has left
            // the window.
            if (sqlInt(failures[0][0]) >= policy().passwordFailures) {
                upd::refuse("NotAuthorized", "Password attempts exceeded");
            }
            const srp::ServerStep step = srp::serverStep(user.verifier);
            // The client gets the random block and the table gets its digest as the row's key.
            // passwordVerifier hashes the block it is sent to find the row, so an answer needs the
            // block itself.
            const std::string secretBlock = randomBytes(64);
            const std::string challengeId = hexLower(sha256(secretBlock));
            // The private value b must survive until the next request, so the state is sealed
            // before it is stored. The challenge id is part of the context, so sealed state moved
            // to another row would not open.
            const json state = {{"b", step.privateHex}, {"B", step.publicHex}, {"A", aPublic}};
            // Removes expired challenges of all users; nothing else deletes the ones that were
            // never answered.
            tx.exec("DELETE FROM user_pool_challenges WHERE expires_at <= $1", {now});
            tx.exec("INSERT INTO user_pool_challenges (challenge_id, kind, user_name, client_id, "
                    "sealed_state, tries, expires_at) VALUES ($1, 'srp', $2, $3, $4, 0, $5)",
                    {challengeId, *userName, client.clientId,
                     SqlBlob{sealer_.seal(state.dump(), "srp:" + challengeId)},
                     now + kChallengeSeconds});
            // USER_ID_FOR_SRP is the stored user name, and the client has to compute with it.
            // After a sign-in by a changed e-mail address it differs from the name that was typed.
            reply = {{"ChallengeName", "PASSWORD_VERIFIER"},
                     {"ChallengeParameters",
                      {{"SALT", user.salt},
                       {"SRP_B", step.publicHex},
                       {"SECRET_BLOCK", base64Encode(secretBlock)},
                       {"USER_ID_FOR_SRP", *userName},
                       {"USERNAME", *userName}}}};
        });
        return upd::poolReply(reply);
    }
    if (flow == "REFRESH_TOKEN_AUTH" || flow == "REFRESH_TOKEN") {
        const std::string refreshToken = upd::text(parameters, "REFRESH_TOKEN");
        json reply;
        store_.transaction([&](SqlTransaction& tx) {
            const auto rows = tx.query(
                "SELECT session_id, user_name, client_id, auth_time FROM user_pool_sessions "
                "WHERE refresh_digest = $1 AND revoked = 0 AND expires_at > $2",
                {hexLower(sha256(refreshToken)), clock_.nowSeconds()});
            // An empty token is hashed like any other text, so it is refused explicitly and does
            // not depend on the lookup finding nothing.
            if (rows.empty() || refreshToken.empty()) {
                upd::refuse("NotAuthorized", "Invalid Refresh Token");
            }
            const std::string userName = sqlText(rows[0][1]);
            UserPoolClient client;
            // The user name comes from the session found above, so the secret hash is checked
            // against the stored name. That is why this check follows the lookup here, while the
            // other flows do it first.
            if (auto error = checkClient(body, upd::text(parameters, "SECRET_HASH"), userName, client)) {
                throw upd::Refusal{*error};
            }
            // A refresh token works only for the client that it was issued to.
            if (client.clientId != sqlText(rows[0][2])) upd::refuse("NotAuthorized", "Invalid Refresh Token");
            // Keeps the session and its auth_time, so a refresh does not count as a new password
            // sign-in, and no new refresh token is made.
            reply = {{"ChallengeParameters", json::object()},
                     {"AuthenticationResult",
                      issueTokens(tx, userName, client.clientId, sqlText(rows[0][0]),
                                  sqlInt(rows[0][3]), false)}};
        });
        return upd::poolReply(reply);
    }
    return upd::poolError("InvalidParameter", "Unsupported AuthFlow " + flow);
}

// ClientId stands at the top level of the body, but the secret hash and the user name are among
// the challenge responses. Both kinds of answer pass through this client check before they are
// told apart.
HttpResponse UserPoolService::respondToAuthChallenge(const json& body) {
    const std::string challenge = upd::text(body, "ChallengeName");
    const json responses = body.value("ChallengeResponses", json::object());
    if (!responses.is_object()) return upd::poolError("InvalidParameter", "ChallengeResponses must be a map");
    UserPoolClient client;
    if (auto error = checkClient(body, upd::text(responses, "SECRET_HASH"),
                                 upd::text(responses, "USERNAME"), client)) {
        return *error;
    }
    if (challenge == "PASSWORD_VERIFIER") return passwordVerifier(body, client);
    if (challenge == "SOFTWARE_TOKEN_MFA") return softwareTokenMfa(body, client);
    return upd::poolError("InvalidParameter", "Unsupported ChallengeName " + challenge);
}

// The second half of an SRP sign-in. It ends in tokens, in a further challenge when the
// authenticator is on, or in an error. A wrong signature leaves through the failed flag and not
// through refuse, because a throw would undo the failure row that the password limit counts.
HttpResponse UserPoolService::passwordVerifier(const json& body, const UserPoolClient& client) {
    const json& responses = body["ChallengeResponses"];
    const auto secretBlock = base64Decode(upd::text(responses, "PASSWORD_CLAIM_SECRET_BLOCK"));
    if (!secretBlock || secretBlock->empty()) {
        return upd::poolError("NotAuthorized", "Incorrect username or password.");
    }
    const std::string challengeId = hexLower(sha256(*secretBlock));
    const std::string poolName = settings_.poolId.substr(settings_.poolId.find('_') + 1);
    const std::int64_t now = clock_.nowSeconds();
    json reply;
    bool failed = false;
    std::string failedUser;
    store_.transaction([&](SqlTransaction& tx) {
        failed = false;
        const auto rows = tx.query(
            "SELECT user_name, client_id, sealed_state, expires_at FROM user_pool_challenges "
            "WHERE challenge_id = $1 AND kind = 'srp'",
            {challengeId});
        // The client that started the sign-in must also finish it. An unknown block, an expired
        // challenge and a foreign client get the same message as a wrong password.
        if (rows.empty() || sqlInt(rows[0][3]) <= now || sqlText(rows[0][1]) != client.clientId) {
            upd::refuse("NotAuthorized", "Incorrect username or password.");
        }
        const std::string userName = sqlText(rows[0][0]);
        // One answer a challenge, right or wrong.
        tx.exec("DELETE FROM user_pool_challenges WHERE challenge_id = $1", {challengeId});
        // The client may answer with the user name or the e-mail address, so the name is resolved
        // before it is compared with the challenge's user.
        const auto given = findUserName(tx, upd::text(responses, "USERNAME"));
        if (!given || *given != userName) upd::refuse("NotAuthorized", "Incorrect username or password.");
        // Counted again although initiateAuth has done so: several challenges can be open at once,
        // and without this check each of them would allow one more guess past the limit.
        const auto failures = tx.query(
            "SELECT COUNT(*) FROM user_pool_failures WHERE user_name = $1 AND failed_at > $2",
            {userName, now - policy().passwordFailureWindowSeconds});
        if (sqlInt(failures[0][0]) >= policy().passwordFailures) {
            upd::refuse("NotAuthorized", "Password attempts exceeded");
        }
        const upd::UserRow user = upd::requireUser(tx, userName);
        // The context has to be built exactly as initiateAuth built it, or the state does not
        // open.
        const auto stateText = sealer_.open(sqlBytes(rows[0][2]), "srp:" + challengeId);
        if (!stateText) upd::refuse("NotAuthorized", "Incorrect username or password.");
        const json state = json::parse(*stateText);
        const std::string timestamp = upd::text(responses, "TIMESTAMP");
        const auto when = srp::parseClaimTimestamp(timestamp);
        // The client's clock may be off by kClaimSkewSeconds in either direction, limits included.
        // The original text is kept beside the parsed time because the signature covers the text.
        if (!when || *when < now - kClaimSkewSeconds || *when > now + kClaimSkewSeconds) {
            upd::refuse("NotAuthorized", "Incorrect username or password.");
        }
        const srp::ServerStep step{state["b"].get<std::string>(), state["B"].get<std::string>()};
        const std::string aPublic = state["A"].get<std::string>();
        const auto secret = srp::serverSecretHex(aPublic, user.verifier, step);
        bool good = false;
        // Without a shared secret good stays false, so the attempt is recorded as a failure like a
        // wrong password.
        if (secret) {
            const std::string key =
                srp::sessionKey(*secret, srp::scrambleHex(aPublic, step.publicHex));
            // Computes the signature that a client with the right password would send, over the
            // pool name, the stored user name, the secret block and the timestamp. The two can
            // agree only if both sides reached the same session key.
            const std::string expected =
                srp::claimSignature(key, poolName, userName, *secretBlock, timestamp);
            good = constantTimeEquals(expected, upd::text(responses, "PASSWORD_CLAIM_SIGNATURE"));
        }
        if (!good) {
            // Recorded in this transaction, which then commits: the refusal is the reply.
            tx.exec("INSERT INTO user_pool_failures (user_name, failed_at) VALUES ($1, $2)",
                    {userName, now});
            failed = true;
            failedUser = userName;
            return;
        }
        // A right password clears the count at once, even when an authenticator code is still to
        // come; wrong codes are counted on the challenge row instead.
        tx.exec("DELETE FROM user_pool_failures WHERE user_name = $1", {userName});
        if (user.mfaEnabled && !user.mfaSecretSealed.empty()) {
            const std::string session = base64UrlEncode(randomBytes(48));
            // As with the secret block, the client holds the random text and the table only its
            // digest.
            const std::string id = hexLower(sha256(session));
            // The time of the password step is sealed into the challenge, so the tokens issued
            // after the code carry that time as auth_time.
            tx.exec("INSERT INTO user_pool_challenges (challenge_id, kind, user_name, client_id, "
                    "sealed_state, tries, expires_at) VALUES ($1, 'mfa', $2, $3, $4, 0, $5)",
                    {id, userName, client.clientId,
                     SqlBlob{sealer_.seal(json{{"authTime", now}}.dump(), "mfa:" + id)},
                     now + kChallengeSeconds});
            reply = {{"ChallengeName", "SOFTWARE_TOKEN_MFA"},
                     {"ChallengeParameters", json::object()},
                     {"Session", session}};
            return;
        }
        // The session id is empty because issueTokens makes a new one when a refresh token is
        // wanted.
        reply = {{"ChallengeParameters", json::object()},
                 {"AuthenticationResult", issueTokens(tx, userName, client.clientId, "", now, true)}};
    });
    if (failed) return upd::poolError("NotAuthorized", "Incorrect username or password.");
    return upd::poolReply(reply);
}

// Takes the authenticator code that follows a right password. A wrong code sets error and lets the
// transaction commit, so the try is counted; a bad session is refused by a throw.
HttpResponse UserPoolService::softwareTokenMfa(const json& body, const UserPoolClient& client) {
    const json& responses = body["ChallengeResponses"];
    const std::string session = upd::text(body, "Session");
    const std::string id = hexLower(sha256(session));
    const std::int64_t now = clock_.nowSeconds();
    json reply;
    std::optional<HttpResponse> error;
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        const auto rows = tx.query(
            "SELECT user_name, client_id, sealed_state, tries, expires_at FROM "
            "user_pool_challenges WHERE challenge_id = $1 AND kind = 'mfa'",
            {id});
        if (session.empty() || rows.empty() || sqlInt(rows[0][4]) <= now ||
            sqlText(rows[0][1]) != client.clientId) {
            upd::refuse("NotAuthorized", "Invalid session for the user, session is expired.");
        }
        const std::string userName = sqlText(rows[0][0]);
        const auto given = findUserName(tx, upd::text(responses, "USERNAME"));
        if (!given || *given != userName) upd::refuse("NotAuthorized", "Invalid session for the user.");
        const upd::UserRow user = upd::requireUser(tx, userName);
        const auto state = sealer_.open(sqlBytes(rows[0][2]), "mfa:" + id);
        const auto secret = sealer_.open(user.mfaSecretSealed, "mfa:" + userName);
        if (!state || !secret) upd::refuse("NotAuthorized", "Invalid session for the user.");
        const auto step = totp::matchingStep(*secret, upd::text(responses, "SOFTWARE_TOKEN_MFA_CODE"), now);
        // A code counts once: its step must be later than the last one taken.
        const bool taken =
            step && tx.exec("UPDATE user_pool_users SET last_totp_step = $1 WHERE user_name = $2 "
                            "AND last_totp_step < $1",
                            {*step, userName}) == 1;
        // Covers a wrong code and a repeated one, with the same answer for both. The update
        // compares and stores in one statement: after step 100 was taken, another code for step
        // 100 changes no row, and one for step 101 changes one. Two requests with the same code
        // therefore cannot both succeed.
        if (!taken) {
            // The last permitted wrong code deletes the challenge, so the user has to start again
            // with the password.
            if (sqlInt(rows[0][3]) + 1 >= kCodeTries) {
                tx.exec("DELETE FROM user_pool_challenges WHERE challenge_id = $1", {id});
            } else {
                tx.exec("UPDATE user_pool_challenges SET tries = tries + 1 WHERE challenge_id = $1", {id});
            }
            error = upd::poolError("CodeMismatch", "Invalid code received for user");
            return;
        }
        tx.exec("DELETE FROM user_pool_challenges WHERE challenge_id = $1", {id});
        // With the password at second 1000 and the code at 1090, the tokens say auth_time 1000.
        const json kept = json::parse(*state);
        reply = {{"ChallengeParameters", json::object()},
                 {"AuthenticationResult",
                  issueTokens(tx, userName, client.clientId, "", kept.value("authTime", now), true)}};
    });
    if (error) return *error;
    return upd::poolReply(reply);
}

// --- the signed-in user ------------------------------------------------------------------------

HttpResponse UserPoolService::getUser(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    // Dereferencing error is valid here because accessTokenUser fills it whenever it returns
    // nothing. The other operations of a signed-in user begin the same way.
    if (!userName) return *error;
    json reply;
    store_.transaction(
        [&](SqlTransaction& tx) {
            const upd::UserRow user = upd::requireUser(tx, *userName);
            reply = {{"Username", user.userName},
                     {"UserAttributes", upd::attributeList(user.attributes, user.sub)}};
            // Shows the authenticator only when it is switched on; a verified secret that is not
            // enabled does not appear in the reply.
            if (user.mfaEnabled) {
                reply["UserMFASettingList"] = json::array({"SOFTWARE_TOKEN_MFA"});
                reply["PreferredMfaSetting"] = "SOFTWARE_TOKEN_MFA";
            }
        },
        SqlStore::Isolation::ReadOnly);
    return upd::poolReply(reply);
}

// Checks the whole list before anything is written, so one bad entry leaves the user as it was.
// When a name appears twice, the last value counts.
HttpResponse UserPoolService::updateUserAttributes(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    const auto list = body.find("UserAttributes");
    if (list == body.end() || !list->is_array()) {
        return upd::poolError("InvalidParameter", "UserAttributes must be a list");
    }
    json changes = json::object();
    for (const auto& item : *list) {
        const std::string name = upd::text(item, "Name");
        const std::string value = upd::text(item, "Value");
        if (!upd::settableAttribute(name)) {
            return upd::poolError("InvalidParameter", "Attribute does not exist in the schema: " + name);
        }
        if (name == "email" && !upd::validEmail(value)) {
            return upd::poolError("InvalidParameter", "Invalid email address format.");
        }
        if (name == "phone_number" && !upd::validPhone(value)) {
            return upd::poolError("InvalidParameter", "Invalid phone number format.");
        }
        changes[name] = value;
    }
    json deliveries = json::array();
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        // Emptied again at the start of the body, or a second run would list the deliveries twice.
        deliveries = json::array();
        upd::UserRow user = upd::requireUser(tx, *userName);
        std::vector<std::pair<std::string, std::string>> toVerify;
        for (const auto& [name, value] : changes.items()) {
            const std::string newValue = value.get<std::string>();
            // An unchanged value keeps its verified flag and causes no code. The comparison is
            // exact, so even a change of letter case in the address needs a new verification.
            if (upd::attr(user.attributes, name.c_str()) == newValue) continue;
            user.attributes[name] = newValue;
            if (name == "email" || name == "phone_number") {
                user.attributes[name + "_verified"] = "false";
                toVerify.emplace_back(name, newValue);
            }
        }
        const std::string emailKey = upd::lower(upd::attr(user.attributes, "email"));
        // Looks at names as well as e-mail keys of other users, because findUserName accepts
        // either. The user's own row is left out, or keeping the present address would be refused.
        if (!tx.query("SELECT 1 FROM user_pool_users WHERE (email_key = $1 OR user_name = $1) "
                      "AND user_name <> $2",
                      {emailKey, *userName})
                 .empty()) {
            upd::refuse("AliasExists", "An account with the given email already exists.");
        }
        // Only the e-mail key follows the new address. The user name stays, since other tables and
        // the password verifier depend on it.
        tx.exec("UPDATE user_pool_users SET attributes = $1, email_key = $2, updated_at = $3 "
                "WHERE user_name = $4",
                {user.attributes.dump(), emailKey, clock_.nowSeconds(), *userName});
        // Codes go out after the address was found to be free, so a refused change sends nothing.
        for (const auto& [name, destination] : toVerify) {
            const json details = sendCode(tx, *userName, "attribute", name, destination,
                                          kSignUpCodeSeconds, error);
            if (error) return;  // the attributes stay changed; the code may be asked for again
            deliveries.push_back(details);
        }
    });
    if (error) return *error;
    return upd::poolReply({{"CodeDeliveryDetailsList", deliveries}});
}

HttpResponse UserPoolService::getUserAttributeVerificationCode(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    const std::string attribute = upd::text(body, "AttributeName");
    if (attribute != "email" && attribute != "phone_number") {
        return upd::poolError("InvalidParameter", "Only email and phone_number can be verified.");
    }
    json details;
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        const upd::UserRow user = upd::requireUser(tx, *userName);
        // The code goes to the stored value; a request can name the attribute but not choose the
        // address. The kind is the one updateUserAttributes uses, so a new code replaces the one
        // sent there.
        const std::string destination = upd::attr(user.attributes, attribute.c_str());
        if (destination.empty()) upd::refuse("InvalidParameter", "The user has no " + attribute + ".");
        details = sendCode(tx, *userName, "attribute", attribute, destination, kSignUpCodeSeconds, error);
    });
    if (error) return *error;
    return upd::poolReply({{"CodeDeliveryDetails", details}});
}

HttpResponse UserPoolService::verifyUserAttribute(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    const std::string attribute = upd::text(body, "AttributeName");
    if (attribute != "email" && attribute != "phone_number") {
        return upd::poolError("InvalidParameter", "Only email and phone_number can be verified.");
    }
    // The code is used up and the flag set in one transaction. The user is read inside it because
    // the attributes are written back as a whole, and an older copy would overwrite changes made
    // in between.
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        upd::UserRow user = upd::requireUser(tx, *userName);
        error = takeCode(tx, *userName, "attribute", attribute, upd::text(body, "Code"));
        if (error) return;
        user.attributes[attribute + "_verified"] = "true";
        tx.exec("UPDATE user_pool_users SET attributes = $1, updated_at = $2 WHERE user_name = $3",
                {user.attributes.dump(), clock_.nowSeconds(), *userName});
    });
    if (error) return *error;
    return upd::poolReply(json::object());
}

// --- passwords ---------------------------------------------------------------------------------

HttpResponse UserPoolService::forgotPassword(const json& body) {
    const std::string given = upd::text(body, "Username");
    UserPoolClient client;
    if (auto error = checkClient(body, upd::text(body, "SecretHash"), given, client)) return *error;
    std::optional<HttpResponse> error;
    json details;
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        const auto userName = findUserName(tx, given);
        if (!userName) upd::refuse("UserNotFound", "Username/client id combination not found.");
        const upd::UserRow user = upd::requireUser(tx, *userName);
        // Its kind sets it apart from sign-up and attribute codes, so neither of those can reset a
        // password. It has its own lifetime, kResetCodeSeconds.
        details = sendCode(tx, *userName, "reset", "email", upd::attr(user.attributes, "email"),
                           kResetCodeSeconds, error);
    });
    if (error) return *error;
    return upd::poolReply({{"CodeDeliveryDetails", details}});
}

HttpResponse UserPoolService::confirmForgotPassword(const json& body) {
    const std::string given = upd::text(body, "Username");
    UserPoolClient client;
    if (auto error = checkClient(body, upd::text(body, "SecretHash"), given, client)) return *error;
    const std::string password = upd::text(body, "Password");
    // Tested before the code is taken, so a password that is too short costs neither the code nor
    // a try.
    if (static_cast<int>(password.size()) < policy().minimumPasswordLength) {
        return upd::poolError("InvalidPassword",
                              "Password did not conform with policy: Password not long enough");
    }
    const std::string poolName = settings_.poolId.substr(settings_.poolId.find('_') + 1);
    std::optional<HttpResponse> error;
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        const auto userName = findUserName(tx, given);
        if (!userName) upd::refuse("UserNotFound", "Username/client id combination not found.");
        error = takeCode(tx, *userName, "reset", "email", upd::text(body, "ConfirmationCode"));
        if (error) return;
        // Each new password gets a new salt, and salt and verifier are written together, because a
        // verifier is useless with any other salt.
        const std::string salt = srp::newSaltHex();
        tx.exec("UPDATE user_pool_users SET salt = $1, verifier = $2, updated_at = $3 WHERE "
                "user_name = $4",
                {salt, srp::verifierHex(salt, poolName, *userName, password), clock_.nowSeconds(),
                 *userName});
        // Lets a user who was shut out by wrong passwords sign in with the new one at once.
        tx.exec("DELETE FROM user_pool_failures WHERE user_name = $1", {*userName});
        // Ends the sessions opened under the old password, so their access and refresh tokens stop
        // working.
        revokeSessions(tx, *userName);
    });
    if (error) return *error;
    return upd::poolReply(json::object());
}

// Needs the old password as well as the access token. Wrong attempts count toward the same limit
// as sign-in, so a token cannot be used to guess the password without bound.
HttpResponse UserPoolService::changePassword(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    const std::string proposed = upd::text(body, "ProposedPassword");
    if (static_cast<int>(proposed.size()) < policy().minimumPasswordLength) {
        return upd::poolError("InvalidPassword",
                              "Password did not conform with policy: Password not long enough");
    }
    const std::string poolName = settings_.poolId.substr(settings_.poolId.find('_') + 1);
    const std::int64_t now = clock_.nowSeconds();
    bool wrong = false;
    store_.transaction([&](SqlTransaction& tx) {
        wrong = false;
        const upd::UserRow user = upd::requireUser(tx, *userName);
        const auto failures = tx.query(
            "SELECT COUNT(*) FROM user_pool_failures WHERE user_name = $1 AND failed_at > $2",
            {*userName, now - policy().passwordFailureWindowSeconds});
        if (sqlInt(failures[0][0]) >= policy().passwordFailures) {
            upd::refuse("NotAuthorized", "Password attempts exceeded");
        }
        // The password is not stored, so the one given is run through the same computation with
        // the stored salt and the two verifiers are compared.
        const std::string previous = srp::verifierHex(user.salt, poolName, *userName,
                                                      upd::text(body, "PreviousPassword"));
        if (!constantTimeEquals(previous, user.verifier)) {
            tx.exec("INSERT INTO user_pool_failures (user_name, failed_at) VALUES ($1, $2)",
                    {*userName, now});
            // Returns normally so that the failure row is committed; the error reply is made after
            // the transaction.
            wrong = true;
            return;
        }
        const std::string salt = srp::newSaltHex();
        tx.exec("UPDATE user_pool_users SET salt = $1, verifier = $2, updated_at = $3 WHERE "
                "user_name = $4",
                {salt, srp::verifierHex(salt, poolName, *userName, proposed), now, *userName});
        // Includes the session that made this request, so the client has to sign in again with the
        // new password.
        revokeSessions(tx, *userName);
    });
    if (wrong) return upd::poolError("NotAuthorized", "Incorrect username or password.");
    return upd::poolReply(json::object());
}

// --- authenticator -----------------------------------------------------------------------------

HttpResponse UserPoolService::associateSoftwareToken(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    // 20 bytes make exactly 32 base32 characters, so the code that the user copies needs no
    // padding.
    const std::string secret = randomBytes(20);
    store_.transaction([&](SqlTransaction& tx) {
        upd::requireUser(tx, *userName);
        // Kept apart from the active secret, so an authenticator in use goes on working until the
        // new one has been proved. Calling this again replaces the pending secret.
        tx.exec("UPDATE user_pool_users SET pending_secret = $1 WHERE user_name = $2",
                {SqlBlob{sealer_.seal(secret, "pending:" + *userName)}, *userName});
    });
    return upd::poolReply({{"SecretCode", totp::base32Encode(secret)}});
}

HttpResponse UserPoolService::verifySoftwareToken(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    const std::int64_t now = clock_.nowSeconds();
    store_.transaction([&](SqlTransaction& tx) {
        error.reset();
        const upd::UserRow user = upd::requireUser(tx, *userName);
        const auto secret = user.pendingSecretSealed.empty()
                                ? std::nullopt
                                : sealer_.open(user.pendingSecretSealed, "pending:" + *userName);
        if (!secret) upd::refuse("InvalidParameter", "No software token is associated with the user.");
        const auto step = totp::matchingStep(*secret, upd::text(body, "UserCode"), now);
        // Shares last_totp_step with the sign-in, so the code that proves the new authenticator
        // cannot be used again to sign in during the same time step.
        const bool taken =
            step && tx.exec("UPDATE user_pool_users SET last_totp_step = $1 WHERE user_name = $2 "
                            "AND last_totp_step < $1",
                            {*step, *userName}) == 1;
        if (!taken) {
            error = upd::poolError("EnableSoftwareTokenMFA",
                                   "Code mismatch and fail enable Software Token MFA mfa");
            return;
        }
        // The secret is sealed anew because its context changes from pending to mfa; copied bytes
        // would not open in softwareTokenMfa. mfa_enabled is not touched here, so a first
        // authenticator takes effect only after setUserMfaPreference.
        tx.exec("UPDATE user_pool_users SET mfa_secret = $1, pending_secret = NULL, "
                "mfa_device = $2, updated_at = $3 WHERE user_name = $4",
                {SqlBlob{sealer_.seal(*secret, "mfa:" + *userName)},
                 upd::text(body, "FriendlyDeviceName"), now, *userName});
    });
    if (error) return *error;
    return upd::poolReply({{"Status", "SUCCESS"}});
}

HttpResponse UserPoolService::setUserMfaPreference(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    const auto settings = body.find("SoftwareTokenMfaSettings");
    // Without these settings there is nothing to change, and the call succeeds. An object without
    // Enabled, however, means off.
    if (settings == body.end()) return upd::poolReply(json::object());
    if (!settings->is_object()) {
        return upd::poolError("InvalidParameter", "SoftwareTokenMfaSettings must be a map");
    }
    const bool enabled = settings->value("Enabled", false);
    // Turning the authenticator off needs a sign-in with the password of the last five minutes:
    // a token held on an unlocked device is not enough. The access token carries the moment of
    // that sign-in (refreshing keeps it).
    const auto claims = tokens_.verify(upd::text(body, "AccessToken"));
    // Without an auth_time claim the sign-in counts as one at second 0, and so as too old.
    const std::int64_t authTime = claims ? claims->value("auth_time", std::int64_t{0}) : 0;
    // The limit itself still passes: at second 10000 a sign-in at 9700 is recent enough, one at
    // 9699 is not.
    const bool recentSignIn = clock_.nowSeconds() - authTime <= upd::kMfaOffSignInSeconds;
    store_.transaction([&](SqlTransaction& tx) {
        const upd::UserRow user = upd::requireUser(tx, *userName);
        if (enabled && user.mfaSecretSealed.empty()) {
            upd::refuse("InvalidParameter", "User has not verified software token mfa");
        }
        // Only the step from on to off needs the recent sign-in; repeating off when it is already
        // off is allowed.
        if (!enabled && user.mfaEnabled && !recentSignIn) {
            upd::refuse("NotAuthorized", "Sign in again with your password to turn two-factor sign-in off");
        }
        // Changes only the flag. The secret stays, so the authenticator can be switched on again
        // without a new verification.
        tx.exec("UPDATE user_pool_users SET mfa_enabled = $1 WHERE user_name = $2",
                {static_cast<std::int64_t>(enabled ? 1 : 0), *userName});
    });
    return upd::poolReply(json::object());
}

// Finds the user behind an open authenticator challenge without using it up or counting a try.
// Besides the name it returns the time of the password step.
std::optional<PendingCodeChallenge> UserPoolService::pendingCodeChallenge(
    SqlTransaction& tx, const std::string& session) const {
    if (session.empty()) return std::nullopt;
    const auto rows = tx.query(
        "SELECT user_name, expires_at FROM user_pool_challenges WHERE challenge_id = $1 AND "
        "kind = 'mfa'",
        {hexLower(sha256(session))});
    // An unknown session has no row to read, so the expiry is taken as 0 there.
    const std::int64_t expiresAt = rows.empty() ? 0 : sqlInt(rows[0][1]);
    if (rows.empty() || expiresAt <= clock_.nowSeconds()) return std::nullopt;
    // A challenge lives kChallengeSeconds from the password step that made it.
    return PendingCodeChallenge{sqlText(rows[0][0]), expiresAt - kChallengeSeconds};
}

// Removes the active and the pending secret, and open authenticator challenges with them, since
// these could no longer be answered. It does not check how recent the sign-in is, as
// setUserMfaPreference does, so the caller must have settled that the user may do this.
// last_totp_step stays, so a time step already used remains used.
void UserPoolService::turnOffAuthenticator(SqlTransaction& tx, const std::string& userName) {
    tx.exec("UPDATE user_pool_users SET mfa_enabled = 0, mfa_secret = NULL, pending_secret = NULL, "
            "mfa_device = '', updated_at = $1 WHERE user_name = $2",
            {clock_.nowSeconds(), userName});
    tx.exec("DELETE FROM user_pool_challenges WHERE user_name = $1 AND kind = 'mfa'", {userName});
}

HttpResponse UserPoolService::globalSignOut(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    // Ends the sessions of the user on all devices, the one that made this request included.
    store_.transaction([&](SqlTransaction& tx) { revokeSessions(tx, *userName); });
    return upd::poolReply(json::object());
}

HttpResponse UserPoolService::deleteUser(const json& body) {
    std::optional<HttpResponse> error;
    const auto userName = accessTokenUser(body, error);
    if (!userName) return *error;
    // The sessions go with the user, so the access token used here is refused as revoked from the
    // next call on.
    store_.transaction([&](SqlTransaction& tx) { removeUser(tx, *userName); });
    return upd::poolReply(json::object());
}

// --- control -----------------------------------------------------------------------------------

HttpResponse UserPoolService::controlCreateUser(HttpRequest& request) {
    const auto body = json::parse(request.body, nullptr, false);
    // Control routes report a malformed body by an exception, whereas the pool operations answer
    // with a poolError.
    if (!body.is_object()) throw std::invalid_argument("the body is not a JSON object");
    ControlUser made;
    const json attributes = body.value("attributes", json::object());
    if (!attributes.is_object()) throw std::invalid_argument("attributes must be an object");
    made.email = attributes.value("email", "");
    made.name = attributes.value("name", "");
    made.phoneNumber = attributes.value("phone_number", "");
    // The flag is expected as the text true, in the form in which attributes are stored. Unlike
    // signUp, this route can create a user whose address already counts as verified.
    made.emailVerified = attributes.value("email_verified", "false") == "true";
    made.password = body.value("password", "");
    made.authenticatorSecret = body.value("authenticatorSecret", "");
    std::optional<HttpResponse> error;
    // Runs the same checks of address, password and phone as signUp, but needs no client and sends
    // no confirmation code.
    const std::string sub = createUser(made, error);
    if (error) return *error;
    HttpResponse response;
    response.body = json{{"username", upd::lower(made.email)}, {"sub", sub}}.dump();
    return response;
}

HttpResponse UserPoolService::controlUser(HttpRequest& request) {
    const std::string prefix = "/control/v1/identity/users/";
    std::string rest = request.path.substr(prefix.size());
    const std::string expireSuffix = "/expire-tokens";
    const bool expire = request.method == "POST";
    if (expire) {
        // The rest must be longer than the suffix, so a path without a user name is answered as an
        // unknown route.
        if (rest.size() <= expireSuffix.size() ||
            rest.compare(rest.size() - expireSuffix.size(), expireSuffix.size(), expireSuffix) != 0) {
            return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such route");
        }
        rest.resize(rest.size() - expireSuffix.size());
    }
    const std::string userName = upd::lower(rest);
    std::string sub;
    store_.transaction([&](SqlTransaction& tx) {
        sub.clear();
        // Looks for the user name only; an e-mail address changed later does not find the user
        // here.
        const auto user = upd::readUser(tx, userName);
        if (!user) return;
        sub = user->sub;
        if (expire) {
            revokeSessions(tx, userName);
        } else {
            removeUser(tx, userName);
        }
    });
    // The sub doubles as the sign that the user was found, so it is cleared at the start of the
    // transaction.
    if (sub.empty()) return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such user");
    json reply = {{"username", userName}};
    if (!expire) {
        std::optional<std::string> identityId;
        // Runs after the pool's transaction has ended, with the sub saved from it, because the
        // user's row is gone by then.
        if (identity_ != nullptr) identityId = identity_->deleteIdentityOfLogin(providerName(), sub);
        // Called only when an identity belonged to the login and a callback has been set.
        if (identityId && userDeleted_) userDeleted_(*identityId);
        reply["deleted"] = true;
        reply["identityId"] = identityId ? json(*identityId) : json(nullptr);
    } else {
        reply["expired"] = true;
    }
    HttpResponse response;
    response.body = reply.dump();
    return response;
}

// Replaces the whole policy: keys missing from the body go back to their defaults and do not keep
// the present values. Parsing and range checks are done before the lock is taken, so a bad body
// leaves the current policy in force.
HttpResponse UserPoolService::controlPolicy(HttpRequest& request) {
    const auto body = json::parse(request.body, nullptr, false);
    UserPoolPolicy replaced = UserPoolPolicy::fromJson(body);  // std::invalid_argument: 400
    {
        std::lock_guard lock(policyMutex_);
        policy_ = replaced;
    }
    HttpResponse response;
    response.body = json{{"updated", true}}.dump();
    return response;
}

}  // namespace orvc
