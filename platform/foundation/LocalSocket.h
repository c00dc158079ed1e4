#pragma once

// What the program's local sockets share (the link channel of `--open-url` and the watch
// channel): the runtime folder they live in, the name a data folder gives them, the private
// folders around them and the plain socket calls.

#include <cstddef>
#include <filesystem>
#include <string>

namespace fnd {

// "$XDG_RUNTIME_DIR/orvane" ("/tmp/orvane-<uid>" without a runtime folder).
std::filesystem::path runtimeSocketFolder();
// The 64-bit FNV-1a hash of the data folder's absolute path, in 16 hexadecimal digits.
std::string dataFolderSocketName(const std::filesystem::path& dataFolder);

// Makes `folder` a folder of this user's alone: made 0700 (its parent made when missing), or an
// existing one that is a real folder (no link) owned by the user, its mode narrowed to 0700.
// False, with `error` saying why, when it is not and cannot be made so.
bool ensurePrivateFolder(const std::filesystem::path& folder, std::string* error);

// Connects to the Unix stream socket at `path`; -1 (errno kept) when none listens there.
int connectToUnixSocket(const std::filesystem::path& path);
// Sends every byte (no SIGPIPE); false when the peer went.
bool sendAllBytes(int fd, const void* data, size_t length);

}  // namespace fnd
