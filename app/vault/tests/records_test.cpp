/*
 * Pins down how vault records and sync responses are read from JSON, how they are written back,
 * and how times are parsed and printed. Most tests are tables: each row names a reader, an input
 * and the exact error expected, and run_cases sends the input through read_error, which parses the
 * text and then converts the value to the record type. Separate tests cover the written form, the
 * round trip through to_json, the wiping of secret fields and the absence of secret text in
 * errors. The exact messages also fix the order in which fields are checked.
 */
#include "app/vault/records.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

// "" when the text reads as T, else the reader's message.
template<typename T>
std::string read_error(const char* text)
{
    // The `parse: ` prefix keeps broken JSON in a test row apart from an error of the record
    // reader, so a typing slip in a table can't pass for the expected failure.
    auto value = json::parse(text);
    if (!value)
        return "parse: " + value.error().message();
    auto r = json::from_value<T>(*value);
    return r ? "" : r.error().message();
}

using Reader = std::string (*)(const char*);

// The reader is a plain function pointer to one read_error instantiation, which lets a single
// table mix rows for different record types.
struct Case {
    const char* name;
    Reader read;
    const char* input;
    const char* error; // "" = reads
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports all failing rows, each with
// its name from the trace.
void run_cases(std::span<const Case> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.input), c.error);
    }
}

constexpr const char* id1 = "0194f1c0-1111-7000-8000-000000000001";

} // namespace

TEST(HostAuth, ReadCases)
{
    // The auth value is either an object with a `type` member or an array that starts with the
    // tag. Lengths in the array errors leave the tag out: ["Key", id] reports length 1 of 2, and
    // ["Password","u","p","x"] reports 3. An empty array has no tag at all, so it fails as a
    // missing `type`. Members that belong to another variant are ignored, while empty strings
    // count as present.
    const Case cases[] = {
        { "key, members out of order", &read_error<SshHostAuth>,
          R"({"type":"Key","username":"u","key_id":"0194f1c0-1111-7000-8000-000000000001"})", "" },
        { "password without password", &read_error<SshHostAuth>, R"({"type":"Password","username":"u"})",
          "missing field `password`" },
        { "lower-case tag", &read_error<SshHostAuth>, R"({"type":"password","username":"u","password":"p"})",
          "unknown variant, expected one of `Identity`, `Password`, `Key`" },
        { "tag not a string", &read_error<SshHostAuth>, R"({"type":1})",
          "invalid type: integer `1`, expected variant identifier" },
        { "identity with extra members", &read_error<SshHostAuth>,
          R"({"type":"Identity","identity_id":"0194f1c0-1111-7000-8000-000000000001","username":"u","password":"p"})",
          "" },
        { "identity array", &read_error<SshHostAuth>, R"(["Identity","0194f1c0-1111-7000-8000-000000000001"])", "" },
        { "key array too short", &read_error<SshHostAuth>, R"(["Key","0194f1c0-1111-7000-8000-000000000001"])",
          "invalid length 1, expected struct variant SshHostAuth::Key with 2 elements" },
        { "password array too short", &read_error<SshHostAuth>, R"(["Password"])",
          "invalid length 0, expected struct variant SshHostAuth::Password with 2 elements" },
        { "array too long", &read_error<SshHostAuth>, R"(["Password","u","p","x"])",
          "invalid length 3, expected fewer elements in array" },
        { "empty array", &read_error<SshHostAuth>, R"([])", "missing field `type`" },
        { "no type", &read_error<SshHostAuth>, R"({"username":"u"})", "missing field `type`" },
        { "identity without id", &read_error<SshHostAuth>, R"({"type":"Identity"})", "missing field `identity_id`" },
        { "id not a string", &read_error<SshHostAuth>, R"({"type":"Identity","identity_id":5})",
          "invalid type: integer `5`, expected a formatted UUID string" },
        { "id not a UUID", &read_error<SshHostAuth>, R"({"type":"Identity","identity_id":"abc"})",
          "UUID parsing failed: invalid length" },
        { "empty strings", &read_error<SshHostAuth>, R"({"type":"Password","username":"","password":""})", "" },
        { "number", &read_error<SshHostAuth>, "5", "invalid type: integer `5`, expected internally tagged enum SshHostAuth" },
        { "username not a string", &read_error<SshHostAuth>, R"({"type":"Password","username":null,"password":""})",
          "invalid type: null, expected a string" },
    };
    run_cases(cases);
}

