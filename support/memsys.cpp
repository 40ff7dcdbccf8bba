// SPDX-License-Identifier: MIT
/*
** Memory handles and the per-kind block cache.
**
** A block is one system allocation laid out as
**
**     [BlockHeader, padded to 64 bytes][8 unused][header pointer][user area ...]
**                                      ^ block                   ^ block + 16
**
** so the header's `block` is the data block with its 16-byte prefix, the word
** just before the user area points back to the header, and the user area
** keeps the system allocator's 16-byte alignment. Headers are linked newest
** first into the owner's doubly linked chain. Freed blocks of a cached kind
** stay whole and go to a per-slot free list of at most KV_CACHE_LIMIT
** entries. Nodes (records whose first word is their kind) are cleared blocks
** of the cache slot named by their kind.
**
** Threads. Each thread has caches of its own, made at its first cached free
** and given back to the system when the thread ends, so the cached path
** takes no lock. A block may die on another thread than the one that made
** it: it then goes to that thread's cache, which is right because every
** block of one slot has the same size and all come from the one system
** allocator. Linking a handle into its parent's children, and unlinking it,
** is done under one lock, so sibling handles under one parent can be made
** and released from different threads.
*/
#include <cstddef>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <pthread.h>

#include "internal.h"

namespace {

constexpr std::size_t kHeaderSpace = (sizeof(BlockHeader) + 15) / 16 * 16;
constexpr std::size_t kPrefix = 16;
constexpr std::size_t kUserOffset = kHeaderSpace + kPrefix;

// Counts read by other threads (kv_test_live_blocks) are written by their
// own thread only, as relaxed atomic stores: plain moves, and no data race.
template <typename T> T counter_load(const T &counter)
{
    return std::atomic_ref<T>(const_cast<T &>(counter)).load(std::memory_order_relaxed);
}
template <typename T> void counter_store(T &counter, T value)
{
    std::atomic_ref<T>(counter).store(value, std::memory_order_relaxed);
}

// One thread's block caches and its share of the block statistics. Blocks
// obtained from and given back to the system are counted on the slow paths
// only, so the cached path carries no bookkeeping beyond the cache.
struct ThreadCache {
    BlockHeader *type_cache[KV_CACHE_SLOTS];
    int32_t type_count[KV_CACHE_SLOTS];
    long blocks_made;
    long blocks_unmade;
    ThreadCache *next; // the list of live threads' caches
    ThreadCache *prior;
};

// Live threads' caches, for the statistics, and what ended threads left.
struct CacheRegistry {
    std::mutex lock;
    ThreadCache *first = nullptr;
    long retired_made = 0;
    long retired_unmade = 0;
};

CacheRegistry &cache_registry()
{
    // Never destroyed: threads may end after the library's static objects.
    static CacheRegistry *registry = [] {
        auto *made = new CacheRegistry;
        pthread_atfork([] { cache_registry().lock.lock(); }, [] { cache_registry().lock.unlock(); },
                       [] { cache_registry().lock.unlock(); });
        return made;
    }();
    return *registry;
}

// The calling thread's caches: trivially initialised, so reading it costs
// no guard check; made on the first cached free.
constinit thread_local ThreadCache *thread_cache = nullptr;
// Set once the thread's caches are gone: blocks that die later in the
// thread's exit go straight back to the system.
constinit thread_local bool thread_ending = false;

// Per-thread test seams: the allocation that brings the countdown to 0
// fails; system allocations made by this thread.
constinit thread_local long fail_countdown = 0;
constinit thread_local long allocation_count = 0;

void free_cached_blocks(ThreadCache *cache);

// Gives the thread's cached blocks back and hands its statistics to the
// registry when the thread ends.
struct ThreadCacheReaper {
    ~ThreadCacheReaper()
    {
        ThreadCache *cache = thread_cache;
        thread_ending = true;
        thread_cache = nullptr;
        if (!cache)
            return;
        free_cached_blocks(cache);
        CacheRegistry &registry = cache_registry();
        std::lock_guard<std::mutex> guard(registry.lock);
        registry.retired_made += cache->blocks_made;
        registry.retired_unmade += cache->blocks_unmade;
        if (cache->prior)
            cache->prior->next = cache->next;
        else
            registry.first = cache->next;
        if (cache->next)
            cache->next->prior = cache->prior;
        std::free(cache);
    }
};
thread_local ThreadCacheReaper thread_cache_reaper;

[[gnu::noinline]] ThreadCache *make_thread_cache()
{
    if (thread_ending)
        return nullptr;
    auto *cache = static_cast<ThreadCache *>(std::calloc(1, sizeof(ThreadCache)));
    if (!cache)
        return nullptr;
    (void)&thread_cache_reaper; // registers the reaper for this thread's end
    CacheRegistry &registry = cache_registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    cache->next = registry.first;
    if (registry.first)
        registry.first->prior = cache;
    registry.first = cache;
    thread_cache = cache;
    return cache;
}

ThreadCache *current_cache()
{
    ThreadCache *cache = thread_cache;
    return cache ? cache : make_thread_cache();
}

void count_made()
{
    if (ThreadCache *cache = current_cache())
        counter_store(cache->blocks_made, cache->blocks_made + 1);
}

void count_unmade()
{
    if (ThreadCache *cache = current_cache())
        counter_store(cache->blocks_unmade, cache->blocks_unmade + 1);
}

void free_cached_blocks(ThreadCache *cache)
{
    for (int slot = 0; slot < KV_CACHE_SLOTS; slot++) {
        while (BlockHeader *header = cache->type_cache[slot]) {
            cache->type_cache[slot] = header->next;
            counter_store(cache->blocks_unmade, cache->blocks_unmade + 1);
            kv_sys_free(header);
        }
        counter_store(cache->type_count[slot], 0);
    }
}

// Guards the children lists where a handle is linked in or out.
std::mutex &tree_lock()
{
    static std::mutex *lock = new std::mutex; // never destroyed, as above
    return *lock;
}

// Header and user area sit at a fixed distance, so neither needs a load to
// find the other.
void *user_area(BlockHeader *header)
{
    return reinterpret_cast<char *>(header) + kUserOffset;
}

BlockHeader *header_of(void *pointer)
{
    return reinterpret_cast<BlockHeader *>(static_cast<char *>(pointer) - kUserOffset);
}

bool is_cache_slot(int32_t index)
{
    return index >= 0 && index < KV_CACHE_SLOTS;
}

// A block not linked anywhere, or NULL when the system has no memory.
BlockHeader *new_block(uint32_t size, int32_t cache_index)
{
    void *memory = kv_sys_malloc(kUserOffset + size);
    if (!memory)
        return nullptr;
    auto *header = static_cast<BlockHeader *>(memory);
    header->block = static_cast<char *>(memory) + kHeaderSpace;
    header->size = size;
    header->cache_index = cache_index;
    std::memcpy(static_cast<char *>(header->block) + kPrefix - sizeof header, &header, sizeof header);
    count_made();
    return header;
}
// References held on handles other than the owner (kv_mem_clone with another
// handle) are counted in the first word of the block's prefix, so releasing
// the owner can tell a block shared with another handle from one whose
// references are all its own.
int32_t &foreign_references(BlockHeader *header)
{
    return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(header) + kHeaderSpace);
}

