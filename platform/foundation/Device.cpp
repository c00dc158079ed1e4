/*
 * Keeps process-wide device facts in function-local statics that are built on first use, so they
 * can be read during static initialization too. The idiom and the screen side are separate
 * atomics, so reading both gives no joint snapshot; the name is guarded by a mutex.
 */
#include "platform/foundation/Device.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

namespace fnd {
namespace {

constexpr const char* kDefaultName = "Orvane device";

std::atomic<UserInterfaceIdiom>& idiomSlot() {
    static std::atomic<UserInterfaceIdiom> idiom{UserInterfaceIdiom::Phone};
    return idiom;
}

std::atomic<double>& longerSideSlot() {
    static std::atomic<double> side{812};
    return side;
}

std::mutex& nameMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers must hold nameMutex(). The string is never destroyed, so it stays usable during process
// exit.
std::string& nameSlot() {
    static std::string* name = new std::string(kDefaultName);
    return *name;
}

}  // namespace

UserInterfaceIdiom Device::userInterfaceIdiom() {
    return idiomSlot().load();
}

void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
    idiomSlot().store(idiom);
}

double Device::screenLongerSide() {
    return longerSideSlot().load();
}

void Device::setScreenLongerSide(double points) {
    longerSideSlot().store(points);
}

std::string Device::name() {
    std::lock_guard lock(nameMutex());
    // The copy is made while the lock is held; a reference would escape it.
    return nameSlot();
}

void Device::setName(std::string name) {
    std::lock_guard lock(nameMutex());
    nameSlot() = std::move(name);
}

UserInterfaceIdiom Device::idiomFromString(const std::string& text) {
    std::string lower = text;
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "phone") {
        return UserInterfaceIdiom::Phone;
    }
    if (lower == "pad") {
        return UserInterfaceIdiom::Pad;
    }
    return UserInterfaceIdiom::Unspecified;
}

}  // namespace fnd
