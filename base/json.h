// The program's one JSON layer, on nlohmann::ordered_json. Every record declares its fields once (JsonRecord<T>) and
// reads with the same tolerant rules: an object or the positional array of its fields, unknown keys skipped,
// duplicate keys rejected, defaults where the record says so, integers and floats kept apart. Errors use the
// reader's standard forms ("missing field `x`", "invalid type: string, expected u32",
// "invalid length 1, expected struct X with 2 elements"). Error texts never quote string values, since records may
// hold decrypted secrets.
#pragma once

#include "base/result.h"
#include "base/uuid.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vh {
class SecretString;
}

namespace vh::json {

using Value = nlohmann::ordered_json;

// Parses a whole document: duplicate keys in any object fail with "duplicate field `k`", trailing text fails.
Result<Value> parse(std::string_view text);
// The same for documents whose values were always read with the last of a repeated key winning: only the keys of
// the top-level object listed in `unique` fail when repeated; any other repeated key keeps its first place and
// takes its last value.
Result<Value> parse_keeping_last(std::string_view text, std::span<const std::string_view> unique);
// A member's value text: as `parse`, except that a null cut short by the end of the input ("n", "nu", "nul") fails
// with the parser's end-of-input error rather than its bad-literal one, so a truncated line reads as truncated.
Result<Value> parse_member(std::string_view text);

// The error for a failure of the underlying parser: its text without the "[json.exception...] " prefix and without
// the echo of the input it last read (the input may be decrypted content).
Error parse_failure(const nlohmann::json::exception& e);

// Compact text, keys in insertion order; invalid UTF-8 in strings is replaced, never thrown.
std::string write(const Value& value);

// How a value looks in an error ("string", "integer `5`", "floating point `1.5`", "boolean `true`", "null",
// "sequence", "map").
std::string describe(const Value& value);

// The reader's standard error forms.
Error invalid_type(const Value& value, std::string_view expected);
Error invalid_value(const Value& value, std::string_view expected);
Error invalid_length(size_t length, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
Error unknown_field(std::string_view key, std::string_view expected);
// The accepted texts, in their order. Records read from decrypted items use this form: their errors never quote
// what was read.
Error unknown_variant(std::span<const std::string_view> variants);
// The text read, then the accepted ones: the shared enumeration readers (settings, theme type, item kind).
Error unknown_variant(std::string_view text, std::span<const std::string_view> variants);
Error custom_error(std::string message);

// Codec<T>: `static Result<T> read(const Value&)` and `static Value write(const T&)`. Specialise it for leaf types
// (UUIDs, dates, byte strings); records use JsonRecord and enums use JsonEnum below.
template<typename T, typename = void>
struct Codec;

template<typename T>
Result<T> from_value(const Value& value) { return Codec<T>::read(value); }
template<typename T>
Value to_value(const T& value) { return Codec<T>::write(value); }

template<typename T>
Result<T> from_text(std::string_view text)
{
    auto value = parse(text);
    if (!value)
        return std::move(value).error();
    return Codec<T>::read(*value);
}
template<typename T>
std::string to_text(const T& value) { return write(Codec<T>::write(value)); }

// ---- Records ------------------------------------------------------------------------------------------------

enum class Missing : uint8_t {
    Required, // a missing key is "missing field `k`" (an optional member reads as absent in an object)
    Default,  // a missing key or array element takes the member's value in a default-constructed record
};

enum class WriteNone : uint8_t {
    Null, // an absent optional member is written as null
    Skip, // an absent optional member is left out of the object
};

template<typename R, typename M>
struct Field {
    std::string_view key;
    M R::*member;
    Missing missing { Missing::Required };
    WriteNone write_none { WriteNone::Null };
};

template<typename R, typename M>
constexpr Field<R, M> field(std::string_view key, M R::*member, Missing missing = Missing::Required,
                            WriteNone write_none = WriteNone::Null)
{
    return { key, member, missing, write_none };
}

// Specialise with `static constexpr std::string_view name` and `static constexpr auto fields = std::make_tuple(...)`.
// The tuple order is the positional (array) order and the order fields are written in.
template<typename R>
struct JsonRecord;

// Specialise with `static constexpr std::array<std::pair<E, std::string_view>, N> variants`, and with
// `static constexpr bool text_only = true` for an enumeration read from its text alone (any object refused), whose
// unknown-variant error names the text it read.
template<typename E>
struct JsonEnum;

namespace detail {

template<typename T>
struct is_optional : std::false_type {};
template<typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template<typename R>
concept Record = requires { JsonRecord<R>::fields; JsonRecord<R>::name; };
template<typename E>
concept Enum = requires { JsonEnum<E>::variants; };
template<typename E>
constexpr bool enum_text_only()
{
    if constexpr (requires { JsonEnum<E>::text_only; })
        return JsonEnum<E>::text_only;
    else
        return false;
}
// The record and enum codecs are selected through the second parameter, not a constrained specialisation: clang
// before 16 cannot match out-of-class member definitions to a constrained partial specialisation.
template<typename R>
using IfRecord = std::enable_if_t<Record<R>>;
template<typename E>
using IfEnum = std::enable_if_t<Enum<E>>;

std::string struct_expected(std::string_view name);                 // "struct X"
std::string struct_length_expected(std::string_view name, size_t n); // "struct X with N elements"

template<typename R, typename M>
Result<void> read_member(R& record, const Field<R, M>& f, const Value& value)
{
    auto v = Codec<M>::read(value);
    if (!v)
        return std::move(v).error();
    record.*(f.member) = std::move(*v);
    return ok();
}

} // namespace detail

// A record's or an enum's codec is compiled where it is used unless the record's header declares it with
// `extern template struct vh::json::Codec<X>;` and one .cpp of the record's family instantiates it with
// `template struct vh::json::Codec<X>;` (the member functions are defined below, out of the class, so the extern
// declaration keeps them out of every other file).
template<typename R>
struct Codec<R, detail::IfRecord<R>> {
    static constexpr auto& fields = JsonRecord<R>::fields;
    static constexpr size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(JsonRecord<R>::fields)>>;

    static Result<R> read(const Value& value);
    static Value write(const R& record);

private:
    template<typename M>
    static void write_field(Value& out, const R& record, const Field<R, M>& f)
    {
        if constexpr (detail::is_optional<M>::value) {
            if (!(record.*(f.member)) && f.write_none == WriteNone::Skip)
                return;
        }
        out[std::string(f.key)] = Codec<M>::write(record.*(f.member));
    }

    // Calls fn(field) for the field at a runtime index.
    template<typename Fn>
    static void visit_field(size_t index, Fn&& fn)
    {
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((index == I ? (fn(std::get<I>(fields)), 0) : 0), ...);
        }(std::make_index_sequence<count>());
    }

    static constexpr std::array<std::string_view, count> keys()
    {
        return std::apply([](const auto&... f) { return std::array<std::string_view, count> { f.key... }; }, fields);
    }

    static Result<R> read_object(const Value& value);

    template<typename M>
    static Result<void> check_missing(const Field<R, M>& f, bool seen)
    {
        if (seen || f.missing == Missing::Default || detail::is_optional<M>::value)
            return ok();
        return missing_field(f.key);
    }

    static Result<R> read_array(const Value& value);

    template<typename M>
    static Result<void> read_positional(R& record, const Field<R, M>& f, const Value& array, size_t index)
    {
        if (index < array.size())
            return detail::read_member(record, f, array[index]);
        if (f.missing == Missing::Default)
            return ok();
        return invalid_length(index, detail::struct_length_expected(JsonRecord<R>::name, count));
    }
};

template<typename R>
Result<R> Codec<R, detail::IfRecord<R>>::read(const Value& value)
{
    if (value.is_object())
        return read_object(value);
    if (value.is_array())
        return read_array(value);
    return invalid_type(value, detail::struct_expected(JsonRecord<R>::name));
}

template<typename R>
Value Codec<R, detail::IfRecord<R>>::write(const R& record)
{
    Value out = Value::object();
    std::apply([&](const auto&... f) { (write_field(out, record, f), ...); }, fields);
    return out;
}

template<typename R>
Result<R> Codec<R, detail::IfRecord<R>>::read_object(const Value& value)
{
    static constexpr auto names = keys();
    R record {};
    std::array<bool, count> seen {};
    for (auto it = value.begin(); it != value.end(); ++it) {
        size_t index = 0;
        while (index < count && names[index] != it.key())
            ++index;
        if (index == count)
            continue; // unknown keys are skipped
        if (seen[index])
            return duplicate_field(names[index]);
        seen[index] = true;
        Result<void> step = ok();
        visit_field(index, [&](const auto& f) { step = detail::read_member(record, f, it.value()); });
        if (!step)
            return std::move(step).error();
    }
    for (size_t index = 0; index < count; ++index) {
        Result<void> step = ok();
        visit_field(index, [&](const auto& f) { step = check_missing(f, seen[index]); });
        if (!step)
            return std::move(step).error();
    }
    return record;
}

template<typename R>
Result<R> Codec<R, detail::IfRecord<R>>::read_array(const Value& value)
{
    R record {};
    for (size_t index = 0; index < count; ++index) {
        Result<void> step = ok();
        visit_field(index, [&](const auto& f) { step = read_positional(record, f, value, index); });
        if (!step)
            return std::move(step).error();
    }
    if (value.size() > count)
        return invalid_length(value.size(), "fewer elements in array");
    return record;
}

template<typename E>
struct Codec<E, detail::IfEnum<E>> {
    // A variant is its name, or (unless text only) a map whose single key is the name and whose value is null.
    static Result<E> read(const Value& value);
    static Value write(E e);
};

template<typename E>
Result<E> Codec<E, detail::IfEnum<E>>::read(const Value& value)
{
    const Value* name_value = &value;
    Value key;
    if constexpr (detail::enum_text_only<E>()) {
        if (!value.is_string())
            return invalid_type(value, "a string");
    } else if (value.is_object()) {
        if (value.size() != 1)
            return invalid_value(value, "map with a single key");
        key = value.begin().key();
        if (!value.begin().value().is_null())
            return invalid_type(value.begin().value(), "unit variant");
        name_value = &key;
    } else if (!value.is_string()) {
        return invalid_type(value, "string or map");
    }
    const auto& text = name_value->get_ref<const std::string&>();
    for (const auto& [e, name] : JsonEnum<E>::variants) {
        if (name == text)
            return e;
    }
    std::array<std::string_view, JsonEnum<E>::variants.size()> names;
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = JsonEnum<E>::variants[i].second;
    if constexpr (detail::enum_text_only<E>())
        return unknown_variant(text, names);
    else
        return unknown_variant(names);
}

template<typename E>
Value Codec<E, detail::IfEnum<E>>::write(E e)
{
    for (const auto& [v, name] : JsonEnum<E>::variants) {
        if (v == e)
            return std::string(name);
    }
    return nullptr;
}

// ---- Leaf codecs ---------------------------------------------------------------------------------------------

template<>
struct Codec<bool> {
    static Result<bool> read(const Value& value);
    static Value write(bool b) { return b; }
};

template<>
struct Codec<std::string> {
    static Result<std::string> read(const Value& value);
    static Value write(const std::string& s) { return s; }
};

// Secret text is a JSON string; the wiping value is made straight from the parsed string's buffer.
template<>
struct Codec<SecretString> {
    static Result<SecretString> read(const Value& value);
    static Value write(const SecretString& s);
};

namespace detail {
template<typename T>
constexpr std::string_view integer_name()
{
    if constexpr (std::is_same_v<T, uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, uint16_t>) return "u16";
    else if constexpr (std::is_same_v<T, uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, int8_t>) return "i8";
    else if constexpr (std::is_same_v<T, int16_t>) return "i16";
    else if constexpr (std::is_same_v<T, int32_t>) return "i32";
    else return "i64";
}
Result<int64_t> read_signed(const Value& value, int64_t min, int64_t max, std::string_view expected);
Result<uint64_t> read_unsigned(const Value& value, uint64_t max, std::string_view expected);
} // namespace detail

template<typename T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Result<T> read(const Value& value)
    {
        if constexpr (std::is_signed_v<T>) {
            auto v = detail::read_signed(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                         detail::integer_name<T>());
            if (!v)
                return std::move(v).error();
            return static_cast<T>(*v);
        } else {
            auto v = detail::read_unsigned(value, std::numeric_limits<T>::max(), detail::integer_name<T>());
            if (!v)
                return std::move(v).error();
            return static_cast<T>(*v);
        }
    }
    static Value write(T v) { return v; }
};

