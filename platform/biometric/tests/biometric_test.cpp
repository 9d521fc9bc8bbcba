/*
 * Checks that the system verifier refuses at once and that the scripted one plays its queue in
 * order while recording what it was asked.
 */
#include "platform/biometric/biometric.h"

#include <gtest/gtest.h>

using namespace vh::platform;

TEST(Biometric, SystemVerifierIsUnavailableOnLinux)
{
    auto verifier = make_system_biometric_verifier();
    EXPECT_FALSE(verifier->is_available());
    EXPECT_EQ(verifier->request_verification("Unlock", std::nullopt).result, BiometricResult::DeviceNotPresent);
}

TEST(Biometric, ScriptedVerifierAnswersInOrderAndRecords)
{
    ScriptedBiometricVerifier verifier;
    verifier.push({ BiometricResult::Canceled, {} });
    verifier.push({ BiometricResult::Interrupted, "0x800704C7" });
    EXPECT_EQ(verifier.request_verification("first", 42).result, BiometricResult::Canceled);
    auto second = verifier.request_verification("second", std::nullopt);
    EXPECT_EQ(second.result, BiometricResult::Interrupted);
    EXPECT_EQ(second.detail, "0x800704C7");
    // Only two answers were queued, so the third request meets an empty queue; it must still be
    // recorded, which is why three requests are expected below.
    EXPECT_EQ(verifier.request_verification("third", std::nullopt).result, BiometricResult::DeviceNotPresent);
    auto requests = verifier.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].prompt, "first");
    // An owner that was given and one that was left out must stay distinct in the record.
    EXPECT_EQ(requests[0].owner, 42u);
    EXPECT_EQ(requests[1].owner, std::nullopt);
}
