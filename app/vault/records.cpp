/*
 * Reads and writes SshHostAuth, a choice of three login forms, as JSON, and compiles the record
 * codecs. Reading first resolves the tag to a variant number, then takes that variant's fields
 * either by name from an object or by position from an array. Both routes stop at the first bad
 * field and end in the same SshHostAuth value. Writing produces the object form alone.
 */
#include "app/vault/records.h"

namespace vh::app {
namespace {

// A tag's position here is its variant number, which the expected and counts tables and both
// switches rely on: "Password" is 1, counts[1] is 2 and case 1 reads two fields. Reordering the
// tags means changing all of them.
constexpr std::array<std::string_view, 3> auth_tags = { "Identity", "Password", "Key" };

// The tag of an SshHostAuth: only a string naming one of the three variants.
Result<size_t> auth_variant(const json::Value& tag)
{
    // Checked first because get_ref needs the value to be a string.
    if (!tag.is_string())
        return json::invalid_type(tag, "variant identifier");
    const auto& text = tag.get_ref<const std::string&>();
    for (size_t i = 0; i < auth_tags.size(); ++i) {
        if (auth_tags[i] == text)
            return i;
    }
    return json::unknown_variant(auth_tags);
}

// Reads the variant's fields from the members of an object, by name.
template<typename V>
Result<V> read_auth_members(const json::Value& object);

// An absent key and a value of the wrong kind stay distinct errors: the first is a missing field,
// the second comes from the codec of T.
template<typename T>
Result<T> member(const json::Value& object, std::string_view key)
{
    auto it = object.find(std::string(key));
    if (it == object.end())
        return json::missing_field(key);
    return json::from_value<T>(*it);
}

template<>
Result<SshHostAuth::Identity> read_auth_members(const json::Value& object)
{
    auto id = member<Uuid>(object, "identity_id");
    if (!id)
        return std::move(id).error();
    return SshHostAuth::Identity { *id };
}

// Fields are read in a fixed order, and the first failure wins: with both absent, the error names
// username.
template<>
Result<SshHostAuth::Password> read_auth_members(const json::Value& object)
{
    auto username = member<std::string>(object, "username");
    if (!username)
        return std::move(username).error();
    auto password = member<SecretString>(object, "password");
    if (!password)
        return std::move(password).error();
    return SshHostAuth::Password { std::move(*username), std::move(*password) };
}

// Here key_id comes before username, the same order as in the array form.
template<>
Result<SshHostAuth::Key> read_auth_members(const json::Value& object)
{
    auto key_id = member<Uuid>(object, "key_id");
    if (!key_id)
        return std::move(key_id).error();
    auto username = member<std::string>(object, "username");
    if (!username)
        return std::move(username).error();
    return SshHostAuth::Key { *key_id, std::move(*username) };
}

// The array form: the tag, then the variant's fields in declaration order.
Result<SshHostAuth> read_auth_array(const json::Value& array)
{
    // An empty array has no tag to read, so it is reported as a missing type, not as a wrong
    // length.
    if (array.empty())
        return json::missing_field("type");
    auto variant = auth_variant(array[0]);
    if (!variant)
        return std::move(variant).error();
    static constexpr std::array<std::string_view, 3> expected = { "struct variant SshHostAuth::Identity with 1 element",
                                                                  "struct variant SshHostAuth::Password with 2 elements",
                                                                  "struct variant SshHostAuth::Key with 2 elements" };
    static constexpr std::array<size_t, 3> counts = { 1, 2, 2 };
    // The tag isn't counted. ["Password", "bob"] has size 2, so given is 1 against a wanted 2, and
    // the error reports length 1.
    size_t given = array.size() - 1;
    size_t wanted = counts[*variant];
    if (given < wanted)
        return json::invalid_length(given, expected[*variant]);
    if (given > wanted)
        return json::invalid_length(given, "fewer elements in array");

    // The count has been checked, so array[1], and array[2] for the two-field variants, exist.
    switch (*variant) {
    case 0: {
        auto id = json::from_value<Uuid>(array[1]);
        if (!id)
            return std::move(id).error();
        return SshHostAuth { SshHostAuth::Identity { *id } };
    }
    case 1: {
        auto username = json::from_value<std::string>(array[1]);
        if (!username)
            return std::move(username).error();
        auto password = json::from_value<SecretString>(array[2]);
        if (!password)
            return std::move(password).error();
        return SshHostAuth { SshHostAuth::Password { std::move(*username), std::move(*password) } };
    }
    // Stands for variant 2, Key, since auth_variant returns no index above that. A fourth tag
    // would land here too unless it gets its own case.
    default: {
        auto key_id = json::from_value<Uuid>(array[1]);
        if (!key_id)
            return std::move(key_id).error();
        auto username = json::from_value<std::string>(array[2]);
        if (!username)
            return std::move(username).error();
        return SshHostAuth { SshHostAuth::Key { *key_id, std::move(*username) } };
    }
    }
}

// Lifts the result for one variant into a result for the whole SshHostAuth, passing an error
// through unchanged, so the object reader can return all three types alike.
template<typename V>
Result<SshHostAuth> wrap(Result<V> r)
{
    if (!r)
        return std::move(r).error();
    return SshHostAuth { std::move(*r) };
}

} // namespace

// Each name is a literal tied to its type by specialisation, so renaming a C++ type leaves the
// text as it was.
template<> std::string_view record_type_name<SshHost>() { return "vornhale::services::vault::types::SshHost"; }
template<> std::string_view record_type_name<SshHostGroup>() { return "vornhale::services::vault::types::SshHostGroup"; }
template<> std::string_view record_type_name<SshIdentity>() { return "vornhale::services::vault::types::SshIdentity"; }
template<> std::string_view record_type_name<SshKey>() { return "vornhale::services::vault::types::SshKey"; }
template<> std::string_view record_type_name<SshKnownHost>() { return "vornhale::services::vault::types::SshKnownHost"; }
template<> std::string_view record_type_name<Snippet>() { return "vornhale::services::vault::types::Snippet"; }
template<> std::string_view record_type_name<SnippetPackage>()
{
    return "vornhale::services::vault::types::SnippetPackage";
}

} // namespace vh::app

