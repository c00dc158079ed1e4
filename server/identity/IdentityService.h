#pragma once

// The identity pool: POST "/" with X-Amz-Target "AWSCognitoIdentityService.GetId" and
// "AWSCognitoIdentityService.GetCredentialsForIdentity" (application/x-amz-json-1.1, unsigned).
// It keeps one identity per (login provider, subject), hands out temporary credentials (1 h)
// whose secrets it keeps sealed, and resolves their access key ids for the signature check.
// With test logins on, signed GET /_test/whoami answers the caller.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/common/CloudServer.h"
#include "server/common/SigV4Verifier.h"
#include "server/identity/LoginProvider.h"
#include "server/identity/SecretSealer.h"
#include "server/store/Migrator.h"

namespace orvc {

class SqlStore;
class SqlTransaction;

const std::vector<Migration>& identityMigrations();

struct IdentityPoolSettings {
    std::string poolId;  // "local-1:<uuid>"
    std::string region = "local-1";
    bool allowUnauthenticated = true;
    bool allowTestLogins = false;
};

// Credentials as handed to a client.
struct IssuedCredentials {
    std::string identityId;
    std::string accessKeyId;
    std::string secretKey;
    std::string sessionToken;
    std::int64_t expiration = 0;
};

class IdentityService final : public CredentialResolver {
public:
    static constexpr std::int64_t kCredentialSeconds = 3600;
    static constexpr const char* kTargetPrefix = "AWSCognitoIdentityService.";

    // Migrates the service's tables; throws StoreTooNew or SqlError.
    IdentityService(SqlStore& store, const ServerClock& clock, IdentityPoolSettings settings,
                    const std::filesystem::path& dataDir);

    // Registers the targets, the whoami route (with test logins) and the resolver.
    void registerWith(CloudServer& server);

    std::optional<IssuedCredential> find(const std::string& accessKeyId) override;
    void expireAll(std::int64_t nowSeconds) override;

    HttpResponse handle(HttpRequest& request);

    // Accepts logins of `provider` from now on (before the server starts).
    void addLoginProvider(std::unique_ptr<LoginProvider> provider);
    // The user name the provider knows a subject by, or nothing.
    std::optional<std::string> userNameOf(const std::string& provider,
                                          const std::string& subject) const;
    // The account the provider keeps for a subject, or nothing.
    std::optional<LoginAccount> accountOf(const std::string& provider,
                                          const std::string& subject) const;
    // Removes the identity of a login with its logins and credentials; answers its id, or
    // nothing when the login has none.
    std::optional<std::string> deleteIdentityOfLogin(const std::string& provider,
                                                     const std::string& subject);

private:
    struct Login {
        std::string provider;
        std::string subject;
    };
    HttpResponse getId(const std::string& body);
    HttpResponse getCredentials(const std::string& body);
    // Reads "Logins"; answers an error reply in `error` when one is not valid.
    std::optional<std::vector<Login>> readLogins(const std::string& bodyText,
                                                 std::optional<HttpResponse>& error) const;
    IssuedCredentials issue(SqlTransaction& tx, const std::string& identityId,
                            const Login& login);

    SqlStore& store_;
    const ServerClock& clock_;
    IdentityPoolSettings settings_;
    SecretSealer sealer_;
    std::vector<std::unique_ptr<LoginProvider>> providers_;
    // Credentials found for signed calls, so that a call does not read the store and unseal
    // the secret again; emptied when credentials are ended (expireAll) or when it grows large.
    static constexpr size_t kMaxCachedCredentials = 10000;
    std::mutex cacheMutex_;
    std::unordered_map<std::string, IssuedCredential> cache_;
    std::uint64_t cacheGeneration_ = 0;  // counts expireAll, so a read before it is not kept
};

}  // namespace orvc
