// The titles, details line and icons of a transaction (declared in Transaction.h): what the
// rows of lists, account registers, reports, reminders and the watch show.

#include <algorithm>
#include <map>
#include <mutex>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/text/OVStringFitting.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/TextMeasurer.h"

namespace orv {

namespace transaction_titles {

// Shown for a side of a transfer whose account is missing or has no name, as in "Cash > ...".
constexpr const char* kMissingName = "...";
constexpr double kRowIconSide = 28;
constexpr double kBuiltInReminderMargin = 30;
constexpr double kReminderCircleLimit = 100;
constexpr double kOnlineOnlyAlpha = 0.3;

// An empty result is meaningful: it lets the callers fall back to the details or the name of the
// kind.
std::string nameOrEmpty(const std::shared_ptr<Balance>& account) {
    return account ? account->name() : std::string();
}

// The result is never empty, so a transfer's title has text even when both accounts are missing.
std::string nameOrDots(const std::shared_ptr<Balance>& account) {
    return account && !account->name().empty() ? account->name() : std::string(kMissingName);
}

fnd::AttributedString plain(const std::string& text, const fnd::TextAttributes& attributes) {
    return fnd::AttributedString(text, attributes);
}

// Takes the first part by value, so appending does not alter the caller's title unless the caller
// moves it in.
fnd::AttributedString joined(fnd::AttributedString first, const fnd::AttributedString& second) {
    first.appendAttributedString(second);
    return first;
}

// A built-in picture as a template, which the row draws in its tint.
cg::ImagePtr asTemplate(const cg::ImagePtr& icon) {
    return icon ? icon->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

// The icon of an account or category as a row shows it: built-in pictures as templates, custom
// ones as 28-point circles in their own colours.
cg::ImagePtr rowIcon(const std::shared_ptr<BaseGuideObject>& item) {
    // Null for no item; transactionImage then uses the picture of the kind.
    return item ? item->tintableArcImageForSize({kRowIconSide, kRowIconSide}) : nullptr;
}

// Reminder pictures by image name, for the life of the process.
struct ReminderPictureCache {
    // Guards the map below. It is held across the lookup, the building and the storing of a
    // picture, not just around single map calls.
    std::mutex mutex;
    std::map<std::string, fnd::Data> pictures;
};

ReminderPictureCache& reminderPictureCache() {
    // Created on the first call; the language guarantees that this happens once even when threads
    // arrive together.
    static ReminderPictureCache cache;
    return cache;
}

cg::ImagePtr profileImageNamed(const std::string& name) {
    // An open profile that is not a database, or no open profile, turns into null here and leads
    // to the application's own images. With a database, its answer is final: a name it lacks gives
    // null, with no second lookup.
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    std::optional<fnd::Data> data =
        database ? database->getImageByName(name) : DatabaseProvider::applicationImageNamed(name);
    return data && !data->empty() ? cg::Image::imageWithData(*data) : nullptr;
}

// Built-in icons get a wide transparent margin and a black shape; custom pictures a circle of
// at most 100 points with a margin of half its height.
cg::ImagePtr reminderPicture(const cg::ImagePtr& image, bool standard) {
    // The image must not be null, since its size is read without a check; the caller has ruled
    // that out. Built-in pictures finish in this branch, so the circle limit applies to custom
    // ones alone.
    if (standard) {
        return UIImageExtensions::imageWithOverlayColor(
            UIImageExtensions::imageWithResizeBackground(image, kBuiltInReminderMargin),
            cg::Color::black());
    }
    const fnd::Size size = image->size();
    // The longer side decides the case: an 800 by 600 picture gives a circle of 100, and an 80 by
    // 60 one gives 60, its shorter side.
    const double side = std::max(size.width, size.height) > kReminderCircleLimit
                            ? kReminderCircleLimit
                            : std::min(size.width, size.height);
    cg::ImagePtr circle =
        UIImageExtensions::circularImageWithRect(image, fnd::Rect(0, 0, side, side), false);
    if (!circle) {
        return nullptr;
    }
    // The margin follows the finished circle, so a height of 100 gets 50 around it.
    return UIImageExtensions::imageWithResizeBackground(circle, circle->size().height / 2);
}

}  // namespace transaction_titles

namespace tt = transaction_titles;

// MARK: Titles

std::string Transaction::titleString() const {
    switch (transactionTypeIdentifier()) {
        case kExpense:
        case kIncome:
            return splitCategoryTitle();
        // Each side falls back on its own to the account bound to the bank, so one side may be the
        // user's account and the other known just from the bank.
        case kTransfer:
            return tt::nameOrDots(cashFlow() ? cashFlow() : obCashFlow()) + " > " +
                   tt::nameOrDots(secondCashFlow() ? secondCashFlow() : obSecondCashFlow());
        case kAssetIn:
        case kAssetOut:
            return tt::nameOrEmpty(assets());
        case kLiabilityGrows:
        case kLiabilityPayment:
            return tt::nameOrEmpty(liabilities());
        case kOpeningBalance:
        case kBalanceAdjustment:
            // The first account that exists wins, in the order cash, liability, asset. It is used
            // even if its name is empty.
            if (std::shared_ptr<Balance> cash = cashFlow()) {
                return cash->name();
            }
            if (std::shared_ptr<Balance> liability = liabilities()) {
                return liability->name();
            }
            return tt::nameOrEmpty(assets());
        // An unknown kind gives an empty title, which the callers replace with the details or the
        // name of the kind.
        default:
            return {};
    }
}

fnd::AttributedString Transaction::attributedTitleString(
    const fnd::TextAttributes& attributes) const {
    // Two text styles are needed only here. Other records take their whole title from titleString
    // in the caller's style.
    const bool bankLoadedTransfer = transactionTypeIdentifier() == kTransfer &&
                                    importType_ > kImportCSV &&
                                    (obCashFlow() || obSecondCashFlow());
    if (!bankLoadedTransfer) {
        return tt::plain(titleString(), attributes);
    }
    // A side known only as its bank-bound account is drawn faded.
    fnd::TextAttributes faded = attributes;
    // Keeps the caller's colour and lowers just its opacity to 0.3; black serves when the caller
    // gave no colour.
    fnd::Color color = attributes.foregroundColor.value_or(fnd::Color::black());
    color.alpha = tt::kOnlineOnlyAlpha;
    faded.foregroundColor = color;
    // A side with neither account is not faded: its dots are drawn in the normal style, as is the
    // separator. The characters match those of titleString.
    const bool sourceOnlineOnly = !cashFlow() && obCashFlow();
    const bool destinationOnlineOnly = !secondCashFlow() && obSecondCashFlow();
    fnd::AttributedString title = tt::plain(tt::nameOrDots(cashFlow() ? cashFlow() : obCashFlow()),
                                            sourceOnlineOnly ? faded : attributes);
    title.appendAttributedString(tt::plain(" > ", attributes));
    title.appendAttributedString(
        tt::plain(tt::nameOrDots(secondCashFlow() ? secondCashFlow() : obSecondCashFlow()),
                  destinationOnlineOnly ? faded : attributes));
    return title;
}

std::string Transaction::descriptionStringForTitle() const {
    std::string text;
    // Puts a space before each part except the first. Check number 2044, payee Landlord and
    // description "rent share" give "#2044 Landlord rent share".
    auto add = [&text](const std::string& part) {
        if (!text.empty()) {
            text += ' ';
        }
        text += part;
    };
    if (!checkNumber_.empty()) {
        add("#" + checkNumber_);
    }
    if (std::shared_ptr<Payee> who = payee()) {
        add(who->name());
    }
    if (!description().empty()) {
        add(description());
    }
    return text;
}

std::string Transaction::reportDescriptionStringForTitle() const {
    const std::string text = descriptionStringForTitle();
    std::string oneLine;
    oneLine.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the "\r" and leaves the "\n" to become the space, so "a\r\nb" gives "a b" and not
        // two spaces. A lone "\r" or "\n" becomes a space as well, and the length check keeps a
        // final "\r" from reading past the end.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // "\r\n" is one break
        }
        oneLine += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    return oneLine;
}

fnd::AttributedString Transaction::titleStringForBalanceWithAttributes(
    const fnd::TextAttributes& attributes) const {
    const int32_t kind = transactionTypeIdentifier();
    if (kind == kOpeningBalance || kind == kBalanceAdjustment) {
        return tt::plain(typeName(), attributes);
    }
    fnd::AttributedString title = attributedTitleString(attributes);
    // The name of the kind is used only if there are no details either. With an empty title but
    // some details, the empty title is returned and the width version has fittedTitle add the
    // details.
    if (title.length() == 0 && descriptionStringForTitle().empty()) {
        return tt::plain(typeName(), attributes);
    }
    return title;
}

fnd::AttributedString Transaction::titleStringForBalance(
    const std::shared_ptr<Balance>& account, const fnd::TextAttributes& attributes) const {
    const int32_t kind = transactionTypeIdentifier();
    // Seen from the asset or liability itself, the usual title would be that account's own name,
    // so the name of the kind is shown instead. Keys are compared rather than pointers, so another
    // object for the same account also matches.
    const bool fromAsset = (kind == kAssetIn || kind == kAssetOut) && account && assets() &&
                           account->primaryKey() == assets()->primaryKey();
    const bool fromLiability = (kind == kLiabilityGrows || kind == kLiabilityPayment) && account &&
                               liabilities() &&
                               account->primaryKey() == liabilities()->primaryKey();
    if (fromAsset || fromLiability) {
        return tt::plain(typeName(), attributes);
    }
    return titleStringForBalanceWithAttributes(attributes);
}

fnd::AttributedString Transaction::titleStringWithDescription(
    const fnd::TextAttributes& attributes) const {
    fnd::AttributedString title = attributedTitleString(attributes);
    const std::string details = descriptionStringForTitle();
    // With both parts the result reads like "Food (#2044 Landlord)". With one it is that part
    // alone, without brackets, and with none it is the name of the kind.
    if (title.length() != 0 && !details.empty()) {
        return tt::joined(std::move(title), tt::plain(" (" + details + ")", attributes));
    }
    if (title.length() != 0) {
        return title;
    }
    return tt::plain(details.empty() ? typeName() : details, attributes);
}

std::optional<std::string> Transaction::titleStringForImport() const {
    const int32_t kind = transactionTypeIdentifier();
    // Applies to imported expenses and income that have no category yet. For these the payee comes
    // first, then the description; none tells the caller to build the usual title.
    if (transactionClassType_ != kClassImported || firstCategoryInSplit() ||
        (kind != kExpense && kind != kIncome)) {
        return std::nullopt;
    }
    if (std::shared_ptr<Payee> who = payee()) {
        return who->name();
    }
    if (!description().empty()) {
        return description();
    }
    return std::nullopt;
}

fnd::AttributedString Transaction::fittedTitle(const fnd::AttributedString& title,
                                               const fnd::TextAttributes& attributes,
                                               double width) const {
    const std::string titleText = title.string();
    // The fitting works on plain text, so its result cannot replace the title without losing the
    // faded sides. The code relies on the result starting with the unchanged title and appends
    // just what follows it.
    const std::string fitted = OVStringFitting::stringWithDescription(
        titleText, descriptionStringForTitle(),
        attributes.font.value_or(fnd::TextMeasurer::defaultFont()), static_cast<float>(width));
    // No longer than the title means that no details fitted, and the title is returned as it came.
    if (fitted.size() <= titleText.size()) {
        return title;
    }
    // Cuts by bytes, the same unit as size(): if "Food" grew to "Food card", the first 4 bytes are
    // dropped and " card" is appended.
    return tt::joined(title, tt::plain(fitted.substr(titleText.size()), attributes));
}

fnd::AttributedString Transaction::titleStringForWidth(
    double width, const fnd::TextAttributes& attributes) const {
    // Comes before the usual title, because such a record has no category to name. The text is
    // returned whole, without fitting it to the width.
    if (std::optional<std::string> imported = titleStringForImport()) {
        return tt::plain(*imported, attributes);
    }
    fnd::AttributedString title = attributedTitleString(attributes);
    if (title.length() != 0) {
        return fittedTitle(title, attributes, width);
    }
    const std::string details = descriptionStringForTitle();
    return tt::plain(details.empty() ? typeName() : details, attributes);
}

fnd::AttributedString Transaction::titleStringForBalance(
    const std::shared_ptr<Balance>& account, double width,
    const fnd::TextAttributes& attributes) const {
    if (std::optional<std::string> imported = titleStringForImport()) {
        return tt::plain(*imported, attributes);
    }
    // The version without a width decides between title and kind for this account; the details
    // that fit are then added to its result.
    return fittedTitle(titleStringForBalance(account, attributes), attributes, width);
}

std::string Transaction::titleStringForWatch() const {
    const int32_t kind = transactionTypeIdentifier();
    // Falls through three choices: title, details, name of the kind. Opening balances and
    // adjustments start with the name of the kind, so their account name is not shown.
    std::string title =
        kind == kOpeningBalance || kind == kBalanceAdjustment ? typeName() : titleString();
    if (title.empty()) {
        title = descriptionStringForTitle();
    }
    return title.empty() ? typeName() : title;
}

// MARK: Icons

std::shared_ptr<SplitTransaction> Transaction::largestSplitLine() const {
    std::shared_ptr<SplitTransaction> largest;
    // Walks from the back and accepts equal sums, so the earliest of several equal lines wins:
    // with 30, 20, 30 the first 30 is returned. No lines give null.
    for (auto line = splitArray_.rbegin(); line != splitArray_.rend(); ++line) {
        if (!largest || (*line)->sum() >= largest->sum()) {
            largest = *line;
        }
    }
    return largest;
}

std::shared_ptr<BaseGuideObject> Transaction::iconSource() const {
    switch (transactionTypeIdentifier()) {
        case kExpense:
        case kIncome: {
            std::shared_ptr<SplitTransaction> line = largestSplitLine();
            // Only the largest line is asked. If it has no category the result is null, even when
            // a smaller line has one, and the picture of the kind is shown.
            return line ? line->category() : nullptr;
        }
        case kTransfer:
            // Returns the kind itself as the source, which the callers recognise by comparing it
            // with typeOrExpense.
            return typeOrExpense();
        case kOpeningBalance:
        case kBalanceAdjustment:
            return cashFlow();
        default:
            return assetOrLiabilityAccount();
    }
}

cg::ImagePtr Transaction::transactionImage() const {
    std::shared_ptr<TransactionType> type = typeOrExpense();
    std::shared_ptr<BaseGuideObject> source = iconSource();
    // A transfer's source is the kind itself, so it skips the row icon and is drawn as a template
    // below. A source whose icon cannot be made ends up there too.
    cg::ImagePtr icon = source && source != type ? tt::rowIcon(source) : nullptr;
    if (icon) {
        return icon;
    }
    return type ? tt::asTemplate(type->image()) : nullptr;
}

std::string Transaction::imageNameForNotification() const {
    // Chooses the name in the same order as notificationDisplayedImage, source first and then
    // kind. Change the two together, or the name and the picture will disagree.
    std::shared_ptr<BaseGuideObject> source = iconSource();
    if (source && !source->imageName().empty()) {
        return source->imageName();
    }
    std::shared_ptr<TransactionType> type = typeOrExpense();
    return type ? type->imageName() : std::string();
}

std::optional<fnd::Data> Transaction::notificationDisplayedImage() const {
    std::shared_ptr<TransactionType> type = typeOrExpense();
    std::shared_ptr<BaseGuideObject> source = iconSource();
    std::string name;
    // Stays true when the name comes from the kind, whose pictures count as built-in. A category
    // or account decides by its own flag.
    bool standard = true;
    if (source && !source->imageName().empty()) {
        name = source->imageName();
        standard = source == type || source->isStandartImage();
    } else if (type) {
        name = type->imageName();
    }
    if (name.empty()) {
        return std::nullopt;
    }

    tt::ReminderPictureCache& cache = tt::reminderPictureCache();
    // Held while a missing picture is built, so no two callers build the same one.
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (auto found = cache.pictures.find(name); found != cache.pictures.end()) {
        return found->second;
    }
    cg::ImagePtr image = tt::profileImageNamed(name);
    // The second choice is the record's own image name, looked up among the application's
    // resources, when the chosen name yields nothing.
    if (!image && !imageName().empty()) {
        if (cg::ImagePtr resource = cg::Image::imageNamed(imageName())) {
            image = resource->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        }
    }
    // Each failure returns before anything is stored, so a later call tries again instead of
    // remembering the miss.
    if (!image) {
        return std::nullopt;
    }
    cg::ImagePtr picture = tt::reminderPicture(image, standard);
    if (!picture) {
        return std::nullopt;
    }
    fnd::Data png = picture->pngData();
    if (png.empty()) {
        return std::nullopt;
    }
    // Reached only with a finished, non-empty PNG, so each cached entry can be returned without
    // further checks.
    cache.pictures.emplace(name, png);
    return png;
}

}  // namespace orv
