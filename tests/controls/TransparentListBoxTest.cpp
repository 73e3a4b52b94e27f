/*
 * Tests CTransparentListBox placed on a Parent widget that records every window message sent to
 * it. The first tests cover editing delay rows in MacroEvents mode. A double-click opens a
 * CEditHelper that accepts only digits; releasing Enter or losing focus commits the edit, and Esc
 * abandons it. A commit sends WM_LIST_ITEM_EDITED, followed by WM_LIST_ITEM_CHANGED when the row's
 * text changes. Later tests compare rendered pixels with the press and release icons, the list
 * panel bitmap and the parent's colour. The last test checks which clicks and keys change the
 * selection and report it through selectionChanged.
 */
#include "controls/Drawing.h"
#include "controls/PictureNames.h"
#include "controls/TransparentListBox.h"
#include "platform/WindowMessages.h"

#include "TestApplication.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace varkel;

namespace {

// The list's parent: every window message it is sent, the text of
// WM_LIST_ITEM_CHANGED read during the call. It paints itself in one colour.
class Parent final : public QWidget {
public:
    // Records one message; the defaulted operator== lets whole sequences be compared with
    // EXPECT_EQ.
    struct Heard {
        int message;
        uintptr_t wParam;
        intptr_t lParam;
        std::u16string text;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    QColor fill {40, 90, 160};

protected:
    bool event(QEvent* event) override
    {
        if (WindowMessage* m = WindowMessage::From(event)) {
            Heard h {m->message(), m->wParam(), m->lParam(), {}};
            if (m->message() == WM_LIST_ITEM_CHANGED) {
                // The lParam of WM_LIST_ITEM_CHANGED points to text that is only read during the
                // call, so the text is copied and lParam is zeroed so that comparisons do not
                // depend on a pointer value.
                h.text = reinterpret_cast<const char16_t*>(m->lParam());
                h.lParam = 0;
            }
            heard.push_back(h);
            // Returning true marks every window message as handled, so none reaches
            // QWidget::event.
            return true;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fill);
    }
};

void Mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    // The same button is given as both the changing button and the held buttons, matching a
    // single-button press.
    QMouseEvent event(type, QPointF(at), QPointF(target.mapToGlobal(at)), button, button, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

void Key(QWidget& target, QEvent::Type type, int key, const QString& text = {})
{
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &event);
}

class TransparentListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureApplication();
        m_parent = std::make_unique<Parent>();
        m_parent->resize(300, 400);
        m_parent->show(); // lists lay out their client area once shown
    }
    void TearDown() override { m_parent.reset(); }

    // The macro dialog's event list, at its place and size.
    CTransparentListBox& EventList(const std::vector<QString>& rows)
    {
        // The list is created with the parent as its Qt parent, so it is destroyed with the parent
        // in TearDown; the returned reference is valid until then.
        auto* list = new CTransparentListBox(m_parent.get(), ListMode::MacroEvents);
        list->setGeometry(150, 80, 113, 275);
        list->SetListFont(QStringLiteral("Arial"), 16, Qt::white, QColor(0, 255, 255), true, Qt::black, 2);
        for (const QString& row : rows)
            list->AddItem(row);
        list->show();
        return *list;
    }

