#include "app/macros/MacroRecordRules.h"
#include "controls/TransparentListBox.h"
#include "macro/MacroEvents.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace varkel;

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_lists";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// A full macro: 47 press/release pairs with delays, the longest event list.
EventArrays FullMacro()
{
    EventArrays events;
    for (int i = 0; i < 95; ++i)
        (void)AppendEvent(events, i % 2 ? KeyAction::Release : KeyAction::Press, static_cast<uint8_t>('A' + i % 26),
                          i % 3 ? std::optional<uint32_t>(40 + i) : std::nullopt);
    return events;
}

// One repaint of the macro dialog's event list as its paint event makes it:
// the snapshot, then every visible row with shadow, text and icon.
void BM_EventListRepaint(benchmark::State& state)
{
    EnsureApplication();
    QWidget parent;
    parent.resize(416, 436);
    auto* list = new CTransparentListBox(&parent, ListMode::MacroEvents);
    list->setGeometry(150, 80, 113, 275);
    list->SetListFont(QStringLiteral("Arial"), 16, Qt::white, QColor(0, 255, 255), true, Qt::black, 2);
    for (const auto& row : RenderMacroList(FullMacro()))
        list->AddItem(QString::fromStdU16String(row));
    list->SetCurSel(3);
    parent.show();
    for (auto _ : state) {
        QImage painted = list->RenderClient();
        benchmark::DoNotOptimize(painted.bits());
    }
}
BENCHMARK(BM_EventListRepaint)->Unit(benchmark::kMicrosecond);

// Showing a macro: its arrays decoded into the event list's rows.
void BM_RenderFullMacroList(benchmark::State& state)
{
    const EventArrays events = FullMacro();
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderMacroList(events));
}
BENCHMARK(BM_RenderFullMacroList)->Unit(benchmark::kMicrosecond);

} // namespace
