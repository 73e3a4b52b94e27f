#pragma once

#include "controls/BitSliderModel.h"

#include <QWidget>

namespace varkel {

class CBitWnd;

// The bitmap slider: a view of a BitSliderModel that paints nothing itself.
// Whenever it is painted or the pointer moves over it, it works out its
// thumb (thumbX, thumbY) and emits moved() with its control id; the owner
// draws the track and the thumb beneath it. A click moves the
// thumb straight to the clicked value; the wheel does nothing.
class CBitSlider final : public QWidget {
    Q_OBJECT

public:
    // The model belongs to the owner's rules; it outlives the slider.
    CBitSlider(BitSliderModel& model, QWidget* parent);
    ~CBitSlider() override;

    BitSliderModel& model() { return m_model; }
    const BitSliderModel& model() const { return m_model; }

    void setControlId(int id) { m_controlId = id; }
    int controlId() const { return m_controlId; }

    // Creates the hidden 15 x 14 thumb window once.
    void CreateThumb();
    // Sizes the slider to the track bitmap (220 x 17), keeping its position.
    void LoadTrack();
    CBitWnd* thumbWindow() const { return m_thumbWindow; }

    // The position, with redraw.
    void setPosition(int position);

    // Where the owner ends the filled track and starts the thumb, and the top
    // of the thumb, as of the last moved().
    int thumbX() const { return m_thumbX; }
    int thumbY() const { return m_thumbY; }

signals:
    // The thumb was worked out again (every paint and pointer move, also
    // without a change); connected directly, the owner draws before it returns.
    void moved(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateThumb();

    BitSliderModel& m_model;
    int m_controlId = 0;
    CBitWnd* m_thumbWindow = nullptr;
    int m_thumbX = 0;
    int m_thumbY = 0;
};

} // namespace varkel
