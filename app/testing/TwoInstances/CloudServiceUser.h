#pragma once

#include <filesystem>
#include <string>

#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::testing {

class CloudServer;

// One user of the cloud service as a test reaches it from outside the program, with the curl
// program (never the program's code): the identity pool's temporary credentials for a test
// login, calls of the interface signed for "execute-api" with the app's two header fields, and
// whole objects of the object store under the user's prefix with a customer key of its own
// (SSE-C), signed for "s3". The credentials and the key travel in curl configuration files of
// the folder given (mode 0600, removed after each call), never on a command line.
class CloudServiceUser {
public:
    using Reply = fnd::testing::CloudServerProcess::Reply;

    CloudServiceUser(const CloudServer& server, std::filesystem::path folder);

    // Asks the identity pool for the test login's identity and credentials; false when it did
    // not answer them.
    bool signIn(const std::string& login);
    // The same for a login of another provider: `token` under the identity pool's name
    // `provider` for it (a user pool's id token under its provider name).
    bool signInWithLogin(const std::string& provider, const std::string& token);
    const std::string& identityId() const { return identityId_; }

    // METHOD "/api" + `pathAndQuery` with the JSON text `body` (none when empty): the HTTP
    // status and the body of the reply.
    Reply call(const std::string& method, const std::string& pathAndQuery,
               const std::string& body = {});
    // PUT of the file as "<bucket>/<identity>/<name>"; whether the store took it.
    bool putObject(const std::string& name, const std::filesystem::path& file);
    // GET of "<bucket>/<identity>/<name>" into `file`; whether it came.
    bool getObject(const std::string& name, const std::filesystem::path& file);

private:
    // Runs curl with the configuration `options` (signing included); the status and what the
    // reply's body was written to, when `answer` names a file.
    int curl(const std::string& options, const std::filesystem::path& answer);
    // A call of the identity pool (JSON text in and out).
    std::string identityCall(const std::string& operation, const std::string& body);

    const CloudServer& server_;
    std::filesystem::path folder_;
    std::string identityId_;
    std::string accessKeyId_;
    std::string secretKey_;
    std::string sessionToken_;
    std::string customerKeyHeaders_;
};

}  // namespace orv::testing
