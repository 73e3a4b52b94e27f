#pragma once

#include "controls/BitWndModel.h"

#include <QImage>
#include <QWidget>

namespace varkel {

// A small child window that shows one frame of a bitmap strip and behaves as
// a push or toggle button: frame 0 normal, 1 hovered, 2 pressed. It paints
// only its frame and can pass the mouse on to its parent. The bitmap slider's
// thumb is one, kept hidden: only its size counts.
class CBitWnd final : public QWidget {
    Q_OBJECT

public:
    explicit CBitWnd(QWidget* parent);
    ~CBitWnd() override;

    // Cuts the embedded bitmap into frames of the given size (0: the whole
    // width or height) and shows the strip from now on.
    void LoadStrip(int bitmapId, int frameWidth, int frameHeight);

    const StripGeometry& strip() const { return m_strip; }
    const BitWndModel& model() const { return m_model; }
    BitWndModel& model() { return m_model; }

    // Mouse events also go to the parent, in its coordinates.
    void setForwardMouse(bool forward) { m_forwardMouse = forward; }
    bool forwardMouse() const { return m_forwardMouse; }

signals:
    // On release, or on press with CommandTiming::OnPress.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void React(BitWndReaction reaction);
    void Forward(QMouseEvent* event);

    BitWndModel m_model;
    StripGeometry m_strip;
    int m_bitmapId = 0;
    QImage m_bitmap; // at 1x: the strip's frames are cut in 1x pixels
    bool m_forwardMouse = false;
};

} // namespace varkel
