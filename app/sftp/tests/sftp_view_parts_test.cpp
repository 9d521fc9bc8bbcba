// The browser view's pieces that need no window: the progress toast's fill and titles, and the delete question's name.
#include "app/sftp/clipboard_copy.h"
#include "app/sftp/sftp_view.h"
#include "app/sftp/sftp_view_parts.h"
#include "app/vault_lists/row_data.h"
#include "ui/text_system.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

TEST(SftpHostAddress, PortOnlyWhenNotTwentyTwo)
{
    struct Case {
        uint16_t port;
        const char* expected;
    } cases[] = { { 2222, "files.example.net:2222" }, { 22, "files.example.net" }, { 0, "files.example.net" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        SshHost host;
        host.hostname = "files.example.net";
        host.port = c.port;
        EXPECT_EQ(sftp_host_address(host), c.expected);
    }
}

TEST(SftpColumnLabels, ShapedWidthPlusPaddingAndTheExtraWidthOfABadgedLabel)
{
    ui::test::TestApp t;
    auto& text = ui::TextSystem::instance();
    ui::Font font { .family = "sans-serif", .features = {}, .fallbacks = {}, .weight = 700 };
    EXPECT_TRUE(column_label_widths({}, text, font, 13, 20, 12).empty());
    ui::Font regular = font;
    regular.weight = 400;
    float shaped = text.measure_width("projects", regular, 13);
    ASSERT_GT(shaped, 0.0f);
    // Measured at weight 400 whatever the font asks for.
    std::vector<float> widths = column_label_widths({ { "projects", 0 }, { "projects", 2 }, { "", 1 } }, text, font, 13, 20, 12);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_FLOAT_EQ(widths[0], shaped + 12);
    EXPECT_FLOAT_EQ(widths[1], shaped + 12 + 20);
    EXPECT_FLOAT_EQ(widths[2], 12);
}

TEST(SftpClipboardCopy, EveryCopyReplacesTheClipboard)
{
    ui::test::TestApp t;
    copy_text_to_clipboard("Path copied", "/srv/a.txt", nullptr, t.app());
    EXPECT_EQ(t.platform().clipboard, "/srv/a.txt");
    copy_text_to_clipboard("Name copied", "", nullptr, t.app());
    EXPECT_EQ(t.platform().clipboard, "");
}

TEST(SftpTransferToast, ProgressFraction)
{
    struct Case {
        uint64_t items, completed, done, total;
        float expected;
    } cases[] = {
        { 4, 2, 0, 0, 0.5f },        // the third of four, size not reported yet
        { 4, 2, 50, 100, 0.625f },   // the third half done
        { 4, 3, 100, 100, 0.99f },   // the last one done in bytes but not counted: never full early
        { 4, 4, 0, 0, 1.0f },
        { 1, 0, 200, 100, 0.99f },   // bytes past the total count as the whole item
        { 0, 0, 0, 0, 0.0f },        // an empty batch counts as one item
        { 0, 1, 0, 0, 1.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.items << " " << c.completed << " " << c.done << "/" << c.total);
        TransferProgress p(c.items);
        p.completed_items = c.completed;
        p.bytes_done = c.done;
        p.bytes_total = c.total;
        EXPECT_FLOAT_EQ(transfer_progress_fraction(p), c.expected);
    }
}

TEST(SftpTransferToast, Titles)
{
    EXPECT_EQ(transfer_toast_title(1, 0, 0, false), "Uploading");
    EXPECT_EQ(transfer_toast_title(0, 2, 0, false), "Downloading");
    EXPECT_EQ(transfer_toast_title(0, 0, 3, false), "Copying");
    EXPECT_EQ(transfer_toast_title(0, 2, 1, false), "Transferring");
    EXPECT_EQ(transfer_toast_title(1, 0, 0, true), "Uploaded");
    EXPECT_EQ(transfer_toast_title(0, 1, 0, true), "Downloaded");
    EXPECT_EQ(transfer_toast_title(0, 0, 1, true), "Copied");
    EXPECT_EQ(transfer_toast_title(1, 1, 1, true), "Transferred");
}

TEST(SftpDeleteQuestion, NameIsCutAfter48Characters)
{
    std::string exact(48, 'a');
    EXPECT_EQ(delete_name_label(exact), exact);
    EXPECT_EQ(delete_name_label(exact + "b"), exact + "...");
    // Characters, not bytes: 48 two-byte letters stay whole.
    std::string wide;
    for (int i = 0; i < 48; ++i)
        wide += "\xC3\xA9";
    EXPECT_EQ(delete_name_label(wide), wide);
    EXPECT_EQ(delete_name_label(wide + "x"), wide + "...");
    EXPECT_EQ(delete_name_label(""), "");
}

} // namespace
} // namespace vh::app
