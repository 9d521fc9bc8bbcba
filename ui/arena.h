// Element storage for one window's frames. While a window draws, the elements turned into AnyElements are placed in
// its FrameArena's blocks instead of on the heap; elements made outside a frame still go to the heap. A block is
// only rewound once every element in it has been destroyed, so an element may outlive its frame (a deferred draw,
// the root tree until the next frame, a view that keeps one) without its memory being handed out again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vh::ui {

namespace detail {

// `refs` is one for the arena that owns the block plus one per live element in it. An element may be destroyed on
// another thread than the one that draws, hence the atomic; the last reference out frees a block whose arena is
// gone.
struct ArenaBlock {
    explicit ArenaBlock(size_t capacity);
    std::atomic<uint32_t> refs { 1 };
    size_t used { 0 };
    size_t capacity;
    std::unique_ptr<std::byte[]> storage;

    void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
    void release();
    bool is_empty() const { return refs.load(std::memory_order_acquire) == 1; }
};

// One element's reference on its block.
class BlockRef {
public:
    BlockRef() = default;
    explicit BlockRef(ArenaBlock* block) : m_block(block) {}
    BlockRef(BlockRef&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    BlockRef& operator=(BlockRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    ~BlockRef() { reset(); }
    void reset()
    {
        if (auto* b = std::exchange(m_block, nullptr))
            b->release();
    }
    explicit operator bool() const { return m_block != nullptr; }

private:
    ArenaBlock* m_block { nullptr };
};

// Address-sanitizer markers: storage that holds no live element is poisoned, so a use after an element's
// destruction is reported as it would be on the heap. No-ops in other builds.
void poison_storage(const void* p, size_t size);
void unpoison_storage(const void* p, size_t size);

} // namespace detail

class FrameArena {
public:
    static constexpr size_t block_size = 128 * 1024;
    // Larger elements go to the heap, so that one block holds many ordinary ones (a div is about 6.5 KiB).
    static constexpr size_t max_object_size = block_size / 8;
    // Empty blocks kept for the next frames; beyond this (after an unusually large frame) they are freed.
    static constexpr size_t max_spare_blocks = 8;

    FrameArena() = default;
    ~FrameArena();
    FrameArena(const FrameArena&) = delete;
    FrameArena& operator=(const FrameArena&) = delete;

    // Space for one object, with the object's reference on its block already taken (so the block cannot be rewound
    // while the object is being built, even if building it fills the block). Null when the object does not suit
    // the arena (too large or over-aligned): the caller uses the heap.
    void* allocate(size_t size, size_t align, detail::BlockRef& ref);
    // At the start of a frame: rewinds the current block if it has emptied and frees spare blocks above the bound.
    void begin_frame();

    size_t block_count() const { return m_blocks.size(); }
    size_t empty_block_count() const;

private:
    detail::ArenaBlock* next_block();

    detail::ArenaBlock* m_current { nullptr };
    std::vector<detail::ArenaBlock*> m_blocks; // each holds one reference for this arena
};

// The arena of the frame being built on this thread, or null outside a frame.
FrameArena* current_frame_arena();

// Makes `arena` the current one while it lives and starts a frame in it; the previous one (a window drawn from
// inside another window's frame) comes back afterwards.
class FrameArenaScope {
public:
    explicit FrameArenaScope(FrameArena& arena);
    ~FrameArenaScope();
    FrameArenaScope(const FrameArenaScope&) = delete;
    FrameArenaScope& operator=(const FrameArenaScope&) = delete;

private:
    FrameArena* m_previous;
};

} // namespace vh::ui