template<typename T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static Result<T> read(const Value& value)
    {
        if (!value.is_number())
            return invalid_type(value, std::is_same_v<T, float> ? "f32" : "f64");
        return static_cast<T>(value.get<double>());
    }
    static Value write(T v) { return static_cast<double>(v); }
};

// A member that may hold null, from a parsed value: null is absent, anything else goes to T's reader, whose
// result or error is the result. Every optional member of a record is read this way.
template<typename T>
Result<std::optional<T>> read_optional_value(const Value& value)
{
    if (value.is_null())
        return std::optional<T> {};
    auto v = Codec<T>::read(value);
    if (!v)
        return std::move(v).error();
    return std::optional<T>(std::move(*v));
}

// The same from a member's JSON text (white space, then null or a value of T); a broken null fails with the
// parser's error: end of input for a cut one, a bad literal otherwise.
template<typename T>
Result<std::optional<T>> read_optional(std::string_view text)
{
    auto value = parse_member(text);
    if (!value)
        return std::move(value).error();
    return read_optional_value<T>(*value);
}

template<typename T>
struct Codec<std::optional<T>> {
    static Result<std::optional<T>> read(const Value& value) { return read_optional_value<T>(value); }
    static Value write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Value(nullptr); }
};

template<typename T>
struct Codec<std::vector<T>> {
    static Result<std::vector<T>> read(const Value& value)
    {
        if (!value.is_array())
            return invalid_type(value, "a sequence");
        std::vector<T> out;
        out.reserve(value.size());
        for (const auto& element : value) {
            auto v = Codec<T>::read(element);
            if (!v)
                return std::move(v).error();
            out.push_back(std::move(*v));
        }
        return out;
    }
    static Value write(const std::vector<T>& v)
    {
        Value out = Value::array();
        for (const auto& element : v)
            out.push_back(Codec<T>::write(element));
        return out;
    }
};

template<typename T>
struct Codec<std::map<std::string, T>> {
    static Result<std::map<std::string, T>> read(const Value& value)
    {
        if (!value.is_object())
            return invalid_type(value, "a map");
        std::map<std::string, T> out;
        for (auto it = value.begin(); it != value.end(); ++it) {
            auto v = Codec<T>::read(it.value());
            if (!v)
                return std::move(v).error();
            out.emplace(it.key(), std::move(*v));
        }
        return out;
    }
    static Value write(const std::map<std::string, T>& m)
    {
        Value out = Value::object();
        for (const auto& [k, v] : m)
            out[k] = Codec<T>::write(v);
        return out;
    }
};

// A UUID is its hyphenated text (any of the forms Uuid::parse takes is read).
template<>
struct Codec<Uuid> {
    static Result<Uuid> read(const Value& value);
    static Value write(const Uuid& id) { return id.to_string(); }
};

template<>
struct Codec<Value> {
    static Result<Value> read(const Value& value) { return value; }
    static Value write(const Value& value) { return value; }
};

} // namespace vh::json

// The writer behind json::write and behind every printed value (test failures print values) is compiled once, in
// json.cpp.
extern template class nlohmann::detail::serializer<vh::json::Value>;
