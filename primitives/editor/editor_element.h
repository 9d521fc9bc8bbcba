// EditorElement: lays out and paints an Editor's visible rows (gutter with line numbers, current-row band, selection,
// placeholder, text runs, caret), registers the input method's handler while focused and the pointer handlers of
// each frame. What it measures it writes back into the editor, which hit testing and scrolling read between frames.
#pragma once

#include "primitives/editor/editor.h"
#include "primitives/editor/layout_model.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/text_system.h"

#include <vector>

namespace vh::primitives {

class EditorElement final : public ui::Element {
public:
    explicit EditorElement(ui::Entity<Editor> editor) : m_editor(std::move(editor)) {}

    std::optional<ui::ElementId> id() const override { return ui::ElementId("editor-el"); }
    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    void paint_editor(Editor& editor, ui::Bounds bounds, ui::Window& window, ui::App& app);
    void register_pointer_handlers(ui::Window& window);

    ui::Entity<Editor> m_editor;
    ui::Hitbox m_hitbox;
    std::vector<ui::ShapedLine> m_lines;
    std::vector<ui::ShapedLine> m_numbers;
    std::optional<ui::ShapedLine> m_placeholder;
    LayoutSnapshot m_snapshot;
    std::vector<uint64_t> m_line_starts;
    std::vector<uint64_t> m_line_lengths;
    float m_extra_gutter = 0;
};

} // namespace vh::primitives