// Makes `header` a live block with one reference at the front of `handle`'s chain.
void *adopt(MemHandle *handle, BlockHeader *header, kv_destructor destructor)
{
    header->destructor = destructor;
    header->ref_count = 1;
    foreign_references(header) = 0;
    header->owner = handle;
    header->prior = nullptr;
    header->next = handle->blocks;
    if (handle->blocks)
        handle->blocks->prior = header;
    handle->blocks = header;
    return user_area(header);
}

// Takes the block out of its owner's chain; a detached block has no owner.
void unlink(BlockHeader *header)
{
    if (header->prior)
        header->prior->next = header->next;
    else if (header->owner)
        header->owner->blocks = header->next;
    if (header->next)
        header->next->prior = header->prior;
    header->next = nullptr;
    header->prior = nullptr;
}

// The end of a block whose last reference is gone: destructor, then cache or system.
void kill(BlockHeader *header)
{
    unlink(header);
    header->owner = nullptr;
    if (header->destructor)
        header->destructor(user_area(header));
    int32_t slot = header->cache_index;
    if (is_cache_slot(slot)) {
        ThreadCache *cache = current_cache();
        if (cache && cache->type_count[slot] < KV_CACHE_LIMIT) {
            header->next = cache->type_cache[slot];
            cache->type_cache[slot] = header;
            counter_store(cache->type_count[slot], cache->type_count[slot] + 1);
            return;
        }
    }
    count_unmade();
    kv_sys_free(header);
}

