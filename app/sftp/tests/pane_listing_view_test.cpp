// A pane's listing in a window: where the list stays scrolled as folders open in place and the pane moves around.
#include "app/sftp/sftp_view.h"
#include "app/sftp/tests/view_window.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace vh::app {
namespace {

namespace fs = std::filesystem;

// A local folder of 60 files and a folder of 20 more, shown in the left pane.
struct ListingWindow {
    fs::path root = fs::temp_directory_path() / ("sftp-listing-" + Uuid::new_v4().to_string());
    ui::test::TestApp t { ui::test::RealTime {} }; // the listing is read on the background executor
    std::optional<ui::Entity<SftpView>> view;
    ui::Window* window = nullptr;

    ListingWindow()
    {
        fs::create_directories(root / "inner");
        for (int i = 0; i < 60; ++i)
            std::ofstream(root / ("file-" + std::to_string(100 + i) + ".txt")) << "x";
        for (int i = 0; i < 20; ++i)
            std::ofstream(root / "inner" / ("nested-" + std::to_string(i) + ".txt")) << "y";
        auto w = test::open_sftp_view(t, { 1100, 640 });
        view = w.view;
        window = w.window;
        navigate(root.string());
    }
    ~ListingWindow()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    const SftpPane& pane() { return view->read(t.app()).pane(0); }
    size_t top() { return pane().list.logical_scroll_top().item_ix; }
    bool settle(size_t rows)
    {
        return t.wait_until(
            [&] {
                t.draw(*window);
                return !pane().model.pending_folder() && pane().rows && pane().rows->size() == rows;
            },
            std::chrono::seconds(10));
    }
    void navigate(const std::string& folder)
    {
        view->update(t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(0, folder, cx); });
    }
    void scroll_down()
    {
        auto body = t.bounds_of(*window, "sftp-left-pane-body");
        ASSERT_TRUE(body);
        t.simulate_scroll(*window, body->center(), { 0, -400 });
        t.draw(*window);
    }
};

TEST(SftpPaneListingView, AFolderOpenedInPlaceKeepsTheScrollANewFolderStartsAtTheTop)
{
    ListingWindow w;
    ASSERT_TRUE(w.settle(62)); // "..", the folder, 60 files
    ASSERT_NO_FATAL_FAILURE(w.scroll_down());
    size_t top = w.top();
    ASSERT_GT(top, 0u);

    std::string inner = (w.root / "inner").string();
    w.view->update(w.t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.toggle_folder(0, inner, cx); });
    ASSERT_TRUE(w.settle(82));
    EXPECT_EQ(w.top(), top);
    w.view->update(w.t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.toggle_folder(0, inner, cx); });
    ASSERT_TRUE(w.settle(62));
    EXPECT_EQ(w.top(), top);

    // Reading this computer's folder again shows it from the top.
    w.view->update(w.t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.refresh_pane(0, cx); });
    ASSERT_TRUE(w.settle(62));
    w.t.draw(*w.window);
    EXPECT_EQ(w.top(), 0u);
    ASSERT_NO_FATAL_FAILURE(w.scroll_down());

    // Into the folder and back: each folder is shown from its first row.
    w.navigate(inner);
    ASSERT_TRUE(w.settle(21));
    EXPECT_EQ(w.top(), 0u);
    ASSERT_NO_FATAL_FAILURE(w.scroll_down());
    w.view->update(w.t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.go_back(0, cx); });
    ASSERT_TRUE(w.settle(62));
    EXPECT_EQ(w.top(), 0u);
}

TEST(SftpPaneListingView, SelectingAllOrControlClickingBringsTheFocusIntoView)
{
    ListingWindow w;
    ASSERT_TRUE(w.settle(62)); // "..", the folder, 60 files
    EXPECT_EQ(w.top(), 0u);
    // Every row selected: the focus is the last one, and the list shows it.
    w.view->update(w.t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.select_all(0, cx); });
    w.t.draw(*w.window);
    std::string first = (w.root / "file-100.txt").string(), last = (w.root / "file-159.txt").string();
    ASSERT_EQ(w.pane().model.focus(), std::optional<std::string>(last));
    EXPECT_GT(w.top(), 0u);

    // Back at the top, a control-click takes a row out of the selection; the focus stays on the last row, and the
    // list goes back to it.
    auto body = w.t.bounds_of(*w.window, "sftp-left-pane-body");
    ASSERT_TRUE(body);
    w.t.simulate_scroll(*w.window, body->center(), { 0, 40000 });
    w.t.draw(*w.window);
    ASSERT_EQ(w.top(), 0u);
    auto row = w.t.bounds_of(*w.window, "sftp-left-row-" + first);
    ASSERT_TRUE(row);
    w.t.simulate_click(*w.window, row->center(), ui::Modifiers { .control = true });
    w.t.draw(*w.window);
    EXPECT_FALSE(w.pane().model.selection().contains(first));
    EXPECT_EQ(w.pane().model.focus(), std::optional<std::string>(last));
    EXPECT_GT(w.top(), 0u);
}

