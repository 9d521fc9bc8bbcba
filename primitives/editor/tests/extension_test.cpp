#include "primitives/editor/extension.h"
#include "primitives/editor/tests/buffer_fixture.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

struct Probe : EditorExtension {
    explicit Probe(int& alive) : alive(alive) { ++alive; }
    ~Probe() override { --alive; }
    int& alive;
};

TEST(ExtensionSlotTest, LendsTheExtensionForOneCall)
{
    int alive = 0;
    ExtensionSlot slot;
    slot.with([](EditorExtension&) { FAIL() << "no extension to call"; });
    slot.install(std::make_unique<Probe>(alive));
    EditorExtension* first = slot.get();
    int calls = 0;
    slot.with([&](EditorExtension& ext) {
        ++calls;
        EXPECT_EQ(&ext, first);
        // During the call the slot is empty, so the extension cannot reach itself; one installed now is dropped.
        EXPECT_FALSE(slot.has_extension());
        slot.install(std::make_unique<Probe>(alive));
        EXPECT_EQ(alive, 2);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(slot.get(), first);
    EXPECT_EQ(alive, 1);
    slot.install(nullptr);
    EXPECT_EQ(alive, 0);
}

// A recording extension receives every edit of a multi-row indent, in order, through the slot; replaying them as
// position-only edits on the old text lines up with the new text everywhere outside the edited bytes.
TEST(ExtensionSlotTest, RecordingExtensionStaysInStepWithAMultiRowIndent)
{
    struct Recorder : EditorExtension {
        std::vector<BufferEdit> seen;
    };
    ExtensionSlot slot;
    auto owned = std::make_unique<Recorder>();
    Recorder* recorder = owned.get();
    slot.install(std::move(owned));

    std::string old_text = "alpha\nbeta\ngamma\ndelta\n";
    EditorBuffer b = testing::buffer_with(old_text, 2, 20);
    std::vector<BufferEdit> edits = b.indent();
    for (const auto& e : edits)
        slot.with([&](EditorExtension& ext) { static_cast<Recorder&>(ext).seen.push_back(e); });
    ASSERT_EQ(recorder->seen.size(), 4u);

    std::string replay = old_text;
    std::vector<bool> fresh(old_text.size(), false);
    for (const auto& e : recorder->seen) {
        replay.replace(size_t(e.start), size_t(e.old_end - e.start), std::string(size_t(e.new_end - e.start), ' '));
        fresh.erase(fresh.begin() + long(e.start), fresh.begin() + long(e.old_end));
        fresh.insert(fresh.begin() + long(e.start), size_t(e.new_end - e.start), true);
    }
    EXPECT_EQ(replay, b.text());
    // Only the last edit, as before, leaves the replay out of step.
    std::string last_only = old_text;
    const BufferEdit& last = recorder->seen.back();
    last_only.replace(size_t(last.start), size_t(last.old_end - last.start), std::string(size_t(last.new_end - last.start), ' '));
    EXPECT_NE(last_only, b.text());
}

} // namespace
} // namespace vh::primitives
