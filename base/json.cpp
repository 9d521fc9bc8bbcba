#include "base/json.h"

#include "base/secret_string.h"

#include <fmt/format.h>
#include <optional>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vh::json {
namespace {

// Outside input nests no deeper than this: reading, copying and writing a value recurse once per level, so a
// document of a million '[' must be refused here rather than exhaust the stack later.
constexpr size_t max_nesting = 128;

// Builds the document straight from the parser's events. nlohmann's own builder inserts each key with a search of
// the object's keys so far (an ordered map is a vector), which makes a large object cost the square of its size;
// here each key is checked against a hash set of its object and appended.
class DocumentBuilder {
public:
    DocumentBuilder() = default;
    // Repeated keys keep the last value, except the top-level keys in `unique`.
    explicit DocumentBuilder(std::span<const std::string_view> unique) : m_keep_last(true), m_unique(unique) {}

    using Number = Value::number_integer_t;
    using Unsigned = Value::number_unsigned_t;
    using Float = Value::number_float_t;
    using String = Value::string_t;
    using Binary = Value::binary_t;

    bool null() { return add(Value(nullptr)) != nullptr; }
    bool boolean(bool b) { return add(Value(b)) != nullptr; }
    bool number_integer(Number n) { return add(Value(n)) != nullptr; }
    bool number_unsigned(Unsigned n) { return add(Value(n)) != nullptr; }
    bool number_float(Float f, const String&) { return add(Value(f)) != nullptr; }
    bool string(String& s) { return add(Value(std::move(s))) != nullptr; }
    bool binary(Binary& b) { return add(Value::binary(std::move(b))) != nullptr; }

    bool start_object(size_t) { return open(Value::object()); }
    bool start_array(size_t) { return open(Value::array()); }
    bool end_object()
    {
        m_keys.pop_back();
        m_open.pop_back();
        return true;
    }
    bool end_array()
    {
        m_open.pop_back();
        return true;
    }

    bool key(String& key)
    {
        auto& object = m_open.back()->get_ref<Value::object_t&>();
        auto [seen, added] = m_keys.back().try_emplace(key, object.size());
        if (!added) {
            if (!m_keep_last || (m_open.size() == 1 && is_unique(key))) {
                m_error = duplicate_field(key);
                return false;
            }
            // The repeated key's value replaces the first one's, in the first one's place.
            m_slot = &(object.begin() + static_cast<ptrdiff_t>(seen->second))->second;
            *m_slot = Value();
            return true;
        }
        object.emplace_back(std::move(key), Value());
        m_slot = &object.back().second;
        return true;
    }

    bool parse_error(size_t, const std::string&, const nlohmann::json::exception& e)
    {
        if (!m_error)
            m_error = parse_failure(e);
        return false;
    }

