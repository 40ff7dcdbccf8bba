// SPDX-License-Identifier: MIT
// Lists: links in both directions, counts, and what happens when memory runs out.
#include <gtest/gtest.h>

#include <vector>

#include "internal.h"

namespace {

// Eight slots give distinct addresses to use as list data; item(i) returns the address of slot i.
int values[8];
void *item(int i)
{
    return &values[i];
}

// Walks the list both ways and checks the invariants against `expected`.
void expect_list(List *list, const std::vector<void *> &expected)
{
    // The count must match before the links are walked.
    ASSERT_EQ(ListCount(list), static_cast<int32_t>(expected.size()));
    std::vector<void *> forward, backward;
    ListItem *previous = nullptr;
    // On the forward walk, each item's prior link must point to the item visited just before it.
    for (ListItem *i = ListFirst(list); i; i = ListNext(i)) {
        EXPECT_EQ(ListPrior(i), previous);
        forward.push_back(ListData(i));
        previous = i;
    }
    // The item reached last going forward must be the one the head calls last.
    EXPECT_EQ(ListLast(list), previous);
    // Building the backward walk by inserting at the front gives forward order, if the prior links
    // agree with the next links.
    for (ListItem *i = ListLast(list); i; i = ListPrior(i))
        backward.insert(backward.begin(), ListData(i));
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
    if (list) {
        // An empty head must have first and last both null, and a non-empty one must have neither.
        EXPECT_EQ(list->first == nullptr, list->last == nullptr);
    }
}

// The first append, with a null list, creates the head; later appends return that same head.
List *make_list(MemHandle *handle, std::initializer_list<int> members)
{
    List *list = nullptr;
    for (int m : members)
        list = ListAppend(item(m), list, handle);
    return list;
}

class ListTest : public ::testing::Test {
protected:
    // The live-block count is taken before the handle exists. TearDown then proves that releasing
    // the handle frees every head and item made on it.
    void SetUp() override { live_before = kv_test_live_blocks(); handle = kv_mem_alloc_handle(nullptr); }
    void TearDown() override
    {
        // Allocation failure is switched off first, even if a test stopped midway, so that
        // releasing the handle is not affected.
        kv_test_fail_allocation(0);
        kv_mem_release_handle(handle);
        EXPECT_EQ(kv_test_live_blocks(), live_before);
    }
    MemHandle *handle = nullptr;
    long live_before = 0;
};

TEST_F(ListTest, FirstAppendCreatesTheHead)
{
    List *list = ListAppend(item(0), nullptr, handle);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 1);
    EXPECT_EQ(list->first, list->last);
    EXPECT_EQ(ListAppend(item(1), list, handle), list);
    expect_list(list, {item(0), item(1)});
}

TEST_F(ListTest, NullListReadsAsEmpty)
{
    EXPECT_EQ(ListCount(nullptr), 0);
    EXPECT_EQ(ListFirst(nullptr), nullptr);
    EXPECT_EQ(ListLast(nullptr), nullptr);
    EXPECT_EQ(ListDelete(nullptr, nullptr, handle), nullptr);
    int calls = 0;
    ListEnumerate(nullptr, [](void *, void *context, int) { ++*static_cast<int *>(context); }, &calls);
    EXPECT_EQ(calls, 0);
}

