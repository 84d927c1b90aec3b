#include "remote/ExportStream.h"

#include "WebPageFixture.h"
#include "app/IconBitmap.h"
#include "app/IconImages.h"
#include "app/ImageCacheEntry.h"
#include "panels/ColorDef.h"
#include "panels/PanelBuild.h"
#include "panels/PanelClasses.h"
#include "panels/PanelGeometry.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/TimeTrigger.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The expected text, spelled out from the stream's item syntax.
QString B(unsigned v)
{
    return QString::asprintf(",0x%02x", v);
}
QString W(unsigned v)
{
    return QString::asprintf(",0x%04x", v);
}
QString D(DWORD v)
{
    return QString::asprintf(",0x%08x", v);
}
QString Q(quint64 v)
{
    return QString::asprintf(",0x%016llx", static_cast<unsigned long long>(v));
}
QString S(const QString& text)
{
    return ",\"" + text + "\"";
}
QString Array(unsigned kind, unsigned count, const QString& elements = {})
{
    return QString::asprintf("[0x%02x,0x%08x", kind, count) + elements + "]";
}
QString Obj(DWORD index, unsigned type, const QString& body)
{
    return QString::asprintf("{!0x%08x,0x%02x", index, type) + body + "!}";
}
QString Ref(DWORD index)
{
    return QString::asprintf("{*0x%08x*}", index);
}
const QString kNoObject = "{!0x00000000,0x00!}";
const QString kNoBytes = "[0x01,0x00000000]";
// An empty signal, default colours and an empty button list as objects of that index.
QString EmptySignal(DWORD index)
{
    return Obj(index, 8, kNoBytes + kNoBytes + kNoBytes + kNoBytes + D(0) + S("") + D(0) + D(0));
}
QString DefaultColors(DWORD index)
{
    return Obj(index, 10, B(0) + B(0xff) + B(0xff) + D(0) + D(0));
}
QString EmptyList(DWORD index)
{
    return Obj(index, 7, Array(0, 0) + Array(2, 0));
}

// The byte-order mark, then each character as two bytes, low byte first.
QByteArray Utf16File(const QString& text)
{
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class ExportStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        // 40000 by 80000 panel units to as many pixels: a button's layout and window rectangles agree.
        g_nPanelCx = 200;
        g_nPanelCy = 150;
        g_nPanelScaleX = 40000;
        g_nPanelScaleY = 80000;
        dongleSlots[0].Type = 5;
        dongleSlots[0].RXMode = 1;
        dongleSlots[0].Port = "/dev/ttyUSB0";
        dongleSlots[0].RXStop = 2;
        dongleSlots[0].TXLoBand = kDefaultTXLoBand;
        dongleSlots[0].TXHiBand = kDefaultTXHiBand;
        dongleSlots[0].RXLoCfg = 0x11;
        dongleSlots[0].RXHiCfg = 0x22;
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("QVN4ExportStream.cfgt");
    }
    void TearDown() override
    {
        g_nPanelCx = m_saved[0];
        g_nPanelCy = m_saved[1];
        g_nPanelScaleX = m_saved[2];
        g_nPanelScaleY = m_saved[3];
        g_bNoGDIPlusRendering = m_savedNoRendering;
        for (CIRDevice* device : host.devices)
            delete device;
    }

    CIRDevice* AddDevice(const QString& name)
    {
        auto* device = new CIRDevice;
        device->m_strName = name;
        host.devices.append(device);
        return device;
    }
    // A button without a window at layout (left 1, top 2, right 3, bottom 4).
    CUserButton* AddPlainButton(CIRDevice& device, const QString& label, int icon = -1, int iconSize = 0)
    {
        auto* button = new CUserButton;
        button->SetDevice(&device);
        button->m_pParentView = &device;
        button->m_strLabel = label;
        button->m_rcLayout = button->m_rcWindow = RECT{1, 2, 3, 4};
        button->m_nIcon = icon;
        button->m_nIconSizeUsed = iconSize;
        device.AddItem(button);
        return button;
    }
    CExportModel Model(const CIconImages* icons = nullptr)
    {
        return CExportModel{&dongleSlots, &host.devices, &delaySteps, icons};
    }
    QByteArray Written(const CIconImages* icons = nullptr)
    {
        CExportSnapshot snapshot = TakeExportSnapshot(Model(icons));
        EXPECT_TRUE(WriteExportFile(snapshot, icons, path));
        return ReadFile(path);
    }
    std::array<DONGLE_SLOT, kDongleSlotCount> dongleSlots;
    PanelHost host;
    QList<CObject*> delaySteps;
    QTemporaryDir dir;
    QString path;

