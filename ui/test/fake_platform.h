// A platform that records what the program asked of the desktop and answers from a script.
#pragma once

#include "ui/platform.h"

#include <deque>

namespace vh::ui::test {

// Requests are appended to public vectors or counted, so a test can check them afterwards in the
// order they came. Answers come from fields that the test fills in beforehand.
class FakePlatform final : public Platform {
public:
    void write_clipboard(const std::string& text) override { clipboard = text; }
    std::optional<std::string> read_clipboard() override
    {
        // An empty string stands for a clipboard without text, so writing "" makes the next read
        // return nothing.
        if (clipboard.empty())
            return std::nullopt;
        return clipboard;
    }
    void open_url(const std::string& url) override { opened_urls.push_back(url); }
    void reveal_path(const std::string& path) override { revealed_paths.push_back(path); }
    void open_folder(const std::string& path) override { opened_folders.push_back(path); }
    void prompt_for_paths(PathPromptOptions options, UniqueFunction<void(PathPromptResult)> done) override
    {
        prompts.push_back(options);
        // With no scripted answer left, the prompt reports nullopt. `done` runs before this call
        // returns.
        if (scripted_prompt_answers.empty()) {
            done(PathPromptResult(std::nullopt));
            return;
        }
        auto answer = std::move(scripted_prompt_answers.front());
        // Popped before `done` runs, so a prompt opened from inside the callback gets the next
        // answer and not this one again.
        scripted_prompt_answers.pop_front();
        done(PathPromptResult(std::move(answer)));
    }
    Appearance appearance() override { return current_appearance; }
    void set_appearance_observer(std::function<void(Appearance)> observer) override
    {
        appearance_observer = std::move(observer);
    }
    void activate(bool) override { ++activations; }
    void start_after_exit(const std::string& path) override { restarts.push_back(path); }
    void show_character_palette() override { ++character_palettes; }

    // Scripted appearance: changes it and tells the observer.
    void set_appearance(Appearance a)
    {
        // Stored first, so an observer that asks appearance() already sees the new value.
        current_appearance = a;
        if (appearance_observer)
            appearance_observer(a);
    }

    std::string clipboard;
    std::vector<std::string> opened_urls;
    std::vector<std::string> revealed_paths;
    std::vector<std::string> opened_folders;
    std::vector<PathPromptOptions> prompts;
    // Used from the front, one per prompt; a nullopt entry gives the same result as an empty
    // queue.
    std::deque<std::optional<std::vector<std::string>>> scripted_prompt_answers;
    std::vector<std::string> restarts;
    Appearance current_appearance { Appearance::Dark };
    std::function<void(Appearance)> appearance_observer;
    int activations { 0 };
    int character_palettes { 0 };
};

} // namespace vh::ui::test
