/*
 * Runs the transfer utility and awscli against one cloud server and compares the bytes each reads
 * back. The fixture fetches a single set of temporary credentials and gives it to both sides: the
 * utility takes it through its provider, awscli through environment variables on a shell command
 * line. One object goes from uploadData to awscli's get-object, another from awscli's put-object
 * to a presigned GET fetched by a separate URL session. Shell commands block until they exit,
 * while the utility's results arrive on another thread and are handed over through promises with a
 * 30 second limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>

#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace aws {
namespace {

// The customer key both sides seal with: 32 bytes, as awscli takes it (text) and as the
// headers carry it (base64, with the base64 MD5 of its bytes).
constexpr const char* kCustomerKeyText = "0123456789abcdef0123456789ABCDEF";
constexpr const char* kCustomerKey = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlBQkNERUY=";
constexpr const char* kCustomerKeyMD5 = "V5euSAsQOO0sIBHETfEa4w==";

// Wraps text as one shell word. Inside single quotes the shell expands nothing, but a single quote
// can't be escaped there, so each one closes the word, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'. Empty text gives '', which still counts as an argument.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

struct CommandRun {
    // Stays -1 when the shell could not be started; also -1 when it ended other than by exiting,
    // so a 0 means a real, successful exit.
    int status = -1;
    std::string output;
};

CommandRun runShell(const std::string& command) {
    CommandRun run;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[4096];
    // Reads until end of file before pclose, because a child that fills the pipe blocks until
    // someone drains it. The length is passed to append, so zero bytes in the output are kept.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each side reads what the other wrote: awscli (an independent client) and the transfer
// utility, with one identity's temporary credentials from the pool and one customer key.
class S3TransferWithAwscli : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing command makes the shell exit with 127, so the test is skipped rather than
        // failed on machines without awscli. Skipping in SetUp also keeps the test body from
        // running.
        if (runShell("aws --version >/dev/null").status != 0) {
            GTEST_SKIP() << "awscli is not installed (scripts/setup installs it)";
        }
        ASSERT_FALSE(cloud.url().empty()) << cloud.startError();
        provider = testing::providerFor(cloud);
        const auto outcome = testing::credentialsOf(*provider);
        ASSERT_TRUE(outcome.credentials);
        // The copy is what aws() puts on every command line; the utility asks the same provider
        // for its own.
        credentials = *outcome.credentials;
        bucket = cloud.clientConfig("AWS_S3_BUCKET");
        ASSERT_FALSE(bucket.empty());
        utility = std::make_shared<S3TransferUtility>(std::make_shared<ServiceConfiguration>(
            RegionType::Local1, testing::endpointOf(cloud), provider));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the first awscli run reads it.
        std::ofstream(folder.path() / "aws-config")
            << "[default]\nregion = local-1\ns3 =\n    addressing_style = path\n";
    }

    // awscli with the identity's credentials, the server's authority and path-style addresses.
    std::string aws(const std::string& arguments) const {
        // env -i drops the caller's environment, and HOME, the config file and the empty
        // credentials file keep a developer's own AWS settings out of the run. PATH stays in
        // double quotes because the outer shell must expand it before env clears it. The arguments
        // are inserted as they are, so callers quote their own values. The customer-key options
        // end every command, so only subcommands that accept them can go through here.
        return "env -i PATH=\"$PATH\" HOME=" + quoted(folder.path().string()) +
               " AWS_CONFIG_FILE=" + quoted((folder.path() / "aws-config").string()) +
               " AWS_SHARED_CREDENTIALS_FILE=/dev/null AWS_ACCESS_KEY_ID=" +
               quoted(credentials.accessKey) +
               " AWS_SECRET_ACCESS_KEY=" + quoted(credentials.secretKey) +
               " AWS_SESSION_TOKEN=" + quoted(credentials.sessionKey) + " aws --endpoint-url " +
               quoted(cloud.url()) + " --ca-bundle " + quoted(cloud.caFile()) + " " + arguments +
               " --sse-customer-algorithm AES256 --sse-customer-key " + quoted(kCustomerKeyText);
    }

    // Declared first, so it is constructed before and destroyed after the members that talk to it.
    fnd::testing::CloudServerProcess cloud;
    fnd::testing::TemporaryFolder folder;
    std::shared_ptr<CognitoCredentialsProvider> provider;
    Credentials credentials;
    std::string bucket;
    std::shared_ptr<S3TransferUtility> utility;
};

TEST_F(S3TransferWithAwscli, EachSideReadsWhatTheOtherWrote) {
    std::string bytes(300 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // 131 is odd, so i * 131 alone would repeat every 256 bytes; adding i / 977 shifts the
        // pattern as it goes. Byte 0 is 0 and byte 1024 is 1 instead of 0 again, so a block that
        // was repeated or moved shows up in the comparison.
        bytes[i] = static_cast<char>((i * 131 + i / 977) % 256);
    }
    const std::string prefix = provider->identityId() + "/";

    // The utility writes, awscli reads.
    S3TransferUtilityUploadExpression expression;
    expression.setValue("AES256", "x-amz-server-side-encryption-customer-algorithm");
    expression.setValue(kCustomerKey, "x-amz-server-side-encryption-customer-key");
    expression.setValue(kCustomerKeyMD5, "x-amz-server-side-encryption-customer-key-MD5");
    expression.setValue("backup", "type");
    // std::function needs a copyable callable and a promise can only be moved, hence the shared
    // pointer. It also keeps the promise alive for a late completion if the test has already
    // returned on a timeout.
    auto uploaded = std::make_shared<std::promise<std::optional<fnd::Error>>>();
    auto upload = uploaded->get_future();
    auto started = utility->uploadData(
        fnd::Data::fromString(bytes), bucket, prefix + "from-utility.bin",
        "application/octet-stream", expression,
        [uploaded](const auto&, const auto& error) { uploaded->set_value(error); });
    // Checked before waiting, since a refused upload never runs its completion.
    ASSERT_TRUE(started.ok());
    ASSERT_EQ(upload.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto uploadError = upload.get();
    ASSERT_FALSE(uploadError) << uploadError->localizedDescription();
    const auto got = folder.path() / "got.bin";
    auto run = runShell(aws("s3api get-object --bucket " + bucket + " --key " +
                            quoted(prefix + "from-utility.bin") + " " + quoted(got.string())));
    ASSERT_EQ(run.status, 0) << run.output;
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not 300 KiB of
    // binary.
    EXPECT_TRUE(fileText(got) == bytes) << "awscli read other bytes than the utility wrote";
    run = runShell(aws("s3api head-object --bucket " + bucket + " --key " +
                       quoted(prefix + "from-utility.bin")));
    ASSERT_EQ(run.status, 0) << run.output;
    // 300 * 1024 is 307200, the plain length of the object.
    EXPECT_NE(run.output.find("\"ContentLength\": 307200"), std::string::npos) << run.output;

    // awscli writes, the utility reads through a presigned GET (with the key's headers).
    { std::ofstream(folder.path() / "put.bin", std::ios::binary) << bytes.substr(1000); }
    // The body file is complete by now, as its temporary stream closed at the end of the statement
    // above. It holds the pattern without its first 1000 bytes, 306200 in all, so this object
    // can't be mistaken for the first one.
    run = runShell(aws("s3api put-object --bucket " + bucket + " --key " +
                       quoted(prefix + "from-awscli.bin") + " --body " +
                       quoted((folder.path() / "put.bin").string())));
    ASSERT_EQ(run.status, 0) << run.output;
    auto signedURL = std::make_shared<std::promise<std::optional<std::string>>>();
    auto urlFuture = signedURL->get_future();
    utility->presignedGetURL(
        bucket, prefix + "from-awscli.bin", 300,
        [signedURL](const auto& url, const auto&) { signedURL->set_value(url); });
    ASSERT_EQ(urlFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto url = urlFuture.get();
    ASSERT_TRUE(url);
    // This session is not the utility's, so it needs the server's CA file itself. The 1 MiB limit
    // leaves room for the 306200 byte body.
    fnd::URLSessionConfiguration configuration;
    configuration.trustedCertificatesFile = cloud.caFile();
    configuration.maximumBodySize = 1024 * 1024;
    auto session = fnd::URLSession::sessionWithConfiguration(configuration);
    auto request = fnd::URLRequest::requestWithURL(*url);
    // presignedGetURL takes no headers, so the customer key is not part of the URL and has to
    // travel with the request.
    request.setValue("AES256", "x-amz-server-side-encryption-customer-algorithm");
    request.setValue(kCustomerKey, "x-amz-server-side-encryption-customer-key");
    request.setValue(kCustomerKeyMD5, "x-amz-server-side-encryption-customer-key-MD5");
    struct Reply {
        std::optional<fnd::Data> body;
        int64_t status = 0;
    };
    auto replied = std::make_shared<std::promise<Reply>>();
    auto reply = replied->get_future();
    session
        ->dataTaskWithRequest(std::move(request),
                              [replied](const auto& body, const auto& response, const auto&) {
                                  // Without a response the status stays 0, which fails the check
                                  // for 200 below.
                                  replied->set_value({body, response ? response->statusCode : 0});
                              })
        ->resume();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Reply answer = reply.get();
    EXPECT_EQ(answer.status, 200);
    ASSERT_TRUE(answer.body);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(answer.body->bytes()),
                            answer.body->length()) == bytes.substr(1000))
        << "the utility's presigned read got other bytes than awscli wrote";
}

}  // namespace
}  // namespace aws
