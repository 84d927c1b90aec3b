// A configuration file as the program reads it at start, in any format version. A file that loads is then
// written in the current format, as the start does, and that file must load again and write the same bytes:
// a configuration the program saves is one it can read.
#include "FuzzCheck.h"
#include "FuzzSupport.h"
#include "app/Configuration.h"
#include "panels/ButtonFiles.h"
#include "platform/Archive.h"

#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{

struct ArchiveFuzzSetup {
    ArchiveFuzzSetup()
    {
        EnsureFuzzApplication();
        SilenceWaitBox();
        FUZZ_CHECK(file.open());
    }
    QTemporaryFile file;
};

// The configuration written after loading the bytes; null when the file is refused.
std::unique_ptr<QByteArray> LoadAndStore(QFile& file, const QByteArray& bytes)
{
    // The panel as a start finds it before the file sets its own, and a few icons and type codes: every load
    // draws the icon lists anew, and the program's whole map would take most of each run.
    ButtonFileEnvironment env;
    g_bPanelScaleChanged = 0;
    file.resize(0);
    file.seek(0);
    FUZZ_CHECK(file.write(bytes) == bytes.size());
    FUZZ_CHECK(file.flush());
    file.seek(0);
    CConfiguration config;
    try {
        config.LoadConfiguration(file);
    } catch (const CArchiveException&) {
        return nullptr;
    }
    return std::make_unique<QByteArray>(config.StoreConfiguration());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ArchiveFuzzSetup setup;
    const auto stored = LoadAndStore(setup.file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!stored)
        return 0;
    const auto again = LoadAndStore(setup.file, *stored);
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *stored);
    return 0;
}
