/*
 * Supplies the built-in look of the terminal and converts between TerminalAction values and their
 * names. The default appearance combines the palette with the shared font fallback list. Name
 * conversions in both directions read the static name of the variant's alternatives, so there is
 * no separate table to keep in step.
 */
#include "terminal_ui/appearance/appearance.h"

namespace vh::term_ui {

namespace {

// Scales each colour byte to 0..1, so 0xcc6666 gives 0.8, 0.4, 0.4; bits above the low 24 are
// dropped, and alpha comes only from its own argument.
constexpr Rgba hex(uint32_t rgb, float alpha = 1.0f)
{
    return { float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
             alpha };
}

template<size_t... I>
std::vector<std::string_view> names_of(std::index_sequence<I...>)
{
    return { std::variant_alternative_t<I, TerminalAction>::name... };
}

template<size_t I = 0>
std::optional<TerminalAction> from_name(std::string_view name)
{
    // Must be if constexpr: variant_alternative_t with an index one past the end would not
    // compile.
    if constexpr (I == std::variant_size_v<TerminalAction>) {
        return std::nullopt;
    } else {
        using A = std::variant_alternative_t<I, TerminalAction>;
        // The first match in variant order wins, and the action comes back value-initialized.
        if (A::name == name)
            return TerminalAction { A {} };
        return from_name<I + 1>(name);
    }
}

} // namespace


TerminalPalette default_terminal_palette()
{
    // Entries are positional, so their order must follow the member order of TerminalPalette.
    return { hex(0x1d1f21), hex(0xcc6666), hex(0xb5bd68), hex(0xf0c674), hex(0x81a2be), hex(0xb294bb),
             hex(0x8abeb7), hex(0xc5c8c6), hex(0x666666), hex(0xd54e53), hex(0xb9ca4a), hex(0xe7c547),
             hex(0x7aa6da), hex(0xc397d8), hex(0x70c0b1), hex(0xeaeaea), hex(0xffffff), hex(0x000000),
             hex(0xffffff), hex(0x264f78), hex(0xffc44d, 0.62f), hex(0xff931f, 0.86f), hex(0xb294bb, 0.32f),
             hex(0xb294bb, 0.58f) };
}

std::shared_ptr<const std::vector<std::string>> terminal_font_fallbacks()
{
    // Built once on the first call; later calls share the same immutable list.
    static const auto fallbacks = std::make_shared<const std::vector<std::string>>(std::vector<std::string> {
        "Symbols Nerd Font Mono", "SF Mono", "Menlo", "Monaco", "Consolas", "Cascadia Mono", "DejaVu Sans Mono",
        "Noto Sans Mono", "JetBrains Mono", "Fira Mono", "Sarasa Mono SC", "Sarasa Term SC", "Sarasa Mono J",
        "Noto Sans Mono CJK SC", "Noto Sans Mono CJK JP", "Source Han Mono SC", "WenQuanYi Zen Hei Mono",
        "Apple Color Emoji", "Noto Color Emoji", "Segoe UI Emoji" });
    return fallbacks;
}

TerminalAppearance TerminalAppearance::default_appearance()
{
    TerminalAppearance a;
    a.font = FontDescription { "Hack Nerd Font", {}, terminal_font_fallbacks(), 400, false };
    a.palette = default_terminal_palette();
    return a;
}

std::string_view action_name(const TerminalAction& action)
{
    return std::visit([](const auto& a) { return std::decay_t<decltype(a)>::name; }, action);
}

std::optional<TerminalAction> terminal_action_from_name(std::string_view name) { return from_name(name); }

std::vector<std::string_view> terminal_action_names()
{
    return names_of(std::make_index_sequence<std::variant_size_v<TerminalAction>>());
}

} // namespace vh::term_ui
