/*
 * Runs the store against loopback HTTP servers and a listener that never replies, and checks the
 * requests sent, the files returned, the errors and the time taken. The fixture gives a test its
 * own sandbox, bucket, user and short limits, and puts the process-wide settings back afterwards.
 * A test that uploads first registers a transfer client for its own server under the key the store
 * looks up. Sessions are let go before a server is destroyed, which the order of declaration
 * ensures. The last test goes through OVNetworkService instead of calling the store.
 */
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/services/AppInfo.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVNetworkService.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The key and digest go into the headers as text, and the tests expect exactly these strings back.
constexpr const char* kStoreTestKey = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=";
constexpr const char* kStoreTestKeyMD5 = "zZo2fmHvq9ySn+dbM2dG0Q==";

// Accepts connections on a loopback port and never answers: a server gone silent.
class SilentTCPListener {
public:
    SilentTCPListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so bind picks a free one and getsockname reports which. Parallel
        // runs therefore do not compete for a fixed port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The loop ends when accept fails, which the destructor brings about by closing the
        // listening socket.
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                // Accepted connections are kept open on purpose: closing one would tell the client
                // that the connection had ended, and the test needs silence.
                std::lock_guard lock(mutex_);
                clients_.push_back(client);
            }
        });
    }
    ~SilentTCPListener() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // Joined before the list is read: once the thread has ended nothing else touches clients_,
        // so the loop below needs no lock.
        thread_.join();
        for (int client : clients_) {
            ::close(client);
        }
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
    // Started in the constructor's body, when the mutex and the list declared below it already
    // exist.
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> clients_;
};

// Declared after a test's loopback server: lets go of the sessions that keep connections to it
// open, so that the server stops at once.
struct FileStoreSessionsReleased {
    // Locals are destroyed in reverse order, so declaring this after the server makes it run
    // first.
    ~FileStoreSessionsReleased() {
        aws::S3TransferUtility::removeS3TransferUtilityForKey(OVOrvaneCloudService::kRegistryKey);
        // Writing the same limits back looks idle, but setTransferLimits() also drops the cached
        // download session, and that is what is wanted here.
        OVCFileRemoteStore::setTransferLimits(OVCFileRemoteStore::transferLimits());
    }
};

// Each test's own sandbox, settings lookup (the bucket, no authority) and signed-in user, the
// transfer client registered under the cloud service's key and the store's limits shortened.
class FileRemoteStoreTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        aws::CloudServices::setSettingsLookup([](const std::string& key) {
            return key == OVCFileRemoteStore::kBucketKey ? std::string("test-bucket")
                                                         : std::string();
        });
        // Made now, so that the stack registers its own transfer client before the test's.
        (void)OVOrvaneCloudService::sharedInstance();
        CloudAccountSession::setShared(std::make_shared<testing::FixedAccountSession>("user-7"));
        // One second without a byte, or thirty seconds in all. SetUp runs before the test body, so
        // a test can still set shorter limits of its own.
        OVCFileRemoteStore::setTransferLimits({1.0, 30.0});
    }
    void TearDown() override {
        // The empty braces restore the defaults of 60 and 3600 seconds. Limits, session, client
        // and settings lookup belong to the process and would otherwise carry over into the next
        // test.
        OVCFileRemoteStore::setTransferLimits({});
        CloudAccountSession::setShared(nullptr);
        aws::S3TransferUtility::removeS3TransferUtilityForKey(OVOrvaneCloudService::kRegistryKey);
        aws::CloudServices::setSettingsLookup(nullptr);
        SandboxTest::TearDown();
    }

    // Registers a client under the cloud service's key, so the store's next upload goes to `url`.
    // Passing nullptr as credentials gives a client whose uploads fail to start.
    static void useObjectStoreAt(const std::string& url,
                                 std::shared_ptr<aws::CredentialsProvider> credentials =
                                     std::make_shared<testing::FixedCloudCredentials>()) {
        aws::S3TransferUtility::registerS3TransferUtilityWithConfiguration(
            std::make_shared<aws::ServiceConfiguration>(aws::RegionType::Local1,
                                                        aws::ServiceEndpoint{url, ""},
                                                        std::move(credentials)),
            OVOrvaneCloudService::kRegistryKey);
    }

    std::filesystem::path writeFile(const std::filesystem::path& relative, const std::string& bytes) {
        const auto path = root() / relative;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps bytes such as NUL and 0xff as they are. The stream is a temporary, so
        // the file is flushed and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static OVSyncAPIEncryptionKey key() { return {"K-1", kStoreTestKey, kStoreTestKeyMD5}; }
    static OVSyncAPIEncryptedDownloadURL at(const std::string& url) {
        return {url, kStoreTestKey, kStoreTestKeyMD5};
    }
    // A missing folder counts as no files, because the store makes the folder only when a download
    // has something to keep.
    static size_t keptFiles() {
        std::error_code error;
        const auto folder = OVCFileRemoteStore::downloadsFolder();
        if (!std::filesystem::is_directory(folder, error)) {
            return 0;
        }
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                 std::filesystem::directory_iterator()));
    }
};

