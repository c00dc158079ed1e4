/*
 * Drives the archiver end to end against a loopback HTTP server. The fixture's profile() builds a
 * reply in JSON, reads it with the API data class and returns the resulting group; archive() then
 * downloads and packs it. The tests check the zip's entries, the requests the server received, the
 * error handed back and what is left in the temporary folder. A test fills files_ before it
 * archives, because the server answers from that map.
 */
#include "app/domain/privacy/dsr/OVSDataSubjectRightsArchiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/privacy/dsr/OVZipArchiver.h"
#include "app/domain/privacy/dsr/testing/DataRightsTesting.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Serves as the profile's member name in the reply and, as a test below checks, as the name of its
// folder inside the copy.
constexpr const char* kArchiveProfileKey = "6B29FC40-CA47-1067-B31D-00DD010662DA";

class DataSubjectRightsArchiverTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        server_ = std::make_unique<fnd::testing::LoopbackHTTPServer>(
            [this](const std::string& target) {
                // A test makes a fetch fail by leaving the file out of the map. Targets carry the
                // leading slash, so "a.csv" is looked up as "/a.csv".
                const auto found = files_.find(target);
                if (found == files_.end()) {
                    return fnd::testing::LoopbackHTTPServer::Reply{404, "<Error><Code>NoSuchKey</Code></Error>"};
                }
                return fnd::testing::LoopbackHTTPServer::Reply{200, found->second};
            });
    }
    void TearDown() override {
        // The limit is static, so a value set by one test would carry over into the next.
        OVSDataSubjectRightsItem::setDownloadSeconds(0);
        // Blocks still queued for the main thread run now, while the sandbox and the fixture
        // exist.
        fnd::RunLoop::main().runUntilIdle();
        SandboxTest::TearDown();
    }

    // A profile of the reply's shape whose files the loopback server serves under "/<name>".
    std::shared_ptr<OVSDataSubjectRightsItemGroup> profile(const std::string& name,
                                                          const std::vector<std::string>& fileNames,
                                                          const std::string& base = "") {
        // An empty base means the loopback server; another base sends the fetches elsewhere, as
        // the deadline test does.
        fnd::Value::Array files;
        for (const auto& file : fileNames) {
            files.push_back(fnd::Value(fnd::Value::Dictionary{
                {"FileUID", fnd::Value("user/" + file)},
                {"URL", fnd::Value((base.empty() ? server_->baseURL() : base) + "/" + file)},
                {"KeyData", fnd::Value("Y3VzdG9tZXIta2V5")},
                {"KeyMD5", fnd::Value("a2V5LWRpZ2VzdA==")}}));
        }
        // The reply goes through the real JSON reader, so the tests cover the way from the reply's
        // fields to the download as well.
        OVDataSubjectRightsAPIData api;
        api.initWithJSON(OVJSON(fnd::Value::Dictionary{
            {kArchiveProfileKey, fnd::Value(fnd::Value::Dictionary{{"Name", fnd::Value(name)},
                                                                    {"EncryptedFiles", fnd::Value(files)}})}}));
        // Each copy in a folder of its own, as each request makes one.
        copy_ = std::make_shared<OVSDataSubjectRightsData>(
            api, root() / ("copy-" + std::to_string(++copies_)), nullptr);
        // The reply holds a single profile and no "Common", so the first group is the one asked
        // for. copy_ keeps its data until the next call replaces it.
        return copy_->groups().at(0);
    }

    static testing::ArchiveOutcome archive(const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item,
                                           double seconds = 20) {
        return testing::archiveOnMainQueue(item, seconds);
    }

    std::map<std::string, std::string> files_;
    // Declared after files_ and so destroyed before it, which keeps the map alive as long as the
    // handler may read it.
    std::unique_ptr<fnd::testing::LoopbackHTTPServer> server_;
    std::shared_ptr<OVSDataSubjectRightsData> copy_;
    // Raised before use, so the first copy is "copy-1", a name that a test below relies on.
    int copies_ = 0;
};

