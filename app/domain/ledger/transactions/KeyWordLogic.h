#pragma once

#include <memory>
#include <string>

#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Result.h"

namespace orv {

class KeyWord;

// The rows of `keyWords`: words of imported statement texts, each pointing to the category it
// suggests. Keywords are found by their exact text (case, accents and blanks count), are never
// cached and have no journal entries.
//
// Writes answer whether they succeeded; the observers hear only of writes that did.
class KeyWordLogic : public BaseLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<KeyWordLogic>()).
    static constexpr const char* kModelClass = "KeyWord";
    static constexpr const char* kErrorDomain = "KeyWordLogic";
    // The profile is closed.
    static constexpr int64_t kErrorClosed = -1;

    KeyWordLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    // A new keyword read from the row of exactly this text; none without a row. Its category
    // is none when the stored key names no known category.
    fnd::ObjectPtr getObject(const std::string& text) override;
    std::shared_ptr<KeyWord> getKeyWord(const std::string& text);
    bool isKeyWord(const std::string& text);

    // Inserts the keyword; a text already stored fails and keeps the stored row.
    fnd::Status insertKeyWord(const KeyWord& keyWord);
    // Writes the category and the transfer flag into the row of the keyword's text (none
    // changes when there is no such row).
    fnd::Status updateKeyWord(const KeyWord& keyWord);
    fnd::Status deleteKeyWord(const KeyWord& keyWord);
    void addObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;
    void deleteObject(const fnd::ObjectPtr& object) override;

    // Removes every keyword.
    void depersonalizeData() override;

    std::string className() const override { return "KeyWordLogic"; }

private:
    fnd::Status run(const std::string& sql, const std::vector<fnd::Value>& values);
};

}  // namespace orv
