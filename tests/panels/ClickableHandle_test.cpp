/*
 * Checks that a clickable object can be passed around as a number which turns back into a pointer
 * just as long as the object lives. The tests go from plain lookup, through deletion with the old
 * address taken again, to handles being taken on two threads while objects are destroyed.
 */
#include "panels/ClickableHandle.h"

#include "panels/QuilvaneButton.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace
{
class Clickable : public CObject, public CQuilvaneButton
{
};
} // namespace

TEST(ClickableHandle, NamesTheObjectWhileItLives)
{
    EXPECT_EQ(ClickableHandle(nullptr), 0);
    EXPECT_EQ(ClickableFromHandle(0), nullptr);
    auto first = std::make_unique<Clickable>();
    Clickable second;
    const LPARAM handle = ClickableHandle(first.get());
    EXPECT_NE(handle, 0);
    EXPECT_EQ(ClickableHandle(first.get()), handle) << "one handle per object";
    EXPECT_NE(ClickableHandle(&second), handle);
    EXPECT_EQ(ClickableFromHandle(handle), first.get());
    EXPECT_EQ(ClickableFromHandle(handle + 1000), nullptr) << "never given";
}

// The case a message queue meets: the object goes, and a new one may take its address.
TEST(ClickableHandle, HandleOfADeletedObjectNamesNothingEvenWhenItsAddressIsTakenAgain)
{
    auto object = std::make_unique<Clickable>();
    const void* address = object.get();
    const LPARAM handle = ClickableHandle(object.get());
    object.reset();
    EXPECT_EQ(ClickableFromHandle(handle), nullptr);

    std::vector<std::unique_ptr<Clickable>> later;
    // Keeps each newcomer alive so that the next must get another address, and stops once the old
    // address is taken or after 64 tries. Without reuse the checks below still hold.
    for (int i = 0; i < 64 && (later.empty() || later.back().get() != address); ++i)
        later.push_back(std::make_unique<Clickable>());
    for (const auto& newcomer : later) {
        EXPECT_NE(ClickableHandle(newcomer.get()), handle);
        EXPECT_EQ(ClickableFromHandle(handle), nullptr);
    }
}

TEST(ClickableHandle, ThreadsTakeHandlesAndObjectsGoAtTheSameTime)
{
    std::vector<std::unique_ptr<Clickable>> objects(400);
    for (auto& object : objects)
        object = std::make_unique<Clickable>();
    std::vector<LPARAM> handles(objects.size());
    std::thread taker([&] {
        for (size_t i = 0; i < objects.size(); i += 2)
            handles[i] = ClickableHandle(objects[i].get());
    });
    // This thread works on odd indices and the taker on even ones, so they share no vector
    // element, just the handle functions.
    for (size_t i = 1; i < objects.size(); i += 2) {
        handles[i] = ClickableHandle(objects[i].get());
        objects[i].reset();
    }
    taker.join();
    // Odd entries are null by now, so their handles must give null; even ones must still give
    // their object.
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(ClickableFromHandle(handles[i]), objects[i].get()) << i;
}
