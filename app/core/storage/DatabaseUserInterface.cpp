/*
 * Keeps the one registered DatabaseUserInterface behind a mutex, so it can be set on one thread
 * and fetched on another.
 */
#include "app/core/storage/DatabaseUserInterface.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& interfaceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DatabaseUserInterface>& registeredUserInterface() {
    static std::shared_ptr<DatabaseUserInterface> userInterface;
    return userInterface;
}

}  // namespace

std::shared_ptr<DatabaseUserInterface> DatabaseUserInterface::shared() {
    std::lock_guard<std::mutex> guard(interfaceMutex());
    // The copy is made under the lock and keeps the object alive after a later setShared; null
    // until one is registered.
    return registeredUserInterface();
}

void DatabaseUserInterface::setShared(std::shared_ptr<DatabaseUserInterface> userInterface) {
    std::lock_guard<std::mutex> guard(interfaceMutex());
    registeredUserInterface() = std::move(userInterface);
}

}  // namespace orv
