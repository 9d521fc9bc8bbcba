// A frame's scene: its drawing calls in order, each kept with a key for what it draws and the device pixels it can
// touch, so that a frame is painted by replaying them and the next frame repaints only where the two scenes differ.
// A group of calls the caller keys is taken over by the next frame that draws it the same, not recorded again.
#pragma once

#include "ui/geometry.h"
#include "ui/color.h"
#include "ui/paint_key.h"
#include "ui/unique_function.h"

#include <QRect>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace vh::ui::detail {

struct PaintContext;

// What kind of call a scene entry is, the first part of its key.
enum class SceneCall : uint64_t { Quad = 1, Shadows, Path, Svg, Image, Glyphs, RectFills, Mask, RoundedMask, Layer,
                                  Transform, Opacity };

// A scene call's key: its kind first, then what it draws.
class SceneKey : public PaintKey {
public:
    explicit SceneKey(SceneCall call) : PaintKey(uint64_t(call)) {}
    explicit SceneKey(uint64_t seed) : PaintKey(seed) {}
    template<typename T>
    SceneKey& add(const T& v)
    {
        PaintKey::add(v);
        return *this;
    }
};

// One independent piece of a drawing call (a glyph of a line): what it draws and what it can touch, in the
// call's coordinates. Pieces must not depend on one another: where none of them changed, the call draws the same.
struct ScenePart {
    uint64_t key { 0 };
    QRectF reach;
};

class PaintScene {
public:
    using Replay = UniqueFunction<void(PaintContext&)>;
    // A piece of a drawing call, in device pixels, with the clip, transform, opacity and layer in its key.
    struct Part {
        uint64_t key;
        QRect bounds;
    };
    struct Op {
        uint64_t key;   // drawing calls: what is drawn and in which clip, transform, opacity and layer
        QRect bounds;   // drawing calls: the device pixels it may touch; empty for the others
        bool draws;
        Replay replay;
        // A call drawn in parts is compared part by part (m_parts[first_part, end_part)), so a change repaints
        // only where a part changed; the others are compared whole.
        uint32_t first_part { 0 }, end_part { 0 };
    };

    // Starts a frame of `device` pixels painted at `scale`. Given the last frame's scene, whose calls are then
    // moved out of it, its groups can be taken over by this frame.
    void begin(float scale, QSize device, PaintScene* last = nullptr);
    // Drops what is left of the last frame's scene.
    void end();
    // A drawing call that touches nothing outside `reach` (in the current coordinates).
    void draw(uint64_t key, QRectF reach, Replay replay);
    // The same for a call made of independent parts, each told apart by its own key.
    void draw_parts(QRectF reach, std::span<const ScenePart> parts, Replay replay);
    // A call that changes how the next ones draw until its pop: a clip to `clip` (current coordinates), a new
    // `transform` (device coordinates), an opacity or a layer, told apart by `key`.
    void push(uint64_t key, std::optional<QRectF> clip, std::optional<QTransform> transform, Replay replay);
    void pop(Replay replay);
    // A group of calls the next frame may take over: those recorded between its begin and end. Inside a group
    // these only nest, the outer group holding the inner one's calls.
    void begin_group(uint64_t key);
    void end_group();
    // Takes over the last frame's group of `key` when it was recorded under the current clip, transform and state
    // and not taken yet this frame; false otherwise (then the group is recorded again). Never inside a group.
    bool take_group(uint64_t key);
    // The current coordinates to device pixels.
    const QTransform& transform() const { return m_states.back().transform; }

    std::vector<Op>& ops() { return m_ops; }
    const std::vector<Op>& ops() const { return m_ops; }
    const std::vector<Part>& parts() const { return m_parts; }
    void clear();

private:
    struct State {
        QTransform transform;
        QRect clip;
        uint64_t key;
        bool operator==(const State&) const = default;
    };
    struct Group {
        uint64_t key;
        State state;
        uint32_t first_op, end_op, first_part, end_part;
        bool taken { false }; // by the next frame, which takes a group once
    };
    std::vector<State> m_states;
    std::vector<Op> m_ops;
    std::vector<Part> m_parts;
    std::vector<Group> m_groups;
    // The group being recorded: how deep groups are open, and at the outer one's begin the state stack's depth.
    uint32_t m_group_depth { 0 };
    Group m_open {};
    size_t m_open_states { 0 };
    // The last frame's calls and groups, its groups by key (the first of a key).
    std::vector<Op> m_last_ops;
    std::vector<Part> m_last_parts;
    std::vector<Group> m_last_groups;
    std::unordered_map<uint64_t, uint32_t> m_last_by_key;
};

// Replays `ops` into `cx`: every call, or with `damage` only the drawing calls that reach it.
void replay_scene(PaintContext& cx, std::vector<PaintScene::Op>& ops, const QRegion* damage);

} // namespace vh::ui::detail
