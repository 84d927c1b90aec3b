// The configuration file of a large setup through the program's own save and load: by default 200 devices
// of 50 buttons each (ten of them in a group), 10,000 buttons in all, and 1,000 macros of four steps (a button
// of their own device, a button in a group of the device before, a delay step and a button of the device
// before); the same 10,000 buttons and macros on one device; and 40,000 buttons on 200 devices. The
// configuration is the buttons' host, so every macro step goes through the real ownership test when stored.
// BM_StartWindow is the program's start with that file in the data folder: the main window made until its
// first panel is up, the file read with the label fonts and the program's icon tables in place;
// BM_StartWindowShown goes on until the window is shown and painted once. Each start measures its labels anew.
// Targets: each of save, load and start under 150 ms for 10,000 buttons (start under 300 ms), peak resident
// memory under 150 MB for 40,000.
#include "BenchProgram.h"
#include "PeakMemory.h"
#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "panels/ButtonGroup.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/LabelMeasures.h"
#include "panels/UserButton.h"
#include "platform/Folders.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace
{

constexpr int kButtonsInGroup = 10;
constexpr int kMacros = 1000;
constexpr int kMacroEvery = 8; // of the items on a panel
constexpr int kDelaySteps = 1000;
constexpr int kStepsPerMacro = 4;

// The setup's size: the benchmark's arguments.
struct Shape {
    int devices = 200;
    int buttonsPerDevice = 50;
    int Buttons() const { return devices * buttonsPerDevice; }
};

Shape ShapeOf(const benchmark::State& state)
{
    return Shape{int(state.range(0)), int(state.range(1))};
}

void Shapes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"devices", "buttons"})->Args({200, 50})->Args({1, 10000})->Args({200, 200});
}

CUserButton* AddPanelButton(CIRDevice& device, int i)
{
    auto* button = new CUserButton;
    button->SetDevice(&device);
    device.AddItem(button);
    const LONG x = 10 + (i % 5) * 70;
    const LONG y = 10 + (i / 5) * 40;
    button->CreateButton(&device, QStringLiteral("Button %1").arg(i), 0, RECT{x, y, x + 60, y + 30}, -1, -1, -1);
    button->m_sigCommand.SetData(QByteArray(64, '\x20'), 0, 0, 1);
    return button;
}

// Item 0 is the group; items 1.. are the panel's own buttons.
CIRDevice* MakeDevice(int index, int buttons)
{
    auto* device = new CIRDevice;
    device->SetName(QStringLiteral("Device %1").arg(index));
    auto* group = new CButtonGroup;
    group->SetDevice(device);
    device->AddItem(group);
    group->SetupWindow(device, QStringLiteral("Keys"), WS_BORDER, RECT{10, 300, 400, 400}, 0, 0);
    for (int i = 0; i < kButtonsInGroup; ++i)
        group->AddButton(QString::number(i), 0, RECT{10 + i * 35, 20, 40 + i * 35, 50}, -1, -1, -1);
    for (int i = kButtonsInGroup; i < buttons; ++i)
        AddPanelButton(*device, i);
    return device;
}

CObject* GroupButton(CIRDevice& device, int i)
{
    auto* group = static_cast<CButtonGroup*>(device.GetItemAt(0));
    return group->GetItemAt(i % kButtonsInGroup);
}

void Build(CConfiguration& config, const Shape& shape)
{
    for (int i = 0; i < kDelaySteps; ++i) {
        auto* step = new CClickDelayUserButton;
        step->SetDelay(i + 1);
        config.m_pClickDelayButtons.append(step);
    }
    for (int d = 0; d < shape.devices; ++d)
        config.m_pDevices.append(MakeDevice(d, shape.buttonsPerDevice));
    int macros = 0;
    for (int d = 0; d < shape.devices; ++d) {
        CIRDevice& device = *config.m_pDevices[d];
        CIRDevice& previous = *config.m_pDevices[(d + shape.devices - 1) % shape.devices];
        for (int m = 0; m < kMacros / shape.devices; ++m) {
            const int i = 1 + m * kMacroEvery;
            auto* macro = static_cast<CUserButton*>(device.GetItemAt(i));
            macro->m_nAction = ACTION_MACRO;
            macro->m_macroSteps.Add(device.GetItemAt(i + 1), 0);
            macro->m_macroSteps.Add(GroupButton(previous, i), 0);
            macro->m_macroSteps.Add(config.m_pClickDelayButtons[macros++ % kDelaySteps], 0);
            macro->m_macroSteps.Add(previous.GetItemAt(i + 2), CLICKCODE_NO_HOLD);
        }
    }
}

// Buttons on the panels and in groups, and the macros whose steps all survived.
struct Census {
    int buttons = 0;
    int macros = 0;
};

