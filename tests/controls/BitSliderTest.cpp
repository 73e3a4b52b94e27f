/*
 * Drives CBitSlider and CBitWnd with synthetic Qt mouse and wheel events sent straight to the
 * widget, then reads the BitSliderModel position, the widgets' geometry and frames, and the
 * control ids moved() hands an owner widget. Each slider test builds a fresh owner, model and
 * slider, with the range set before the slider is made and CreateThumb and LoadTrack called after
 * setGeometry.
 */
#include "controls/BitSlider.h"
#include "controls/BitWnd.h"
#include "controls/PictureNames.h"


#include "TestApplication.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace varkel;

namespace {

// The slider's owner: every moved() it hears, with the control id.
class Owner final : public QWidget {
public:
    // Control ids in emission order; the tests read only its length and last entry.
    std::vector<int> moved;
};

// sendEvent delivers synchronously, so the effect shows when this returns; button is the one that
// changed and buttons the state after it, so a release passes NoButton as buttons.
void Mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(target.mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

class BitSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureApplication();
        m_ownerWindow = std::make_unique<Owner>();
        m_model.setRange(0, 50);
        // The slider is a child of the owner, which deletes it in TearDown; m_slider does not own
        // it.
        m_slider = new CBitSlider(m_model, &owner());
        m_slider->setGeometry(28, 230, 30, 10);
        m_slider->CreateThumb();
        m_slider->LoadTrack();
        m_slider->setControlId(1017);
        QObject::connect(m_slider, &CBitSlider::moved, &owner(), [this](int id) { owner().moved.push_back(id); });
        owner().resize(300, 300);
    }
    void TearDown() override { m_ownerWindow.reset(); }

    Owner& owner() { return *m_ownerWindow; }

    BitSliderModel m_model;
    std::unique_ptr<Owner> m_ownerWindow; // made once the application exists
    CBitSlider* m_slider = nullptr;
};

} // namespace

TEST_F(BitSliderTest, TakesTheTrackSizeAndKeepsItsThumbWindowHidden)
{
    // The 30 x 10 set in SetUp gives way to 220 x 17 while the corner (28, 230) stays.
    EXPECT_EQ(m_slider->geometry(), QRect(28, 230, 220, 17));
    ASSERT_NE(m_slider->thumbWindow(), nullptr);
    EXPECT_EQ(m_slider->thumbWindow()->size(), QSize(15, 14));
    EXPECT_FALSE(m_slider->thumbWindow()->isVisibleTo(m_slider));
    EXPECT_TRUE(m_slider->thumbWindow()->forwardMouse());
    CBitWnd* thumb = m_slider->thumbWindow();
    m_slider->CreateThumb(); // once only
    EXPECT_EQ(m_slider->thumbWindow(), thumb);
}

TEST_F(BitSliderTest, EveryPaintAndMoveTellsTheOwnerAlsoWithoutAChange)
{
    owner().show();
    (void)owner().grab(); // paints the slider as well
    ASSERT_FALSE(owner().moved.empty());
    EXPECT_EQ(owner().moved.back(), 1017);
    const std::size_t painted = owner().moved.size();
    // Moves with no button pressed still emit moved() once each, though the position stays 0.
    Mouse(*m_slider, QEvent::MouseMove, {50, 8}, Qt::NoButton, Qt::NoButton);
    Mouse(*m_slider, QEvent::MouseMove, {51, 8}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(owner().moved.size(), painted + 2);
    EXPECT_EQ(m_model.position(), 0);
    // The thumb as of the last message: thumbX runs from 0 at the minimum.
    EXPECT_EQ(m_slider->thumbX(), 0);
    // The model is changed directly; the mouse move that follows makes the slider report the thumb
    // at the full travel and the model's thumb top.
    m_model.setPosition(50);
    Mouse(*m_slider, QEvent::MouseMove, {52, 8}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(m_slider->thumbX(), m_model.geometry().thumbTravel);
    EXPECT_EQ(m_slider->thumbY(), m_model.ThumbRect().top);
    owner().hide();
}

TEST_F(BitSliderTest, ClickJumpsToTheValueAndADragFollows)
{
    const PixelBox channel = m_model.channelRect();
    // A press at the channel's right end jumps straight to the maximum, 50; a left-button drag to
    // the left end then gives 0.
    Mouse(*m_slider, QEvent::MouseButtonPress, {channel.right, 8}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(m_model.position(), 50);
    Mouse(*m_slider, QEvent::MouseMove, {channel.left, 8}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(m_model.position(), 0);
    Mouse(*m_slider, QEvent::MouseButtonRelease, {channel.left, 8}, Qt::LeftButton, Qt::NoButton);
    Mouse(*m_slider, QEvent::MouseMove, {channel.right, 8}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(m_model.position(), 0); // released: no longer dragging
}

TEST_F(BitSliderTest, WheelAndOtherButtonsChangeNothing)
{
    m_slider->setPosition(20);
    // A delta of -360 is three notches at 120 each; the event stays accepted, yet the position
    // keeps 20.
    QWheelEvent wheel(QPointF(100, 8), QPointF(100, 8), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_slider, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(m_model.position(), 20);
    Mouse(*m_slider, QEvent::MouseButtonPress, {200, 8}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(m_model.position(), 20);
}

TEST(BitWnd, ShowsItsFramesAndReportsTheClick)
{
    test::EnsureApplication();
    QWidget parent;
    auto* button = new CBitWnd(&parent);
    button->LoadStrip(bitmaps::kAppIcon, 32, 0); // 128 x 128 cut into four frames side by side
    EXPECT_EQ(button->strip().frameCount, 4);
    EXPECT_FALSE(button->strip().vertical);
    int clicks = 0;
    QObject::connect(button, &CBitWnd::clicked, [&] { ++clicks; });
    Mouse(*button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // The press shows frame 2 and emits nothing; clicked fires on the release, which returns to
    // frame 1.
    EXPECT_EQ(button->model().frame(), 2);
    EXPECT_EQ(clicks, 0);
    Mouse(*button, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(button->model().frame(), 1);
    EXPECT_EQ(clicks, 1);
}

TEST(BitWnd, ForwardsTheMouseToItsParentInTheParentsCoordinates)
{
    test::EnsureApplication();
    struct Parent final : QWidget {
        std::vector<QPoint> presses;
        void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position().toPoint()); }
    } parent;
    auto* thumb = new CBitWnd(&parent);
    thumb->setGeometry(40, 3, 15, 14);
    // Without forwarding the thumb keeps the press; with it the parent gets (2, 4) plus the
    // thumb's corner (40, 3), that is (42, 7).
    Mouse(*thumb, QEvent::MouseButtonPress, {2, 4}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(parent.presses.empty());
    thumb->setForwardMouse(true);
    Mouse(*thumb, QEvent::MouseButtonPress, {2, 4}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(parent.presses, std::vector<QPoint> {QPoint(42, 7)});
}
