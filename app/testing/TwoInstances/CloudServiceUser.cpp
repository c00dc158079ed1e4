/*
 * Acts as one cloud service user by running the curl program and reading back the files it writes.
 * Signing in trades a login for an identity, then for temporary credentials, and draws a fresh
 * encryption key; the results stay in the object, and later requests are signed and encrypted with
 * them, so a sign-in has to succeed first. Interface calls and object transfers add their own
 * options and share one routine that writes the configuration, runs curl and returns the HTTP
 * status. Request and answer files have fixed names in the user's folder, so two calls at once on
 * one folder would overwrite each other's.
 */
#include "app/testing/TwoInstances/CloudServiceUser.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/testing/TwoInstances/CloudServer.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

std::string base64Of(const std::string& bytes) {
    // Four characters for every three bytes begun: 32 bytes give 4 * 11 = 44, 16 bytes give 4 * 6
    // = 24. EVP_EncodeBlock also writes a closing NUL that its result does not count; it falls on
    // the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// The command's exit status is dropped, so callers judge by the text alone; it is empty when the
// pipe cannot be opened.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return out;
}

// A file only its owner reads, with `text` in it.
void writePrivately(const fs::path& file, const std::string& text) {
    { std::ofstream out(file, std::ios::binary | std::ios::trunc); }
    // The mode is narrowed while the file is still empty, so the text is never on disk under wider
    // permissions. Opening it again with trunc keeps the mode.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as "", which is how a curl run that wrote no answer shows up.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The server is held by reference and must outlive this object.
CloudServiceUser::CloudServiceUser(const CloudServer& server, fs::path folder)
    : server_(server), folder_(std::move(folder)) {
    fs::create_directories(folder_);
}

std::string CloudServiceUser::identityCall(const std::string& operation, const std::string& body) {
    const fs::path bodyFile = folder_ / "identity.json";
    const fs::path answer = folder_ / "identity.out";
    writePrivately(bodyFile, body);
    // The operation is chosen by the X-Amz-Target header, not by the URL. The request carries no
    // signature, as there are no credentials yet, and the body goes by file to keep the login's
    // token off the command line.
    commandOutput("curl -sS --max-time 15 --cacert '" + server_.caFile() +
                  "' -X POST -H 'X-Amz-Target: AWSCognitoIdentityService." + operation +
                  "' -H 'Content-Type: application/x-amz-json-1.1' --data-binary @'" +
                  bodyFile.string() + "' -o '" + answer.string() + "' '" + server_.url() + "/'");
    const std::string text = fileText(answer);
    fs::remove(bodyFile);
    fs::remove(answer);
    return text;
}

bool CloudServiceUser::signIn(const std::string& login) {
    return signInWithLogin(server_.clientConfig("CLOUD_SERVICES_TEST_LOGINS"), login);
}

bool CloudServiceUser::signInWithLogin(const std::string& provider, const std::string& token) {
    const nlohmann::json logins = {{provider, token}};
    // With exceptions off, an empty or malformed answer parses to a discarded value, which fails
    // is_object() and leaves the identity empty.
    const auto id = nlohmann::json::parse(
        identityCall("GetId", nlohmann::json{{"IdentityPoolId",
                                              server_.clientConfig("AWS_IDENTITY_POOL_ID")},
                                             {"Logins", logins}}
                                  .dump()),
        nullptr, false);
    identityId_ = id.is_object() ? id.value("IdentityId", "") : "";
    const auto got = nlohmann::json::parse(
        identityCall("GetCredentialsForIdentity",
                     nlohmann::json{{"IdentityId", identityId_}, {"Logins", logins}}.dump()),
        nullptr, false);
    if (identityId_.empty() || !got.is_object() || !got.contains("Credentials")) {
        return false;
    }
    const auto& credentials = got["Credentials"];
    accessKeyId_ = credentials.value("AccessKeyId", "");
    secretKey_ = credentials.value("SecretKey", "");
    sessionToken_ = credentials.value("SessionToken", "");
    // Each sign-in draws a new AES-256 key, so objects stored before a repeated sign-in cannot be
    // read back after it.
    std::array<unsigned char, 32> key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        return false;
    }
    const std::string keyBytes(key.begin(), key.end());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest is taken over the raw 32 key bytes, not their base64 text, as the store checks it
    // against the decoded key.
    EVP_Digest(keyBytes.data(), keyBytes.size(), digest, &length, EVP_md5(), nullptr);
    customerKeyHeaders_ =
        "header = \"x-amz-server-side-encryption-customer-algorithm: AES256\"\n"
        "header = \"x-amz-server-side-encryption-customer-key: " +
        base64Of(keyBytes) + "\"\n" + "header = \"x-amz-server-side-encryption-customer-key-MD5: " +
        base64Of(std::string(reinterpret_cast<char*>(digest), length)) + "\"\n";
    return !accessKeyId_.empty();
}

