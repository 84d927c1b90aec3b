#include "platform/Archive.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(Archive, EmptyStringAndObjectArrayRoundTrip)
{
    CRuntimeClass::Register(RUNTIME_CLASS(CObArray));
    CArchive out;
    out << QString();
    EXPECT_EQ(out.Bytes(), QByteArray::fromHex("fffeff00"));

    CObArray inner;
    CObArray outer;
    outer.m_items = {&inner, &inner, nullptr};
    CArchive store;
    store.WriteObject(&outer);
    CArchive load(store.Bytes());
    CObject* loaded = load.ReadObject(RUNTIME_CLASS(CObArray));
    auto* array = dynamic_cast<CObArray*>(loaded);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->m_items.size(), 3);
    EXPECT_EQ(array->m_items[0], array->m_items[1]);
    EXPECT_EQ(array->m_items[2], nullptr);
    CArchive again;
    again.WriteObject(array);
    EXPECT_EQ(again.Bytes(), store.Bytes());
    qDeleteAll(load.LoadedObjects());
}
