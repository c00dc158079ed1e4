#pragma once

#include <filesystem>
#include <string>

namespace fnd {

// The application's data folder and the platform folders inside it:
//   <root>/Documents, <root>/Library/Application Support,
//   <root>/Library/Caches, <root>/tmp, and app-group containers under
//   <root>/AppGroups/<group id>.
// The root comes from --data DIR, else ORVANE_HOME, else ./orvane-data.
class Sandbox {
public:
    // Picks the root from the command line and environment.
    static std::filesystem::path resolveRoot(int argc, const char* const* argv);
    // Sets the root and creates its folders (0700). Safe against concurrent
    // readers: a reference from root() stays valid after a later setRoot().
    static void setRoot(const std::filesystem::path& root);
    static const std::filesystem::path& root();

    static std::filesystem::path documents();
    static std::filesystem::path library();
    static std::filesystem::path applicationSupport();
    static std::filesystem::path caches();
    static std::filesystem::path temporary();
    // The shared container of an app group, created (0700) on first use.
    // Empty when the id could leave <root>/AppGroups: empty, ".", or holding
    // "..", a separator or a control character.
    static std::filesystem::path appGroupContainer(const std::string& groupId);

    // True when `path` is the root or lies inside it (after resolving "." and
    // ".." lexically, relative paths against the current directory; symbolic
    // links are not followed).
    static bool contains(const std::filesystem::path& path);
};

// The platform's "protected data available" state. On this platform data is
// always readable unless a test (or the shell) says otherwise. Becoming
// available posts kProtectedDataDidBecomeAvailableNotification.
class ProtectedData {
public:
    static bool isAvailable();
    static void setAvailable(bool available);
};

inline constexpr const char* kProtectedDataDidBecomeAvailableNotification =
    "UIApplicationProtectedDataDidBecomeAvailable";
inline constexpr const char* kProtectedDataWillBecomeUnavailableNotification =
    "UIApplicationProtectedDataWillBecomeUnavailable";

}  // namespace fnd
