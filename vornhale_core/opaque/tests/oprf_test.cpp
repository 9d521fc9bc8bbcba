/*
 * Runs the OPRF through blind, evaluate and finalize, first against published vectors, then with
 * random blinds, then with bad input. Each test derives the key pair from the same seed and info.
 * In the vector test the computed result of one step feeds the next, as between client and server,
 * so a wrong blinded element also shows in the evaluation and the output.
 */
#include "vornhale_core/opaque/oprf.h"

#include "vornhale_core/opaque/tests/test_hex.h"

#include <gtest/gtest.h>

namespace vh::core::opaque::oprf {
namespace {

using testing::hex;
using testing::to_hex;

// RFC 9497, appendix A.1.1: OPRF(ristretto255, SHA-512), mode 0.
constexpr std::string_view vector_seed = "a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3";
constexpr std::string_view vector_key_info = "74657374206b6579";
constexpr std::string_view vector_private_key = "5ebfeb24d374a53398a3b695a612df0f1a07ba43022c9bbf12a2080a57ea1f6e";
constexpr std::string_view vector_blind = "64d37aed22a27f5191de1c1d69fadb899d8862b58eb4220029e036ec4c1f6706";

// One input with the values expected after the steps, as lower-case hex compared as text. The
// output has 128 digits, the 64 bytes of a SHA-512 digest.
struct Case {
    const char* name;
    std::string_view input;
    std::string_view blinded_element;
    std::string_view evaluation_element;
    std::string_view output;
};

const Case cases[] = {
    { "input 00", "00", "609a0ae68c15a3cf6903766461307e5c8bb2f95e7e6550e1ffa2dc99e412803c",
      "7ec6578ae5120958eb2db1745758ff379e77cb64fe77b0b2d8cc917ea0869c7e",
      "527759c3d9366f277d8c6020418d96bb393ba2afb20ff90df23fb7708264e2f3"
      "ab9135e3bd69955851de4b1f9fe8a0973396719b7912ba9ee8aa7d0b5e24bcf6" },
    { "input 5a x17", "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a",
      "da27ef466870f5f15296299850aa088629945a17d1f5b7f5ff043f76b3c06418",
      "b4cbf5a4f1eeda5a63ce7b77c7d23f461db3fcab0dd28e4e17cecb5c90d02c25",
      "f4a74c9c592497375e796aa837e907b1a045d34306a749db9f34221f7e750cb4"
      "f2a6413a6bf6fa5e19ba6348eb673934a722a7ede2e7621306d18951e7cf2c73" },
};

TEST(OprfVectors, KeyBlindEvaluateFinalize)
{
    auto pair = derive_key_pair(hex(vector_seed), hex(vector_key_info));
    ASSERT_TRUE(pair.has_value()) << pair.error().to_string();
    EXPECT_EQ(to_hex(pair->private_key.bytes()), vector_private_key);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed blind makes the blinded element predictable; blind would pick a new one per
        // call, which no table could match.
        auto blinded = blind_with(hex(c.input), hex(vector_blind));
        ASSERT_TRUE(blinded.has_value()) << blinded.error().to_string();
        EXPECT_EQ(to_hex(blinded->blinded_element), c.blinded_element);

        auto evaluated = blind_evaluate(pair->private_key.bytes(), blinded->blinded_element);
        ASSERT_TRUE(evaluated.has_value()) << evaluated.error().to_string();
        EXPECT_EQ(to_hex(*evaluated), c.evaluation_element);

        // Finalize needs the plain input again besides the blind: it takes the blind out of the
        // evaluated element and hashes the result together with the input.
        auto output = finalize(hex(c.input), blinded->blind.bytes(), *evaluated);
        ASSERT_TRUE(output.has_value()) << output.error().to_string();
        EXPECT_EQ(to_hex(output->bytes()), c.output);
    }
}

TEST(Oprf, RandomBlindsHideTheInputButGiveOneOutput)
{
    auto pair = derive_key_pair(hex(vector_seed), hex(vector_key_info));
    ASSERT_TRUE(pair.has_value());
    const auto input = testing::text_bytes("correct horse");
    auto first = blind(input);
    auto second = blind(input);
    ASSERT_TRUE(first.has_value() && second.has_value());
    // Two blinds of one input must differ, or whoever sees the blinded elements could tell that
    // the inputs are equal.
    EXPECT_NE(first->blinded_element, second->blinded_element);

    auto out1 = finalize(input, first->blind.bytes(), *blind_evaluate(pair->private_key.bytes(), first->blinded_element));
    auto out2 = finalize(input, second->blind.bytes(), *blind_evaluate(pair->private_key.bytes(), second->blinded_element));
    ASSERT_TRUE(out1.has_value() && out2.has_value());
    EXPECT_EQ(out1->bytes().size(), output_size);
    // With key k and blind r the server returns r*k*P, and finalize multiplies by the inverse of
    // r, so both runs end at k*P and give one output.
    EXPECT_TRUE(*out1 == *out2);
}

TEST(Oprf, RejectsInvalidElementsAndScalars)
{
    auto pair = derive_key_pair(hex(vector_seed), hex(vector_key_info));
    ASSERT_TRUE(pair.has_value());
    // Thirty-two zero bytes serve twice: as an element they encode the ristretto255 identity, as a
    // scalar they are zero.
    const std::vector<uint8_t> identity(32, 0);
    const std::vector<uint8_t> all_ones(32, 0xff);                  // not a canonical encoding
    const std::vector<uint8_t> short_element(31, 1);
    // Scalars are little-endian, so the final 0x10 is the top byte and stands for 2^252. Valid
    // scalars end one below this number, which makes it the smallest that is too large.
    const auto group_order = hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

    struct BadElement {
        const char* name;
        std::vector<uint8_t> element;
    };
    for (const BadElement& c : { BadElement { "identity", identity }, BadElement { "non-canonical", all_ones },
                                 BadElement { "short", short_element } }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(blind_evaluate(pair->private_key.bytes(), c.element).has_value());
        EXPECT_FALSE(finalize(hex("00"), hex(vector_blind), c.element).has_value());
    }

    struct BadScalar {
        const char* name;
        std::vector<uint8_t> scalar;
    };
    for (const BadScalar& c : { BadScalar { "zero", identity }, BadScalar { "group order", group_order },
                                BadScalar { "above the order", all_ones } }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(blind_with(hex("00"), c.scalar).has_value());
        // The element is made with the good blind, so the refusal below is due to the scalar and
        // not to the element.
        auto blinded = blind_with(hex("00"), hex(vector_blind));
        ASSERT_TRUE(blinded.has_value());
        EXPECT_FALSE(blind_evaluate(c.scalar, blinded->blinded_element).has_value());
    }
}

} // namespace
} // namespace vh::core::opaque::oprf