TEST_F(FileRemoteStoreTest, MetadataNamesTheKindOfFileByItsPath) {
    const std::string build =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion").stringOr("");
    // None of these files exists; the kind is decided by the text of the path alone. "tmp/backup"
    // shows that the word without the ".back" extension is not enough.
    const std::pair<const char*, const char*> cases[] = {
        {"Documents/.P-1/ObjectsData/A-1.jpg", "attachment"},
        {"Documents/.P-1/CustomGuideImages/icon.png", "icon"},
        {"tmp/Home 20240101120000.back", "backup"},
        {"Documents/.P-1/ObjectsData/old.back", "attachment"},  // the folder decides first
        {"tmp/notes.txt", "unknown"},
        {"tmp/backup", "unknown"},
    };
    for (const auto& [path, type] : cases) {
        const auto metadata = OVCFileRemoteStore::getFileMetadataAtURL(path);
        EXPECT_EQ(metadata, (std::map<std::string, std::string>{
                                {"type", type},
                                {"platform", "iOS"},
                                {"app_version", AppInfo::appVersion() + " (" + build + ")"}}))
            << path;
    }
}

TEST_F(FileRemoteStoreTest, AnUploadSendsTheBytesUnderTheUsersKeyWithTheKeyAndMetadataHeaders) {
    fnd::testing::LoopbackHTTPServer objects([](const std::string&) {
        return fnd::testing::LoopbackHTTPServer::Reply{200, "", "application/xml"};
    });
    FileStoreSessionsReleased released;
    useObjectStoreAt(objects.baseURL());
    // The length is given because the content starts with a NUL, which would end a plain C string
    // at once: NUL, four letters and 0xff make 6 bytes. The same bytes are expected in the
    // request's body.
    const auto file = writeFile("Documents/.P-1/ObjectsData/A-1.jpg", std::string("\0jpeg\xff", 6));
    auto parent = fnd::Progress::progressWithTotalUnitCount(1);
    std::optional<fnd::Error> error;
    std::optional<std::string> uid;
    // Runs off the main thread and is joined straight away. The main queue does not turn
    // meanwhile, so the parent progress can move only once runMainUntil() is called below.
    std::thread([&] { uid = OVCFileRemoteStore::uploadFileAtURL(file, key(), parent, &error); }).join();
    ASSERT_TRUE(uid) << (error ? error->localizedDescription() : "");
    EXPECT_FALSE(error);
    ASSERT_EQ(objects.requestCount(), 1u);
    const auto put = objects.receivedRequests()[0];
    EXPECT_EQ(put.method, "PUT");
    // The path is the bucket, then the user's id, then the uid that was answered, so a caller can
    // find the object again from the uid.
    EXPECT_EQ(put.target, "/test-bucket/user-7/" + *uid);
    EXPECT_EQ(put.body, std::string("\0jpeg\xff", 6));
    EXPECT_EQ(put.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(put.header("x-amz-server-side-encryption-customer-algorithm"), "AES256");
    EXPECT_EQ(put.header("x-amz-server-side-encryption-customer-key"), kStoreTestKey);
    EXPECT_EQ(put.header("x-amz-server-side-encryption-customer-key-MD5"), kStoreTestKeyMD5);
    EXPECT_EQ(put.header("type"), "attachment");
    EXPECT_EQ(put.header("platform"), "iOS");
    EXPECT_NE(put.header("app_version").find(AppInfo::appVersion() + " ("), std::string::npos);
    // The transfer joins the parent from the main queue, as one unit.
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return parent->isFinished(); }));

    // Every upload has a uid of its own.
    const auto second = OVCFileRemoteStore::uploadFileAtURL(file, key(), nullptr, &error);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *uid);
    // A UUID in text form: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(second->size(), 36u);
}

