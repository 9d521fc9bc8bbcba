#include "ui/arena.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vh::ui {

namespace detail {

// Not zeroed: every object is built in place, and zeroing a large frame's fresh blocks cost more than building it.
ArenaBlock::ArenaBlock(size_t size) : capacity(size), storage(std::make_unique_for_overwrite<std::byte[]>(size))
{
    poison_storage(storage.get(), capacity);
}

void ArenaBlock::release()
{
    // Owned through this count rather than by a smart pointer: the arena and each element in the block hold it,
    // and whichever goes last (an element, after its window closed) frees it.
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        unpoison_storage(storage.get(), capacity);
        delete this;
    }
}

void poison_storage([[maybe_unused]] const void* p, [[maybe_unused]] size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(p, size);
#endif
}

void unpoison_storage([[maybe_unused]] const void* p, [[maybe_unused]] size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
}

namespace {
thread_local FrameArena* t_current_arena = nullptr;

void rewind(ArenaBlock& block)
{
    block.used = 0;
    poison_storage(block.storage.get(), block.capacity);
}
} // namespace

} // namespace detail

FrameArena::~FrameArena()
{
    // Blocks that still hold elements stay until their last element goes.
    for (auto* b : m_blocks)
        b->release();
}

void* FrameArena::allocate(size_t size, size_t align, detail::BlockRef& ref)
{
    if (size > max_object_size || align > alignof(std::max_align_t) || size == 0)
        return nullptr;
    for (;;) {
        if (m_current) {
            size_t offset = (m_current->used + align - 1) & ~(align - 1);
            if (offset + size <= m_current->capacity) {
                m_current->used = offset + size;
                m_current->retain();
                ref = detail::BlockRef(m_current);
                std::byte* p = m_current->storage.get() + offset;
                detail::unpoison_storage(p, size);
                return p;
            }
        }
        m_current = next_block();
    }
}

detail::ArenaBlock* FrameArena::next_block()
{
    // A full block comes back into use only once all of its elements are gone.
    for (auto* b : m_blocks)
        if (b->is_empty()) {
            detail::rewind(*b);
            return b;
        }
    // Intrusively counted (see ArenaBlock::release), so it is created here and freed by its last reference.
    auto* b = new detail::ArenaBlock(block_size);
    m_blocks.push_back(b);
    return b;
}

void FrameArena::begin_frame()
{
    if (m_current && m_current->is_empty())
        detail::rewind(*m_current);
    size_t spare = 0;
    std::erase_if(m_blocks, [&](detail::ArenaBlock* b) {
        if (b == m_current || !b->is_empty() || ++spare <= max_spare_blocks)
            return false;
        b->release();
        return true;
    });
}

size_t FrameArena::empty_block_count() const
{
    return size_t(std::count_if(m_blocks.begin(), m_blocks.end(), [](auto* b) { return b->is_empty(); }));
}

FrameArena* current_frame_arena() { return detail::t_current_arena; }

FrameArenaScope::FrameArenaScope(FrameArena& arena) : m_previous(detail::t_current_arena)
{
    detail::t_current_arena = &arena;
    arena.begin_frame();
}

FrameArenaScope::~FrameArenaScope() { detail::t_current_arena = m_previous; }

} // namespace vh::ui
