/*
 * Qt widget that lays a slider over its owner's drawing and passes mouse, key and position input
 * to a BitSliderModel, which holds the position and reports whether a repaint is needed. Each
 * paint and each mouse move recomputes the thumb's place from the model's ThumbRect and emits
 * moved with the control id. The optional thumb window made by CreateThumb stays hidden.
 */
#include "controls/BitSlider.h"

#include "controls/BitWnd.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace varkel {

namespace {

// Flooring rather than truncating maps positions just left of zero to -1, not 0.
int PointerX(const QMouseEvent* event) { return static_cast<int>(std::floor(event->position().x())); }

} // namespace

CBitSlider::CBitSlider(BitSliderModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Nothing of its own is painted: the owner's drawing beneath shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

CBitSlider::~CBitSlider() = default;

void CBitSlider::CreateThumb()
{
    // Calling it again keeps the first thumb window.
    if (m_thumbWindow)
        return;
    m_thumbWindow = new CBitWnd(this);
    m_thumbWindow->LoadStrip(bitmaps::kSliderThumb, 15, 14);
    m_thumbWindow->setGeometry(0, 0, 15, 14);
    m_thumbWindow->setForwardMouse(true);
    m_thumbWindow->hide();
}

void CBitSlider::LoadTrack()
{
    const QImage track = LoadResourceBitmap(bitmaps::kTrackFilled);
    // Only the bitmap's size is used: the widget takes the track's dimensions.
    resize(track.size());
}

void CBitSlider::setPosition(int position)
{
    m_model.setPosition(position);
    update();
}

void CBitSlider::UpdateThumb()
{
    const PixelBox r = m_model.ThumbRect();
    // The draw offset shifts the stored x to the left of the model's thumb rectangle.
    m_thumbX = r.left - m_model.geometry().thumbDrawOffset;
    m_thumbY = r.top;
    emit moved(m_controlId);
    if (m_thumbWindow)
        m_thumbWindow->hide();
}

// Nothing is drawn; a paint only refreshes the thumb position and notifies listeners.
void CBitSlider::paintEvent(QPaintEvent*) { UpdateThumb(); }

void CBitSlider::mouseMoveEvent(QMouseEvent* event)
{
    UpdateThumb();
    // The model is told whether the left button is held, so that a move can drag the thumb.
    const MouseButton left = event->buttons().testFlag(Qt::LeftButton) ? MouseButton::Down : MouseButton::Up;
    if (m_model.OnMouseMove(PointerX(event), left))
        update();
}

void CBitSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons keep QWidget's default handling.
        QWidget::mousePressEvent(event);
        return;
    }
    m_model.OnLeftButtonDown(PointerX(event));
    update();
}

void CBitSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_model.OnLeftButtonUp();
    else
        QWidget::mouseReleaseEvent(event);
}

// Accepting the event keeps the wheel from reaching the parent widget.
void CBitSlider::wheelEvent(QWheelEvent* event)
{
    // Handled, and the position stays.
    event->accept();
}

void CBitSlider::keyPressEvent(QKeyEvent* event)
{
    SliderKey key;
    switch (event->key()) {
    case Qt::Key_Left:
    // Up steps like Left, and Down like Right.
    case Qt::Key_Up: key = SliderKey::StepLeft; break;
    case Qt::Key_Right:
    case Qt::Key_Down: key = SliderKey::StepRight; break;
    case Qt::Key_PageUp: key = SliderKey::PageLeft; break;
    case Qt::Key_PageDown: key = SliderKey::PageRight; break;
    case Qt::Key_Home: key = SliderKey::Home; break;
    case Qt::Key_End: key = SliderKey::End; break;
    // Keys the slider does not use go to QWidget, which passes them on.
    default: QWidget::keyPressEvent(event); return;
    }
    if (m_model.OnKey(key))
        update();
}

} // namespace varkel
