#include "app/sftp/host_key_questions.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

core::SshHostKeyPrompt prompt(const char* host) { return core::SshHostKeyPrompt { host, "ssh-ed25519", "SHA256:x", {}, 22 }; }

std::vector<uint8_t> drain(Receiver<uint8_t>& rx)
{
    std::vector<uint8_t> got;
    while (auto v = rx.try_recv())
        got.push_back(*v);
    return got;
}

} // namespace

TEST(SftpHostKeyQuestions, EachAnswerReachesThePaneThatAsked)
{
    HostKeyQuestions questions;
    auto [left_tx, left_rx] = channel<uint8_t>();
    auto [right_tx, right_rx] = channel<uint8_t>();
    questions.connect(0, std::move(left_tx));
    questions.connect(1, std::move(right_tx));

    questions.ask(1, prompt("right.example"));
    questions.ask(0, prompt("left.example")); // waits for the first
    ASSERT_NE(questions.showing(), nullptr);
    EXPECT_EQ(questions.showing()->pane, 1);
    EXPECT_TRUE(questions.take_open_request());
    EXPECT_FALSE(questions.take_open_request());

    questions.answer(core::HostKeyAnswer::AcceptAndSave);
    EXPECT_EQ(drain(right_rx), std::vector<uint8_t> { 1 });
    EXPECT_TRUE(drain(left_rx).empty()); // the other pane's session heard nothing
    ASSERT_NE(questions.showing(), nullptr);
    EXPECT_EQ(questions.showing()->request.host, "left.example");
    EXPECT_TRUE(questions.take_open_request());

    questions.dismissed();
    EXPECT_EQ(drain(left_rx), std::vector<uint8_t> { 2 });
    EXPECT_EQ(questions.showing(), nullptr);
    EXPECT_FALSE(questions.take_open_request());
    questions.answer(core::HostKeyAnswer::AcceptOnce); // nothing showing: nothing sent
    EXPECT_TRUE(drain(left_rx).empty());
    EXPECT_TRUE(drain(right_rx).empty());
}

TEST(SftpHostKeyQuestions, ClosingOrReconnectingAPaneRejectsOnlyItsOwnQuestion)
{
    HostKeyQuestions questions;
    auto [left_tx, left_rx] = channel<uint8_t>();
    auto [right_tx, right_rx] = channel<uint8_t>();
    questions.connect(0, std::move(left_tx));
    questions.connect(1, std::move(right_tx));
    questions.ask(0, prompt("left"));
    questions.ask(1, prompt("right"));
    (void)questions.take_open_request();

    // A later connect of the left pane rejects the left question; the right one, waiting, is untouched.
    auto [again_tx, again_rx] = channel<uint8_t>();
    questions.connect(0, std::move(again_tx));
    EXPECT_EQ(drain(left_rx), std::vector<uint8_t> { 2 });
    ASSERT_NE(questions.showing(), nullptr);
    EXPECT_EQ(questions.showing()->pane, 1);
    EXPECT_TRUE(questions.take_open_request());
    EXPECT_TRUE(drain(right_rx).empty());

    // Closing the right pane rejects its showing question; its sender is dropped, so nothing more reaches it.
    questions.forget(1);
    EXPECT_EQ(drain(right_rx), std::vector<uint8_t> { 2 });
    EXPECT_TRUE(right_rx.is_disconnected());
    EXPECT_EQ(questions.showing(), nullptr);
    // The new left session still gets its own answer.
    questions.ask(0, prompt("left again"));
    questions.answer(core::HostKeyAnswer::AcceptOnce);
    EXPECT_EQ(drain(again_rx), std::vector<uint8_t> { 0 });
}
