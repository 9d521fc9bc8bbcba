#include "app/keybindings/sftp_keys.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

TEST(SftpKeys, DefaultBindingsInTheFilesContext)
{
    auto bindings = sftp::key_bindings();
    const std::vector<std::pair<std::string, std::string_view>> want = {
        { "up", "sftp::SelectPrev" },        { "down", "sftp::SelectNext" },       { "shift-up", "sftp::SelectPrev" },
        { "shift-down", "sftp::SelectNext" }, { "left", "sftp::CollapseEntry" },    { "right", "sftp::ExpandEntry" },
        { "enter", "sftp::OpenEntry" },       { "f2", "sftp::RenameEntry" },        { "delete", "sftp::DeleteEntry" },
        { "backspace", "sftp::DeleteEntry" }, { "secondary-a", "sftp::SelectAll" }, { "escape", "sftp::Cancel" },
    };
    ASSERT_EQ(bindings.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].first);
        EXPECT_FALSE(bindings[i].error);
        EXPECT_EQ(bindings[i].action->name(), want[i].second);
        EXPECT_TRUE(bindings[i].predicate);
        EXPECT_EQ(bindings[i].keystroke, *ui::Keystroke::parse(want[i].first));
    }
    // Key maps and menus build the actions again by name.
    for (const auto& [key, name] : want)
        EXPECT_TRUE(ui::ActionRegistry::instance().build(name).has_value()) << name;
}