TEST(HostAuth, WritesTagFirstThenFieldsInOrder)
{
    // The tag comes last and the id is upper case in braces. The written form puts the tag first,
    // then the fields in their fixed order, with the id in lower case and no braces.
    auto key = *json::from_value<SshHostAuth>(
        *json::parse(R"({"username":"u","key_id":"{0194F1C0-1111-7000-8000-000000000001}","type":"Key"})"));
    EXPECT_EQ(json::to_text(key), R"({"type":"Key","key_id":"0194f1c0-1111-7000-8000-000000000001","username":"u"})");

    // The `urn:uuid:` prefix is accepted on reading and dropped on writing. The stray `password`
    // disappears too, since the identity variant writes only its id.
    auto identity = *json::from_value<SshHostAuth>(*json::parse(
        R"({"type":"Identity","identity_id":"urn:uuid:0194f1c0-1111-7000-8000-000000000001","password":"p"})"));
    EXPECT_EQ(json::to_text(identity), R"({"type":"Identity","identity_id":"0194f1c0-1111-7000-8000-000000000001"})");

    // A record read from the array form is still written as an object, and empty strings are kept
    // rather than left out.
    auto password = *json::from_value<SshHostAuth>(*json::parse(R"(["Password","",""])"));
    EXPECT_EQ(json::to_text(password), R"({"type":"Password","username":"","password":""})");
}

