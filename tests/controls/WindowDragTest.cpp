#include "controls/WindowDrag.h"

#include "TestApplication.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace varkel;

namespace {

// A frameless window at (100, 50) and a window system that grants or
// refuses the move, counting the requests.
struct DragFixture {
    explicit DragFixture(bool granted)
        : drag(window, [this, granted](QWindow*) {
              ++requests;
              return granted;
          })
    {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.move(100, 50);
    }

    bool application = (test::EnsureApplication(), true); // before the window
    QWidget window;
    int requests = 0;
    WindowDrag drag;
};

} // namespace

// Where the window system takes the move, the window is left to it: nothing
// moves it by hand, and the release that ends the move is no click.
TEST(WindowDrag, TheWindowSystemMovesTheWindowWhereItCan)
{
    DragFixture f(true);
    f.drag.Press({300, 200});
    f.drag.Start({310, 205});
    EXPECT_EQ(f.requests, 1);
    EXPECT_TRUE(f.drag.moving());
    EXPECT_FALSE(f.drag.movingByHand());
    EXPECT_FALSE(f.drag.Follow({340, 230}, true)); // the pointer's moves are the window's own again
    f.drag.Start({350, 240});                      // asked once per drag
    EXPECT_EQ(f.requests, 1);
    EXPECT_EQ(f.window.pos(), QPoint(100, 50));
    EXPECT_TRUE(f.drag.Release());
    EXPECT_FALSE(f.drag.moving());
}

// Refused, the window follows the pointer from the press point.
TEST(WindowDrag, RefusedTheWindowFollowsThePointerByHand)
{
    DragFixture f(false);
    f.drag.Press({300, 200});
    f.drag.Start({310, 205});
    EXPECT_EQ(f.requests, 1);
    EXPECT_TRUE(f.drag.movingByHand());
    EXPECT_EQ(f.window.pos(), QPoint(110, 55));
    EXPECT_TRUE(f.drag.Follow({340, 230}, true));
    EXPECT_EQ(f.window.pos(), QPoint(140, 80));
    EXPECT_TRUE(f.drag.Release());
    EXPECT_FALSE(f.drag.Follow({400, 300}, true)); // over with the release
    EXPECT_EQ(f.window.pos(), QPoint(140, 80));
}

// A move by hand whose release went elsewhere ends at the next move without the button.
TEST(WindowDrag, AMoveByHandEndsWhenTheButtonIsFoundUp)
{
    DragFixture f(false);
    f.drag.Press({300, 200});
    f.drag.Start({305, 200});
    EXPECT_FALSE(f.drag.Follow({320, 220}, false));
    EXPECT_FALSE(f.drag.moving());
    EXPECT_EQ(f.window.pos(), QPoint(105, 50));
    EXPECT_FALSE(f.drag.Release()); // a plain click now
}

// Without a press on the background no drag starts, and a plain release is a click.
TEST(WindowDrag, NoDragWithoutAPressOnTheBackground)
{
    DragFixture f(false);
    f.drag.Press({300, 200});
    f.drag.Forget();
    EXPECT_FALSE(f.drag.mayStart());
    f.drag.Start({320, 220});
    EXPECT_EQ(f.requests, 0);
    EXPECT_EQ(f.window.pos(), QPoint(100, 50));
    EXPECT_FALSE(f.drag.Release());

    f.drag.Press({300, 200});
    EXPECT_TRUE(f.drag.mayStart());
    EXPECT_EQ(f.drag.distanceFromPress({303, 196}), 7);
    EXPECT_FALSE(f.drag.Release());
}
