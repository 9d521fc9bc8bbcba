/*
 * Checks where elements are stored and how long that storage stays theirs. An AnyElement built
 * while a FrameArenaScope is open takes space in that arena unless the element is too large;
 * otherwise it goes to the heap. Blocks empty through the death of their elements, not the end of
 * a scope, so the tests hold single elements back and watch block counts. Canary supplies the
 * evidence: its seeded payload shows overwritten storage, its shared live count shows destruction.
 * That count must be back at zero when a test ends, since the next one starts from it.
 */
#include "ui/arena.h"
#include "ui/div.h"
#include "ui/private/window_state.h"
#include "ui/test/test_app.h"
#include "ui/text.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace vh::ui;

namespace {

// An element whose payload would be overwritten if its storage were handed to another element while it lives.
struct Canary final : Element {
    static inline int live = 0;
    std::array<uint64_t, 24> payload {};
    uint64_t seed;

    explicit Canary(uint64_t s) : seed(s)
    {
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = seed * 0x9E3779B97F4A7C15ull + i;
        ++live;
    }
    // The moved-from Canary still runs its own destructor, so the new object has to be counted too
    // or live would drop below the true number.
    Canary(Canary&& other) noexcept : payload(other.payload), seed(other.seed) { ++live; }
    ~Canary() override { --live; }
    bool intact() const
    {
        for (size_t i = 0; i < payload.size(); ++i)
            if (payload[i] != seed * 0x9E3779B97F4A7C15ull + i)
                return false;
        return true;
    }
    LayoutId request_layout(Window& window, App&) override { return window.request_layout(Style {}, {}); }
    void prepaint(Bounds, Window&, App&) override {}
    void paint(Bounds, Window&, App&) override {}
};

struct TooBig final : Element {
    // One byte over the limit, so the object cannot fit whatever else the element holds.
    std::array<std::byte, FrameArena::max_object_size + 1> bytes {};
    LayoutId request_layout(Window& window, App&) override { return window.request_layout(Style {}, {}); }
    void prepaint(Bounds, Window&, App&) override {}
    void paint(Bounds, Window&, App&) override {}
};

struct Named {
    std::string name;
    AnyElement render(Window&, App&) && { return AnyElement(std::move(name)); }
};

// The cast is unchecked: the element must really hold a Canary.
const Canary& canary(AnyElement& e) { return static_cast<const Canary&>(*e.get()); }

// Builds a few hundred elements a frame (several arena blocks) and, when asked, keeps one of them across frames.
struct Keeper {
    std::optional<AnyElement> kept;
    // One-shot request: the next render stores a Canary in kept and clears the flag, so later
    // frames leave that element alone.
    bool keep_next { false };
    AnyElement render(Window&, Context<Keeper>&)
    {
        // The Canary is made inside render so that it lands in the window's frame arena, which the
        // test then confirms.
        if (keep_next) {
            kept = AnyElement(Canary(42));
            keep_next = false;
        }
        std::vector<AnyElement> rows;
        // 400 of the 600 rows are Canaries with a payload of 192 bytes each; the 200 multiples of
        // three are divs.
        for (int i = 0; i < 600; ++i)
            rows.push_back(i % 3 ? AnyElement(Canary(uint64_t(i))) : AnyElement(div().child("row")));
        return div().children(std::move(rows));
    }
};

} // namespace

TEST(FrameArena, ElementsMadeInAFrameUseItsArenaAndOthersTheHeap)
{
    FrameArena arena;
    AnyElement outside(Canary(1));
    EXPECT_FALSE(outside.in_frame_arena());
    {
        FrameArenaScope scope(arena);
        AnyElement inside(Canary(2));
        AnyElement text("a string");
        AnyElement box(div().child("x"));
        AnyElement big { TooBig {} };
        EXPECT_TRUE(inside.in_frame_arena());
        EXPECT_TRUE(text.in_frame_arena());
        EXPECT_TRUE(box.in_frame_arena()); // fails if a div outgrows the arena's largest object
        EXPECT_TRUE(component(Named { "n" }).in_frame_arena());
        EXPECT_FALSE(big.in_frame_arena()); // too large for a block
        // Moving keeps the element where it is.
        AnyElement moved = std::move(inside);
        EXPECT_TRUE(moved.in_frame_arena());
        EXPECT_TRUE(canary(moved).intact());
    }
    EXPECT_EQ(current_frame_arena(), nullptr);
    // Only outside is left: the Canary made in the scope died with moved, and the temporaries
    // passed to AnyElement are gone as well.
    EXPECT_EQ(Canary::live, 1);
}

