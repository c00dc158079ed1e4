#pragma once

// The interface's sharing routes: the profiles' file keys ("/sync/encryption-keys") and the
// sharing of a profile by invitation code ("/sync/share").

#include <cstdint>
#include <functional>
#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

class SyncContext;

class SyncSharingRoutes {
public:
    static constexpr std::int64_t kCodeSeconds = 24 * 60 * 60;
    static constexpr std::int64_t kFailedTriesPerHour = 10;
    // The code is digits alone: the application tells a code of this service by its eight
    // digits.
    static constexpr const char* kCodeDigits = "0123456789";
    static constexpr size_t kCodeLength = 8;
    // Draws of a new code before giving up: with 10^8 codes and few live ones, the first
    // nearly always does.
    static constexpr int kMostDraws = 100;

    // Draws the digits of a code; the secure source unless replaced.
    using CodeSource = std::function<std::string()>;

    explicit SyncSharingRoutes(SyncContext& context);

    // Replaces the source of new codes (deterministic codes: codes that meet live ones).
    void setCodeSource(CodeSource source) { codeSource_ = std::move(source); }

    // POST "/sync/encryption-keys" {"ProfileIds"}: the file key ({"KeyId", "KeyData",
    // "KeyMD5"}) of each profile the caller may use, made once a profile; a profile id no
    // profile has yet gets a key that only its asker is given.
    HttpResponse encryptionKeys(HttpRequest& request);
    // GET "/sync/share?ProfileId=...": a new invitation code to a profile the caller owns
    // (single use, a day). A profile has one live code: the new one replaces the earlier, and
    // no two live codes are alike.
    HttpResponse makeCode(HttpRequest& request);
    // POST "/sync/share" {"Code", "ProfileId"}: the caller joins the code's profile. Unknown,
    // used and expired codes are refused, and ten refusals in an hour stop the caller's tries
    // (429) until the hour has passed. A caller whose login's e-mail is not verified is refused a good
    // code ("Auth/EmailNotVerified", the code not spent), and so is the owner with its own profile's code (the code
    // stays good for others).
    HttpResponse acceptCode(HttpRequest& request);
    // DELETE "/sync/share?UniqueId=OWNER.PROFILE.USER": the owner takes a member out, or a
    // member leaves.
    HttpResponse removeMember(HttpRequest& request);

private:
    SyncContext& context_;
    CodeSource codeSource_;
};

}  // namespace orvc
