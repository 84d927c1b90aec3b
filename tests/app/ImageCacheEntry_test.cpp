/*
 * Makes an entry through its runtime class and checks what it starts with: id -1, a null image,
 * schema 339.
 */
#include "app/ImageCacheEntry.h"

#include <gtest/gtest.h>

TEST(ImageCacheEntry, ANewEntryHasNoIdAndNoPicture)
{
    std::unique_ptr<CObject> object(RUNTIME_CLASS(CImageCacheEntry)->CreateObject());
    auto* entry = dynamic_cast<CImageCacheEntry*>(object.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_nId, -1);
    EXPECT_TRUE(entry->m_pImage.isNull());
    EXPECT_EQ(entry->GetRuntimeClass()->m_wSchema, 339);
}