// In object form an absent optional and a null one both read as empty. That does not hold for
// fields that merely have a default: `companion_prompt_policy` and `public_key` may be absent, but
// a null there is an error.
TEST(Records, ReadCases)
{
    // Missing members are reported in field order, so {"port":22} names `name` and {"name":"n"}
    // names `hostname`. In arrays the reported length is the position of the first element that
    // can't be filled in. For ["n","h",22,null], positions 4 and 5 (icon and policy) take
    // defaults, but position 6, the group id, does not, so the message says 6 although four
    // elements were given. Too many elements report the full count, as with the array of nine.
    const Case cases[] = {
        // SshHost
        { "host minimal", &read_error<SshHost>,
          R"({"name":"n","hostname":"h","port":22,"auth":{"type":"Password","username":"u","password":"p"}})", "" },
        { "host null policy", &read_error<SshHost>,
          R"({"name":"n","hostname":"h","port":22,"companion_prompt_policy":null,"auth":["Password","u","p"]})",
          "invalid type: null, expected string or map" },
        { "host nulls for optionals", &read_error<SshHost>,
          R"({"name":"n","hostname":"h","port":0,"os":null,"icon":null,"group_id":null,"auth":["Password","u","p"]})",
          "" },
        { "host without auth", &read_error<SshHost>, R"({"name":"n","hostname":"h","port":22})",
          "missing field `auth`" },
        { "host missing several", &read_error<SshHost>, R"({"port":22})", "missing field `name`" },
        { "host missing hostname first", &read_error<SshHost>, R"({"name":"n"})", "missing field `hostname`" },
        { "port 65536", &read_error<SshHost>, R"({"name":"n","hostname":"h","port":65536,"auth":["Password","u","p"]})",
          "invalid value: integer `65536`, expected u16" },
        { "port negative", &read_error<SshHost>, R"({"name":"n","hostname":"h","port":-1,"auth":["Password","u","p"]})",
          "invalid value: integer `-1`, expected u16" },
        { "port string", &read_error<SshHost>, R"({"name":"n","hostname":"h","port":"22","auth":["Password","u","p"]})",
          "invalid type: string, expected u16" },
        { "port fraction", &read_error<SshHost>, R"({"name":"n","hostname":"h","port":22.0,"auth":["Password","u","p"]})",
          "invalid type: floating point `22`, expected u16" },
        { "host array of four", &read_error<SshHost>, R"(["n","h",22,null])",
          "invalid length 6, expected struct SshHost with 8 elements" },
        { "host array of eight", &read_error<SshHost>, R"(["n","h",22,null,null,"never",null,["Password","u","p"]])", "" },
        { "host array of nine", &read_error<SshHost>,
          R"(["n","h",22,null,null,"never",null,["Password","u","p"],1])",
          "invalid length 9, expected fewer elements in array" },
        { "host null", &read_error<SshHost>, "null", "invalid type: null, expected struct SshHost" },
        { "host bad policy", &read_error<SshHost>,
          R"({"name":"n","hostname":"h","port":1,"companion_prompt_policy":"always","auth":["Password","u","p"]})",
          "unknown variant, expected `ask` or `never`" },
        { "host group uuid in braces", &read_error<SshHost>,
          R"({"name":"n","hostname":"h","port":1,"group_id":"{0194F1C0-1111-7000-8000-000000000001}","auth":["Password","u","p"]})",
          "" },
        // Groups and packages
        { "group colour name", &read_error<SshHostGroup>, R"({"name":"g","color":"red"})", "" },
        { "group colour map", &read_error<SshHostGroup>, R"({"name":"g","color":{"red":null}})", "" },
        { "group colour map two keys", &read_error<SshHostGroup>, R"({"name":"g","color":{"red":null,"blue":null}})",
          "invalid value: map, expected map with a single key" },
        { "group colour unknown", &read_error<SshHostGroup>, R"({"name":"g","color":"purple"})",
          "unknown variant, expected one of `red`, `green`, `yellow`, `blue`, `magenta`, `cyan`" },
        { "group colour null", &read_error<SshHostGroup>, R"({"name":"g","color":null})", "" },
        { "group array of one", &read_error<SshHostGroup>, R"(["g"])", "" },
        { "group empty array", &read_error<SshHostGroup>, R"([])",
          "invalid length 0, expected struct SshHostGroup with 2 elements" },
        { "package", &read_error<SnippetPackage>, R"({"name":"p"})", "" },
        { "package empty array", &read_error<SnippetPackage>, R"([])",
          "invalid length 0, expected struct SnippetPackage with 2 elements" },
        // Identities
        { "identity", &read_error<SshIdentity>, R"({"name":"i","username":"u"})", "" },
        { "identity key null", &read_error<SshIdentity>, R"({"name":"i","username":"u","key_id":null})", "" },
        { "identity key number", &read_error<SshIdentity>, R"({"name":"i","username":"u","key_id":5})",
          "invalid type: integer `5`, expected a formatted UUID string" },
        { "identity array short", &read_error<SshIdentity>, R"(["i"])",
          "invalid length 1, expected struct SshIdentity with 4 elements" },
        // Keys
        { "key minimal", &read_error<SshKey>, R"({"name":"k","key_type":"ed25519","private_key":"x"})", "" },
        { "key null public", &read_error<SshKey>,
          R"({"name":"k","key_type":"ed25519","private_key":"x","public_key":null})",
          "invalid type: null, expected a string" },
        { "key type unknown", &read_error<SshKey>, R"({"name":"k","key_type":"dsa","private_key":"x"})",
          "unknown variant, expected one of `ed25519`, `rsa2048`, `rsa4096`" },
        { "key encrypted not bool", &read_error<SshKey>,
          R"({"name":"k","key_type":"rsa4096","private_key":"x","is_encrypted":1})",
          "invalid type: integer `1`, expected a boolean" },
        { "key array short", &read_error<SshKey>, R"(["k","ed25519"])",
          "invalid length 2, expected struct SshKey with 7 elements" },
        // Known hosts and snippets
        { "known host", &read_error<SshKnownHost>,
          R"({"hostname":"h","port":22,"key_type":"ssh-ed25519","fingerprint":"SHA256:x"})", "" },
        { "known host array short", &read_error<SshKnownHost>, R"(["h",22,"t"])",
          "invalid length 3, expected struct SshKnownHost with 4 elements" },
        { "snippet", &read_error<Snippet>, R"({"name":"s","text":"ls"})", "" },
        { "snippet array short", &read_error<Snippet>, R"(["s"])",
          "invalid length 1, expected struct Snippet with 3 elements" },
        { "snippet string", &read_error<Snippet>, R"("s")", "invalid type: string, expected struct Snippet" },
    };
    // Number checks tell type from range: port 65536 and -1 are integers outside u16 and give an
    // invalid value, whereas "22" and 22.0 have the wrong type and are not converted. Port 0 is
    // accepted. Colours may be a name or a map with exactly one key, such as {"red":null}.
    run_cases(cases);
}

