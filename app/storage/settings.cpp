/*
 * Converts the settings records to and from JSON. Each enumeration has one table of value and text
 * pairs, which read_enum and write_enum both walk, so a text is spelled in one place for both
 * directions. Plain records go through the generic codec driven by the field tables of settings.h
 * and are instantiated at the end. Two forms leave here: the synchronised one, from which the two
 * device sizes are erased, and the device one, whose float passes through float_to_json first.
 */
#include "app/storage/settings.h"

#include <charconv>
#include <cstdlib>
#include <fmt/format.h>

namespace vh::app {
namespace {

// Which forms an enumeration is read from: its text, or also a map whose one key is the text and whose value is
// null. The font-size preset is one of the enumerations whose readers several records share, read from its text
// alone.
enum class EnumForms : uint8_t { TextOrMap, TextOnly };

// With TextOrMap both "fixed" and {"fixed": null} give ThemeMode::Fixed; {"fixed": 1} and a map of
// two keys are errors. The match is exact, so "Fixed" is an unknown variant.
template<typename E, size_t N>
Result<E> read_enum(const json::Value& value, const std::array<std::pair<E, std::string_view>, N>& variants,
                    EnumForms forms = EnumForms::TextOrMap)
{
    const json::Value* name = &value;
    // Declared outside the branches because name may point at it until the function returns.
    json::Value key;
    if (forms == EnumForms::TextOnly) {
        if (!value.is_string())
            return json::invalid_type(value, "a string");
    } else if (value.is_object()) {
        if (value.size() != 1)
            return json::invalid_value(value, "map with a single key");
        // The one key carries the whole choice, so a value other than null is refused rather than
        // ignored.
        if (!value.begin().value().is_null())
            return json::invalid_type(value.begin().value(), "unit variant");
        key = value.begin().key();
        name = &key;
    } else if (!value.is_string()) {
        return json::invalid_type(value, "string or map");
    }
    // Every path that gets here has left name on a string, which this typed access requires.
    const auto& text = name->get_ref<const std::string&>();
    for (const auto& [e, t] : variants) {
        if (t == text)
            return e;
    }
    std::array<std::string_view, N> names;
    for (size_t i = 0; i < N; ++i)
        names[i] = variants[i].second;
    return json::unknown_variant(text, names);
}

// The tables must cover every enumerator: a value without a row ends in fatal, not in an error the
// caller can handle.
template<typename E, size_t N>
json::Value write_enum(E e, const std::array<std::pair<E, std::string_view>, N>& variants)
{
    for (const auto& [v, t] : variants) {
        if (v == e)
            return std::string(t);
    }
    fatal("enumeration value without a text");
}

constexpr std::array theme_modes { std::pair { ThemeMode::System, std::string_view("system") },
                                   std::pair { ThemeMode::Fixed, std::string_view("fixed") } };
constexpr std::array font_presets { std::pair { AppFontSizePreset::Small, std::string_view("small") },
                                    std::pair { AppFontSizePreset::Default, std::string_view("default") },
                                    std::pair { AppFontSizePreset::Large, std::string_view("large") } };
constexpr std::array sort_modes { std::pair { SortMode::NewToOld, std::string_view("newToOld") },
                                  std::pair { SortMode::OldToNew, std::string_view("oldToNew") },
                                  std::pair { SortMode::AlphabeticalAsc, std::string_view("alphabeticalAsc") },
                                  std::pair { SortMode::AlphabeticalDesc, std::string_view("alphabeticalDesc") } };

} // namespace

json::Value float_to_json(float f)
{
    char buffer[64];
    // to_chars writes no terminator and strtod needs one, hence the added zero. For 13.1f the
    // buffer holds "13.1", and strtod gives the double nearest to 13.1 instead of the widened
    // float.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
    check(ec == std::errc(), "float does not fit its buffer");
    *end = '\0';
    // The shortest text of the float, read as a double, writes back as that same text.
    return std::strtod(buffer, nullptr);
}

json::Value app_settings_to_json(const AppSettings& settings)
{
    // The full record is written first and the two sizes are removed afterwards, so a new field is
    // synchronised unless it is erased here too.
    json::Value value = json::to_value(settings);
    value["appearance"].erase("appFontSize");
    value["terminal"].erase("fontSize");
    return value;
}

// Reads with the full field table, so a size that the JSON does carry is taken over; one that was
// left out becomes its default. The values are not normalised here.
Result<AppSettings> app_settings_from_json(const json::Value& value)
{
    return json::from_value<AppSettings>(value);
}

std::string device_ui_settings_to_json(const DeviceUiSettings& settings)
{
    return json::to_text(settings);
}

Result<DeviceUiSettings> device_ui_settings_from_json(std::string_view text)
{
    return json::from_text<DeviceUiSettings>(text);
}

} // namespace vh::app

namespace vh::json {

Result<app::ThemeMode> Codec<app::ThemeMode>::read(const Value& value)
{
    return app::read_enum(value, app::theme_modes);
}
Value Codec<app::ThemeMode>::write(app::ThemeMode mode)
{
    return app::write_enum(mode, app::theme_modes);
}

Result<app::AppFontSizePreset> Codec<app::AppFontSizePreset>::read(const Value& value)
{
    return app::read_enum(value, app::font_presets, app::EnumForms::TextOnly);
}
Value Codec<app::AppFontSizePreset>::write(app::AppFontSizePreset preset)
{
    return app::write_enum(preset, app::font_presets);
}

Result<app::SortMode> Codec<app::SortMode>::read(const Value& value)
{
    return app::read_enum(value, app::sort_modes);
}
Value Codec<app::SortMode>::write(app::SortMode mode)
{
    return app::write_enum(mode, app::sort_modes);
}

// Borrows the generic reader of the base record, then wraps its result. Only the writing side
// differs from an ordinary record.
Result<app::DeviceUiSettings> Codec<app::DeviceUiSettings>::read(const Value& value)
{
    auto fields = Codec<app::DeviceUiSettingsFields>::read(value);
    if (!fields)
        return std::move(fields).error();
    return app::DeviceUiSettings { *fields };
}

Value Codec<app::DeviceUiSettings>::write(const app::DeviceUiSettings& settings)
{
    Value out = Value::object();
    // These keys are written by hand and must stay equal to those in the field table of
    // DeviceUiSettingsFields, which read uses. A key that differed would read back as the default.
    out["appFontSize"] = Codec<app::AppFontSizePreset>::write(settings.app_font_size);
    out["terminalFontSize"] = app::float_to_json(settings.terminal_font_size);
    return out;
}

} // namespace vh::json

// The record codecs that settings.h declares extern.
template struct vh::json::Codec<vh::app::ThemeSettings>;
template struct vh::json::Codec<vh::app::AppearanceSettings>;
template struct vh::json::Codec<vh::app::TerminalSettings>;
template struct vh::json::Codec<vh::app::KeybindingOverride>;
template struct vh::json::Codec<vh::app::KeyboardSettings>;
template struct vh::json::Codec<vh::app::HostsSettings>;
template struct vh::json::Codec<vh::app::KeychainSettings>;
template struct vh::json::Codec<vh::app::SnippetsSettings>;
template struct vh::json::Codec<vh::app::AppSettings>;
// DeviceUiSettings itself needs no line here: its codec is a full specialisation whose members are
// defined above.
template struct vh::json::Codec<vh::app::DeviceUiSettingsFields>;