void remove_child(MemHandle *parent, MemHandle *child)
{
    std::lock_guard<std::mutex> guard(tree_lock());
    MemHandle **link = &parent->children;
    while (*link && *link != child)
        link = &(*link)->next_sibling;
    if (*link)
        *link = child->next_sibling;
}

// Releases the blocks of one handle that has no children left, then the handle.
void release_one(MemHandle *handle)
{
    if (handle->parent)
        remove_child(handle->parent, handle);
    while (BlockHeader *header = handle->blocks) {
        int32_t foreign = foreign_references(header);
        if (header->ref_count == 1 || foreign <= 0) {
            kill(header); // every reference was held on this handle
        } else {
            // Shared with other handles: it survives with no owner, holding
            // their references only; the last kv_mem_free kills it.
            header->ref_count = std::min(header->ref_count - 1, foreign);
            unlink(header);
            header->owner = nullptr;
        }
    }
    kv_sys_free(handle);
}

} // namespace

void *kv_sys_malloc(std::size_t size)
{
    if (fail_countdown > 0 && --fail_countdown == 0)
        return nullptr;
    allocation_count++;
    return std::malloc(size);
}

// calloc through the same seam: zeroed memory, and a product that would
// overflow is refused by calloc itself.
void *kv_sys_calloc(std::size_t count, std::size_t size)
{
    if (fail_countdown > 0 && --fail_countdown == 0)
        return nullptr;
    allocation_count++;
    return std::calloc(count, size);
}

void kv_sys_free(void *pointer)
{
    std::free(pointer);
}

void kv_test_fail_allocation(long nth)
{
    fail_countdown = nth > 0 ? nth : 0;
}

long kv_test_allocation_count()
{
    return allocation_count;
}

// Live blocks are those the system gave and no cache holds, summed over
// every thread (ended threads included).
long kv_test_live_blocks()
{
    CacheRegistry &registry = cache_registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    long live = registry.retired_made - registry.retired_unmade;
    for (ThreadCache *cache = registry.first; cache; cache = cache->next) {
        live += counter_load(cache->blocks_made) - counter_load(cache->blocks_unmade);
        for (int32_t &count : cache->type_count)
            live -= counter_load(count);
    }
    return live;
}

int kv_test_cache_count(int cache_index)
{
    ThreadCache *cache = thread_cache;
    return cache && is_cache_slot(cache_index) ? cache->type_count[cache_index] : 0;
}

void kv_test_empty_caches()
{
    if (ThreadCache *cache = thread_cache)
        free_cached_blocks(cache);
}

