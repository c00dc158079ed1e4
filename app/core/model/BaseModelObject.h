#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ImageAttachmentList.h"
#include "app/core/model/ModelEnvironment.h"
#include "platform/foundation/Date.h"

namespace orv {

class CurrencyInfo;
class ImageAttachment;

// An amount-bearing record: sum, note, date and currency, and its picture attachments. Its
// fields are not copied by copyObject (a subclass that copies them says so itself).
//
// The note takes the place of the object's self-description: description() is the note, so a
// record formatted into a log text yields its note.
class BaseModelObject : public BaseGuideObject {
    ORV_MODEL(BaseModelObject, BaseGuideObject);

public:
    ORV_FIELD(double, sum, setSum, asDouble().notCopied().json().column());
    ORV_FIELD_CUSTOM(std::string, description, setDescription,
                     asTextObject().notCopied().json().jsonOmitsEmpty().column());
    ORV_FIELD(
        std::optional<fnd::Date>, date, setDate,
        asObject().whenPresent().notCopied().jsonSeconds().column().columnReadsFraction().byDefault(
            [] { return fnd::Date::now(); }));
    // The currency record; it answers CurrencyInfo.
    ORV_FIELD(std::shared_ptr<BaseObject>, currency, setCurrency,
              asObject().whenPresent().notCopied().byDefault([] {
                  return ModelEnvironment::shared()->defaultCurrency();
              }));
    // "imageArray": the pictures, only while a device-to-device archive is built.
    ORV_ENCODE_STEP(encodeImageArray);
    ORV_DECODE_STEP(decodeImageArray);

    BaseModelObject() = default;

    static std::shared_ptr<BaseModelObject> create() { return createInstance<BaseModelObject>(); }

    // Rates whose absolute value is below this (2^-52) count as zero.
    static constexpr double kZeroRateBound = 2.220446049250313e-16;

    std::string description() const override { return description_; }
    void setDescription(std::string description) { ORV_SET(description, std::move(description)); }

    // Picture attachments: none until loaded (or decoded); the pictures added while editing.
    const std::optional<std::vector<fnd::ObjectPtr>>& imageArray() const {
        return imageList_->items();
    }
    // The same pictures as one list object that lives as long as this record: screens that edit
    // the record hold it weakly and change it in place. Copies of the record get lists of their
    // own.
    const std::shared_ptr<ImageAttachmentList>& imageList() const { return imageList_.list(); }
    void setImageArray(std::optional<std::vector<fnd::ObjectPtr>> images);
    const std::vector<fnd::ObjectPtr>& tmpImageArray() const { return tmpImageArray_; }
    void setTmpImageArray(std::vector<fnd::ObjectPtr> images) {
        tmpImageArray_ = std::move(images);
    }
    bool loadImages() const { return loadImages_; }
    void setLoadImages(bool loadImages) { loadImages_ = loadImages; }
    // Whether the decoded archive carried pictures.
    bool imageArrayDecoded() const { return imageArrayDecoded_; }

    // The pictures, sorted by date; read from the record's folder when not loaded yet.
    std::vector<fnd::ObjectPtr> imageAttachments();
    // Reads ObjectsData/{key}/images: every picture of an accepted extension, its thumbnail
    // from the ".ppng" file beside it (or made in memory when that is missing). A key that is
    // not a record key reads as no pictures.
    void loadImageArray();
    // Moves (or writes) a new picture and its thumbnail into the record's folder and lists it.
    // A date whose file name is taken moves on a second at a time until the name is free.
    bool addAttachmentImage(const std::shared_ptr<ImageAttachment>& attachment);
    // Writes a picture received in an archive into the record's folder and journals its file
    // through the attachment logic, under a free name as above.
    bool writeImageAttachmentData(const std::shared_ptr<ImageAttachment>& attachment);
    // Deletes the picture and its thumbnail; with `removeFromArray` also unlists it.
    void removeImage(const std::shared_ptr<ImageAttachment>& attachment, bool removeFromArray);
    // Deletes every listed picture and leaves an empty list.
    void clearImageArray();
    // The record's picture folder; none without an open profile or for a key that is not a
    // record key.
    std::optional<std::filesystem::path> imagesFolder() const;

    // Drawn to fill `size` (turned for a landscape picture unless cropping), centred, the
    // overflow cut off, at scale 1.
    static cg::ImagePtr scale(const cg::ImagePtr& image, fnd::Size size, bool crop);
    static cg::ImagePtr scale(const cg::ImagePtr& image, fnd::Size size) {
        return scale(image, size, false);
    }
    static cg::ImagePtr scaleAndCrop(const cg::ImagePtr& image, fnd::Size size) {
        return scale(image, size, true);
    }
    // The thumbnail's path: the picture's with the extension (only) replaced by ".ppng".
    static std::filesystem::path thumbnailPath(const std::filesystem::path& picturePath);

    // The sum in the profile's default currency, under the zero-rate guard.
    double defaultCurrencySum() const;
    // The currency's symbol; empty without a currency.
    std::string currencySymbol() const;

    // The zero-rate guard of every conversion through the default currency: the amount divided
    // by the currency's rate, or the amount itself when the rate (0 without a currency) is
    // below kZeroRateBound; `message`, when given, is then logged with the currency's key in
    // place of its "%@".
    static double amountInDefaultCurrency(double amount, const BaseObject* currency,
                                          std::string_view message = {});

private:
    OwnedImageAttachmentList imageList_;
    std::vector<fnd::ObjectPtr> tmpImageArray_;
    bool loadImages_ = false;
    bool imageArrayDecoded_ = false;
};

}  // namespace orv