TEST(Records, DefaultsAndWrittenForm)
{
    // The unknown member `zzz` is skipped. The group id comes as 32 upper-case digits without
    // hyphens and is written back in lower case with hyphens.
    auto host = *json::from_value<SshHost>(*json::parse(
        R"({"zzz":1,"name":"n","hostname":"h","port":22,"group_id":"0194F1C011117000800000000000000A","auth":{"type":"Password","username":"u","password":"p"}})"));
    EXPECT_EQ(host.companion_prompt_policy, SshCompanionPromptPolicy::Ask);
    EXPECT_FALSE(host.os.has_value());
    // Optional fields that were absent are written as explicit nulls, and the default policy is
    // written out as `ask`, so the text shows the full set of fields whatever the input left out.
    EXPECT_EQ(json::to_text(host),
              R"({"name":"n","hostname":"h","port":22,"os":null,"icon":null,"companion_prompt_policy":"ask",)"
              R"("group_id":"0194f1c0-1111-7000-8000-00000000000a","auth":{"type":"Password","username":"u","password":"p"}})");

    // Three kinds of default meet here: the public key and fingerprint become empty strings, the
    // passphrase becomes an empty optional written as null, and the flag becomes false.
    auto key = *json::from_value<SshKey>(*json::parse(R"({"name":"k","key_type":"rsa2048","private_key":"x"})"));
    EXPECT_EQ(key.public_key, "");
    EXPECT_EQ(key.fingerprint, "");
    EXPECT_FALSE(key.passphrase.has_value());
    EXPECT_FALSE(key.is_encrypted);
    EXPECT_EQ(json::to_text(key), R"({"name":"k","key_type":"rsa2048","private_key":"x","public_key":"",)"
                                  R"("passphrase":null,"fingerprint":"","is_encrypted":false})");

    // The map form of a colour is for reading only; it is written back as the plain name.
    auto group = *json::from_value<SshHostGroup>(*json::parse(R"({"name":"g","color":{"cyan":null}})"));
    EXPECT_EQ(json::to_text(group), R"({"name":"g","color":"cyan"})");
    EXPECT_EQ(json::to_text(SnippetPackage { "p", std::nullopt }), R"({"name":"p","color":null})");

    // A key repeated in the text: the later value is the one the record sees.
    auto snippet = *json::from_value<Snippet>(json::Value::parse(R"({"name":"a","text":"t","name":"b"})"));
    EXPECT_EQ(snippet.name, "b");
}

// The trip runs from to_json straight into from_value, with no JSON text in between.
TEST(Records, RoundTripEveryType)
{
    auto id = *Uuid::parse(id1);
    // The initializers follow the field order of the written form: name, hostname, port, os, icon,
    // policy, group id, auth. Several neighbours share a type, so a swap would still compile. The
    // values differ from the defaults on purpose of the check: if writing lost the policy, reading
    // would give Ask instead of Never and the comparison would fail.
    SshHost host { "web", "example.org", 2222, "linux", "ubuntu", SshCompanionPromptPolicy::Never, id,
                   SshHostAuth { SshHostAuth::Key { id, "root" } } };
    EXPECT_EQ(*json::from_value<SshHost>(to_json(host)), host);
    SshHostGroup group { "g", HostGroupColor::Magenta };
    EXPECT_EQ(*json::from_value<SshHostGroup>(to_json(group)), group);
    SshIdentity identity { "i", "u", "p\"ä", id };
    EXPECT_EQ(*json::from_value<SshIdentity>(to_json(identity)), identity);
    // The order is name, type, private key, public key, passphrase, fingerprint, encrypted flag.
    // Each field that has a default gets another value here, so losing one on the way shows.
    SshKey key { "k", SshKeyType::Rsa4096, "priv", "pub", "pass", "SHA256:f", true };
    EXPECT_EQ(*json::from_value<SshKey>(to_json(key)), key);
    SshKnownHost known { "h", 22, "ssh-rsa", "SHA256:x" };
    EXPECT_EQ(*json::from_value<SshKnownHost>(to_json(known)), known);
    // The empty package id covers the other side of an optional: written as null, it must come
    // back empty.
    Snippet snippet { "s", "echo hi", std::nullopt };
    EXPECT_EQ(*json::from_value<Snippet>(to_json(snippet)), snippet);
    SnippetPackage package { "p", HostGroupColor::Yellow };
    EXPECT_EQ(*json::from_value<SnippetPackage>(to_json(package)), package);
}