struct Wrapper final : Element {
    AnyElement inner;
    explicit Wrapper(AnyElement e) : inner(std::move(e)) {}
    LayoutId request_layout(Window& window, App&) override { return window.request_layout(Style {}, {}); }
    void prepaint(Bounds, Window&, App&) override {}
    void paint(Bounds, Window&, App&) override {}
};

TEST(FrameArena, AssigningAnElementItsOwnChildKeepsTheChild)
{
    FrameArena arena;
    for (bool in_frame : { false, true }) {
        SCOPED_TRACE(in_frame ? "frame arena" : "heap");
        // The optional lets one body run both ways: left empty, elements go to the heap; filled,
        // they go to the arena. It is declared before outer, so it is still open when outer is
        // destroyed.
        std::optional<FrameArenaScope> scope;
        if (in_frame)
            scope.emplace(arena);
        AnyElement outer(Wrapper(AnyElement(Canary(5))));
        // Unwrapping: the child must be taken out before the wrapper that holds it goes.
        outer = std::move(static_cast<Wrapper*>(outer.get())->inner);
        // Had the child died with its wrapper, the count would be 0 here.
        EXPECT_EQ(Canary::live, 1);
        EXPECT_TRUE(canary(outer).intact());
    }
    EXPECT_EQ(Canary::live, 0);
}

TEST(FrameArena, ABlockIsReusedOnlyOnceAllOfItsElementsAreGone)
{
    FrameArena arena;
    std::optional<AnyElement> kept;
    std::vector<AnyElement> frame;
    {
        FrameArenaScope scope(arena);
        // Made first, so it shares a block with elements of the frame that are destroyed long
        // before it.
        kept = AnyElement(Canary(7));
        for (int i = 0; i < 2000; ++i)
            frame.push_back(AnyElement(Canary(uint64_t(i))));
    }
    // Read while the whole frame is alive, so this is the number of blocks that 2000 elements plus
    // the kept one need.
    size_t blocks = arena.block_count();
    ASSERT_GT(blocks, 2u);
    frame.clear();
    // Every block but the kept element's is empty now; many frames later it still has not been rewound.
    EXPECT_EQ(arena.empty_block_count(), blocks - 1);
    for (int f = 0; f < 10; ++f) {
        FrameArenaScope scope(arena);
        for (int i = 0; i < 2000; ++i)
            frame.push_back(AnyElement(Canary(uint64_t(i))));
        frame.clear();
        EXPECT_TRUE(canary(*kept).intact());
    }
    // The kept element holds its block back, so a frame of the same size may need one block in its
    // place, but not one more per frame.
    EXPECT_LE(arena.block_count(), blocks + 1);
    EXPECT_EQ(arena.empty_block_count(), arena.block_count() - 1);
    kept.reset();
    EXPECT_EQ(arena.empty_block_count(), arena.block_count());
    EXPECT_EQ(Canary::live, 0);
}

TEST(FrameArena, SpareBlocksAreBoundedAfterABigFrame)
{
    FrameArena arena;
    {
        FrameArenaScope scope(arena);
        // Declared after the scope, so the elements are destroyed first and the blocks are empty
        // when the scope closes.
        std::vector<AnyElement> burst;
        for (int i = 0; i < 20000; ++i)
            burst.push_back(AnyElement(Canary(uint64_t(i))));
        ASSERT_GT(arena.block_count(), FrameArena::max_spare_blocks + 2);
    }
    // Nothing is allocated in this scope, so the count below shows what remains of the burst once
    // a new frame has begun.
    FrameArenaScope next(arena);
    EXPECT_LE(arena.block_count(), FrameArena::max_spare_blocks + 1);
}

