#include "app/keymap/KeyMap.h"
#include "config/Folders.h"
#include "controls/Drawing.h"
#include "controls/VividTree.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace varkel;

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_keymap";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// Opening the key assignment window as a key click does, for a key that
// holds a catalogue function (the tree page, an item selected and its group
// open): the opening steps, the window shown and its first paint finished,
// the window and the tree painted in full. The window object lives across
// openings, as in the program.
void BM_OpenKeyAssignmentWindow(benchmark::State& state)
{
    EnsureApplication();
    const QString folder = QString::fromStdString(ProgramFolder()) + QStringLiteral("png/Custom/");
    if (LoadImageFile(folder + QStringLiteral("cursor.png")).isNull()) {
        state.SkipWithError("the pictures are missing beside the benchmark (png/Custom/)");
        return;
    }
    KeyAssignment record;
    record.setCategory(3);
    const uint8_t copy[] = {0x00, 0xE0, 0x06, 0x00}; // "复制"
    std::ranges::copy(copy, record.values().begin());
    const KeyMapRules::Opening opening {63, record, true, {u"macro 1", u"macro 2", u"macro 3"}};
    CKeyMap window(folder);
    for (auto _ : state) {
        window.Prepare(opening);
        window.show();
        window.repaint();
        window.functionTree()->viewport()->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        window.reject();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenKeyAssignmentWindow)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace
