#pragma once

// Test support for the file-backed containers: a temporary folder, a background-task manager of
// the test's own, journal entries to store, and waiting until every change is on disk.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/model/ModelClasses.h"
#include "app/core/model/Sync.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/BackgroundTasks.h"

namespace orv::testing {

// A journal entry as the send queue holds it; entries with the same number are equal.
inline std::shared_ptr<Sync> queuedEntry(int number, const std::string& sourceID = "APP") {
    auto entry = std::make_shared<Sync>();
    entry->setItemId("ITEM-" + std::to_string(number));
    entry->setTableName("transaction");
    entry->setSyncCount(number);
    entry->setSystemDate(fnd::Date(1'700'000'000.0 + number));
    entry->setVersionDatabase(42);
    entry->setAction(Sync::kActionAdd);
    entry->setSourceID(sourceID);
    return entry;
}

// The item number of an entry made by queuedEntry, or -1 for anything else.
inline int queuedEntryNumber(const fnd::ArchiveValue& value) {
    auto entry = value.objectAs<Sync>();
    return entry ? entry->syncCount() : -1;
}

inline std::vector<int> queuedEntryNumbers(const std::vector<fnd::ArchiveValue>& values) {
    std::vector<int> numbers;
    for (const auto& value : values) {
        numbers.push_back(queuedEntryNumber(value));
    }
    return numbers;
}

// Waits until every change submitted so far is saved (or its save has failed): changes schedule
// their saves inside their barriers, so after the barrier the saves are queued.
template <typename Container>
void waitForSaves(const std::shared_ptr<Container>& container) {
    for (int round = 0; round < 2; ++round) {
        container->isolationQueue()->syncBarrier([] {});
        container->saveQueue()->sync([] {});
    }
}

// The root stored in an archive file, or an error text.
inline fnd::ArchiveValue archivedRoot(const std::filesystem::path& path) {
    auto bytes = fnd::FileManager::defaultManager().contentsOfFile(path);
    if (!bytes) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    auto root = fnd::KeyedUnarchiver::unarchiveObjectWithData(*bytes);
    if (!root) {
        ADD_FAILURE() << "cannot unarchive " << path;
        return {};
    }
    return *root;
}

// The names in a folder, sorted.
inline std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    auto names = fnd::FileManager::defaultManager().contentsOfDirectory(folder);
    return names ? *names : std::vector<std::string>{};
}

// A temporary folder and a background-task manager over system tasks of the test's own.
class ContainerFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerModelClasses();
        tasks = BackgroundTaskManager::create(systemTasks);
    }
    void TearDown() override { fnd::testing::drainMainQueue(); }

    std::filesystem::path file(const std::string& name) const { return folder.path() / name; }

    fnd::testing::TemporaryFolder folder;
    ui::BackgroundTasks systemTasks;
    std::shared_ptr<BackgroundTaskManager> tasks;
};

}  // namespace orv::testing
