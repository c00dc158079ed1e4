#pragma once

#include <memory>
#include <string>

namespace mc {

// One participant as this process knows it: the name shown to users and an identifier made
// here at random (two peers may share a display name; they never share an identifier).
class PeerID {
public:
    static std::shared_ptr<PeerID> make(std::string displayName);
    // A peer whose identifier is already known (what the discovery folder lists).
    static std::shared_ptr<PeerID> make(std::string displayName, std::string uniqueId);

    const std::string& displayName() const { return displayName_; }
    const std::string& uniqueId() const { return uniqueId_; }
    bool isEqual(const PeerID& other) const { return uniqueId_ == other.uniqueId_; }

private:
    PeerID(std::string displayName, std::string uniqueId);
    std::string displayName_;
    std::string uniqueId_;
};

// 16 lower-case hexadecimal digits from the secure random source.
std::string makePeerIdentifier();

}  // namespace mc
