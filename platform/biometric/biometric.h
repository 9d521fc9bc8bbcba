// Asking the user to confirm their presence with the system's biometric or device check, the stand-in for Windows
// Hello. Linux has no such service for desktop programs, so the system verifier reports itself unavailable and
// every request ends "device not present"; the scripted verifier drives the other answers in tests.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::platform {

// The verifier's answers, as the Windows user-consent verifier gives them, plus the two ways a request can fail
// to run at all.
enum class BiometricResult : uint8_t {
    Verified,
    Canceled,
    DeviceNotPresent,
    NotConfiguredForUser,
    DisabledByPolicy,
    DeviceBusy,
    RetriesExhausted,
    Other,        // any other answer of the verifier
    StartFailed,  // the request could not be started; detail holds the platform's description
    Interrupted,  // the request failed while waiting; detail holds the platform's description
};

struct BiometricAnswer {
    BiometricResult result { BiometricResult::Other };
    std::string detail;
};

// An opaque native window id of the prompt's owner.
using OwnerWindow = uint64_t;

class BiometricVerifier {
public:
    virtual ~BiometricVerifier() = default;

    virtual bool is_available() = 0;
    // Blocks until the user answers; run it off the UI thread.
    virtual BiometricAnswer request_verification(std::string_view prompt, std::optional<OwnerWindow> owner) = 0;
};

// The verifier of this system (on Linux: always unavailable).
std::unique_ptr<BiometricVerifier> make_system_biometric_verifier();

// Gives queued answers in order (DeviceNotPresent once the queue is empty) and records each request.
class ScriptedBiometricVerifier final : public BiometricVerifier {
public:
    struct Request {
        std::string prompt;
        std::optional<OwnerWindow> owner;
    };

    explicit ScriptedBiometricVerifier(bool available = true) : m_available(available) {}

    void push(BiometricAnswer answer);
    std::vector<Request> requests() const;

    bool is_available() override;
    BiometricAnswer request_verification(std::string_view prompt, std::optional<OwnerWindow> owner) override;

private:
    mutable std::mutex m_mutex;
    bool m_available;
    std::deque<BiometricAnswer> m_answers;
    std::vector<Request> m_requests;
};

} // namespace vh::platform
