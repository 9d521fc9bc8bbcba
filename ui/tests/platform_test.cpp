/*
 * Checks that a path prompt returns a task that is not ready at once and finishes with the
 * scripted answer after the queued work has run.
 */
#include "ui/platform.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh::ui;

TEST(Platform, PromptTaskFinishesWithTheAnswerOnALaterTurn)
{
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> answer;
    };
    const Case cases[] = {
        { "chosen paths", std::vector<std::string> { "/home/u/a", "/home/u/b" } },
        { "cancelled", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp t;
        t.platform().scripted_prompt_answers.push_back(c.answer);
        auto task = prompt_for_paths(t.app(), { .files = true, .directories = true, .multiple = true, .prompt = "Upload" });
        EXPECT_FALSE(task.is_ready());
        t.run_until_parked();
        ASSERT_TRUE(task.is_ready());
        PathPromptResult r = task.take_result();
        ASSERT_TRUE(r.has_value());
        // Two layers are checked: r holding a value means the prompt itself worked, and the value
        // inside is the answer. A cancel is thus a success whose inner optional is empty.
        EXPECT_EQ(*r, c.answer);
        ASSERT_EQ(t.platform().prompts.size(), 1u);
        EXPECT_EQ(t.platform().prompts[0].prompt, "Upload");
        EXPECT_TRUE(t.platform().prompts[0].multiple);
    }
}