TEST_F(DataSubjectRightsArchiverTest, AProfileArchivesAsItsNameOverEachFileAndAFileAlone) {
    files_ = {{"/a.csv", "date;amount\n2026-01-02;12.50\n"}, {"/b.csv", "x"}};
    const auto home = profile("Home", {"a.csv", "b.csv"});
    const testing::ArchiveOutcome whole = archive(home);
    ASSERT_TRUE(whole.url) << (whole.error ? whole.error->localizedDescription() : "");
    EXPECT_EQ(whole.url->filename(), "Home.zip");
    // Two levels up, because each zip lies in a new folder of its own: <tmp>/<new
    // folder>/Home.zip.
    EXPECT_EQ(whole.url->parent_path().parent_path(), BaseProvider::tmpPath());
    EXPECT_EQ(testing::zipEntriesByPython(*whole.url),
              (std::map<std::string, std::string>{{"Home/a.csv", files_["/a.csv"]}, {"Home/b.csv", "x"}}));
    // The fetch carried the file's customer key.
    const auto requests = server_->receivedRequests();
    ASSERT_EQ(requests.size(), 2u);
    // Both headers hold the reply's KeyData and KeyMD5 unchanged.
    EXPECT_EQ(requests[0].header("x-amz-server-side-encryption-customer-key"), "Y3VzdG9tZXIta2V5");
    EXPECT_EQ(requests[0].header("x-amz-server-side-encryption-customer-key-MD5"), "a2V5LWRpZ2VzdA==");
    EXPECT_EQ(home->items()[0]->localURL(), root() / "copy-1" / kArchiveProfileKey / "a.csv");

    // The item is on disk by now, so it goes straight to packing. A lone file gets no folder
    // inside the zip and keeps its extension in the archive's name: "a.csv" gives "a.csv.zip".
    const testing::ArchiveOutcome single = archive(home->items()[0]);
    ASSERT_TRUE(single.url);
    EXPECT_EQ(single.url->filename(), "a.csv.zip");
    EXPECT_EQ(testing::zipEntriesByPython(*single.url),
              (std::map<std::string, std::string>{{"a.csv", files_["/a.csv"]}}));
    EXPECT_EQ(server_->requestCount(), 2u) << "a downloaded file is not fetched again";
}

TEST_F(DataSubjectRightsArchiverTest, TheWalkFetchesOnlyMissingFilesInOrderAndStopsAtTheFirstFailure) {
    // b.csv is left out and gets a 404. The server could deliver c.csv and d.csv, so their absence
    // from the requests shows that the walk stopped.
    files_ = {{"/a.csv", "a"}, {"/c.csv", "c"}, {"/d.csv", "d"}};
    const auto group = profile("Home", {"a.csv", "b.csv", "c.csv", "d.csv"});
    // a.csv is here already.
    std::filesystem::create_directories(group->groupDirectoryURL());
    std::ofstream(group->groupDirectoryURL() / "a.csv") << "a";
    group->items()[0]->setLocalURL(group->groupDirectoryURL() / "a.csv");

    testing::LogCapture log;
    std::optional<std::pair<bool, std::optional<fnd::Error>>> outcome;
    // The completion comes on the main thread, so it can arrive only while the run loop below is
    // turning; until then outcome stays empty.
    group->downloadWithNetworkService(nullptr, [&](bool ok, const std::optional<fnd::Error>& error) {
        EXPECT_TRUE(fnd::isMainThread());
        outcome = std::make_pair(ok, error);
    });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome.has_value(); }, 20));
    EXPECT_FALSE(outcome->first);
    ASSERT_TRUE(outcome->second);
    EXPECT_EQ(outcome->second->code, 404) << "the second file's error";
    // a.csv is missing from the list because it was here already, the last two because b.csv
    // failed before them.
    EXPECT_EQ(server_->requests(), (std::vector<std::string>{"/b.csv"}));
    EXPECT_EQ(log.flagOf("OVSDataSubjectRightsItem: Failed to download file 'b.csv'"), kLogFlagError);

    // Archiving what is not all here makes no archive and leaves no folder behind.
    const auto before = std::distance(std::filesystem::directory_iterator(BaseProvider::tmpPath()), {});
    // The group is still incomplete, so archiving tries the download again and b.csv fails again.
    // archiveItem drops that error, which is why the result below is the packing step's "File Not
    // Found" and not the 404.
    const testing::ArchiveOutcome result = archive(group);
    EXPECT_FALSE(result.url);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, "com.kestrix.Orvane.ErrorDomain");
    EXPECT_EQ(result.error->code, INT64_MAX);
    EXPECT_EQ(result.error->localizedDescription(), "File Not Found");
    // An equal count shows that the folder made for the failed archive was removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(BaseProvider::tmpPath()), {}), before);
}