private:
    int m_saved[4] = {g_nPanelCx, g_nPanelCy, g_nPanelScaleX, g_nPanelScaleY};
    BOOL m_savedNoRendering = g_bNoGDIPlusRendering;
};

// The header, the slots, the panel sizes, no devices, no delay steps, no link blocks and no images.
TEST_F(ExportStream, EmptyConfigurationMatchesTheGoldenFile)
{
    EXPECT_EQ(Written(), ReadFile(QStringLiteral(QVN4_FIXTURES_DIR "/export/empty.cfgt")));
}

// A device with a button whose label holds quotation marks and a button whose macro names it: the named
// button is written in full among the items and as a back-reference in the link pass; no power-on button
// gives the empty object; -1 fills all eight digits.
TEST_F(ExportStream, DeviceWithAMacroStepMatchesTheHandBuiltText)
{
    CIRDevice* device = AddDevice("TV");
    CUserButton* quoted = AddPlainButton(*device, "Say \"hi\", now");
    CUserButton* macro = AddPlainButton(*device, "B");
    macro->m_nAction = ACTION_MACRO;
    macro->m_macroSteps.Add(quoted, 3);

    const QString slotsText =
        Array(4, 4,
              D(5) + D(1) + S("/dev/ttyUSB0") + D(13) + D(18) + D(2) + D(206) + D(144) + D(0x11) + D(0x22) +
                  QString(D(0) + D(0) + S("") + D(13) + D(18) + D(0) + D(0) + D(0) + D(0) + D(0)).repeated(3));
    auto button = [](DWORD first, const QString& label, DWORD action) {
        return Obj(first, 6,
                   EmptySignal(first + 1) + EmptySignal(first + 2) + S(label) + D(0) +
                       Array(3, 4, D(2) + D(1) + D(4) + D(3)) + D(2) + Ref(1) + D(0) + Ref(1) + D(0) + D(0) + kNoBytes +
                       D(action) + Obj(first + 3, 9, Q(0) + D(0)) + D(0xffffffff) + D(0) + D(0xffffffff) + W(0) +
                       DefaultColors(first + 4));
    };
    const QString deviceText = Obj(1, 1,
                                   S("TV") + D(0) + B(25) + D(0) + W(0) + D(0xffffffff) + D(0xffffffff) + D(0) + D(0) +
                                       Q(0) + D(0) + D(0) + Array(1, 4, B(1) + B(0) + B(0) + B(0)) + kNoBytes + D(0) +
                                       D(0xffffffff) + DefaultColors(2) + DefaultColors(3) + DefaultColors(4) +
                                       Array(0, 2, button(5, "Say \"hi\", now", 0) + button(10, "B", ACTION_MACRO)));
    const QString links = EmptyList(15) + EmptyList(16) + Obj(17, 7, Array(0, 1, Ref(5)) + Array(2, 1, W(3))) +
                          EmptyList(18) + kNoObject + EmptyList(19);
    const QString expected = "<QVN4Export" + D(6) + ">" + slotsText + D(200) + D(150) + D(40000) + D(80000) +
                             Array(0, 1, deviceText) + Array(0, 0) + links + Array(0, 0) + "</QVN4Export>";
    EXPECT_EQ(Written(), Utf16File(expected));
}

// Each class gets the code of the first test it passes: a state group is a button group and a state button
// a user button, yet each has its own code; a device's wait marker is written as a plain user button.
TEST_F(ExportStream, TypeCodesFollowTheOrderOfTheClassTests)
{
    struct Case {
        std::function<CObject*()> make;
        unsigned type;
    };
    const Case cases[] = {
        {[] { return new CIRDevice; }, 1},
        {[] { return new CStateGroup; }, 2},
        {[] { return new CButtonGroup; }, 3},
        {[] { return new CStateButton; }, 4},
        {[] { return new CClickDelayUserButton; }, 5},
        {[] { return new CUserButton; }, 6},
        {[] { return new CDeviceDelayButton; }, 6},
        {[] { return new CUserButtonArray; }, 7},
        {[] { return new CIRSignal; }, 8},
        {[] { return new CTimeTrigger; }, 9},
        {[] { return new CColor_Def; }, 10},
        {[] { return new CImageCacheEntry; }, 11},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CObject> object(c.make());
        CQVN4Export ex;
        ex.WriteObject(object.get());
        const QByteArray head = Utf16File(QString::asprintf("{!0x00000001,0x%02x", c.type)).mid(2);
        EXPECT_TRUE(ex.Buffer().startsWith(head)) << object->GetRuntimeClass()->m_lpszClassName;
        EXPECT_TRUE(ex.Buffer().endsWith(Utf16File("!}").mid(2))) << object->GetRuntimeClass()->m_lpszClassName;
    }
}

