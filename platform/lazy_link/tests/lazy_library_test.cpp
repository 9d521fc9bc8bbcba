// Functions of lazily linked libraries called through their stubs: every kind of argument reaches the function
// whole, a library is opened by the first call of one of its functions and not before, and first calls made from
// several threads at once all reach it. Each case runs in a process of its own, so its calls are the first ones.
#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/bio.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string formatted(int i, const char* s, double a, double b, long l)
{
    char out[128];
    int n = BIO_snprintf(out, sizeof out, "%d %s %.3f %.3f %ld", i, s, a, b, l);
    return n < 0 ? "failed" : std::string(out, size_t(n));
}

} // namespace

TEST(LazyLibrary, VariadicFirstCallKeepsIntegerAndVectorArguments)
{
    // The first call goes through the lookup: al (vector registers used), xmm0-1 and five integer registers.
    EXPECT_EQ(formatted(42, "name", 2.5, -1.25, 1234567890123L), "42 name 2.500 -1.250 1234567890123");
    EXPECT_EQ(formatted(-7, "", 0.125, 1e6, -1), "-7  0.125 1000000.000 -1");
}

TEST(LazyLibrary, OpensTheLibraryOnTheFirstCallOnly)
{
    EXPECT_EQ(::dlopen("libargon2.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_STREQ(argon2_error_message(ARGON2_MEMORY_ALLOCATION_ERROR), "Memory allocation error");
    EXPECT_NE(::dlopen("libargon2.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(LazyLibrary, FirstCallsFromManyThreadsAtOnce)
{
    constexpr int threads = 16;
    std::latch start(threads);
    std::vector<std::string> results(threads);
    std::vector<unsigned long> versions(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            versions[size_t(t)] = OPENSSL_version_major();
            results[size_t(t)] = formatted(t, "thread", t / 4.0, -t / 8.0, long(t) << 40);
        });
    for (auto& p : pool)
        p.join();
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(versions[size_t(t)], 3u);
        char expected[128];
        std::snprintf(expected, sizeof expected, "%d thread %.3f %.3f %ld", t, t / 4.0, -t / 8.0, long(t) << 40);
        EXPECT_EQ(results[size_t(t)], expected);
    }
}