TEST_F(FileRemoteStoreTest, WithoutASignedInUserNothingIsSentAndNoErrorIsSet) {
    fnd::testing::LoopbackHTTPServer objects([](const std::string&) {
        return fnd::testing::LoopbackHTTPServer::Reply{200, "", "application/xml"};
    });
    FileStoreSessionsReleased released;
    useObjectStoreAt(objects.baseURL());
    const auto file = writeFile("tmp/a.back", "backup");
    // An absent id and an empty one must behave alike. The part after the loop adds the third
    // case, no session at all, and uses the overload that takes a uid.
    for (const std::optional<std::string>& userId : {std::optional<std::string>(), std::optional<std::string>("")}) {
        CloudAccountSession::setShared(std::make_shared<testing::FixedAccountSession>(userId));
        std::optional<fnd::Error> error;
        EXPECT_FALSE(OVCFileRemoteStore::uploadFileAtURL(file, key(), nullptr, &error));
        EXPECT_FALSE(error);
    }
    CloudAccountSession::setShared(nullptr);
    std::optional<fnd::Error> error;
    EXPECT_FALSE(OVCFileRemoteStore::uploadFileAtURL(file, "U-1", key(), nullptr, &error));
    EXPECT_FALSE(error);
    // The server is up and reachable, so a count of zero shows that the user is checked before
    // anything is sent.
    EXPECT_EQ(objects.requestCount(), 0u);
}

TEST_F(FileRemoteStoreTest, AnUploadThatCannotStartAnswersAtOnceWithItsError) {
    testing::LogCapture log;
    std::optional<fnd::Error> error;
    // An unreadable file.
    useObjectStoreAt("http://127.0.0.1:9");
    // Nothing has to listen at the address: the missing file ends the first upload before a client
    // is looked up, and the second has no credentials to start with.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(OVCFileRemoteStore::uploadFileAtURL(root() / "tmp/missing.back", key(), nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, fnd::kFileErrorDomain);
    // A transfer client without credentials never calls its completion: the wait does not hang.
    useObjectStoreAt("http://127.0.0.1:9", nullptr);
    // Cleared by hand, because the store does not reset the variable; the first error would
    // otherwise satisfy the check below.
    error.reset();
    EXPECT_FALSE(OVCFileRemoteStore::uploadFileAtURL(writeFile("tmp/a.back", "b"), key(), nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, aws::S3TransferUtility::kErrorDomain);
    // The bound equals the stall limit from SetUp. An upload that had entered the wait would need
    // about that long by itself, so staying below it shows that neither call waited.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(log.flagOf("OVCFileRemoteStore: Failed to upload file. Error: "), kLogFlagError);
}

TEST_F(FileRemoteStoreTest, AnUploadTheStoreRefusesEndsWithTheStoresError) {
    fnd::testing::LoopbackHTTPServer objects([](const std::string&) {
        return fnd::testing::LoopbackHTTPServer::Reply{
            403, "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>",
            "application/xml"};
    });
    FileStoreSessionsReleased released;
    useObjectStoreAt(objects.baseURL());
    std::optional<fnd::Error> error;
    EXPECT_FALSE(OVCFileRemoteStore::uploadFileAtURL(writeFile("tmp/a.back", "b"), key(), nullptr, &error));
    ASSERT_TRUE(error);
    // This error comes from the transfer client through the upload's completion, whereas a refused
    // download builds its own from the reply. Both use the same domain and the status as code, so
    // callers can treat them alike.
    EXPECT_EQ(error->domain, aws::S3TransferUtility::kErrorDomain);
    EXPECT_EQ(error->code, 403);
}

// A silent server holds no caller for ever: past the stall interval the transfer is cancelled
// and the call answers the URL error -1001, on a background thread and on the main thread.
TEST_F(FileRemoteStoreTest, TransfersToASilentServerEndWithATimeOut) {
    SilentTCPListener silent;
    useObjectStoreAt(silent.baseURL());
    // With half a second for a stall and thirty for the whole transfer, only the stall limit can
    // end a case within the five seconds allowed below.
    OVCFileRemoteStore::setTransferLimits({0.5, 30.0});
    const auto file = writeFile("tmp/a.back", std::string(1000, 'x'));
    struct Case {
        const char* name;
        bool onMainThread;
        bool upload;
    };
    // A download on the main thread is left out, since callers are expected to run downloads on
    // other threads.
    const Case cases[] = {{"upload, background", false, true},
                          {"download, background", false, false},
                          {"upload, main thread", true, true}};
    for (const Case& c : cases) {
        std::optional<fnd::Error> error;
        // Starts as true so that the check below passes only if the call really answered without a
        // result.
        bool answered = true;
        const auto started = std::chrono::steady_clock::now();
        const auto run = [&] {
            answered = c.upload ? OVCFileRemoteStore::uploadFileAtURL(file, key(), nullptr, &error).has_value()
                                : OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
                                      at(silent.baseURL() + "/test-bucket/u/x"), nullptr, &error)
                                      .has_value();
        };
        std::atomic<bool> mainQueueRan{false};
        if (c.onMainThread) {
            // Queued before the blocking call on the same thread. It can run before the checks
            // only if the wait itself keeps turning the main run loop.
            fnd::DispatchQueue::main().async([&] { mainQueueRan = true; });
            run();
        } else {
            std::thread(run).join();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_FALSE(answered) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain, fnd::URLSession::kErrorDomain) << c.name;
        EXPECT_EQ(error->code, fnd::URLSession::kErrorTimedOut) << c.name;
        // The lower bound is a little under the 0.5 s limit to allow for timer inaccuracy; it
        // shows that the call waited and did not fail at once. The upper bound stays far below the
        // 30 s cap.
        EXPECT_GE(seconds, 0.4) << c.name;
        EXPECT_LT(seconds, 5.0) << c.name;
        if (c.onMainThread) {
            EXPECT_TRUE(mainQueueRan.load()) << "the main run loop kept turning";
        }
    }
    EXPECT_EQ(keptFiles(), 0u);
}

