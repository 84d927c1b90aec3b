// The main window's start on a configuration file and its exit, as the program runs them: the file loaded,
// the panels built, the file moved aside and saved again; at the exit the configuration and the settings
// saved and every window and object taken down. Large setups, each written once by the program's own save:
// 20,000 buttons (100 devices of 200), 2,000 devices of one button each, one button whose label has
// 1,000,000 characters, and groups nested 500 deep around one button. BM_Start times the start only and
// BM_Exit the exit only. Targets: each under 2 s, peak resident memory under 300 MB.
#include "BenchProgram.h"
#include "PeakMemory.h"
#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "app/Quilvane2Dlg.h"
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/Folders.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <benchmark/benchmark.h>
#include <utility>

namespace
{

struct Setup {
    const char* name;
    int devices;
    int buttonsPerDevice;
    int labelChars;   // of the first button; others have short labels
    int nestedGroups; // on the first device, around one more button
};

const Setup kSetups[] = {
    {"20000_buttons", 100, 200, 0, 0},
    {"2000_devices", 2000, 1, 0, 0},
    {"1000000_char_label", 1, 1, 1000000, 0},
    {"500_nested_groups", 1, 0, 0, 500},
};

constexpr int kColumns = 20;

QString ConfigPath()
{
    return JoinPath(g_strDataFolder, g_strConfigFile);
}

void AddButton(CIRDevice& device, int i, const QString& label)
{
    auto* button = new CUserButton;
    button->SetDevice(&device);
    device.AddItem(button);
    const LONG x = 4 + (i % kColumns) * 20;
    const LONG y = 4 + (i / kColumns) * 12;
    button->CreateButton(&device, label, 0, RECT{x, y, x + 18, y + 10}, -1, -1, -1);
    button->m_sigCommand.SetData(QByteArray(64, '\x20'), 0, 0, 1);
}

// Each group inside the one before, the last around a button.
void NestGroups(CIRDevice& device, int depth)
{
    auto* holder = new CButtonGroup;
    holder->SetDevice(&device);
    device.AddItem(holder);
    holder->SetupWindow(&device, QStringLiteral("Level 0"), WS_BORDER, RECT{4, 4, 4 + 2 * depth + 40, 4 + 2 * depth + 40},
                        0, 0);
    for (int level = 1; level < depth; ++level) {
        auto* inner = new CButtonGroup;
        inner->SetDevice(&device);
        holder->AddChild(inner);
        const LONG edge = 2 * level + 4;
        inner->SetupWindow(holder, QStringLiteral("Level %1").arg(level), WS_BORDER,
                           RECT{edge, edge, 2 * depth + 44 - edge, 2 * depth + 44 - edge}, 0, 0);
        holder = inner;
    }
    const LONG middle = 2 * depth + 4;
    holder->AddButton(QStringLiteral("Deep"), 0, RECT{middle, middle, middle + 36, middle + 36}, -1, -1, -1);
}

// The file's bytes, as the program's own save writes them, and the items on the panels.
std::pair<QByteArray, int> WriteSetup(const Setup& setup)
{
    int items = 0;
    {
        CConfiguration config;
        for (int d = 0; d < setup.devices; ++d) {
            auto* device = new CIRDevice;
            device->SetName(QStringLiteral("Device %1").arg(d));
            config.m_pDevices.append(device);
            for (int i = 0; i < setup.buttonsPerDevice; ++i) {
                const bool bLong = d == 0 && i == 0 && setup.labelChars > 0;
                AddButton(*device, i, bLong ? QString(setup.labelChars, QLatin1Char('W')) : QString::number(i));
            }
            if (d == 0 && setup.nestedGroups > 0)
                NestGroups(*device, setup.nestedGroups);
            items += device->GetItemCount();
        }
        config.SaveConfiguration(true);
    }
    QFile file(ConfigPath());
    return {file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), items};
}

// The start moves the file aside; every start finds it in place again.
bool PlaceFile(const QByteArray& bytes)
{
    QFile::remove(JoinPath(g_strDataFolder, QStringLiteral("\\Quilvane.SAVcfg")));
    QFile file(ConfigPath());
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int ItemCount(const CQuilvane2Dlg& dlg)
{
    int items = 0;
    for (int d = 0; d < dlg.GetDeviceCount(); ++d)
        items += dlg.GetDevice(d)->GetItemCount();
    return items;
}

CQuilvane2Dlg* StartWindow()
{
    auto* dlg = new CQuilvane2Dlg;
    dlg->Create();
    dlg->GetWindow()->show();
    QCoreApplication::processEvents();
    return dlg;
}

void ExitWindow(CQuilvane2Dlg* dlg)
{
    dlg->ExitProgram(true);
    delete dlg;
    QCoreApplication::processEvents();
}

enum class Timed { Start, Exit };

void RunStartExit(benchmark::State& state, Timed timed)
{
    const Setup& setup = kSetups[state.range(0)];
    state.SetLabel(setup.name);
    const auto [bytes, items] = WriteSetup(setup);
    ResetPeakRss();
    const double startMb = StatusMb("VmRSS:");
    for (auto _ : state) {
        state.PauseTiming();
        if (!PlaceFile(bytes)) {
            state.SkipWithError("the configuration file cannot be written");
            break;
        }
        if (timed == Timed::Start)
            state.ResumeTiming();
        CQuilvane2Dlg* dlg = StartWindow();
        if (timed == Timed::Start)
            state.PauseTiming();
        if (ItemCount(*dlg) != items)
            state.SkipWithError("the start did not load the whole setup");
        if (timed == Timed::Exit)
            state.ResumeTiming();
        ExitWindow(dlg);
        if (timed == Timed::Exit)
            state.PauseTiming();
        if (QFile(ConfigPath()).size() != bytes.size())
            state.SkipWithError("the exit did not save the setup");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    ReportPeakRss(state, startMb);
}

void BM_Start(benchmark::State& state)
{
    RunStartExit(state, Timed::Start);
}
BENCHMARK(BM_Start)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Exit(benchmark::State& state)
{
    RunStartExit(state, Timed::Exit);
}
BENCHMARK(BM_Exit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunConfigFileBenchmarks(argc, argv);
}
