/*
 * Loads the C library by its soname and calls a function looked up in it, then checks that an
 * unknown entry point, or a library that failed to load, yields a null pointer.
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

TEST(DynamicLibrary, EntryPointsAreOptional)
{
    CDynamicLibrary library;
    ASSERT_TRUE(library.Load("libc.so.6")) << library.ErrorString().toStdString();
    using StrLen = std::size_t (*)(const char*);
    auto strLen = library.Entry<StrLen>("strlen");
    ASSERT_NE(strLen, nullptr);
    EXPECT_EQ(strLen("abc"), 3u);
    EXPECT_EQ(library.Entry<StrLen>("no_such_entry_point"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryFailsToLoad)
{
    CDynamicLibrary library;
    EXPECT_FALSE(library.Load("libno-such-library-here"));
    EXPECT_FALSE(library.IsLoaded());
    using Fn = void (*)();
    EXPECT_EQ(library.Entry<Fn>("anything"), nullptr);
}