// Members other than the tag and the variant's own fields are ignored in an object, whereas the
// array form rejects extra elements.
vh::Result<vh::app::SshHostAuth> vh::json::Codec<vh::app::SshHostAuth>::read(const Value& value)
{
    using namespace vh::app;
    if (value.is_array())
        return read_auth_array(value);
    if (!value.is_object())
        return invalid_type(value, "internally tagged enum SshHostAuth");
    auto tag = value.find("type");
    if (tag == value.end())
        return missing_field("type");
    // The tag is resolved before other members are read, because it decides which of them are
    // required.
    auto variant = auth_variant(*tag);
    if (!variant)
        return std::move(variant).error();
    switch (*variant) {
    case 0: return wrap(read_auth_members<SshHostAuth::Identity>(value));
    case 1: return wrap(read_auth_members<SshHostAuth::Password>(value));
    default: return wrap(read_auth_members<SshHostAuth::Key>(value));
    }
}

vh::json::Value vh::json::Codec<vh::app::SshHostAuth>::write(const vh::app::SshHostAuth& auth)
{
    using namespace vh::app;
    Value out = Value::object();
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // The lambda is compiled once per alternative, and if constexpr drops the branches
            // that don't fit, so each may use fields only its own type has. The last branch takes
            // whatever remains, so a new alternative needs its own test before it.
            if constexpr (std::is_same_v<V, SshHostAuth::Identity>) {
                out["type"] = "Identity";
                out["identity_id"] = v.identity_id.to_string();
            } else if constexpr (std::is_same_v<V, SshHostAuth::Password>) {
                out["type"] = "Password";
                out["username"] = v.username;
                // Written through the codec of SecretString, the type the readers above ask for,
                // so the two directions stay matched.
                out["password"] = json::to_value(v.password);
            } else {
                out["type"] = "Key";
                out["key_id"] = v.key_id.to_string();
                out["username"] = v.username;
            }
        },
        auth.value);
    return out;
}

// The record codecs that records.h declares extern.
template struct vh::json::Codec<vh::app::HostGroupColor>;
// The extern declarations stop other sources from instantiating these codecs implicitly, so one
// declared there but absent from this list can fail at link time when used.
template struct vh::json::Codec<vh::app::SshKeyType>;
template struct vh::json::Codec<vh::app::SshCompanionPromptPolicy>;
template struct vh::json::Codec<vh::app::SshHost>;
template struct vh::json::Codec<vh::app::SshHostGroup>;
template struct vh::json::Codec<vh::app::SshIdentity>;
template struct vh::json::Codec<vh::app::SshKey>;
template struct vh::json::Codec<vh::app::SshKnownHost>;
template struct vh::json::Codec<vh::app::Snippet>;
template struct vh::json::Codec<vh::app::SnippetPackage>;
template struct vh::json::Codec<vh::app::ServerVaultItem>;
template struct vh::json::Codec<vh::app::SyncConflictResponse>;
template struct vh::json::Codec<vh::app::SyncHistoryCompactedResponse>;
template struct vh::json::Codec<vh::app::VaultChanged>;
template struct vh::json::Codec<vh::app::UpsertPayload>;
