// Time to open a vault of N items (a realistic mix of hosts, keys, identities, known hosts, snippets and their
// collections) from the database into the item lists: query, decrypt, read the payload and the record, insert.
// Key derivation is not part of it. Reports the time per item, which should stay flat from 1,000 to 10,000.

#include "app/storage/database.h"
#include "app/vault/vault_store.h"
#include "bench/programs.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

namespace vault_load {

using namespace vh;
using namespace vh::app;

namespace {

bool smoke()
{
    return std::getenv("VH_BENCH_SMOKE") != nullptr;
}

std::string repeated(std::string_view unit, size_t length)
{
    std::string out;
    while (out.size() < length)
        out += unit;
    out.resize(length);
    return out;
}

// One item of the mix for index i.
bool is_key(size_t i) { return i % 10 == 0; }
bool is_group(size_t i) { return i % 100 == 4; }

VaultItemWrite make_item(size_t i, const Uuid& id, const std::vector<Uuid>& keys, const std::vector<Uuid>& groups)
{
    auto upsert = [&](VaultItemKind kind, json::Value content) {
        return VaultItemWrite { VaultItemWrite::Upsert { kind, id, std::move(content) } };
    };
    switch (i % 10) {
    case 0: {
        bool rsa = i % 20 == 0;
        SshKey key { fmt::format("key {}", i), rsa ? SshKeyType::Rsa4096 : SshKeyType::Ed25519,
                     "-----BEGIN OPENSSH PRIVATE KEY-----\n" + repeated("b3BlbnNzaC1rZXktdjEAAAAA\n", rsa ? 3300 : 400)
                         + "-----END OPENSSH PRIVATE KEY-----\n",
                     (rsa ? "ssh-rsa " : "ssh-ed25519 ") + repeated("AAAAC3NzaC1lZDI1NTE5", rsa ? 720 : 68)
                         + " user@host",
                     std::nullopt, "SHA256:" + repeated("q1w2e3r4t5y6", 43), false };
        return upsert(VaultItemKind::SshKey, to_json(key));
    }
    case 1:
        return upsert(VaultItemKind::SshIdentity,
                      to_json(SshIdentity { fmt::format("identity {}", i), "deploy", std::nullopt,
                                            keys.empty() ? std::nullopt : std::optional(keys[i % keys.size()]) }));
    case 2:
        return upsert(VaultItemKind::SshKnownHost,
                      to_json(SshKnownHost { fmt::format("host-{}.example.org", i), 22, "ssh-ed25519",
                                             "SHA256:" + repeated("Zx9Yw8Vu7", 43) }));
    case 3:
        return upsert(VaultItemKind::Snippet,
                      to_json(Snippet { fmt::format("snippet {}", i),
                                        "sudo systemctl restart nginx && journalctl -u nginx -n 50 --no-pager",
                                        std::nullopt }));
    case 4:
        if (is_group(i))
            return upsert(VaultItemKind::SshHostGroup,
                          to_json(SshHostGroup { fmt::format("group {}", i), HostGroupColor::Blue }));
        [[fallthrough]];
    default: {
        SshHostAuth auth = keys.empty() ? SshHostAuth { SshHostAuth::Password { "root", "correct horse battery" } }
                                        : SshHostAuth { SshHostAuth::Key { keys[i % keys.size()], "ubuntu" } };
        SshHost host { fmt::format("server {}", i), fmt::format("10.0.{}.{}", i / 250 % 250, i % 250), 22, "linux",
                       "ubuntu", SshCompanionPromptPolicy::Ask,
                       groups.empty() ? std::nullopt : std::optional(groups[i % groups.size()]), std::move(auth) };
        return upsert(VaultItemKind::SshHost, to_json(host));
    }
    }
}

// A database with a vault of `count` items, built once per size.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<AppDatabase> database;
    Vault vault;

    explicit Fixture(size_t count)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-vault-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        database = std::make_unique<AppDatabase>(
            open_app_database_at(dir / "app.sqlite").value_or_abort("open benchmark database"));
        vault.id = Uuid::new_v7();
        vault.key.fill(0x5c);
        {
            auto db = database->lock();
            db->execute_batch("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, kdf_memory, "
                              "kdf_iterations, kdf_parallelism, verification_blob, remembered_access_state, "
                              "last_used_at) VALUES (x'01', 'bench', 'blue', 0, x'00', 19456, 2, 1, x'00', 'password', 0)")
                .value_or_abort("insert account");
            auto insert = db->prepare("INSERT INTO vaults (id, account_id, name, key) VALUES (?1, x'01', x'00', x'00')")
                              .value_or_abort("prepare vault insert");
            bind_uuid(insert, 1, vault.id).value_or_abort("bind vault id");
            insert.run().value_or_abort("insert vault");
        }
        VaultContext context(*database);
        context.vault.emplace(vault);
        std::vector<Uuid> ids, keys, groups;
        for (size_t i = 0; i < count; ++i) {
            ids.push_back(Uuid::new_v7());
            if (is_key(i))
                keys.push_back(ids.back());
            if (is_group(i))
                groups.push_back(ids.back());
        }
        std::vector<VaultItemWrite> batch;
        for (size_t i = 0; i < count; ++i)
            batch.push_back(make_item(i, ids[i], keys, groups));
        write_vault_item(context, batch).value_or_abort("write benchmark vault");
    }
    ~Fixture()
    {
        database.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_LoadVault(benchmark::State& state)
{
    size_t count = static_cast<size_t>(state.range(0));
    Fixture fixture(count);
    for (auto _ : state) {
        VaultContext context(*fixture.database);
        context.vault.emplace(fixture.vault);
        context.reset_items();
        load_vault_items(context);
        if (context.items().size() != count)
            state.SkipWithError("not every item loaded");
        benchmark::DoNotOptimize(context.items().size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    // Seconds per item (shown with an SI prefix).
    state.counters["per_item"] = benchmark::Counter(
        static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

int run(int argc, char** argv)
{
    auto* bench = benchmark::RegisterBenchmark("vault_load", BM_LoadVault)->Unit(benchmark::kMillisecond);
    if (smoke())
        bench->Arg(200);
    else
        bench->Arg(1000)->Arg(5000)->Arg(10000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vault_load

int vault_load_main(int argc, char** argv)
{
    return vault_load::run(argc, argv);
}
