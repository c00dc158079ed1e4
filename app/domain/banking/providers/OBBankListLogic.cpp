/*
 * Loads a list of banks from the cloud and answers searches on it. A load asks the relay for a
 * file address, downloads the zip to a private folder, reads one entry, converts it and replaces
 * the cached list together with its search index. Both waits on the network block the calling
 * thread. Searches share one immutable index, built from the cache on first use; listMutex_ guards
 * the index and the cache. A failed step leaves the previous list in place, and a completion with
 * neither banks nor error means there was nothing to load.
 */
#include "app/domain/banking/providers/OBBankListLogic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <future>
#include <system_error>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBanksListFileUrlRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace bank_list_detail {

constexpr size_t kEntryChunkSize = 256 * 1024;

fnd::Error refused(const std::string& message) {
    return OBPartnersProviderError::unknown(message).error();
}

// The downloaded file, removed whatever happens to the load.
class DownloadedFile {
public:
    explicit DownloadedFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~DownloadedFile() {
        // The error_code overload keeps a failed removal from throwing out of the destructor; a
        // file that is already gone is no error.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // A copy would remove the file while the other object still refers to it.
    DownloadedFile(const DownloadedFile&) = delete;
    DownloadedFile& operator=(const DownloadedFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes the downloaded bytes into a new file of a folder only this user may enter.
fnd::Result<std::filesystem::path> storeDownload(const fnd::Data& body,
                                                 const std::filesystem::path& folder,
                                                 const std::string& fileStem) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    // The chmod also runs for a folder that already existed, since create_directories leaves the
    // mode of such a folder alone.
    if (failure || ::chmod(folder.c_str(), 0700) != 0) {
        return fnd::Error(fnd::URLSession::kErrorDomain, fnd::URLSession::kErrorCannotCreateFile,
                          {{fnd::kLocalizedDescriptionKey, "No folder for the bank list"}});
    }
    const auto path = folder / (fileStem + "-" + fnd::makeUUIDString() + ".zip");
    // O_EXCL makes the open fail if the path exists, even as a symbolic link, so the bytes never
    // land in a file someone else made.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fnd::Error(fnd::URLSession::kErrorDomain, fnd::URLSession::kErrorCannotCreateFile,
                          {{fnd::kLocalizedDescriptionKey, "No file for the bank list"}});
    }
    const char* bytes = reinterpret_cast<const char*>(body.bytes());
    size_t written = 0;
    bool ok = true;
    // One write may take fewer bytes than asked: of 100 bytes it may take 60, and the next round
    // then offers the 40 from offset 60. An empty body skips the loop and leaves an empty file.
    while (written < body.length()) {
        const ssize_t n = ::write(fd, bytes + written, body.length() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, otherwise a write that makes no progress would repeat
        // forever.
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // close comes first in the expression so that the descriptor is released even after a failed
    // write; its own failure also counts, as a late write error may show up there.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        // No guard owns the file yet, so a partial one has to be removed here.
        std::filesystem::remove(path, failure);
        return fnd::Error(fnd::URLSession::kErrorDomain, fnd::URLSession::kErrorCannotWriteToFile,
                          {{fnd::kLocalizedDescriptionKey, "The bank list could not be written"}});
    }
    return path;
}

// The download fills one of the two: the error for a failed transfer or status, otherwise the
// body.
struct DownloadOutcome {
    std::optional<fnd::Data> body;
    std::optional<fnd::Error> error;
};

// The file at `address` over a session that trusts the cloud's authority and keeps at most
// 64 MiB of reply; a reply other than 2xx is a failed download.
DownloadOutcome download(const std::string& address) {
    fnd::URLSessionConfiguration configuration;
    configuration.trustedCertificatesFile =
        aws::CloudServices::value(aws::CloudServices::kCAFileKey);
    configuration.maximumBodySize = OBBankListLogic::kMaximumFileSize;
    const auto session = fnd::URLSession::sessionWithConfiguration(configuration);
    std::promise<DownloadOutcome> promise;
    auto future = promise.get_future();
    session
        ->dataTaskWithRequest(
            fnd::URLRequest::requestWithURL(address),
            [&promise](const std::optional<fnd::Data>& body,
                       const std::optional<fnd::HTTPURLResponse>& response,
                       const std::optional<fnd::Error>& error) {
                DownloadOutcome outcome;
                if (error) {
                    outcome.error = error;
                } else if (!response || response->statusCode < 200 || response->statusCode > 299) {
                    outcome.error =
                        fnd::Error(fnd::URLSession::kErrorDomain, -1011,
                                   {{fnd::kLocalizedDescriptionKey,
                                     "The bank list download answered " +
                                         std::to_string(response ? response->statusCode : 0)}});
                } else {
                    // A successful reply without a body becomes empty data, because the caller
                    // takes a missing body as a failure.
                    outcome.body = body.value_or(fnd::Data());
                }
                promise.set_value(std::move(outcome));
            })
        ->resume();
    // Waiting here keeps the promise alive for the handler, which holds it by reference.
    return future.get();
}

class ZipReader {
public:
    // unzOpen64 gives null for a file it cannot open as a zip; readers check get() before use.
    explicit ZipReader(const std::filesystem::path& path) : zip_(unzOpen64(path.c_str())) {}
    ~ZipReader() {
        if (zip_ != nullptr) {
            unzClose(zip_);
        }
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    unzFile get() const { return zip_; }

private:
    unzFile zip_;
};

}  // namespace bank_list_detail

OBBankListLogic::OBBankListLogic(OBBankSource source, Description description,
                                 EntryConverter converter, OVUserDefaultsProtocol* cacheStore)
    : source_(source),
      description_(std::move(description)),
      converter_(std::move(converter)),
      banksCache_(cacheStore ? std::make_unique<OBBankCache>(source, *cacheStore)
                             : std::make_unique<OBBankCache>(source)) {}

OBBankListLogic::~OBBankListLogic() = default;

std::filesystem::path OBBankListLogic::downloadFolder() const {
    return fnd::Sandbox::temporary() / description_.downloadFolderName;
}

fnd::Result<std::optional<std::string>> OBBankListLogic::readZipEntry(
    const std::filesystem::path& archive, const std::string& wanted) {
    using namespace bank_list_detail;
    const ZipReader zip(archive);
    if (zip.get() == nullptr) {
        // A file that is not a zip, like an archive without the entry, is an empty result and not
        // an error; errors are kept for an entry that was found but refused.
        return std::optional<std::string>();
    }
    unz_file_info64 info{};
    bool found = false;
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
        char name[512] = {};
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            return std::optional<std::string>();
        }
        // minizip ends the name with a null only if it fits, so a name of 512 bytes or more is
        // passed over before the comparison. With duplicate names the first entry wins, and the
        // break leaves it current for the open below.
        if (info.size_filename < sizeof name && wanted == name) {
            found = true;
            break;
        }
    }
    if (!found) {
        return std::optional<std::string>();
    }
    // The header's size is only a claim: it bounds the read, and the entry must match it.
    if (info.uncompressed_size > kMaximumFileSize) {
        return refused("Bank list entry refused: it is larger than 64 MiB");
    }
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
        return refused("Bank list entry refused: it cannot be opened");
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.uncompressed_size));
    std::string chunk(kEntryChunkSize, '\0');
    bool failed = false;
    for (;;) {
        const int n =
            unzReadCurrentFile(zip.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        bytes.append(chunk.data(), static_cast<size_t>(n));
        // Stops an entry that unpacks to more than its header says: with a claimed size of 1000
        // bytes, the first chunk that takes the total past 1000 ends the read, so the excess stays
        // within one chunk.
        if (bytes.size() > info.uncompressed_size) {
            failed = true;
            break;
        }
    }
    // Closing checks the entry's CRC once it was read whole.
    const int closed = unzCloseCurrentFile(zip.get());
    // The size comparison also catches an entry that ended early, which the loop takes for a
    // normal end.
    if (failed || closed != UNZ_OK || bytes.size() != info.uncompressed_size) {
        return refused("Bank list entry refused: it does not read as long as it says");
    }
    return std::optional<std::string>(std::move(bytes));
}