TEST_F(ListTest, DeleteKeepsLinksAndReturnsTheFollowingItem)
{
    struct Case {
        int position;                // item deleted: 0 first, 1 middle, 2 last
        int following;               // index of the item returned, -1 for null
        std::vector<int> remaining;
    };
    // Deleting the first, the middle and the last of three items; the last has no following item,
    // so null comes back.
    const Case cases[] = {{0, 1, {1, 2}}, {1, 2, {0, 2}}, {2, -1, {0, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        List *list = make_list(handle, {0, 1, 2});
        ListItem *victim = ListFirst(list);
        for (int i = 0; i < c.position; i++)
            victim = ListNext(victim);
        // Deletion frees exactly one block, the item itself; the head stays.
        long live = kv_test_live_blocks();
        ListItem *next = ListDelete(list, victim, handle);
        EXPECT_EQ(kv_test_live_blocks(), live - 1);
        EXPECT_EQ(next ? ListData(next) : nullptr, c.following < 0 ? nullptr : item(c.following));
        std::vector<void *> expected;
        for (int r : c.remaining)
            expected.push_back(item(r));
        expect_list(list, expected);
    }
}

TEST_F(ListTest, DeletingTheOnlyItemLeavesAnEmptyHeadThatTakesNewItems)
{
    List *list = make_list(handle, {0});
    // Deleting the only item returns null but keeps the head, now with count 0, and later appends
    // use it.
    EXPECT_EQ(ListDelete(list, ListFirst(list), handle), nullptr);
    expect_list(list, {});
    EXPECT_EQ(ListDelete(list, nullptr, handle), nullptr);
    EXPECT_EQ(ListAppend(item(3), list, handle), list);
    expect_list(list, {item(3)});
}

TEST_F(ListTest, DeletingWhileWalkingVisitsEveryItem)
{
    List *list = make_list(handle, {0, 1, 2, 3});
    for (ListItem *i = ListFirst(list); i;)
        i = ListData(i) == item(1) || ListData(i) == item(3) ? ListDelete(list, i, handle) : ListNext(i);
    expect_list(list, {item(0), item(2)});
}

TEST_F(ListTest, EnumerateFlagsTheLastItem)
{
    List *list = make_list(handle, {0, 1, 2});
    struct Seen {
        std::vector<void *> data;
        std::vector<int> flags;
    } seen;
    // The third argument is 1 only for the last item, so the flags come out as 0, 0, 1.
    ListEnumerate(list, [](void *data, void *context, int last) {
        auto *s = static_cast<Seen *>(context);
        s->data.push_back(data);
        s->flags.push_back(last);
    }, &seen);
    EXPECT_EQ(seen.data, (std::vector<void *>{item(0), item(1), item(2)}));
    EXPECT_EQ(seen.flags, (std::vector<int>{0, 0, 1}));
}

TEST_F(ListTest, RewriteWithNullKeepsTheSlot)
{
    List *list = make_list(handle, {0, 1});
    // Rewriting with null keeps the item in place; count stays 2, and null is read back as its
    // data.
    ListRewrite(ListFirst(list), nullptr);
    expect_list(list, {nullptr, item(1)});
}

TEST_F(ListTest, MergeLinksBAfterA)
{
    List *a = make_list(handle, {0, 1});
    List *b = make_list(handle, {2, 3});
    // b's items are linked after a's, and a is returned.
    EXPECT_EQ(ListMerge(a, b), a);
    expect_list(a, {item(0), item(1), item(2), item(3)});
}

TEST_F(ListTest, MergeWithAnEmptySideTakesTheOther)
{
    List *b = make_list(handle, {2});
    // With a null side, the other side is returned as it is.
    EXPECT_EQ(ListMerge(nullptr, nullptr), nullptr);
    EXPECT_EQ(ListMerge(nullptr, b), b);
    EXPECT_EQ(ListMerge(b, nullptr), b);

    List *empty = make_list(handle, {5});
    // Leaves an empty head with count 0, so merges with a head that holds no items can be checked.
    ListDelete(empty, ListFirst(empty), handle);
    EXPECT_EQ(ListMerge(b, empty), b);
    expect_list(b, {item(2)});
    // An empty head on the left takes over b's items and is returned; appending to it afterwards
    // goes after them.
    EXPECT_EQ(ListMerge(empty, b), empty);
    expect_list(empty, {item(2)});
    EXPECT_EQ(ListAppend(item(4), empty, handle), empty);
    expect_list(empty, {item(2), item(4)});
}

TEST_F(ListTest, AppendWithoutMemoryChangesNothing)
{
    // Item and head are one system allocation each.
    for (long nth = 1; nth <= 2; nth++) {
        // The trace shows which allocation failed: 1 is the first allocation and 2 the second.
        // Either failure returns null and leaves the live-block count as it was.
        SCOPED_TRACE(nth);
        long live = kv_test_live_blocks();
        kv_test_fail_allocation(nth);
        EXPECT_EQ(ListAppend(item(0), nullptr, handle), nullptr);
        EXPECT_EQ(kv_test_live_blocks(), live);
    }
    List *list = make_list(handle, {0});
    // An existing list needs only the item's allocation. If it fails, the list comes back
    // unchanged.
    for (long nth = 1; nth <= 1; nth++) {
        long live = kv_test_live_blocks();
        kv_test_fail_allocation(nth);
        EXPECT_EQ(ListAppend(item(1), list, handle), list);
        EXPECT_EQ(kv_test_live_blocks(), live);
        expect_list(list, {item(0)});
    }
    kv_test_fail_allocation(0);
}

TEST_F(ListTest, ReleasingTheHandleFreesHeadAndItems)
{
    // A child handle gets three items plus one head, which is four blocks; releasing the child
    // frees all of them.
    MemHandle *child = kv_mem_alloc_handle(handle);
    long live = kv_test_live_blocks();
    make_list(child, {0, 1, 2});
    EXPECT_EQ(kv_test_live_blocks(), live + 4);
    kv_mem_release_handle(child);
    EXPECT_EQ(kv_test_live_blocks(), live);
}

} // namespace