TEST(FrameArena, ElementsMayOutliveTheirArenaAndDieOnAnotherThread)
{
    std::vector<AnyElement> survivors;
    {
        FrameArena arena;
        FrameArenaScope scope(arena);
        for (int i = 0; i < 500; ++i)
            survivors.push_back(AnyElement(Canary(uint64_t(i))));
    }
    // The arena is gone; its blocks stay until their last element goes (here on another thread).
    for (auto& e : survivors)
        EXPECT_TRUE(canary(e).intact());
    // live is a plain int; join makes the thread's decrements visible before the count is read.
    std::thread([doomed = std::move(survivors)]() mutable { doomed.clear(); }).join();
    EXPECT_EQ(Canary::live, 0);
}

TEST(FrameArena, AWindowKeepsAnElementAcrossFramesAndPastItsClose)
{
    test::TestApp t;
    auto h = t.open_window<Keeper>({ 200, 100 }, [](Window&, App& app) { return app.new_entity<Keeper>([] { return Keeper {}; }); });
    Window& w = *h.window(t.app());
    auto keeper = *h.root_entity();
    keeper.update(t.app(), [](Keeper& k, Context<Keeper>& cx) {
        k.keep_next = true;
        cx.notify();
    });
    t.draw_dirty();
    ASSERT_TRUE(keeper.read(t.app()).kept.has_value());
    EXPECT_TRUE(keeper.read(t.app()).kept->in_frame_arena());
    size_t blocks_after_one = 0;
    for (int f = 0; f < 30; ++f) {
        w.refresh();
        keeper.update(t.app(), [](Keeper&, Context<Keeper>& cx) { cx.notify(); });
        t.draw_dirty();
        // Baseline for the block count, taken after the third frame of the loop, when there has
        // been a chance to reuse blocks.
        if (f == 2)
            blocks_after_one = w.state().arena.block_count();
        keeper.update(t.app(), [](Keeper& k, Context<Keeper>&) { EXPECT_TRUE(canary(*k.kept).intact()); });
    }
    // Blocks are recycled from frame to frame rather than piling up (one block more or less as frames fall
    // differently across block boundaries; without reuse there would be ten times as many).
    EXPECT_LE(w.state().arena.block_count(), blocks_after_one + 2);

    // The element outlives its window.
    AnyElement kept = keeper.update(t.app(), [](Keeper& k, Context<Keeper>&) {
        AnyElement e = std::move(*k.kept);
        // Moving out leaves the optional engaged with an emptied element, so it is reset
        // explicitly.
        k.kept.reset();
        return e;
    });
    w.remove_window();
    t.run_until_parked();
    EXPECT_EQ(t->window_by_id(h.id()), nullptr);
    EXPECT_TRUE(canary(kept).intact());
    // Destroys the Canary after its window has gone, while the app still exists.
    kept = AnyElement();
}

#if defined(__SANITIZE_ADDRESS__)
// The second Canary keeps the block in use, so the read hits a destroyed element inside a live
// block, which is reported as poisoned memory rather than as freed heap. The pointer is taken
// before the reset, and volatile keeps the compiler from dropping the read.
TEST(FrameArenaDeathTest, ReadingADestroyedElementIsReportedUnderAddressSanitizer)
{
    EXPECT_DEATH(
        {
            FrameArena arena;
            FrameArenaScope scope(arena);
            std::optional<AnyElement> e(AnyElement(Canary(3)));
            const volatile uint64_t* payload = canary(*e).payload.data();
            AnyElement keep_block_alive(Canary(4));
            e.reset();
            [[maybe_unused]] uint64_t v = *payload;
        },
        "use-after-poison");
}
#endif
