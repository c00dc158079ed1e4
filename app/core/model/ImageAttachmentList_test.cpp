/*
 * Tests the list on its own, where removal goes by identity, and then inside a Transaction, which
 * must keep one list object for its lifetime and give each copy a separate one.
 */
#include "app/core/model/ImageAttachmentList.h"

#include <gtest/gtest.h>

#include "app/core/model/ImageAttachment.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

TEST(ImageAttachmentListTest, RemovesByIdentityOnceAndReportsTheIndex) {
    ImageAttachmentList list;
    auto first = ImageAttachment::create();
    auto second = ImageAttachment::create();
    auto lookalike = ImageAttachment::create();
    first->setPath("a.jpg");
    second->setPath("b.jpg");
    // Shares its path with second, so a removal that compared paths would wrongly take second out.
    lookalike->setPath("b.jpg");
    EXPECT_FALSE(list.items().has_value());
    list.addObject(first);
    list.addObject(second);

    // An equal-looking attachment that is not listed is not removed in its place.
    EXPECT_EQ(list.removeObject(lookalike), std::nullopt);
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(list.removeObject(second), std::optional<size_t>(1));
    EXPECT_EQ(list.removeObject(second), std::nullopt);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.objectAtIndex(0), first);
    // One element is left, so index 1 is the first position past the end.
    EXPECT_EQ(list.objectAtIndex(1), nullptr);
    EXPECT_EQ(list.removeObject(nullptr), std::nullopt);
}

TEST(ImageAttachmentListTest, TheRecordSharesItsListAndCopiesGetTheirOwn) {
    auto transaction = Transaction::create();
    std::weak_ptr<ImageAttachmentList> held = transaction->imageList();
    auto picture = ImageAttachment::create();
    held.lock()->addObject(picture);
    // The record's own accessors see a change made through the list object.
    ASSERT_TRUE(transaction->imageArray().has_value());
    EXPECT_EQ(transaction->imageArray()->size(), 1u);
    // The setter has to fill the existing list object. If it swapped in a new one, the weak
    // pointer taken above would no longer lead to the record's pictures.
    transaction->setImageArray(std::vector<fnd::ObjectPtr>{picture, ImageAttachment::create()});
    EXPECT_EQ(held.lock()->count(), 2u);

    Transaction copied(*transaction);
    EXPECT_NE(copied.imageList(), transaction->imageList());
    // The copied list holds the same picture pointers, so the original's picture is found in it by
    // identity. The copy drops from 2 to 1 while the original keeps 2.
    copied.imageList()->removeObject(picture);
    EXPECT_EQ(transaction->imageList()->count(), 2u);
    EXPECT_EQ(copied.imageList()->count(), 1u);

    transaction.reset();
    EXPECT_TRUE(held.expired());
}

}  // namespace
}  // namespace orv