// Icons come once per code and size; the same icon at another size is another entry.
TEST_F(ExportStream, ImagesSharedBetweenButtonsAreWrittenOnce)
{
    CIconImages icons;
    BuildTestIcons(icons);
    g_bNoGDIPlusRendering = 1; // no pictures: the entries' texts are empty
    CIRDevice* device = AddDevice("TV");
    AddPlainButton(*device, "A", 1, 3);
    AddPlainButton(*device, "B", 1, 3);
    AddPlainButton(*device, "C", 1, 4);
    AddPlainButton(*device, "D", -2, 0);
    AddPlainButton(*device, "E", -1, 0);
    // Five buttons of five objects each after the device and its colours, then three lists per button and
    // one for the device, then the power-on button.
    const QString images =
        Array(0, 3, Obj(41, 11, D(103) + S("")) + Obj(42, 11, D(104) + S("")) + Obj(43, 11, D(DWORD(-200)) + S("")));
    EXPECT_TRUE(Written(&icons).endsWith(Utf16File(images + "</QVN4Export>").mid(2)));
}

TEST_F(ExportStream, ImagePassRefusesWhatCannotBeShown)
{
    struct Case {
        int code;
        int size;
        BOOL added;
        const char* why;
    };
    const Case cases[] = {
        {1, 0, 1, "first of its id"}, {1, 0, 0, "already added"}, {1, 6, 1, "largest size"}, {1, 7, 0, "size above 6"},
        {1, -1, 0, "negative size"},  {-1, 0, 0, "no icon"},      {9, 0, 0, "no such icon"},
    };
    CQVN4Export ex;
    EXPECT_FALSE(ex.AddImageCacheEntry(1, 0, 0)) << "outside the image pass";
    ex.BeginImagePass([](int code) { return code != 9; });
    for (const Case& c : cases)
        EXPECT_EQ(ex.AddImageCacheEntry(c.code, c.size, 0), c.added) << c.why;
    EXPECT_EQ(ex.EndImagePass(), (QList<CExportIcon>{{1, 0}, {1, 6}}));
    EXPECT_FALSE(ex.AddImageCacheEntry(2, 0, 0)) << "after the image pass";
}

// The picture is the icon's own 32-bit ARGB picture as a PNG in base64 without padding or line breaks.
TEST_F(ExportStream, PicturesAreBase64PngsOfTheIcons)
{
    CIconImages icons;
    BuildTestIcons(icons);
    g_bNoGDIPlusRendering = 0;
    CIRDevice* device = AddDevice("TV");
    AddPlainButton(*device, "A", 2, 0);
    const QByteArray bytes = Written(&icons);
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QRegularExpressionMatch match =
        QRegularExpression(R"re(\{!0x[0-9a-f]{8},0x0b,0x000000c8,"([^"]*)"!\}\]</QVN4Export>$)re").match(text);
    ASSERT_TRUE(match.hasMatch()) << text.right(200).toStdString();
    const QString base64 = match.captured(1);
    EXPECT_FALSE(base64.contains('=') || base64.contains('\n'));
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9+/]+$").match(base64).hasMatch());
    const QByteArray png = QByteArray::fromBase64(base64.toLatin1());
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    QImage expected;
    ASSERT_TRUE(IconToArgbBitmap(icons.GetIcon(2, 0), 0, &expected));
    EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32));
}

