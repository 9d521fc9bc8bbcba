#include "base/json.h"

#include "base/secret_string.h"

#include <fmt/format.h>
#include <vector>

namespace vh::json {
namespace {

// Thrown from the parser callback to stop at the first duplicate key; never leaves this file.
struct DuplicateKey {
    std::string key;
};

} // namespace

Result<Value> parse(std::string_view text)
{
    std::vector<std::vector<std::string>> open_objects;
    auto callback = [&](int, nlohmann::json::parse_event_t event, Value& parsed) -> bool {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
        case Event::object_start:
            open_objects.emplace_back();
            break;
        case Event::object_end:
            if (!open_objects.empty())
                open_objects.pop_back();
            break;
        case Event::key: {
            auto& keys = open_objects.back();
            const auto& key = parsed.get_ref<const std::string&>();
            for (const auto& k : keys) {
                if (k == key)
                    throw DuplicateKey { key };
            }
            keys.push_back(key);
            break;
        }
        default:
            break;
        }
        return true;
    };
    try {
        return Value::parse(text.begin(), text.end(), callback);
    } catch (const DuplicateKey& d) {
        return duplicate_field(d.key);
    } catch (const nlohmann::json::parse_error& e) {
        return parse_failure(e);
    }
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

Error unknown_variant(std::span<const std::string_view> variants)
{
    if (variants.empty())
        return Error("unknown variant, there are no variants", ErrorKind::Parse);
    std::string list;
    if (variants.size() <= 2) {
        list = fmt::format("`{}`", variants[0]);
        if (variants.size() == 2)
            list += fmt::format(" or `{}`", variants[1]);
        return Error(fmt::format("unknown variant, expected {}", list), ErrorKind::Parse);
    }
    for (size_t i = 0; i < variants.size(); ++i)
        list += fmt::format("{}`{}`", i ? ", " : "", variants[i]);
    return Error(fmt::format("unknown variant, expected one of {}", list), ErrorKind::Parse);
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
