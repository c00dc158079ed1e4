#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankCache.h"
#include "app/domain/banking/providers/OBBankSearchIndex.h"
#include "app/domain/banking/providers/OBFoundBanks.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

namespace orv {

class OBLoginsDataManagerV2;
class OVAPIClientProtocol;
class OVAPIRequestProtocol;
class OVUserDefaultsProtocol;

// What every provider's bank list does the same way: loaded whole from the zip file the relay
// names, kept in the source's bank cache with a search index beside it, searched by name, and
// the source of a profile's preferred banks. The provider gives the entry's name and how the
// entry's text becomes banks.
//
// A load replaces the cached list only when every step succeeded. The file is fetched over
// https only, at most 64 MiB, into a private folder of the program's temporary folder, and
// removed in every outcome; its entry is read to its end in chunks and must be exactly as long
// as its header says (and no longer than 64 MiB).
//
// The cache and the index are written together under one lock, and the index is made from the
// cache under that lock too, so whatever loads and searches run at once, a search reads the
// list the cache holds.
class OBBankListLogic {
public:
    using BankPtr = std::shared_ptr<banking::OBBank>;
    using BankList = std::vector<BankPtr>;
    using LoadCompletion = std::function<void(const std::optional<BankList>& banks,
                                              const std::optional<fnd::Error>& error)>;
    // The banks an entry's text holds, or why it holds none.
    using EntryConverter = std::function<fnd::Result<BankList>(const std::string& entry)>;

    struct Description {
        // The log lines' prefix ("PlaidProvider").
        std::string logName;
        // The archive's entry that holds the list (the first of that name is read).
        std::string entryName;
        // The folder of the temporary folder the downloads land in, and their names' start.
        std::string downloadFolderName;
        std::string fileStem;
        OBBankSearchIndex::PrefixMatches prefixMatches = OBBankSearchIndex::PrefixMatches::once;
    };

    static constexpr size_t kMaximumFileSize = 64u * 1024 * 1024;
    static constexpr const char* kLoadMethodName = "loadBanks(completion:)";

    // `cacheStore` null takes the app-wide settings.
    OBBankListLogic(OBBankSource source, Description description, EntryConverter converter,
                    OVUserDefaultsProtocol* cacheStore = nullptr);
    ~OBBankListLogic();
    OBBankListLogic(const OBBankListLogic&) = delete;
    OBBankListLogic& operator=(const OBBankListLogic&) = delete;

    OBBankSource providerSource() const { return source_; }
    const Description& description() const { return description_; }
    OBBankCache& banksCache() { return *banksCache_; }
    std::filesystem::path downloadFolder() const;

    // Sends `request` (whose reply names the file) through `client` (null: the shared cloud
    // service's), downloads, unpacks, converts and caches the list; the completion runs once,
    // on this thread, before the call returns. Blocks twice (reply and download): never call it
    // on a thread the API client or the URL session answers on.
    void loadBanks(const std::shared_ptr<OVAPIClientProtocol>& client,
                   const std::shared_ptr<OVAPIRequestProtocol>& request,
                   const LoadCompletion& completion);
    // The second half of a load: reads, converts and caches a downloaded file, which is removed
    // afterwards whatever the outcome. No entry of the name, or no readable archive, completes
    // with neither banks nor error.
    void loadBanksFromFile(const std::filesystem::path& downloaded,
                           const LoadCompletion& completion);
    // Writes the list to the cache and its index, as one change.
    void replaceBanks(const BankList& banks);

    // The index of the cached list (made from the cache the first time).
    std::shared_ptr<const OBBankSearchIndex> searchIndex();
    BankList searchBanks(const std::optional<std::string>& name);
    // The same banks as places in the index's list, which the result keeps alive.
    OBFoundBanks findBanks(const std::optional<std::string>& name);
    // findBanks answers at once, on any thread: the index is made already and holds no more than
    // kMaximumBanksFoundInPlace banks (a search of it takes well under a millisecond).
    bool canFindBanksInPlace();
    static constexpr size_t kMaximumBanksFoundInPlace = 100000;
    // The profile's preferred bank codes, in stored order, as cached banks; unknown codes skipped.
    BankList preferredBanks(const OBLoginsDataManagerV2* loginsDataManager,
                            const std::string& profilePrimaryKey);
    // The first cached bank with that code.
    BankPtr cachedBank(const std::string& bankCode);

    // The first entry named exactly `entryName`, read to its end in chunks; none when the file
    // is no readable archive or has no such entry, an error when the entry is refused or does
    // not read whole.
    static fnd::Result<std::optional<std::string>> readZipEntry(
        const std::filesystem::path& archive, const std::string& entryName);
    // Fetches an https address (anything else is refused as `unknown` "Bank list address
    // refused") of at most 64 MiB into a new file "<fileStem>-<uuid>.zip" of `folder`, which is
    // made private to this user; the caller removes the file.
    static fnd::Result<std::filesystem::path> downloadBankList(const std::string& address,
                                                               const std::filesystem::path& folder,
                                                               const std::string& fileStem);

private:
    OBBankSource source_;
    Description description_;
    EntryConverter converter_;
    std::unique_ptr<OBBankCache> banksCache_;
    // Held across the cache's and the index's writes, and while the index is made from the cache.
    std::mutex listMutex_;
    std::shared_ptr<const OBBankSearchIndex> index_;
};

}  // namespace orv