fnd::Result<std::filesystem::path> OBBankListLogic::downloadBankList(
    const std::string& address, const std::filesystem::path& folder, const std::string& fileStem) {
    using namespace bank_list_detail;
    if (!address.starts_with("https://")) {
        return refused("Bank list address refused");
    }
    auto downloaded = download(address);
    if (!downloaded.body) {
        return downloaded.error.value_or(refused("Bank list download failed"));
    }
    return storeDownload(*downloaded.body, folder, fileStem);
}

void OBBankListLogic::loadBanks(const std::shared_ptr<OVAPIClientProtocol>& apiClient,
                                const std::shared_ptr<OVAPIRequestProtocol>& request,
                                const LoadCompletion& completion) {
    const auto finish = [&completion](const std::optional<BankList>& banks,
                                      const std::optional<fnd::Error>& error) {
        if (completion) {
            completion(banks, error);
        }
    };
    OVLogServiceFacade::obLogInfoWithMethodName(kLoadMethodName, __LINE__,
                                                description_.logName + ": Start load banks");
    const auto client = apiClient ? apiClient : OVOrvaneCloudService::sharedInstance().apiClient();
    std::shared_ptr<OVAPIResponse> reply;
    // Without a client the reply stays null, and the load completes below with neither banks nor
    // error.
    if (client) {
        std::promise<std::shared_ptr<OVAPIResponse>> promise;
        auto future = promise.get_future();
        client->sendRequest(request, [&promise](const std::shared_ptr<OVAPIResponse>& response) {
            promise.set_value(response);
        });
        // Blocks until the client answers, so the answer must not depend on the calling thread
        // being free.
        reply = future.get();
    }
    const auto fileReply =
        std::dynamic_pointer_cast<OVOBAPISaltedgeBanksListFileUrlResponse>(reply);
    // The cast gives null for a missing reply or one of another type, so both end here along with
    // failed replies and those without an address.
    if (!fileReply || fileReply->isFailed() || !fileReply->fileUrl()) {
        const std::optional<fnd::Error> error = reply ? reply->error() : std::nullopt;
        if (error) {
            OVLogServiceFacade::obLogErrorWithMethodName(
                kLoadMethodName, __LINE__,
                description_.logName +
                    ": Failed fetch providers file URL! Error: " + error->domain + " " +
                    std::to_string(error->code) + " " + error->localizedDescription());
        }
        finish(std::nullopt, error);
        return;
    }
    auto stored = downloadBankList(*fileReply->fileUrl(), downloadFolder(), description_.fileStem);
    if (!stored.ok()) {
        finish(std::nullopt, stored.error());
        return;
    }
    loadBanksFromFile(stored.value(), completion);
}