    Result<Value> take(bool parsed)
    {
        if (m_error)
            return std::move(*m_error);
        if (!parsed)
            return Error("invalid JSON", ErrorKind::Parse);
        return std::move(m_root);
    }

private:
    // Places a finished value where the document expects it: the root, the next element of the open array, or
    // the value of the key just read.
    Value* add(Value value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Value& parent = *m_open.back();
        if (parent.is_array()) {
            auto& array = parent.get_ref<Value::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }

    bool open(Value container)
    {
        if (m_open.size() >= max_nesting) {
            m_error = Error("recursion limit exceeded", ErrorKind::Parse);
            return false;
        }
        bool object = container.is_object();
        // The open container is the last element of its parent until it ends, so the pointer stays valid.
        m_open.push_back(add(std::move(container)));
        if (object)
            m_keys.emplace_back();
        return true;
    }

    bool is_unique(std::string_view key) const
    {
        return std::find(m_unique.begin(), m_unique.end(), key) != m_unique.end();
    }

    bool m_keep_last = false;
    std::span<const std::string_view> m_unique;
    Value m_root;
    std::vector<Value*> m_open;
    // Each open object's keys with their places in it.
    std::vector<std::unordered_map<std::string, size_t>> m_keys;
    Value* m_slot = nullptr;
    std::optional<Error> m_error;
};

Result<Value> parse_with(std::string_view text, DocumentBuilder& builder)
{
    try {
        bool parsed = Value::sax_parse(text.begin(), text.end(), &builder);
        return builder.take(parsed);
    } catch (const nlohmann::json::exception& e) {
        // The parser reports through the builder; this is for any failure it throws all the same.
        return parse_failure(e);
    }
}

} // namespace

Result<Value> parse(std::string_view text)
{
    DocumentBuilder builder;
    return parse_with(text, builder);
}

Result<Value> parse_keeping_last(std::string_view text, std::span<const std::string_view> unique)
{
    DocumentBuilder builder(unique);
    return parse_with(text, builder);
}

Result<Value> parse_member(std::string_view text)
{
    auto start = text.find_first_not_of(" \t\n\r");
    if (start != std::string_view::npos) {
        auto rest = text.substr(start);
        if (rest.size() < 4 && std::string_view("null").starts_with(rest))
            return parse(text.substr(0, start));
    }
    return parse(text);
}

Error parse_failure(const nlohmann::json::exception& e)
{
    // nlohmann's text starts with "[json.exception.parse_error.101] "; keep what follows, up to "; last read: '...'".
    std::string message = e.what();
    if (auto pos = message.find("] "); pos != std::string::npos)
        message.erase(0, pos + 2);
    if (auto pos = message.find("; last read: "); pos != std::string::npos) {
        auto expected = message.rfind("; expected ");
        message.erase(pos, expected != std::string::npos && expected > pos ? expected - pos : std::string::npos);
    }
    return Error(std::move(message), ErrorKind::Parse);
}

std::string write(const Value& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string describe(const Value& value)
{
    switch (value.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Value::value_t::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
    case Value::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
    case Value::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    case Value::value_t::string: return "string";
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    case Value::value_t::binary: return "byte array";
    case Value::value_t::discarded: return "discarded value";
    }
    return "value";
}

Error invalid_type(const Value& value, std::string_view expected)
{
    return Error(fmt::format("invalid type: {}, expected {}", describe(value), expected), ErrorKind::Parse);
}

Error invalid_value(const Value& value, std::string_view expected)
{
    return Error(fmt::format("invalid value: {}, expected {}", describe(value), expected), ErrorKind::Parse);
}

Error invalid_length(size_t length, std::string_view expected)
{
    return Error(fmt::format("invalid length {}, expected {}", length, expected), ErrorKind::Parse);
}

Error missing_field(std::string_view key)
{
    return Error(fmt::format("missing field `{}`", key), ErrorKind::Parse);
}

Error duplicate_field(std::string_view key)
{
    return Error(fmt::format("duplicate field `{}`", key), ErrorKind::Parse);
}

Error unknown_field(std::string_view key, std::string_view expected)
{
    return Error(fmt::format("unknown field `{}`, expected {}", key, expected), ErrorKind::Parse);
}

namespace {

Error unknown_variant_error(std::string_view read, std::span<const std::string_view> variants)
{
    if (variants.empty())
        return Error(fmt::format("unknown variant{}, there are no variants", read), ErrorKind::Parse);
    std::string list;
    if (variants.size() <= 2) {
        list = fmt::format("`{}`", variants[0]);
        if (variants.size() == 2)
            list += fmt::format(" or `{}`", variants[1]);
        return Error(fmt::format("unknown variant{}, expected {}", read, list), ErrorKind::Parse);
    }
    for (size_t i = 0; i < variants.size(); ++i)
        list += fmt::format("{}`{}`", i ? ", " : "", variants[i]);
    return Error(fmt::format("unknown variant{}, expected one of {}", read, list), ErrorKind::Parse);
}

} // namespace

Error unknown_variant(std::span<const std::string_view> variants)
{
    return unknown_variant_error("", variants);
}

Error unknown_variant(std::string_view text, std::span<const std::string_view> variants)
{
    return unknown_variant_error(fmt::format(" `{}`", text), variants);
}

Error custom_error(std::string message)
{
    return Error(std::move(message), ErrorKind::Parse);
}

namespace detail {

std::string struct_expected(std::string_view name)
{
    return fmt::format("struct {}", name);
}

std::string struct_length_expected(std::string_view name, size_t n)
{
    return fmt::format("struct {} with {} element{}", name, n, n == 1 ? "" : "s");
}

Result<int64_t> read_signed(const Value& value, int64_t min, int64_t max, std::string_view expected)
{
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        auto v = value.get<int64_t>();
        if (v < min || v > max)
            return invalid_value(value, expected);
        return v;
    }
    if (value.is_number_unsigned()) {
        auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(max))
            return invalid_value(value, expected);
        return static_cast<int64_t>(v);
    }
    return invalid_type(value, expected);
}

Result<uint64_t> read_unsigned(const Value& value, uint64_t max, std::string_view expected)
{
    if (value.is_number_unsigned()) {
        auto v = value.get<uint64_t>();
        if (v > max)
            return invalid_value(value, expected);
        return v;
    }
    if (value.is_number_integer()) {
        // A value built in memory from a signed integer holds it signed even when it is not negative.
        auto v = value.get<int64_t>();
        if (v < 0 || static_cast<uint64_t>(v) > max)
            return invalid_value(value, expected);
        return static_cast<uint64_t>(v);
    }
    return invalid_type(value, expected);
}

} // namespace detail

Result<bool> Codec<bool>::read(const Value& value)
{
    if (!value.is_boolean())
        return invalid_type(value, "a boolean");
    return value.get<bool>();
}

Result<std::string> Codec<std::string>::read(const Value& value)
{
    if (!value.is_string())
        return invalid_type(value, "a string");
    return value.get<std::string>();
}

Result<SecretString> Codec<SecretString>::read(const Value& value)
{
    if (!value.is_string())
        return invalid_type(value, "a string");
    return SecretString(std::string(value.get_ref<const std::string&>()));
}

Value Codec<SecretString>::write(const SecretString& s) { return std::string(s.view()); }

} // namespace vh::json

template class nlohmann::detail::serializer<vh::json::Value>;
