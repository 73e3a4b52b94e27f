/*
 * Runs the splash as a frameless modal dialog that paints one picture and counts timer ticks into
 * a counter that outlives the dialog. Showing it loads the picture, sizes the window and starts
 * the timer. Each tick raises the shared count, and the dialog accepts itself once the count has
 * passed its limit. Hiding it, including through accept, stops the timer.
 */
#include "controls/SplashScreen.h"

#include "controls/Drawing.h"
#include "controls/PictureNames.h"

#include <QPainter>
#include <QTimerEvent>

namespace varkel {

// A function-local static, so every splash that takes the default shares one count.
int& SplashTickCounter()
{
    static int ticks = 0;
    return ticks;
}

CSplashScreen::CSplashScreen(QString programFolder, QWidget* parent, int& ticks)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_folder(std::move(programFolder) + ToQString(pictures::mainwnd::kFolder))
    , m_ticks(ticks)
{
    setModal(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CSplashScreen::~CSplashScreen() = default;

void CSplashScreen::setVisible(bool visible)
{
    // Only the hidden-to-shown change loads the picture and starts the timer, so repeated show
    // calls do not restart it.
    if (visible && !isVisible())
        OnInitDialog();
    if (!visible)
        m_timer.stop();
    QDialog::setVisible(visible);
}

void CSplashScreen::OnInitDialog()
{
    const QImage picture = LoadImageFile(m_folder + ToQString(pictures::mainwnd::kSplash));
    m_pictureSize = picture.size();
    // Without a picture the window would be 0 x 0: keep it off the screen
    // altogether (a platform window cannot be empty) while the ticks run.
    setAttribute(Qt::WA_DontShowOnScreen, m_pictureSize.isEmpty());
    setFixedSize(m_pictureSize);
    m_timer.start(kTickMilliseconds, Qt::PreciseTimer, this);
}

void CSplashScreen::paintEvent(QPaintEvent*)
{
    QPainter window(this);
    DrawImagePart(window, m_folder, ToQString(pictures::mainwnd::kSplash), 0, 0, m_pictureSize.width(),
                  m_pictureSize.height(), 0, 0);
}

void CSplashScreen::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QDialog::timerEvent(event);
        return;
    }
    // From a count of 0, ticks 1 to 51 only count, and tick 52 finds 51 and accepts, about 1040 ms
    // after the start. The count still rises to 52 after accept.
    if (m_ticks > kLastTick)
        accept();
    ++m_ticks;
}

} // namespace varkel