// Until a local pane's first listing is read it waits on its folder, which the body shows as "Opening…", not as an
// empty folder: as created, after the account's reset and when a pane turns to this computer again. On virtual
// time, where the listing waits until the test lets the tasks run.
TEST(SftpPaneListingView, ALocalPaneOpensItsHomeBeforeShowingIt)
{
    fs::path root = fs::temp_directory_path() / ("sftp-opening-" + Uuid::new_v4().to_string());
    fs::path home = root / "home";
    fs::create_directories(home);
    const char* saved = std::getenv("HOME");
    std::optional<std::string> saved_home = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("HOME", home.c_str(), 1);
    {
        ui::test::TestApp t;
        auto w = test::open_sftp_view(t, { 1100, 640 });
        auto opening = [&](const ui::Entity<SftpView>& view, PaneIndex i) {
            return view.read(t.app()).pane(i).model.pending_folder() == std::optional<std::string>(home.string());
        };
        auto listed = [&](const ui::Entity<SftpView>& view, PaneIndex i) {
            t.run_until_parked();
            t.draw(*w.window);
            return !view.read(t.app()).pane(i).model.pending_folder() && !t.find_text(*w.window, "Opening…");
        };
        {
            SCOPED_TRACE("created");
            ui::Entity<SftpView> fresh = SftpView::create(*w.window, t.app());
            EXPECT_TRUE(opening(fresh, 0));
            t.run_until_parked();
            EXPECT_FALSE(fresh.read(t.app()).pane(0).model.pending_folder());
        }
        struct Case {
            const char* name;
            PaneIndex pane;
            std::function<void(SftpView&, ui::Context<SftpView>&)> step;
        } cases[] = {
            { "reset", 0, [](SftpView& v, ui::Context<SftpView>& cx) { v.reset_all(cx); } },
            { "this computer again", 1, [](SftpView& v, ui::Context<SftpView>& cx) { v.use_this_computer(1, cx); } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            w.view.update(t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { c.step(v, cx); });
            EXPECT_TRUE(opening(w.view, c.pane));
            EXPECT_TRUE(listed(w.view, c.pane));
        }
    }
    if (saved_home)
        setenv("HOME", saved_home->c_str(), 1);
    else
        unsetenv("HOME");
    std::error_code ec;
    fs::remove_all(root, ec);
}

// A folder without a parent row has no rows while it opens; once listed it is shown from its first row, as is a
// host's home after the root the pane was connected at. The root here, in the smallest window, has more entries
// than fit.
TEST(SftpPaneListingView, AFolderOpenedFromNoRowsIsShownFromItsFirstRow)
{
    ui::test::TestApp t { ui::test::RealTime {} };
    auto w = test::open_sftp_view(t, { 550, 350 });
    w.view.update(t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(0, "/", cx); });
    t.draw(*w.window);
    ASSERT_TRUE(t.wait_until(
        [&] {
            t.draw(*w.window);
            const SftpPane& p = w.view.read(t.app()).pane(0);
            return !p.model.pending_folder() && !p.rows->empty();
        },
        std::chrono::seconds(10)));
    t.draw(*w.window);
    const SftpPane& p = w.view.read(t.app()).pane(0);
    auto body = t.bounds_of(*w.window, "sftp-left-pane-body");
    ASSERT_TRUE(body);
    ASSERT_GT(p.list.max_scrollbar_offset(), 0.0f) << "the root's entries all fit: nothing to scroll";
    EXPECT_EQ(p.list.logical_scroll_top().item_ix, 0u);
    EXPECT_EQ(p.list.logical_scroll_top().offset_in_item, 0.0f);
    auto first = t.bounds_of(*w.window, "sftp-left-row-" + p.rows->front().entry.path);
    ASSERT_TRUE(first);
    EXPECT_GE(first->top(), body->top());
}

// A name wider than its cell is drawn cut, ending in "…", and stays inside its pane.
TEST(SftpPaneListingView, ALongNameInANarrowPaneIsCutWithAnEllipsis)
{
    fs::path root = fs::temp_directory_path() / ("sftp-long-name-" + Uuid::new_v4().to_string());
    std::string name = "a-very-long-file-name-that-cannot-fit-in-a-narrow-pane-" + std::string(60, 'x') + ".log";
    fs::create_directories(root);
    std::ofstream(root / name) << "x";
    ui::test::TestApp t { ui::test::RealTime {} };
    auto w = test::open_sftp_view(t, { 720, 480 });
    w.view.update(t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(0, root.string(), cx); });
    ASSERT_TRUE(t.wait_until(
        [&] {
            t.draw(*w.window);
            const SftpPane& p = w.view.read(t.app()).pane(0);
            return !p.model.pending_folder() && p.rows && p.rows->size() == 2;
        },
        std::chrono::seconds(10)));

    auto body = t.bounds_of(*w.window, "sftp-left-pane-body");
    ASSERT_TRUE(body);
    std::optional<ui::DrawnText> cut;
    for (const ui::DrawnText& d : t.drawn_texts(*w.window)) {
        EXPECT_NE(d.text, name);
        if (d.text.starts_with("a-very-long") && d.text.ends_with("…"))
            cut = d;
    }
    ASSERT_TRUE(cut) << "no cut name drawn";
    EXPECT_LT(cut->text.size(), name.size());
    EXPECT_GE(cut->bounds.left(), body->left());
    EXPECT_LE(cut->bounds.right(), body->right());
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
} // namespace vh::app
