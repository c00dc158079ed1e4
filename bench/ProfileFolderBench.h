#pragma once

// A profile folder for the benchmarks that copy or upload a whole profile: the ledger
// benchmark profile's database as one profile's, with 2,000 attachments (a tenth in a year
// folder), three custom icons and a settings file around it, in a sandbox of its own.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/core/model/UserAccount.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Sandbox.h"

namespace orv::bench {

inline constexpr int kProfileFolderAttachments = 2000;

// A file of `size` random bytes, its folder made.
inline void writeRandomFile(const std::filesystem::path& path, size_t size, std::mt19937& random) {
    std::filesystem::create_directories(path.parent_path());
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

class ProfileFolderBench {
public:
    // `key` names the profile, `rootName` the sandbox folder in the temporary folder (the
    // process id appended).
    ProfileFolderBench(const std::string& key, const std::string& rootName) {
        namespace fs = std::filesystem;
        fs::path database;
        {
            LedgerBenchProfile ledger(ORVANE_BENCH_CACHE);
            if (!ledger.ok()) {
                return;
            }
            database = ledger.databasePath();
            root_ = fs::temp_directory_path() / (rootName + "-" + std::to_string(getpid()));
            fs::remove_all(root_);
            fnd::Sandbox::setRoot(root_);
            profile_ = UserAccount::create();
            profile_->setPrimaryKey(key);
            profile_->setName("Bench Ledger");
            fs::create_directories(folder());
            fs::copy_file(database, folder() / "database.sql");
        }
        std::mt19937 random(7);
        for (int i = 0; i < kProfileFolderAttachments; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%08X-0000-4000-8000-%012d.jpg", i, i);
            writeRandomFile(folder() / "ObjectsData" / (i % 10 == 0 ? "2024" : "") / name,
                            4096 + random() % 40960, random);
        }
        for (int i = 0; i < 3; ++i) {
            writeRandomFile(folder() / "CustomGuideImages" /
                                ("1C0A0B0C-0D0E-4F00-8000-00000000000" + std::to_string(i) +
                                 ".png"),
                            2048, random);
        }
        writeRandomFile(folder() / "SettingsData.plist", 4096, random);
    }
    ~ProfileFolderBench() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ProfileFolderBench(const ProfileFolderBench&) = delete;
    ProfileFolderBench& operator=(const ProfileFolderBench&) = delete;

    bool ok() const { return profile_ != nullptr; }
    std::filesystem::path folder() const { return profile_->accountPath(); }
    std::filesystem::path scratch() const { return root_ / "scratch"; }
    std::shared_ptr<UserAccount> profile() const { return profile_; }

private:
    std::filesystem::path root_;
    std::shared_ptr<UserAccount> profile_;
};

}  // namespace orv::bench