Census Count(const CConfiguration& config)
{
    Census census;
    for (CIRDevice* device : config.m_pDevices) {
        for (int i = 0; i < device->GetItemCount(); ++i) {
            if (auto* group = dynamic_cast<CButtonGroup*>(device->GetItemAt(i))) {
                census.buttons += group->GetButtonCount();
                continue;
            }
            auto* button = dynamic_cast<CUserButton*>(device->GetItemAt(i));
            ++census.buttons;
            census.macros += button && button->m_macroSteps.GetSize() == kStepsPerMacro ? 1 : 0;
        }
    }
    return census;
}

bool IsWholeSetup(const CConfiguration& config, const Shape& shape)
{
    const Census census = Count(config);
    return census.buttons == shape.Buttons() && census.macros == kMacros;
}

QString ConfigPath()
{
    return JoinPath(g_strDataFolder, g_strConfigFile);
}

void SetItems(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * ShapeOf(state).Buttons());
    state.SetBytesProcessed(state.iterations() * QFile(ConfigPath()).size());
}

// CConfiguration::SaveConfiguration: the archive in memory, then the file written and renamed into place.
void BM_ConfigSave(benchmark::State& state)
{
    ResetPeakRss();
    const double startMb = StatusMb("VmRSS:");
    CConfiguration config;
    Build(config, ShapeOf(state));
    if (!IsWholeSetup(config, ShapeOf(state)))
        state.SkipWithError("the setup is not built as described");
    for (auto _ : state)
        config.SaveConfiguration(true);
    if (!IsWholeSetup(config, ShapeOf(state)))
        state.SkipWithError("saving dropped macro steps");
    SetItems(state);
    ReportPeakRss(state, startMb);
}
BENCHMARK(BM_ConfigSave)->Apply(Shapes)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveWholeSetup(const Shape& shape)
{
    CConfiguration config;
    Build(config, shape);
    config.SaveConfiguration(true);
}

// CConfiguration::LoadConfiguration of the file the save wrote, into an empty configuration.
void BM_ConfigLoad(benchmark::State& state)
{
    SaveWholeSetup(ShapeOf(state));
    ResetPeakRss();
    const double startMb = StatusMb("VmRSS:");
    double keptMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto config = std::make_unique<CConfiguration>();
        QFile file(ConfigPath());
        file.open(QIODevice::ReadOnly);
        const size_t heapBefore = mallinfo2().uordblks;
        state.ResumeTiming();
        config->LoadConfiguration(file);
        state.PauseTiming();
        keptMb = double(mallinfo2().uordblks - heapBefore) / (1024 * 1024);
        if (!IsWholeSetup(*config, ShapeOf(state)))
            state.SkipWithError("the loaded configuration is not the saved one");
        config.reset();
        state.ResumeTiming();
    }
    SetItems(state);
    ReportPeakRss(state, startMb);
    state.counters["heap_kept_MB"] = keptMb; // what the loaded configuration holds; the peak growth adds the rest
}
BENCHMARK(BM_ConfigLoad)->Apply(Shapes)->Unit(benchmark::kMillisecond)->UseRealTime();

// A shown window is exposed by an event of the platform's, and only then paints (on exposure).
bool ShowAndPaint(QWidget& window)
{
    window.show();
    const QDeadlineTimer limit(5000);
    while (!window.windowHandle()->isExposed() && !limit.hasExpired())
        QCoreApplication::processEvents();
    return window.windowHandle()->isExposed();
}

// With bShown the window is shown and painted once as well: the shown panel's buttons take their label fonts then.
void StartWindow(benchmark::State& state, bool bShown)
{
    SaveWholeSetup(ShapeOf(state));
    if (!theApp.LoadBuiltInIconMap(CQuilvane2App::kProgramResources) ||
        !theApp.LoadTypeCodeTable(CQuilvane2App::kProgramResources))
        state.SkipWithError("the program's icon tables did not load");
    ResetPeakRss();
    const double startMb = StatusMb("VmRSS:");
    for (auto _ : state) {
        auto dlg = std::make_unique<CQuilvane2Dlg>();
        dlg->Create();
        if (bShown && !ShowAndPaint(*dlg->GetWindow()))
            state.SkipWithError("the shown window was never exposed");
        state.PauseTiming();
        if (dlg->GetDeviceCount() != ShapeOf(state).devices)
            state.SkipWithError("the window did not load the configuration");
        dlg->DestroyWindow();
        dlg.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CLabelMeasures::ForFonts({}); // a new start measures its labels anew
        state.ResumeTiming();
    }
    SetItems(state);
    ReportPeakRss(state, startMb);
}

void BM_StartWindow(benchmark::State& state)
{
    StartWindow(state, false);
}
BENCHMARK(BM_StartWindow)->Apply(Shapes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartWindowShown(benchmark::State& state)
{
    StartWindow(state, true);
}
BENCHMARK(BM_StartWindowShown)->Apply(Shapes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunConfigFileBenchmarks(argc, argv);
}
