// A device set, a device template or a signal pak from elsewhere, read into a configuration of one device with
// a button (byte 0 picks the reader, the rest is the file). A refused file leaves the configuration as it was;
// an accepted one leaves a configuration that is written and loads again.
#include "FuzzCheck.h"
#include "FuzzSupport.h"
#include "app/Configuration.h"
#include "app/UserFiles.h"
#include "panels/ButtonFiles.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/Archive.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{

struct DeviceFilesFuzzSetup {
    DeviceFilesFuzzSetup()
    {
        EnsureFuzzApplication();
        SilenceWaitBox();
        FUZZ_CHECK(file.open());
    }
    QTemporaryFile file;
};

// The configuration after the file was read, as written; empty when the file was refused.
QByteArray ReadInto(const QByteArray& bytes, BYTE reader)
{
    CConfiguration config;
    config.AppendNewDevice(QStringLiteral("TV"));
    CIRDevice* tv = config.m_pDevices[0];
    auto* button = new CUserButton;
    button->SetDevice(tv);
    tv->AddItem(button);
    button->CreateButton(tv, QStringLiteral("Power"), 0, RECT{30, 24, 90, 48}, -1, -1, -1);
    button->m_nFunctionKey = 1;
    try {
        if (reader == 0)
            config.AddDeviceSet(bytes);
        else if (reader == 1)
            config.InsertDeviceFromTemplate(bytes, 0);
        else
            LoadSignalPak(*tv, bytes, [] { return true; });
    } catch (const CArchiveException&) {
        FUZZ_CHECK(config.GetDeviceCount() == 1 && config.m_pDevices[0] == tv && tv->GetItemCount() == 1);
        FUZZ_CHECK(config.m_pClickDelayButtons.isEmpty() && config.m_pRemoteTriggers.isEmpty());
        FUZZ_CHECK(!g_pArchive && g_nConfigVersion == kCurrentConfigVersion);
        return {};
    }
    FUZZ_CHECK(!g_pArchive && g_nConfigVersion == kCurrentConfigVersion);
    return config.StoreConfiguration();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DeviceFilesFuzzSetup setup;
    if (size == 0)
        return 0;
    ButtonFileEnvironment env;
    const QByteArray stored =
        ReadInto(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)), data[0] % 3);
    if (stored.isEmpty())
        return 0;
    setup.file.resize(0);
    setup.file.seek(0);
    FUZZ_CHECK(setup.file.write(stored) == stored.size() && setup.file.flush());
    setup.file.seek(0);
    CConfiguration again;
    again.LoadConfiguration(setup.file);
    FUZZ_CHECK(again.StoreConfiguration() == stored);
    return 0;
}