int CloudServiceUser::curl(const std::string& options, const fs::path& answer) {
    const fs::path config = folder_ / "call.curl";
    // The body goes to a file or /dev/null, leaving only the status code on standard output for
    // the -w option.
    writePrivately(config, "user = \"" + accessKeyId_ + ":" + secretKey_ + "\"\n" +
                               "header = \"x-amz-security-token: " + sessionToken_ + "\"\n" +
                               "cacert = \"" + server_.caFile() + "\"\n" + "output = \"" +
                               (answer.empty() ? std::string("/dev/null") : answer.string()) +
                               "\"\n" + options);
    const std::string status =
        commandOutput("curl -sS --max-time 120 -w '%{http_code}' -K '" + config.string() + "'");
    fs::remove(config);
    // The code is the last three characters printed, "200" giving 200. A request without a
    // response prints "000", and that or shorter output gives 0.
    return status.size() >= 3 ? std::atoi(status.c_str() + status.size() - 3) : 0;
}

CloudServiceUser::Reply CloudServiceUser::call(const std::string& method,
                                               const std::string& pathAndQuery,
                                               const std::string& body) {
    const fs::path bodyFile = folder_ / "call.json";
    const fs::path answer = folder_ / "call.out";
    std::string options =
        "aws-sigv4 = \"aws:amz:" + server_.clientConfig("AWS_REGION") + ":execute-api\"\n" +
        "request = \"" + method + "\"\n" + "header = \"Content-Type: application/json\"\n" +
        "header = \"X-App-Version: 2.4\"\n" + "header = \"X-App-Platform: iOS\"\n" + "url = \"" +
        server_.url() + "/api" + pathAndQuery + "\"\n";
    // Without a body no data option is set, so curl sends none and there is no file to remove
    // afterwards.
    if (!body.empty()) {
        writePrivately(bodyFile, body);
        options += "data-binary = \"@" + bodyFile.string() + "\"\n";
    }
    Reply reply;
    reply.status = curl(options, answer);
    reply.body = fileText(answer);
    fs::remove(answer);
    if (!body.empty()) {
        fs::remove(bodyFile);
    }
    return reply;
}

// The empty answer path discards the store's reply; any status but 200 counts as a failure.
bool CloudServiceUser::putObject(const std::string& name, const fs::path& file) {
    return curl("aws-sigv4 = \"aws:amz:" + server_.clientConfig("AWS_REGION") + ":s3\"\n" +
                    customerKeyHeaders_ + "request = \"PUT\"\n" + "data-binary = \"@" +
                    file.string() + "\"\n" + "url = \"" + server_.url() + "/" +
                    server_.clientConfig("AWS_S3_BUCKET") + "/" +
                    percentEncoded(identityId_ + "/" + name, true) + "\"\n",
                {}) == 200;
}

// No request method is set, so curl uses GET. The key headers must be those of the PUT. An error
// reply's body is written to the file too, so only the result tells whether it holds the object.
bool CloudServiceUser::getObject(const std::string& name, const fs::path& file) {
    return curl("aws-sigv4 = \"aws:amz:" + server_.clientConfig("AWS_REGION") + ":s3\"\n" +
                    customerKeyHeaders_ + "url = \"" + server_.url() + "/" +
                    server_.clientConfig("AWS_S3_BUCKET") + "/" +
                    percentEncoded(identityId_ + "/" + name, true) + "\"\n",
                file) == 200;
}

}  // namespace orv::testing
