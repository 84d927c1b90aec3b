// Storing and loading a large configuration: 200 devices of 50 buttons each (ten of them in a group), every
// fifth button a macro of three steps, two of them on another device.
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelClasses.h"
#include "panels/UserButton.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int kDevices = 200;
constexpr int kButtonsPerDevice = 50;
constexpr int kButtonsInGroup = 10;

// Every object counts as held, so storing keeps every link.
class HoldingHost : public CButtonHost
{
public:
    BOOL IsButtonOwned(CObject* object, BOOL) const override { return object != nullptr; }
};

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

std::unique_ptr<CIRDevice> MakeDevice(int index)
{
    auto device = std::make_unique<CIRDevice>();
    device->SetName(QStringLiteral("Device %1").arg(index));
    auto* group = new CButtonGroup;
    group->SetDevice(device.get());
    device->AddItem(group);
    group->SetupWindow(device.get(), QStringLiteral("Keys"), WS_BORDER, RECT{10, 300, 400, 400}, 0, 0);
    for (int i = 0; i < kButtonsInGroup; ++i)
        group->AddButton(QString::number(i), 0, RECT{10 + i * 35, 20, 40 + i * 35, 50}, -1, -1, -1);
    for (int i = kButtonsInGroup; i < kButtonsPerDevice; ++i)
        AddPanelButton(*device, i);
    return device;
}

// Macros step to a button of their own device and to two of the device before.
void LinkMacros(std::vector<std::unique_ptr<CIRDevice>>& devices)
{
    for (size_t d = 0; d < devices.size(); ++d) {
        CIRDevice& device = *devices[d];
        CIRDevice& previous = *devices[(d + devices.size() - 1) % devices.size()];
        for (int i = 1; i < device.GetItemCount(); i += 5) {
            auto* macro = static_cast<CUserButton*>(device.GetItemAt(i));
            macro->m_nAction = ACTION_MACRO;
            macro->m_macroSteps.Add(device.GetItemAt(i + 1), 0);
            macro->m_macroSteps.Add(previous.GetItemAt(i), 4);
            macro->m_macroSteps.Add(previous.GetItemAt(i + 2), 0);
        }
    }
}

struct Configuration {
    Configuration()
    {
        RegisterPanelClasses();
        SetButtonHost(&host);
        for (int d = 0; d < kDevices; ++d)
            devices.push_back(MakeDevice(d));
        LinkMacros(devices);
        for (const auto& device : devices)
            array.m_items.append(device.get());
    }
    ~Configuration() { SetButtonHost(nullptr); }
    HoldingHost host;
    std::vector<std::unique_ptr<CIRDevice>> devices;
    CObArray array;
};

QByteArray Store(CObArray& array)
{
    g_nConfigVersion = kCurrentConfigVersion;
    CArchive ar;
    array.Serialize(ar);
    for (CObject* device : array.m_items)
        static_cast<CIRDevice*>(device)->SerializeLinks(ar);
    return ar.Bytes();
}

void BM_ConfigStore(benchmark::State& state)
{
    Configuration config;
    for (auto _ : state)
        benchmark::DoNotOptimize(Store(config.array));
    state.SetItemsProcessed(state.iterations() * kDevices * kButtonsPerDevice);
}
BENCHMARK(BM_ConfigStore)->Unit(benchmark::kMillisecond);

void BM_ConfigLoad(benchmark::State& state)
{
    Configuration config;
    const QByteArray bytes = Store(config.array);
    for (auto _ : state) {
        CArchive ar(bytes);
        CObArray loaded;
        loaded.Serialize(ar);
        for (CObject* device : loaded.m_items)
            static_cast<CIRDevice*>(device)->SerializeLinks(ar);
        qDeleteAll(loaded.m_items);
    }
    state.SetItemsProcessed(state.iterations() * kDevices * kButtonsPerDevice);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMillisecond);

} // namespace
