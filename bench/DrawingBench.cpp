#include "app/DisplayListPainter.h"
#include "app/MainWindowRules.h"
#include "config/Folders.h"
#include "config/KeyLayout.h"
#include "controls/Drawing.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace varkel;

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_drawing";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

// A usual moment: the pointer over a key, a dozen keys changed, every section
// open with the wave effect (direction arrows and all three sliders).
void MakeBusy(MainWindowRules& rules, DeviceConfig& working)
{
    rules.setSections({false, false, false, false});
    const KeyRect& hovered = keyRect(44);
    (void)rules.OnMouseMove(kKeyboardPictureX + (hovered.left + hovered.right) / 2,
                            kKeyboardPictureY + (hovered.top + hovered.bottom) / 2, MouseButton::Up);
    for (const int k : {0, 1, 2, 3, 20, 21, 42, 43, 63, 64, 78, 95})
        rules.ownMarks()[static_cast<std::size_t>(k)] = 1;
    working.setLightEffect(3);
    working.setLightDirection(1);
    working.setWinLock(1);
    working.setResponseTime(1);
    rules.slider(SliderControl::Speed).setPosition(4);
    rules.slider(SliderControl::Brightness).setPosition(35);
    rules.slider(SliderControl::ReportRate).setPosition(1);
}

// The main window's full repaint as the window does it: the rules' paint
// sequence, then the display list run on a canvas made from the background
// and copied to a window-sized image, as the widget's backing store would
// receive it. Argument: 1 with the picture cache, 0 decoding every picture at
// every draw.
void BM_MainWindowRepaint(benchmark::State& state)
{
    EnsureApplication();
    SetPictureCaching(state.range(0) ? PictureCaching::On : PictureCaching::Off);
    const QString imageFolder = QString::fromStdString(ProgramFolder()) + QStringLiteral("png/");
    if (LoadImageFile(imageFolder + QStringLiteral("main.png")).isNull()) {
        state.SkipWithError("the pictures are missing beside the benchmark (png/)");
        return;
    }
    MainWindowRules rules;
    DeviceConfig working;
    MakeBusy(rules, working);
    const std::string webAddress = "file:///usr/share/doc/varkel/README.md";
    QImage window(1000, 640, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter warmUp(&window);
        PaintDisplayList(warmUp, imageFolder, rules.PaintMainWindow(working, webAddress), nullptr); // fonts, first decode
    }
    for (auto _ : state) {
        QPainter painter(&window);
        PaintDisplayList(painter, imageFolder, rules.PaintMainWindow(working, webAddress), nullptr);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    }
    SetPictureCaching(PictureCaching::On);
}
BENCHMARK(BM_MainWindowRepaint)
    ->ArgName("cache")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same repaint on a high-DPI screen: the window's backing store at the
// device pixel ratio given (in hundredths), the canvas at 2x from the 2x
// pictures wherever the ratio is above 1. Held to under twice the time at 1.
void BM_MainWindowRepaintAtScale(benchmark::State& state)
{
    EnsureApplication();
    const QString imageFolder = QString::fromStdString(ProgramFolder()) + QStringLiteral("png/");
    if (LoadImageFile(imageFolder + QStringLiteral("main.png")).isNull()) {
        state.SkipWithError("the pictures are missing beside the benchmark (png/)");
        return;
    }
    const double ratio = static_cast<double>(state.range(0)) / 100;
    MainWindowRules rules;
    DeviceConfig working;
    MakeBusy(rules, working);
    const std::string webAddress = "file:///usr/share/doc/varkel/README.md";
    QImage window((QSizeF(1000, 640) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    window.setDevicePixelRatio(ratio);
    {
        QPainter warmUp(&window);
        PaintDisplayList(warmUp, imageFolder, rules.PaintMainWindow(working, webAddress), nullptr);
    }
    for (auto _ : state) {
        QPainter painter(&window);
        PaintDisplayList(painter, imageFolder, rules.PaintMainWindow(working, webAddress), nullptr);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(BM_MainWindowRepaintAtScale)
    ->ArgName("ratio%")
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace
