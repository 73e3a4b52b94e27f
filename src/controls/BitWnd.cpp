/*
 * Shows one frame of a bitmap strip and hands hover, press and release to BitWndModel, whose reply
 * React turns into a repaint and a clicked() signal. The frame on screen is always the one the
 * model names, and LoadStrip must run before anything but black is painted. With forwarding on,
 * every mouse event is also replayed to the parent.
 */
#include "controls/BitWnd.h"

#include "controls/Drawing.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace varkel {

CBitWnd::CBitWnd(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent covers the whole rect with black first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    // Moves without a pressed button must arrive too, so that they can be forwarded to the parent.
    setMouseTracking(true);
}

CBitWnd::~CBitWnd() = default;

void CBitWnd::LoadStrip(int bitmapId, int frameWidth, int frameHeight)
{
    m_bitmapId = bitmapId;
    m_bitmap = LoadResourceBitmap(bitmapId);
    m_strip = MakeStrip(m_bitmap.width(), m_bitmap.height(), frameWidth, frameHeight);
    m_model.setFrameCount(m_strip.frameCount);
    update();
}

void CBitWnd::paintEvent(QPaintEvent*)
{
    QPainter window(this);
    window.fillRect(rect(), Qt::black);
    // A frame index outside the strip, such as any frame of a strip with none, leaves only the
    // black fill.
    if (const auto frame = FrameRect(m_strip, m_model.frame()))
        CopyImagePart(window, LoadResourceBitmap(m_bitmapId, PictureScaleFor(window)), frame->left, frame->top, frame->right, frame->bottom, 0, 0);
}

void CBitWnd::React(BitWndReaction reaction)
{
    if (reaction.invalidate)
        update();
    if (reaction.sendCommand)
        emit clicked();
}

void CBitWnd::Forward(QMouseEvent* event)
{
    QWidget* parent = parentWidget();
    if (!m_forwardMouse || !parent)
        return;
    // Only the local position is translated; scene and global positions are the same for both
    // widgets. sendEvent delivers the copy before this handler returns.
    const QPointF inParent = mapToParent(event->position());
    QMouseEvent forwarded(event->type(), inParent, event->scenePosition(), event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(parent, &forwarded);
}

void CBitWnd::enterEvent(QEnterEvent*)
{
    // Qt reports the pointer's arrival at once; no hover delay is needed.
    React(m_model.OnHover());
}

void CBitWnd::leaveEvent(QEvent*) { React(m_model.OnLeave()); }

void CBitWnd::mouseMoveEvent(QMouseEvent* event)
{
    m_model.OnMouseMove(); // enter and leave always arrive, so tracking cannot fail
    Forward(event);
}

void CBitWnd::mousePressEvent(QMouseEvent* event)
{
    // Only the left button changes the frame, but every button is forwarded.
    if (event->button() == Qt::LeftButton)
        React(m_model.OnPress());
    Forward(event);
}

void CBitWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        React(m_model.OnRelease());
    Forward(event);
}

} // namespace varkel