// A class outside the tables ends the stream: failure is reported and no cut file is left to be sent.
TEST_F(ExportStream, AnObjectOfAnotherClassFailsAndLeavesNoFile)
{
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier stream");
    old.close();
    AddPlainButton(*AddDevice("TV"), "A");
    CObArray stranger;
    delaySteps.append(&stranger);
    CExportSnapshot snapshot = TakeExportSnapshot(Model());
    EXPECT_TRUE(snapshot.strError.contains("CObArray")) << snapshot.strError.toStdString();
    QString error;
    EXPECT_FALSE(WriteExportFile(snapshot, nullptr, path, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A device that takes nothing more, at the end of the stream or in the middle of a large one.
TEST_F(ExportStream, AFullDeviceReportsFailure)
{
    for (const int buttons : {0, 200}) {
        CIRDevice* device = AddDevice("TV");
        for (int i = 0; i < buttons; ++i)
            AddPlainButton(*device, "A");
        CExportSnapshot snapshot = TakeExportSnapshot(Model());
        const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        QString error;
        EXPECT_FALSE(WriteExportSnapshot(snapshot, nullptr, fd, "/dev/full", &error)) << buttons;
        EXPECT_TRUE(error.startsWith("/dev/full: ")) << error.toStdString();
        ::close(fd);
    }
}

// Files of this process may grow to a few bytes while it lives; a write past that fails (EFBIG) instead of
// raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t nBytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = nBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// A stream cut off midway by a failing write is taken away: no partial file is left to be sent.
TEST_F(ExportStream, AWriteThatFailsMidwayLeavesNoFile)
{
    CIRDevice* device = AddDevice("TV");
    for (int i = 0; i < 200; ++i)
        AddPlainButton(*device, "A");
    CExportSnapshot snapshot = TakeExportSnapshot(Model());
    ASSERT_GT(snapshot.stream.Buffer().size(), 4096);
    QString error;
    {
        const FileSizeLimit limit(1024);
        EXPECT_FALSE(WriteExportFile(snapshot, nullptr, path, &error));
    }
    EXPECT_TRUE(error.startsWith(path + ": ")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The fixed name is never followed to another file, and the stream is the user's alone.
TEST_F(ExportStream, TheFileIsMadeAfreshForTheUserOnly)
{
    const QString target = dir.filePath("elsewhere");
    QFile other(target);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep");
    other.close();
    ASSERT_TRUE(QFile::link(target, path));
    Written();
    EXPECT_EQ(ReadFile(target), "keep");
    struct stat info {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    Written();
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "a file left at the name is replaced";
}

// The model pass is all that reads the model: once it is taken, the devices may change or go.
TEST_F(ExportStream, TheSnapshotOutlivesTheModel)
{
    CIRDevice* device = AddDevice("TV");
    AddPlainButton(*device, "A");
    CExportSnapshot snapshot = TakeExportSnapshot(Model());
    const QByteArray before = snapshot.stream.Buffer();
    host.devices.clear();
    delete device;
    ASSERT_TRUE(WriteExportFile(snapshot, nullptr, path));
    const QByteArray file = ReadFile(path);
    EXPECT_EQ(file.mid(2, before.size()), before);
    EXPECT_TRUE(file.endsWith(Utf16File(Array(0, 0) + "</QVN4Export>").mid(2)));
}

TEST_F(ExportStream, TheFileLivesInTheDataFolder)
{
    EXPECT_TRUE(ExportStreamPath().endsWith("/QVN4ExportStream.cfgt")) << ExportStreamPath().toStdString();
}

} // namespace

#include "MainDlgHarness.h"
#include "app/Quilvane2Dlg.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

// The satellite send's call from its own thread: the model pass runs on the user-interface thread, which
// goes on handling its events meanwhile.
TEST(ExportStreamEntry, TheSendThreadWritesTheMainWindowsConfiguration)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({QStringLiteral("TV"), QStringLiteral("Radio")}));
    const QString path = h.DataPath("QVN4ExportStream.cfgt");
    std::atomic_bool done = false;
    bool written = false;
    std::thread sender([&] {
        written = WriteExportStream(*h.dlg, path);
        done = true;
    });
    // A thread that never ends can be neither joined nor left running on the harness: the program ends with
    // the reason.
    if (!WaitFor([&] { return done.load(); })) {
        std::fprintf(stderr, "WriteExportStream did not end within the wait\n");
        std::_Exit(1);
    }
    sender.join();
    ASSERT_TRUE(written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xff\xfe"));
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith("<QVN4Export,0x00000006>")) << text.left(40).toStdString();
    EXPECT_TRUE(text.contains("{!0x00000001,0x01,\"TV\"")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(",0x01,\"Radio\""));
    EXPECT_TRUE(text.endsWith("</QVN4Export>"));
}

// A send that stops before the user-interface thread came to it writes nothing.
TEST(ExportStreamEntry, AStoppedSendWritesNothing)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({QStringLiteral("TV")}));
    const QString path = h.DataPath("QVN4ExportStream.cfgt");
    std::atomic_bool stop = true;
    bool written = true;
    std::thread sender([&] { written = WriteExportStream(*h.dlg, path, &stop); });
    sender.join();
    EXPECT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
