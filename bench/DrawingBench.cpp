#include "MainWindowPaint.h"

#include "config/Folders.h"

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
// open with the wave effect (direction arrows and both sliders).
bench::MainWindowState BusyWindow()
{
    bench::MainWindowState state;
    state.hoveredKey = 44;
    for (const int k : {0, 1, 2, 3, 20, 21, 42, 43, 63, 64, 78, 95})
        state.keyChanged[static_cast<std::size_t>(k)] = 1;
    return state;
}

// Full repaint of the main window into a window-sized image, as the widget's
// backing store would receive it. Argument: 1 with the picture cache, 0
// decoding every picture at every draw.
void BM_MainWindowRepaint(benchmark::State& state)
{
    EnsureApplication();
    SetPictureCaching(state.range(0) ? PictureCaching::On : PictureCaching::Off);
    const QString programFolder = QString::fromStdString(ProgramFolder());
    const auto windowState = BusyWindow();
    QImage window(1000, 640, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter warmUp(&window);
        bench::PaintMainWindow(warmUp, programFolder, windowState); // fonts and the first decode
    }
    if (LoadImageFile(programFolder + QStringLiteral("png/main.png")).isNull()) {
        state.SkipWithError("the pictures are missing beside the benchmark (png/)");
        return;
    }
    for (auto _ : state) {
        QPainter painter(&window);
        bench::PaintMainWindow(painter, programFolder, windowState);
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

} // namespace
