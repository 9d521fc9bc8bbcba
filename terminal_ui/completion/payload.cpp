#include "terminal_ui/completion/payload.h"

#include "base/base64.h"
#include "base/json.h"
#include "terminal_ui/text/text_utils.h"

#include <fmt/format.h>

namespace vh::json {

template<>
struct JsonRecord<term_ui::DecodedAutocompletePayload> {
    using R = term_ui::DecodedAutocompletePayload;
    static constexpr std::string_view name = "DecodedAutocompletePayload";
    static constexpr auto fields =
        std::make_tuple(field("source", &R::source, Missing::Default), field("line", &R::line, Missing::Default),
                        field("shell", &R::shell, Missing::Default), field("cursor", &R::cursor, Missing::Default));
};

} // namespace vh::json

namespace vh::term_ui {

namespace {

constexpr size_t preview_chars = 40;

std::string quoted_preview(const std::vector<char32_t>& chars)
{
    std::string out = "\"";
    for (char32_t c : chars) {
        switch (c) {
        case U'\\': out += "\\\\"; break;
        case U'"': out += "\\\""; break;
        case U'\0': out += "\\0"; break;
        case U'\t': out += "\\t"; break;
        case U'\r': out += "\\r"; break;
        case U'\n': out += "\\n"; break;
        default:
            if (c < 0x20 || (c >= 0x7f && c < 0xa0))
                out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
            else
                append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

} // namespace

std::string encode_autocomplete_payload(std::string_view line, uint64_t cursor, std::optional<std::string_view> cwd,
                                        std::optional<std::string_view> shell)
{
    json::Value object = json::Value::object();
    object["line"] = std::string(line);
    object["cursor"] = cursor;
    object["cwd"] = cwd ? json::Value(std::string(*cwd)) : json::Value(nullptr);
    object["shell"] = shell ? json::Value(std::string(*shell)) : json::Value(nullptr);
    object["source"] = "terminal";
    return base64_encode(json::write(object));
}

namespace {

std::optional<DecodedAutocompletePayload> decode_payload(std::string_view payload)
{
    // Only the canonical form counts: exact padding, unused bits zero.
    auto bytes = base64_decode(payload, { .padding_required = true, .canonical = true });
    std::string_view text = bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
                                  : std::string_view();
    if (!bytes || !is_valid_utf8(text))
        return std::nullopt;
    auto decoded = json::from_text<DecodedAutocompletePayload>(text);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace

std::optional<std::string> autocomplete_payload_line(std::string_view payload)
{
    auto decoded = decode_payload(payload);
    return decoded ? std::move(decoded->line) : std::nullopt;
}

std::string summarize_autocomplete_payload(std::string_view payload)
{
    auto decoded = decode_payload(payload);
    if (!decoded)
        return "decode=error";
    std::string line = decoded->line.value_or("");
    auto chars = chars_vec(line);

    std::vector<char32_t> preview;
    bool in_word = false;
    for (char32_t c : chars) {
        if (preview.size() >= preview_chars)
            break;
        if (is_white_space(c)) {
            in_word = false;
            continue;
        }
        if (!in_word && !preview.empty())
            preview.push_back(U' ');
        in_word = true;
        if (preview.size() < preview_chars)
            preview.push_back(c);
    }
    if (preview.size() > preview_chars)
        preview.resize(preview_chars);

    return fmt::format("source={} shell={} line_len={} empty={} whitespace_only={} cursor={} preview={}",
                       decoded->source.value_or("unknown"), decoded->shell.value_or("unknown"), line.size(),
                       chars.empty(), trim(line).empty(),
                       decoded->cursor ? static_cast<int64_t>(*decoded->cursor) : int64_t { -1 },
                       quoted_preview(preview));
}

} // namespace vh::term_ui
