#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Fills the object placeholders of a localised format with texts. Only "%@",
// "%1$@" ... and "%%" are understood; anything else is copied as it is, so a
// format from a table can never read beyond the texts it is given.
class OVStringFormat {
public:
    static std::string stringWithFormat(std::string_view format,
                                        const std::vector<std::string>& arguments);
};

}  // namespace orv
