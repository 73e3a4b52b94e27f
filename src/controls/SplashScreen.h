#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QSize>
#include <QString>

namespace varkel {

// The splash's tick count for the whole program run. It is never reset, so a
// second showing in the same run ends at its first tick.
int& SplashTickCounter();

// Shows png/SplashScreen.png for 52 ticks of 20 ms while the main window
// initialises; run with exec(), it ends with Accepted by itself. Without its
// picture it has no visible area and still ends after the same ticks.
class CSplashScreen : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTickMilliseconds = 20;
    static constexpr int kLastTick = 50; // ends at the tick that finds the count above this

    explicit CSplashScreen(QString programFolder, QWidget* parent = nullptr, int& ticks = SplashTickCounter());
    ~CSplashScreen() override;

    void setVisible(bool visible) override;

    [[nodiscard]] QSize PictureSize() const { return m_pictureSize; }
    [[nodiscard]] int TimerId() const { return m_timer.timerId(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnInitDialog();

    QString m_folder;
    int& m_ticks;
    QSize m_pictureSize;
    QBasicTimer m_timer;
};

} // namespace varkel
