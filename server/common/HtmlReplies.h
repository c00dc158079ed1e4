#pragma once

// The small HTML replies of the server's own pages (a hosted sign-in, a Connect page): escaped
// text, a page, a redirect, and an address with pairs added to its query.

#include <string>
#include <utility>
#include <vector>

#include "server/common/HttpExchange.h"

namespace orvc {

// `text` with & < > " ' written as entities.
std::string htmlEscape(const std::string& text);
// A page titled `title` (also its heading) holding `content` as given, never cached.
HttpResponse htmlPage(int status, const std::string& title, const std::string& content);
// 302 to `location`, never cached.
HttpResponse redirectTo(const std::string& location);
// `uri` with the pairs added to its query, each name and value encoded.
std::string withQuery(const std::string& uri,
                      const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace orvc