TEST_F(FileRemoteStoreTest, ADownloadSendsTheKeyAndHandsTheFileToTheCaller) {
    fnd::testing::LoopbackHTTPServer objects([](const std::string&) {
        // Seven bytes with a NUL in the middle; the explicit length stops the string from ending
        // at "back".
        return fnd::testing::LoopbackHTTPServer::Reply{200, std::string("back\0up", 7),
                                                       "application/octet-stream"};
    });
    FileStoreSessionsReleased released;
    auto parent = fnd::Progress::progressWithTotalUnitCount(1);
    std::optional<fnd::Error> error;
    const auto file = OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
        at(objects.baseURL() + "/test-bucket/user-2/F-1?X-Amz-Signature=abc"), parent, &error);
    ASSERT_TRUE(file) << (error ? error->localizedDescription() : "");
    EXPECT_FALSE(error);
    const auto get = objects.receivedRequests().at(0);
    EXPECT_EQ(get.method, "GET");
    // The query must arrive unchanged, because the signature of such an address is part of it.
    EXPECT_EQ(get.target, "/test-bucket/user-2/F-1?X-Amz-Signature=abc");
    EXPECT_EQ(get.header("x-amz-server-side-encryption-customer-algorithm"), "AES256");
    EXPECT_EQ(get.header("x-amz-server-side-encryption-customer-key"), kStoreTestKey);
    EXPECT_EQ(get.header("x-amz-server-side-encryption-customer-key-MD5"), kStoreTestKeyMD5);
    // True without turning the main run loop, unlike after an upload: a download adds its progress
    // to the parent on the calling thread before it starts.
    EXPECT_TRUE(parent->isFinished());
    // The file is the caller's to move; it outlived the session's completion.
    const auto moved = root() / "Documents" / "restored.back";
    ASSERT_TRUE(fnd::FileManager::defaultManager().moveItem(*file, moved));
    EXPECT_EQ(*fnd::FileManager::defaultManager().contentsOfFile(moved),
              fnd::Data::fromString(std::string("back\0up", 7)));
    // The fetched file was moved, not copied, so the store's folder is empty again.
    EXPECT_EQ(keptFiles(), 0u);
}