extern "C" {

MemHandle *kv_mem_alloc_handle(MemHandle *parent)
{
    auto *handle = static_cast<MemHandle *>(kv_sys_malloc(sizeof(MemHandle)));
    if (!handle)
        return nullptr;
    *handle = MemHandle{nullptr, parent, nullptr, nullptr};
    if (parent) {
        std::lock_guard<std::mutex> guard(tree_lock());
        handle->next_sibling = parent->children;
        parent->children = handle;
    }
    return handle;
}

// Children go newest first, each one's own children before its blocks. The
// walk is iterative, so deep trees cannot exhaust the stack.
void kv_mem_release_handle(MemHandle *handle)
{
    if (!handle)
        return;
    MemHandle *current = handle;
    for (;;) {
        while (current->children)
            current = current->children;
        MemHandle *parent = current->parent;
        bool done = current == handle;
        release_one(current);
        if (done)
            return;
        current = parent;
    }
}

void *kv_mem_alloc_ex(MemHandle *handle, uint32_t size, kv_destructor destructor)
{
    if (!handle)
        return nullptr;
    BlockHeader *header = new_block(size, -1);
    return header ? adopt(handle, header, destructor) : nullptr;
}

void *kv_mem_alloc(MemHandle *handle, uint32_t size)
{
    return kv_mem_alloc_ex(handle, size, nullptr);
}

// The slow path of kv_mem_alloc_node, kept out of line so the cached path
// stays short.
[[gnu::noinline]] static void *alloc_uncached_node(MemHandle *handle, uint32_t size, int32_t cache_index)
{
    if (!is_cache_slot(cache_index))
        return kv_mem_alloc(handle, size);
    BlockHeader *header = new_block(size, cache_index);
    return header ? adopt(handle, header, nullptr) : nullptr;
}

// The cached path of kv_mem_alloc_node and newNode, inlined into both:
// a block from the calling thread's cache slot, adopted by `handle`, or
// NULL when the slot is empty.
inline void *take_cached(MemHandle *handle, int32_t cache_index)
{
    ThreadCache *cache = thread_cache;
    if (!cache || !is_cache_slot(cache_index))
        return nullptr;
    BlockHeader *header = cache->type_cache[cache_index];
    if (!header)
        return nullptr;
    cache->type_cache[cache_index] = header->next;
    counter_store(cache->type_count[cache_index], cache->type_count[cache_index] - 1);
    return adopt(handle, header, nullptr);
}

void *kv_mem_alloc_node(MemHandle *handle, uint32_t size, int32_t cache_index)
{
    if (!handle)
        return nullptr;
    if (void *node = take_cached(handle, cache_index))
        return node;
    return alloc_uncached_node(handle, size, cache_index);
}

// The kind is also the node's cache slot; a Value (kind 154) records its handle.
void *newNode(uint32_t size, NodeKind kind, MemHandle *handle)
{
    if (!handle)
        return nullptr;
    void *node = take_cached(handle, kind);
    if (!node && !(node = alloc_uncached_node(handle, size, kind)))
        return nullptr;
    std::memset(node, 0, size);
    if (size >= sizeof(NodeKind))
        static_cast<Node *>(node)->kind = kind;
    if (kind == KV_NODE_VALUE && size >= offsetof(Value, mem) + sizeof(MemHandle *))
        static_cast<Value *>(node)->mem = handle;
    return node;
}

void kv_mem_free(MemHandle *handle, void *pointer)
{
    if (!pointer)
        return;
    BlockHeader *header = header_of(pointer);
    if (header->ref_count != 1) {
        header->ref_count--;
        if (handle && handle != header->owner && foreign_references(header) > 0)
            foreign_references(header)--;
        return;
    }
    // The usual end of a node: no destructor, and room in this thread's
    // cache slot. It needs no more than leaving its chain.
    ThreadCache *cache = thread_cache;
    int32_t slot = header->cache_index;
    if (!header->destructor && cache && is_cache_slot(slot) && cache->type_count[slot] < KV_CACHE_LIMIT) {
        BlockHeader *prior = header->prior, *next = header->next;
        if (prior)
            prior->next = next;
        else if (header->owner)
            header->owner->blocks = next;
        if (next)
            next->prior = prior;
        header->next = cache->type_cache[slot];
        cache->type_cache[slot] = header;
        counter_store(cache->type_count[slot], cache->type_count[slot] + 1);
        return;
    }
    kill(header);
}

void *kv_mem_clone(MemHandle *handle, void *pointer)
{
    if (!pointer)
        return pointer;
    BlockHeader *header = header_of(pointer);
    header->ref_count++;
    if (handle && handle != header->owner)
        foreign_references(header)++;
    return pointer;
}

void kv_mem_trace_init(void *)
{
}

void kv_mem_trace_term(void *)
{
}

} // extern "C"
