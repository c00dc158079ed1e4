#pragma once

#include <filesystem>
#include <string>

namespace ui {

// The share targets of the device stand-in, for a host that has no desktop of its own (the
// headless host): every share sheet then offers
// - "Save to Documents" ("share.saveToDocuments"): each file handed over (a file URL's file, or
//   bytes, a text or a picture under a plain name) is copied whole into the sandbox's Documents
//   folder under a free name ("<stem> (N)<extension>" when taken), readable by its owner only;
//   the sheet then says where it went ("Saved to Documents/<name>");
// - "Mail" ("share.mail"): the mail composer stand-in, presented over the sheet with the
//   subject and the files attached, when the device can send mail; otherwise the sheet says so.
//   The composer's end completes the delivery when the mail was sent or saved.
class StandInSharing {
public:
    StandInSharing() = delete;
    static void install();
    // `name` in `folder` when free, else "<stem> (N)<extension>" with the first free N.
    static std::filesystem::path freePathIn(const std::filesystem::path& folder,
                                            const std::string& name);
};

}  // namespace ui