void OBBankListLogic::loadBanksFromFile(const std::filesystem::path& downloaded,
                                        const LoadCompletion& completion) {
    const auto finish = [&completion](const std::optional<BankList>& banks,
                                      const std::optional<fnd::Error>& error) {
        if (completion) {
            completion(banks, error);
        }
    };
    // From here the file belongs to this load: it is removed on each return, after the completion
    // has run.
    const bank_list_detail::DownloadedFile file(downloaded);
    const auto entry = readZipEntry(file.path(), description_.entryName);
    if (!entry.ok()) {
        finish(std::nullopt, entry.error());
        return;
    }
    if (!entry.value()) {
        finish(std::nullopt, std::nullopt);
        return;
    }
    // Conversion comes before any change to the cache, so a refused list leaves the old banks
    // searchable.
    const auto banks = converter_(*entry.value());
    if (!banks.ok()) {
        finish(std::nullopt, banks.error());
        return;
    }
    replaceBanks(banks.value());
    OVLogServiceFacade::obLogInfoWithMethodName(kLoadMethodName, __LINE__,
                                                description_.logName + ": End load banks");
    finish(banks.value(), std::nullopt);
}

void OBBankListLogic::replaceBanks(const BankList& banks) {
    // Made before the lock: only the two writes need to be one change.
    auto index = std::make_shared<const OBBankSearchIndex>(banks);
    // Holding the lock over both writes keeps searchIndex from pairing the new cache with the old
    // index. Searches already running keep their own pointer to the old one.
    std::lock_guard lock(listMutex_);
    banksCache_->cacheBankArray(banks);
    index_ = std::move(index);
}

std::shared_ptr<const OBBankSearchIndex> OBBankListLogic::searchIndex() {
    std::lock_guard lock(listMutex_);
    // Built under the lock, so threads arriving together wait for one index instead of each making
    // their own, and a replacement cannot slip in between reading the cache and storing the index.
    if (!index_) {
        index_ = std::make_shared<const OBBankSearchIndex>(banksCache_->cachedBanks());
    }
    return index_;
}

OBBankListLogic::BankList OBBankListLogic::searchBanks(const std::optional<std::string>& name) {
    // No name gives no banks and does not build the index; an empty name is still passed to the
    // search.
    if (!name) {
        return {};
    }
    return searchIndex()->search(name, description_.prefixMatches);
}

OBFoundBanks OBBankListLogic::findBanks(const std::optional<std::string>& name) {
    OBFoundBanks found;
    if (!name) {
        return found;
    }
    auto index = searchIndex();
    auto places = index->find(name, description_.prefixMatches);
    // The places refer to this very index, so the result takes shared ownership of it and stays
    // valid after the list is replaced. The index is moved only after find has used it.
    found.append(std::move(index), std::move(places));
    return found;
}

bool OBBankListLogic::canFindBanksInPlace() {
    std::lock_guard lock(listMutex_);
    // False until some search or load has made the index, as this check does not build it. A list
    // of exactly the maximum size still qualifies.
    return index_ && index_->size() <= kMaximumBanksFoundInPlace;
}

OBBankListLogic::BankList OBBankListLogic::preferredBanks(
    const OBLoginsDataManagerV2* loginsDataManager, const std::string& profilePrimaryKey) {
    BankList banks;
    if (!loginsDataManager) {
        return banks;
    }
    // One index serves the whole loop, so a replacement meanwhile cannot mix two lists. Banks come
    // in the order of the preferred codes, and codes that are not in the list are left out.
    const auto index = searchIndex();
    for (const auto& code : loginsDataManager->preferredBankCodes(profilePrimaryKey)) {
        if (auto bank = index->bankWithCode(code)) {
            banks.push_back(std::move(bank));
        }
    }
    return banks;
}

OBBankListLogic::BankPtr OBBankListLogic::cachedBank(const std::string& bankCode) {
    return searchIndex()->bankWithCode(bankCode);
}

}  // namespace orv