    void DoubleClick(CTransparentListBox& list, int row)
    {
        // The point is taken at the row's centre and the events go to the viewport, which is the
        // widget that receives mouse input for the list's rows.
        const QPoint at = list.ItemRect(row).center();
        Mouse(*list.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(*list.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
        Mouse(*list.viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    }

    void ShowAndActivate()
    {
        m_parent->show();
        m_parent->activateWindow();
        // Processing pending events lets the show and the activation take effect before any
        // editing begins.
        QApplication::processEvents();
    }

    std::unique_ptr<Parent> m_parent;
};

} // namespace

TEST_F(TransparentListBoxTest, ADelayRowOpensAnEditBoxWithItsDigits)
{
    CTransparentListBox& list = EventList({"A dn", "120 ms", "A up"});
    ShowAndActivate();
    DoubleClick(list, 1);
    ASSERT_NE(list.editBox(), nullptr);
    EXPECT_EQ(list.editBox()->text(), "120");
    EXPECT_EQ(list.editBox()->selectedText(), "120");
    // The edit box covers the row's rectangle, grown by 2 pixels above and 2 below.
    EXPECT_EQ(list.editBox()->geometry(), list.ItemRect(1).adjusted(0, -2, 0, 2));
    EXPECT_EQ(list.model().itemBeingEdited(), 1);
    // Opening the editor sends only WM_LIST_EDIT_BEGIN, with wParam and lParam both 0.
    EXPECT_EQ(m_parent->heard, (std::vector<Parent::Heard> {{WM_LIST_EDIT_BEGIN, 0, 0, {}}}));
}

TEST_F(TransparentListBoxTest, PressAndReleaseRowsOpenNoEditBoxAndSendNothing)
{
    // "A dn" and "MsLB up" are press and release rows; double-clicking them opens no editor and
    // sends nothing, yet the clicks still move the selection to the last row clicked.
    CTransparentListBox& list = EventList({"A dn", "120 ms", "MsLB up"});
    ShowAndActivate();
    DoubleClick(list, 2);
    DoubleClick(list, 0);
    EXPECT_EQ(list.editBox(), nullptr);
    EXPECT_TRUE(m_parent->heard.empty());
    EXPECT_EQ(list.GetCurSel(), 0);
}

TEST_F(TransparentListBoxTest, EnterCommitsAHeldDelayAndTheRowShowsIt)
{
    CTransparentListBox& list = EventList({"A dn", "120 ms", "A up"});
    ShowAndActivate();
    DoubleClick(list, 1);
    ASSERT_NE(list.editBox(), nullptr);
    CEditHelper& edit = *list.editBox();
    // Only digits go in.
    for (const QString& typed : {QStringLiteral("7"), QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("0"), QStringLiteral("0")})
        Key(edit, QEvent::KeyPress, typed == "x" ? Qt::Key_X : Qt::Key_0 + (typed[0].unicode() - '0'), typed);
    // The "x" key was dropped and the five digits kept.
    EXPECT_EQ(edit.text(), "70000");
    Key(edit, QEvent::KeyPress, Qt::Key_Return);
    // The Return press alone leaves the editor open; only the release closes it.
    EXPECT_EQ(list.editBox(), &edit); // the release ends it
    Key(edit, QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_EQ(list.editBox(), nullptr);
    // The 70000 that was typed is committed as 60000; WM_LIST_ITEM_EDITED carries row 1 and that
    // value, and WM_LIST_ITEM_CHANGED carries the row's earlier text "120 ms".
    EXPECT_EQ(list.GetText(1), "60000 ms");
    const std::vector<Parent::Heard> expected {
        {WM_LIST_EDIT_BEGIN, 0, 0, {}},
        {WM_LIST_ITEM_EDITED, 1, 60000, {}},
        {WM_LIST_ITEM_CHANGED, 1, 0, u"120 ms"},
    };
    EXPECT_EQ(m_parent->heard, expected);
    EXPECT_FALSE(list.model().editing());
}

TEST_F(TransparentListBoxTest, EscLeavesTheRowAndSendsNothing)
{
    CTransparentListBox& list = EventList({"A dn", "120 ms"});
    ShowAndActivate();
    DoubleClick(list, 1);
    ASSERT_NE(list.editBox(), nullptr);
    // Clearing drops the begin message, so the check below shows that Esc itself sends nothing.
    m_parent->heard.clear();
    list.editBox()->setText("5");
    CEditHelper* edit = list.editBox();
    Key(*edit, QEvent::KeyPress, Qt::Key_Escape);
    Key(*edit, QEvent::KeyRelease, Qt::Key_Escape);
    // Pending events are processed before the edit box and the row are checked.
    QApplication::processEvents();
    EXPECT_EQ(list.editBox(), nullptr);
    EXPECT_EQ(list.GetText(1), "120 ms");
    EXPECT_TRUE(m_parent->heard.empty());
}

TEST_F(TransparentListBoxTest, LosingTheFocusCommitsTheEdit)
{
    CTransparentListBox& list = EventList({"A dn", "50 ms"});
    ShowAndActivate();
    DoubleClick(list, 1);
    ASSERT_NE(list.editBox(), nullptr);
    list.editBox()->setText("50");
    // The committed value equals the row's current 50, so no WM_LIST_ITEM_CHANGED follows the
    // edited message.
    list.setFocus(); // the list takes the focus back, as a click on it does
    QApplication::processEvents();
    EXPECT_EQ(list.editBox(), nullptr);
    // Unchanged: the edited message only.
    EXPECT_EQ(m_parent->heard, (std::vector<Parent::Heard> {{WM_LIST_EDIT_BEGIN, 0, 0, {}}, {WM_LIST_ITEM_EDITED, 1, 50, {}}}));
}

TEST_F(TransparentListBoxTest, AReleaseOfPgUpIsDrawnWithoutItsMarkAndWithTheReleaseIcon)
{
    // The same row once as a release in the event list and once as the bare
    // text "PgUp  " in a plain list: the text parts must match pixel for pixel.
    const QString pgUp = ToQString(u"PgUp  up");
    CTransparentListBox& events = EventList({pgUp});
    auto* plain = new CTransparentListBox(m_parent.get(), ListMode::PlainText);
    plain->setGeometry(150, 80, 113, 275);
    plain->SetListFont(QStringLiteral("Arial"), 16, Qt::white, QColor(0, 255, 255), true, Qt::black, 2);
    plain->AddItem(QStringLiteral("PgUp  "));
    plain->show();

    const QImage withIcon = events.RenderClient();
    const QImage bare = plain->RenderClient();
    ASSERT_EQ(withIcon.size(), bare.size());
    const int h = events.rowHeight();
    const int iconLeft = withIcon.width() - 20;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < iconLeft; ++x)
            ASSERT_EQ(withIcon.pixel(x, y), bare.pixel(x, y)) << x << "," << y;

    // The release icon at its own size, 20 pixels from the right edge.
    const QImage icon = LoadResourceBitmap(bitmaps::kReleaseIcon);
    ASSERT_FALSE(icon.isNull());
    // The icon is compared only as far down as the row's height reaches.
    for (int y = 0; y < std::min(icon.height(), h); ++y)
        for (int x = 0; x < icon.width(); ++x)
            ASSERT_EQ(withIcon.pixel(iconLeft + x, y), icon.pixel(x, y)) << x << "," << y;

    // And "PgUp  dn" in the event list shows the press icon instead.
    events.InsertItem(0, ToQString(u"PgUp  dn"));
    const QImage press = LoadResourceBitmap(bitmaps::kPressIcon);
    const QImage painted = events.RenderClient();
    EXPECT_EQ(painted.pixel(iconLeft + 3, 5), press.pixel(3, 5));
}

TEST_F(TransparentListBoxTest, TheBackgroundIsThePanelFromItsPointOrTheParentsPixels)
{
    CTransparentListBox& events = EventList({});
    const QImage panel = LoadResourceBitmap(bitmaps::kListPanel);
    const QImage client = events.RenderClient();
    // Rendering takes the background snapshot; each client pixel p equals the panel pixel at p +
    // (7, 22), e.g. (112, 274) reads the panel at (119, 296).
    ASSERT_TRUE(events.backgroundTaken());
    ASSERT_EQ(client.size(), QSize(113, 275));
    for (const QPoint p : {QPoint(0, 0), QPoint(112, 0), QPoint(50, 100), QPoint(112, 274)})
        EXPECT_EQ(client.pixel(p), panel.pixel(p + QPoint(7, 22))) << p.x() << "," << p.y();

    // A Profiles list shows the parent's own pixels behind it instead of the panel.
    auto* profiles = new CTransparentListBox(m_parent.get(), ListMode::Profiles, ListOrder::Sorted);
    profiles->setGeometry(20, 30, 100, 60);
    profiles->show();
    const QImage behind = profiles->RenderClient();
    EXPECT_EQ(behind.pixel(0, 0), m_parent->fill.rgb());
    EXPECT_EQ(behind.pixel(99, 59), m_parent->fill.rgb());

    // A move takes a new snapshot at the next paint.
    m_parent->fill = QColor(200, 10, 10);
    // Moving the list drops its snapshot, so the next render takes the parent's new colour.
    profiles->move(25, 30);
    EXPECT_FALSE(profiles->backgroundTaken());
    EXPECT_EQ(profiles->RenderClient().pixel(5, 5), m_parent->fill.rgb());
}

TEST_F(TransparentListBoxTest, SelectedRowsShowOnlyThroughTheirTextColour)
{
    CTransparentListBox& list = EventList({"MMMM", "MMMM"});
    list.setEditMode(ListMode::PlainText);
    list.SetCurSel(1);
    const QImage painted = list.RenderClient();
    const int h = list.rowHeight();
    ASSERT_EQ(painted.size(), QSize(113, 275));
    int cyan = 0;
    int white = 0;
    // In the first two rows, cyan is counted only in row 1 (the selected row) and white only in
    // row 0; a single stray pixel of either colour in the wrong row subtracts 1000 and fails the
    // check.
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb p = painted.pixel(x, y);
            if (p == QColor(0, 255, 255).rgb())
                cyan += y >= h ? 1 : -1000;
            if (p == QColor(Qt::white).rgb())
                white += y < h ? 1 : -1000;
        }
    EXPECT_GT(cyan, 0);
    EXPECT_GT(white, 0);
    // The background far right of the text is the panel's.
    const QImage panel = LoadResourceBitmap(bitmaps::kListPanel);
    // The sample far right of the selected row shows the panel at the same (7, 22) offset, so no
    // highlight band is drawn behind the selected row.
    EXPECT_EQ(painted.pixel(100, h + 2), panel.pixel(107, h + 24));
}

TEST_F(TransparentListBoxTest, ClicksAndKeysChangeTheSelectionAndSaySo)
{
    CTransparentListBox& list = EventList({"A dn", "A up", "B dn"});
    std::vector<int> changes;
    QObject::connect(&list, &CTransparentListBox::selectionChanged, [&](int row) { changes.push_back(row); });
    Mouse(*list.viewport(), QEvent::MouseButtonPress, list.ItemRect(1).center(), Qt::LeftButton);
    // The expected changes are 1 from the left press, none from the right press, 2 from the first
    // Down, none from the second Down on the last row, and 0 from Home.
    Mouse(*list.viewport(), QEvent::MouseButtonPress, list.ItemRect(2).center(), Qt::RightButton);
    Key(list, QEvent::KeyPress, Qt::Key_Down);
    Key(list, QEvent::KeyPress, Qt::Key_Down); // already last
    Key(list, QEvent::KeyPress, Qt::Key_Home);
    EXPECT_EQ(changes, (std::vector<int> {1, 2, 0}));
    // The owner's own changes are not reported.
    list.SetCurSel(2);
    EXPECT_EQ(changes.size(), 3u);
}
