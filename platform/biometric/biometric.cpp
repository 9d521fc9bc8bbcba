/*
 * Holds a system verifier that answers every request at once with DeviceNotPresent, and the
 * scripted verifier, whose queue of answers, record of requests and availability flag are used
 * under one mutex.
 */
#include "platform/biometric/biometric.h"

namespace vh::platform {
namespace {

class UnavailableVerifier final : public BiometricVerifier {
public:
    bool is_available() override { return false; }
    BiometricAnswer request_verification(std::string_view, std::optional<OwnerWindow>) override
    {
        return { BiometricResult::DeviceNotPresent, {} };
    }
};

} // namespace

std::unique_ptr<BiometricVerifier> make_system_biometric_verifier()
{
    return std::make_unique<UnavailableVerifier>();
}

void ScriptedBiometricVerifier::push(BiometricAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

std::vector<ScriptedBiometricVerifier::Request> ScriptedBiometricVerifier::requests() const
{
    // The copy is made while the lock is held, so the caller's list does not change with later
    // requests.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool ScriptedBiometricVerifier::is_available()
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

BiometricAnswer ScriptedBiometricVerifier::request_verification(std::string_view prompt,
                                                                std::optional<OwnerWindow> owner)
{
    // One lock covers both the recording and the taking of an answer, so the n-th request gets the
    // n-th queued answer even with several threads. The availability flag is not consulted here.
    std::lock_guard lock(m_mutex);
    m_requests.push_back({ std::string(prompt), owner });
    if (m_answers.empty())
        return { BiometricResult::DeviceNotPresent, {} };
    BiometricAnswer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

} // namespace vh::platform