TEST_F(DataSubjectRightsArchiverTest, AFetchThatNeverAnswersEndsAtItsDeadline) {
    const testing::SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    // One second keeps the test short; TearDown sets the limit back.
    OVSDataSubjectRightsItem::setDownloadSeconds(1);
    const auto group = profile("Home", {"a.csv"}, "http://127.0.0.1:" + std::to_string(silent.port()));
    const auto started = std::chrono::steady_clock::now();
    // The wait of 30 s is longer than the 15 s bound below, so a late result would still be seen
    // and measured.
    const testing::ArchiveOutcome result = archive(group, 30);
    EXPECT_FALSE(result.url);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, INT64_MAX);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST_F(DataSubjectRightsArchiverTest, AProfileWithoutFilesIsAnEmptyArchiveAndHostileNamesStayInside) {
    const auto empty = profile("../../Home/..", {});
    // With no files there is nothing to fetch, so the group counts as downloaded from the start.
    EXPECT_TRUE(empty->isDownloaded());
    const testing::ArchiveOutcome result = archive(empty);
    ASSERT_TRUE(result.url);
    // Each slash of "../../Home/.." becomes a dash, giving "..-..-Home-..", and ".zip" follows,
    // hence the three dots in a row.
    EXPECT_EQ(result.url->filename(), "..-..-Home-...zip");
    EXPECT_EQ(result.url->parent_path().parent_path(), BaseProvider::tmpPath());
    const auto none = testing::zipEntriesByPython(*result.url);
    ASSERT_TRUE(none) << "an empty archive still reads";
    EXPECT_TRUE(none->empty());

    files_ = {{"/a.csv", "a"}};
    // One name is only dots, one is longer than the 255 bytes that common file systems allow, and
    // one holds both kinds of slash.
    for (const std::string& name : {std::string(".."), std::string(300, 'n'), std::string("a/b\\c")}) {
        const auto group = profile(name, {"a.csv"});
        const testing::ArchiveOutcome named = archive(group);
        ASSERT_TRUE(named.url) << name;
        EXPECT_EQ(named.url->parent_path().parent_path(), BaseProvider::tmpPath()) << name;
        const auto entries = testing::zipEntriesByPython(*named.url);
        ASSERT_TRUE(entries && entries->size() == 1u) << name;
        const std::string entry = entries->begin()->first;
        // The one slash allowed is that between the profile's folder and "a.csv"; a second would
        // mean that the name had made folders of its own.
        EXPECT_EQ(entry.find(".."), std::string::npos) << entry;
        EXPECT_EQ(std::count(entry.begin(), entry.end(), '/'), 1) << entry;
    }
}

TEST_F(DataSubjectRightsArchiverTest, LargeFilesAreWrittenWholeInChunks) {
    // The fixed seed gives the same bytes on every run, and random bytes hardly compress, so the
    // packed data stays large too.
    std::mt19937 random(7);
    // Three full chunks and 12345 bytes more, so the last read is a partial one and a lost or
    // padded tail would show.
    std::string large(3 * OVZipArchiver::kChunkBytes + 12345, '\0');
    for (char& c : large) {
        c = static_cast<char>(random());
    }
    const std::filesystem::path file = root() / "large.bin";
    std::ofstream(file, std::ios::binary) << large;
    const auto url = root() / "large.zip";
    {
        OVZipArchiver archiver(url);
        // The current directory holds only between save and restore: large.bin lands under
        // "Home/", while note.txt, added after the restore, lands at the top.
        archiver.saveCurrentDirectoryInZip();
        archiver.setCurrentDirectoryInZip("Home");
        ASSERT_TRUE(archiver.addFileAtURL(file));
        archiver.restoreCurrentDirectoryInZip();
        ASSERT_TRUE(archiver.addData(fnd::Data::fromString("note"), "note.txt"));
        // A zip's directory of entries is written at its end, so the file can be read only after
        // closing.
        ASSERT_TRUE(archiver.close());
    }
    const auto entries = testing::zipEntriesByPython(url);
    ASSERT_TRUE(entries && entries->size() == 2u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole contents.
    EXPECT_TRUE(entries->at("Home/large.bin") == large);
    EXPECT_EQ(entries->at("note.txt"), "note");
}

}  // namespace
}  // namespace orv