// Whether a record read from `text` still has `secret` in its own storage once it is dropped. The secrets are short,
// so a plain string would keep them inside the record's bytes.
template<typename R>
bool secret_left_after_drop(const char* text, std::string_view secret)
{
    // The record is built in a buffer owned by this function, so its bytes can still be looked at
    // after the record's lifetime has ended. The alignment is needed because a byte array alone
    // need not suit R.
    alignas(R) unsigned char storage[sizeof(R)];
    auto read = json::from_value<R>(json::Value::parse(text));
    // A text that fails to read counts as a leftover. Returning false would let a row with a
    // broken record pass without having tested anything.
    if (!read)
        return true;
    // Only the moved-to record in `storage` is searched; the moved-from one in `read` is left to
    // its own destructor.
    auto* record = new (storage) R(std::move(*read));
    // An explicit destructor call is required, since the buffer is plain bytes and nothing else
    // would destroy the record. It also means the destructor runs exactly once.
    record->~R();
    // The search covers the record's own bytes only. Text that a field had placed on the heap
    // would not be seen, which is why the secrets have to stay short.
    return std::string_view(reinterpret_cast<const char*>(storage), sizeof(storage)).find(secret)
        != std::string_view::npos;
}

TEST(Records, SecretFieldsAreWipedWhenDropped)
{
    // Each secret occurs once in its row's text, so a hit can only come from the field the row is
    // named after. The two key rows cover the private key and the optional passphrase separately.
    struct SecretCase {
        const char* name;
        bool (*left)(const char*, std::string_view);
        const char* text;
        const char* secret;
    } cases[] = {
        { "host password", secret_left_after_drop<SshHostAuth>,
          R"({"type":"Password","username":"u","password":"pw-H1"})", "pw-H1" },
        { "identity password", secret_left_after_drop<SshIdentity>,
          R"({"name":"i","username":"u","password":"pw-I2","key_id":null})", "pw-I2" },
        { "private key", secret_left_after_drop<SshKey>,
          R"({"name":"k","key_type":"ed25519","private_key":"pk-K3","passphrase":null})", "pk-K3" },
        { "key passphrase", secret_left_after_drop<SshKey>,
          R"({"name":"k","key_type":"ed25519","private_key":"","passphrase":"pp-K4"})", "pp-K4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.left(c.text, c.secret));
    }
}

// The marker word sits in five different places: an enum name, the auth tag, a malformed id, a
// string where a number belongs, and a map key inside a wrongly typed id. Errors for unknown names
// therefore list the allowed ones without repeating the input. Numbers are treated differently:
// ReadCases expects messages that do show them, such as integer `65536`.
TEST(Records, ErrorsNeverQuoteValues)
{
    // Records come out of decrypted items: no error may carry their text.
    const char* inputs[] = {
        R"({"name":"n","hostname":"h","port":1,"companion_prompt_policy":"hunter2-secret","auth":["Password","u","p"]})",
        R"({"name":"n","hostname":"h","port":1,"auth":{"type":"hunter2-secret"}})",
        R"({"name":"n","hostname":"h","port":1,"auth":{"type":"Identity","identity_id":"hunter2-secret-hunter2-secret-1234"}})",
        R"({"name":"n","hostname":"h","port":"hunter2-secret","auth":["Password","u","p"]})",
        R"({"name":"n","hostname":"h","port":1,"group_id":{"hunter2-secret":null},"auth":["Password","u","p"]})",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        auto error = read_error<SshHost>(input);
        // An input that read without error would give an empty string, in which the marker is
        // trivially absent, so the failure itself has to be established first.
        ASSERT_FALSE(error.empty());
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    }
}

TEST(ServerRecords, ReadCases)
{
    // The blob is an array of byte values, so base64 text is a type error and 256 is out of range.
    // Versions are signed 64-bit: 9223372036854775807 and -1 read, and one above the maximum is
    // refused rather than wrapped. In a conflict object `item` may be absent or null, but the
    // array form must hold all three elements. An item that is present is checked in full, and its
    // own error, such as a missing `blob`, comes through unchanged.
    const Case cases[] = {
        { "item", &read_error<ServerVaultItem>,
          R"({"id":"0194f1c0-1111-7000-8000-000000000001","blob":[86,82,0,255],"is_deleted":false,"version":3,)"
          R"("created_at":"2025-01-31T09:05:07Z","updated_at":"2025-01-31T09:05:07.5+02:00"})",
          "" },
        { "blob as base64", &read_error<ServerVaultItem>,
          R"({"id":"0194f1c0-1111-7000-8000-000000000001","blob":"VlJWMQ==","is_deleted":false,"version":3,)"
          R"("created_at":"2025-01-31T09:05:07Z","updated_at":"2025-01-31T09:05:07Z"})",
          "invalid type: string, expected a sequence" },
        { "blob byte 256", &read_error<ServerVaultItem>,
          R"({"id":"0194f1c0-1111-7000-8000-000000000001","blob":[256],"is_deleted":false,"version":3,)"
          R"("created_at":"2025-01-31T09:05:07Z","updated_at":"2025-01-31T09:05:07Z"})",
          "invalid value: integer `256`, expected u8" },
        { "no updated_at", &read_error<ServerVaultItem>,
          R"({"id":"0194f1c0-1111-7000-8000-000000000001","blob":[],"is_deleted":false,"version":3,)"
          R"("created_at":"2025-01-31T09:05:07Z"})",
          "missing field `updated_at`" },
        { "missing in field order", &read_error<ServerVaultItem>, R"({"version":1})", "missing field `id`" },
        { "version i64 max", &read_error<ServerVaultItem>,
          R"({"id":"0194f1c0-1111-7000-8000-000000000001","blob":[],"is_deleted":true,"version":9223372036854775807,)"
          R"("created_at":"2025-01-31T09:05:07Z","updated_at":"2025-01-31T09:05:07Z"})",
          "" },
        { "version above i64", &read_error<ServerVaultItem>,
          R"({"id":"0194f1c0-1111-7000-8000-000000000001","blob":[],"is_deleted":true,"version":9223372036854775808,)"
          R"("created_at":"2025-01-31T09:05:07Z","updated_at":"2025-01-31T09:05:07Z"})",
          "invalid value: integer `9223372036854775808`, expected i64" },
        { "negative version", &read_error<ServerVaultItem>,
          R"(["0194f1c0-1111-7000-8000-000000000001",[],false,-1,"2025-01-31T09:05:07Z","2025-01-31T09:05:07Z"])", "" },
        { "date not a string", &read_error<ServerVaultItem>,
          R"(["0194f1c0-1111-7000-8000-000000000001",[],false,1,5,"2025-01-31T09:05:07Z"])",
          "invalid type: integer `5`, expected an RFC 3339 formatted date and time string" },
        { "date unparsable", &read_error<ServerVaultItem>,
          R"(["0194f1c0-1111-7000-8000-000000000001",[],false,1,"2025-01-31","2025-01-31T09:05:07Z"])",
          "premature end of input" },
        { "five elements", &read_error<ServerVaultItem>,
          R"(["0194f1c0-1111-7000-8000-000000000001",[],false,1,"2025-01-31T09:05:07Z"])",
          "invalid length 5, expected struct ServerVaultItem with 6 elements" },
        { "seven elements", &read_error<ServerVaultItem>,
          R"(["0194f1c0-1111-7000-8000-000000000001",[],false,1,"2025-01-31T09:05:07Z","2025-01-31T09:05:07Z",1])",
          "invalid length 7, expected fewer elements in array" },
        { "null item", &read_error<ServerVaultItem>, "null", "invalid type: null, expected struct ServerVaultItem" },
        // Conflict bodies
        { "conflict without item", &read_error<SyncConflictResponse>,
          R"({"code":"vault_sync_conflict","item_id":"0194f1c0-1111-7000-8000-000000000001","extra":1})", "" },
        { "conflict null item", &read_error<SyncConflictResponse>,
          R"({"code":"vault_sync_conflict","item_id":"0194f1c0-1111-7000-8000-000000000001","item":null})", "" },
        { "conflict item lacks blob", &read_error<SyncConflictResponse>,
          R"({"code":"vault_sync_conflict","item_id":"0194f1c0-1111-7000-8000-000000000001","item":)"
          R"({"id":"0194f1c0-1111-7000-8000-000000000001","is_deleted":false,"version":1,)"
          R"("created_at":"2025-01-31T09:05:07Z","updated_at":"2025-01-31T09:05:07Z"}})",
          "missing field `blob`" },
        { "conflict item a string", &read_error<SyncConflictResponse>,
          R"({"code":"vault_sync_conflict","item_id":"0194f1c0-1111-7000-8000-000000000001","item":"x"})",
          "invalid type: string, expected struct ServerVaultItem" },
        { "conflict bad item id", &read_error<SyncConflictResponse>,
          R"({"code":"vault_sync_conflict","item_id":"nope"})", "UUID parsing failed: invalid length" },
        { "conflict missing code first", &read_error<SyncConflictResponse>, R"({})", "missing field `code`" },
        { "conflict array needs item", &read_error<SyncConflictResponse>,
          R"(["vault_sync_conflict","0194f1c0-1111-7000-8000-000000000001"])",
          "invalid length 2, expected struct SyncConflictResponse with 3 elements" },
        { "compacted", &read_error<SyncHistoryCompactedResponse>,
          R"({"code":"vault_history_compacted","min_retained_version":10,"latest_version":20})", "" },
        { "compacted missing latest", &read_error<SyncHistoryCompactedResponse>,
          R"({"code":"vault_history_compacted","min_retained_version":10})", "missing field `latest_version`" },
        { "compacted array short", &read_error<SyncHistoryCompactedResponse>, R"(["c",1])",
          "invalid length 2, expected struct SyncHistoryCompactedResponse with 3 elements" },
        { "compacted fraction", &read_error<SyncHistoryCompactedResponse>, R"(["c",1.5,2])",
          "invalid type: floating point `1.5`, expected i64" },
    };
    // The row ["c",1.5,2] fails at the fraction and not at "c", so the reader takes `code` as free
    // text; comparing it with a known word is left to the caller.
    run_cases(cases);
}

TEST(ServerRecords, TimesAreUtc)
{
    auto item = *json::from_value<ServerVaultItem>(*json::parse(
        R"({"id":"0194f1c0-1111-7000-8000-000000000001","blob":[1,2],"is_deleted":false,"version":3,)"
        R"("created_at":"2025-01-31T11:05:07+02:00","updated_at":"2025-01-31T09:05:07.1234567Z"})"));
    // The offset is taken off on reading: 11:05:07 at +02:00 becomes 09:05:07 UTC. The original
    // offset is not kept.
    EXPECT_EQ(format_time_text(item.created_at), "2025-01-31 09:05:07+00:00");
    // Seven fraction digits come in and nine go out, because .1234567 is not a whole number of
    // microseconds.
    EXPECT_EQ(format_time_text(item.updated_at), "2025-01-31 09:05:07.123456700+00:00");
    EXPECT_EQ(item.blob, (std::vector<uint8_t> { 1, 2 }));
}

TEST(TimeText, FormatAndParse)
{
    using namespace std::chrono;
    // The base has whole seconds, so the fraction in each printed text comes from the row alone.
    auto base = sys_days(year(2025) / 1 / 31) + hours(9) + minutes(5) + seconds(7);
    struct FormatCase {
        nanoseconds fraction;
        const char* text;
    };
    // The fraction is printed with 0, 3, 6 or 9 digits, the shortest of these that loses nothing.
    // 120 ms gives .120 and not .12, while 123456700 ns needs all nine digits.
    const FormatCase formats[] = {
        { nanoseconds(0), "2025-01-31 09:05:07+00:00" },
        { milliseconds(120), "2025-01-31 09:05:07.120+00:00" },
        { microseconds(123456), "2025-01-31 09:05:07.123456+00:00" },
        { nanoseconds(123456700), "2025-01-31 09:05:07.123456700+00:00" },
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(format_time_text(UtcTime(base + f.fraction)), f.text);
    }
    // The count is in nanoseconds, so the current time comes in steps of 100 ns and has at most
    // seven significant fraction digits.
    EXPECT_EQ(now_utc().time_since_epoch().count() % 100, 0);

    struct ParseCase {
        const char* text;
        const char* result; // time text, or the error
    };
    // An offset can move the date: 01:00 at +02:00 on 1 January is 23:00 on 31 December. A
    // negative offset adds, so 09:05:07 at -01:30 is 10:35:07. The limit rows lie one nanosecond
    // apart on either side of the signed 64-bit range. In the last row the local time would still
    // fit, but its offset adds a minute, so the range has to hold for the UTC result as well.
    const ParseCase parses[] = {
        { "2025-01-31T09:05:07Z", "2025-01-31 09:05:07+00:00" },
        { "2025-01-31t09:05:07z", "2025-01-31 09:05:07+00:00" },
        { "2025-01-31 09:05:07-01:30", "2025-01-31 10:35:07+00:00" },
        { "2025-01-01T01:00:00+02:00", "2024-12-31 23:00:00+00:00" },
        { "2024-02-29T00:00:00Z", "2024-02-29 00:00:00+00:00" },
        { "2025-02-29T00:00:00Z", "input is out of range" },
        { "2025-01-31T24:00:00Z", "input is out of range" },
        { "2025-01-31T09:05:07+24:00", "input is out of range" },
        { "2025-01-31T09:05:07", "premature end of input" },
        { "2025-01-31T09:05:07.Z", "input contains invalid characters" },
        { "2025-01-31X09:05:07Z", "input contains invalid characters" },
        { "2025-01-31T09:05:07Zx", "trailing input" },
        // Nanoseconds since 1970 span 1677-09-21 to 2262-04-11: a time outside them is refused, not wrapped.
        { "1677-01-01T00:00:00Z", "input is out of range" },
        { "0000-01-01T00:00:00Z", "input is out of range" },
        { "2262-12-31T00:00:00Z", "input is out of range" },
        { "9999-12-31T23:59:59.999999999Z", "input is out of range" },
        { "2262-04-11T23:47:16.854775807Z", "2262-04-11 23:47:16.854775807+00:00" },
        { "2262-04-11T23:47:16.854775808Z", "input is out of range" },
        { "1677-09-21T00:12:43.145224192Z", "1677-09-21 00:12:43.145224192+00:00" },
        { "1677-09-21T00:12:43.145224191Z", "input is out of range" },
        { "2262-04-11T23:47:16.854775807-00:01", "input is out of range" },
    };
    for (const auto& p : parses) {
        SCOPED_TRACE(p.text);
        auto r = parse_rfc3339(p.text);
        // One column holds either outcome: a parsed time is printed in the standard form, and a
        // failure yields its message.
        EXPECT_EQ(r ? format_time_text(*r) : r.error().message(), p.result);
    }

    // Times read back from a table: a text without an offset is UTC; everything else reads as above.
    const ParseCase stored[] = {
        { "2025-01-31 09:05:07", "2025-01-31 09:05:07+00:00" },
        { "2025-01-31 09:05:07.250", "2025-01-31 09:05:07.250+00:00" },
        { "2025-01-31T09:05:07", "2025-01-31 09:05:07+00:00" },
        { "2025-01-31 09:05:07+02:00", "2025-01-31 07:05:07+00:00" },
        { "2025-01-31 09:05:07.", "premature end of input" },
        { "2025-01-31 09:05", "premature end of input" },
        { "2025-01-31 09:05:07 ", "input contains invalid characters" },
    };
    for (const auto& p : stored) {
        SCOPED_TRACE(p.text);
        // The expected texts use the same printed form as the table above, which shows that both
        // parsers produce the same UTC time type.
        auto r = parse_time_text(p.text);
        EXPECT_EQ(r ? format_time_text(*r) : r.error().message(), p.result);
    }
}