TEST_F(FileRemoteStoreTest, ARefusedDownloadIsTheObjectStoresErrorAndLeavesNoFile) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* contentType;
    };
    // The bodies cover the ways an error is filled: XML that parses, an empty body, plain text,
    // XML that breaks off, and a redirect without a target, which must not pass as a file.
    const Case cases[] = {
        {"forbidden, XML", 403,
         "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code><Message>Access Denied</Message>"
         "</Error>",
         "application/xml"},
        {"not found, empty", 404, "", "text/plain"},
        {"server error, text", 500, "try again", "text/plain"},
        {"unreadable XML", 400, "<Error><Code>", "application/xml"},
        {"a redirect is no file", 302, "<html>moved</html>", "text/html"},
    };
    testing::LogCapture log;
    for (const Case& c : cases) {
        // A new server for each case, with the sessions released at the end of the pass, so no
        // connection is reused from the case before.
        fnd::testing::LoopbackHTTPServer objects([&c](const std::string&) {
            return fnd::testing::LoopbackHTTPServer::Reply{c.status, c.body, c.contentType};
        });
        FileStoreSessionsReleased released;
        std::optional<fnd::Error> error;
        EXPECT_FALSE(OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
            at(objects.baseURL() + "/b/k"), nullptr, &error))
            << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain, aws::S3TransferUtility::kErrorDomain) << c.name;
        EXPECT_EQ(error->code, c.status) << c.name;
        EXPECT_EQ(error->localizedDescription(), GeneralErrors::localizedStringForStatusCode(c.status))
            << c.name;
        // The only case whose XML parses. Its entries go into the error directly, so there is no
        // "response" text beside them.
        if (c.status == 403) {
            const fnd::Value* entries = error->userInfo.count("Error") ? &error->userInfo.at("Error") : nullptr;
            ASSERT_TRUE(entries && entries->isDictionary()) << c.name;
            EXPECT_EQ((*entries)["Code"].stringOr(""), "AccessDenied");
            EXPECT_EQ((*entries)["Message"].stringOr(""), "Access Denied");
            EXPECT_FALSE(error->userInfo.count("response"));
        } else {
            // The other cases fall back to the text of the body. That includes the broken XML, and
            // the empty 404, whose "response" is present but empty.
            ASSERT_TRUE(error->userInfo.count("response")) << c.name;
            EXPECT_EQ(error->userInfo.at("response").stringOr("?"), c.body) << c.name;
        }
        EXPECT_EQ(keptFiles(), 0u) << c.name;
    }
    // Comes from the case with the broken XML: the parse failure is logged, while the caller still
    // gets the error for status 400.
    EXPECT_EQ(log.flagOf("NSXMLParserErrorDomain"), kLogFlagError);

    std::optional<fnd::Error> error;
    // Without an address the call fails before a request is made, so no server is needed here.
    EXPECT_FALSE(OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
        OVSyncAPIEncryptedDownloadURL(std::nullopt, "k", "m"), nullptr, &error));
    EXPECT_EQ(error->code, fnd::URLSession::kErrorBadURL);
}

TEST_F(FileRemoteStoreTest, TheNetworkServiceMovesTheFileIntoANewFolderAndCountsErrorRepliesAsFailures) {
    // Atomic because the server's handler reads it while the test changes it between requests.
    std::atomic<int> status{200};
    fnd::testing::LoopbackHTTPServer server([&](const std::string&) {
        return fnd::testing::LoopbackHTTPServer::Reply{status.load(), status.load() == 200 ? "archive" : "gone",
                                                       "text/plain"};
    });
    FileStoreSessionsReleased released;
    auto service = std::make_shared<OVNetworkService>();
    // Neither "dsr" nor "new" exists yet, so the service has to create more than one level of
    // folders.
    const auto destination = root() / "Documents" / "dsr" / "new" / "archive.zip";
    std::optional<fnd::Error> error;
    ASSERT_TRUE(service->downloadFileAtURL(server.baseURL() + "/a", destination, &error))
        << (error ? error->localizedDescription() : "");
    EXPECT_FALSE(error);
    EXPECT_EQ(*fnd::FileManager::defaultManager().contentsOfFile(destination), fnd::Data::fromString("archive"));

    status = 404;
    const auto missing = root() / "Documents" / "dsr" / "missing.zip";
    EXPECT_FALSE(service->downloadFileAtURL(server.baseURL() + "/a", missing, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 404);
    // The text "gone" that came with the 404 must not end up at the destination as if it were the
    // file.
    EXPECT_FALSE(std::filesystem::exists(missing));

    status = 301;
    // Carries the result of the overload that answers through a callback: success, error and
    // status, with 0 standing for no reply.
    std::promise<std::tuple<bool, std::optional<fnd::Error>, int64_t>> done;
    service->downloadFileAtURL(server.baseURL() + "/a", missing,
                               [&](bool success, const std::optional<fnd::Error>& failure,
                                   const std::optional<fnd::HTTPURLResponse>& response) {
                                   done.set_value({success, failure, response ? response->statusCode : 0});
                               });
    // get() blocks until the callback has run, so the promise it captured by reference is still
    // alive at that moment.
    auto [success, failure, code] = done.get_future().get();
    EXPECT_FALSE(success);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 301);
    EXPECT_EQ(code, 301);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A destination that cannot be made is the file system's error.
    std::ofstream(root() / "Documents" / "taken") << "a file, not a folder";
    // Back to 200, so the transfer itself succeeds and the failure can come only from the
    // destination, whose parent is an ordinary file.
    status = 200;
    EXPECT_FALSE(service->downloadFileAtURL(server.baseURL() + "/a", root() / "Documents" / "taken" / "x", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, fnd::kFileErrorDomain);
}

}  // namespace
}  // namespace orv
