/*
 * Turns the loaded configuration into a UTF-16LE text file in two steps, so that the model is read
 * on the user-interface thread and the file is written on the caller's. WriteExportStream has
 * TakeExportSnapshot format devices, buttons and links into the memory buffer of a CQVN4Export,
 * then passes the snapshot to WriteExportFile, which creates the file and lets WriteExportSnapshot
 * add the icon pictures and closing tag. Both steps share the formatter's buffer and its running
 * object index, so a snapshot serves for one write. Failures travel as CArchiveException inside
 * the steps and come out as an error text.
 */
#include "remote/ExportStream.h"

#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "app/IconBitmap.h"
#include "app/IconImages.h"
#include "app/ImageCacheEntry.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "panels/ButtonGroup.h"
#include "panels/ColorDef.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/TimeTrigger.h"
#include "panels/UserButton.h"
#include "panels/UserButtonArray.h"
#include "platform/Folders.h"
#include "remote/GuiThreadCall.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

constexpr qsizetype kBufferSize = 4096;

// The error code comes in by value, so errno is read before the strings here are built and cannot
// be changed by building them.
[[noreturn]] void ThrowWriteFailed(const QString& path, int error)
{
    throw CArchiveException(CArchiveException::writeFailed,
                            QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

void WriteAll(int fd, const char* data, qsizetype size, const QString& path)
{
    // A write may take fewer bytes than asked for, so the loop goes on from where it stopped; a
    // signal before any byte was written (EINTR) just repeats the call.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowWriteFailed(path, errno);
        }
        data += written;
        size -= written;
    }
}

} // namespace

QString ExportStreamPath()
{
    return JoinPath(g_strDataFolder, kExportStreamName);
}

// Each UTF-16 code unit as two bytes, low byte first, whatever the platform's wide characters are.
void CQVN4Export::Put(QStringView text)
{
    // U+20AC goes out as AC 20. A character beyond the 16-bit range is two units here, written one
    // after the other as its surrogate pair.
    for (const QChar c : text) {
        m_buffer.append(char(c.unicode() & 0xFF));
        m_buffer.append(char(c.unicode() >> 8));
    }
    // The size is checked after the whole text is in, so the buffer can grow past kBufferSize by
    // the length of one text. Without a file it grows until SetFile supplies one.
    if (m_fd >= 0 && m_buffer.size() >= kBufferSize)
        Flush();
}

void CQVN4Export::PutAscii(const char* text)
{
    Put(QString::fromLatin1(text));
}

// The prefix carries the separator or opening bracket, so a caller needs no extra call for it. The
// digits are a minimum width padded with zeros: value 42 with prefix "," and 8 digits gives
// ",0x0000002a".
void CQVN4Export::PutHex(const char* prefix, quint64 value, int digits)
{
    // The longest result is a two-character prefix, "0x", 16 digits and the terminator, 21 bytes
    // in all; a longer prefix has to keep within the 32.
    char text[32];
    std::snprintf(text, sizeof text, "%s0x%0*llx", prefix, digits, static_cast<unsigned long long>(value));
    PutAscii(text);
}

void CQVN4Export::WriteByte(BYTE value)
{
    PutHex(",", value, 2);
}

void CQVN4Export::WriteWord(WORD value)
{
    PutHex(",", value, 4);
}

void CQVN4Export::WriteDword(DWORD value)
{
    PutHex(",", value, 8);
}

// A negative value appears as its two's complement: -1 becomes 16 digits f.
void CQVN4Export::WriteInt64(qint64 value)
{
    PutHex(",", quint64(value), 16);
}

void CQVN4Export::WriteString(const QString& text)
{
    PutAscii(",\"");
    Put(text);
    PutAscii("\"");
}

// The count follows the kind as an ordinary dword, so an empty byte array reads
// "[0x01,0x00000000]". The caller writes exactly that many elements and the closing bracket.
void CQVN4Export::OpenArray(BYTE kind, qsizetype count)
{
    PutHex("[", kind, 2);
    WriteDword(DWORD(count));
}

void CQVN4Export::WriteByteArray(const QByteArray& bytes)
{
    OpenArray(EXPARRAY_BYTEARRAY, bytes.size());
    for (const char b : bytes)
        WriteByte(BYTE(b));
    PutAscii("]");
}

void CQVN4Export::WriteWordArray(const QList<quint16>& words)
{
    OpenArray(EXPARRAY_WORDARRAY, words.size());
    for (const quint16 w : words)
        WriteWord(w);
    PutAscii("]");
}

// The order is top before left, unlike the usual left, top, right, bottom; the four values are
// signed and go out as their 32-bit patterns.
void CQVN4Export::WriteRect(const RECT& rect)
{
    OpenArray(EXPARRAY_RECT, 4);
    for (const LONG v : {rect.top, rect.left, rect.bottom, rect.right})
        WriteDword(DWORD(v));
    PutAscii("]");
}

// Elements have no comma between them, since each object brings its own opening brace. A list
// naming the same new object twice holds the full object first and then its back-reference, yet
// counts 2.
void CQVN4Export::WriteObArray(const QList<CObject*>& objects)
{
    OpenArray(EXPARRAY_OBARRAY, objects.size());
    for (const CObject* object : objects)
        WriteObject(object);
    PutAscii("]");
}

void CQVN4Export::WriteDongleSlots(const std::array<DONGLE_SLOT, kDongleSlotCount>& aSlots)
{
    // The count is the number of slots, not of fields: each slot adds ten fields, the third of
    // them the port as a quoted string.
    OpenArray(EXPARRAY_DONGLE_SLOTS, kDongleSlotCount);
    for (const DONGLE_SLOT& slot : aSlots) {
        WriteDword(slot.Type);
        WriteDword(slot.RXMode);
        WriteString(slot.Port);
        for (const DWORD v : {DWORD(slot.Debloom), DWORD(slot.PrePad), DWORD(slot.RXStop), slot.TXLoBand, slot.TXHiBand,
                              slot.RXLoCfg, slot.RXHiCfg})
            WriteDword(v);
    }
    PutAscii("]");
}

void CQVN4Export::WriteText(const QString& text)
{
    Put(text);
}

// The first test that matches wins: a state group is a button group, a state button a user button.
BYTE CQVN4Export::TypeCode(const CObject& object)
{
    // IsKindOf also accepts derived classes, so a more special class must stand before its base:
    // with CUserButton ahead of CClickDelayUserButton, a click-delay button would get the plain
    // button's code. A new subclass without a row of its own is written under its base's code.
    static const std::pair<const CRuntimeClass*, BYTE> tests[] = {
        {RUNTIME_CLASS(CIRDevice), EXPTYPE_DEVICE},
        {RUNTIME_CLASS(CStateGroup), EXPTYPE_STATE_GROUP},
        {RUNTIME_CLASS(CButtonGroup), EXPTYPE_BUTTON_GROUP},
        {RUNTIME_CLASS(CStateButton), EXPTYPE_STATE_BUTTON},
        {RUNTIME_CLASS(CClickDelayUserButton), EXPTYPE_CLICK_DELAY_BUTTON},
        {RUNTIME_CLASS(CUserButton), EXPTYPE_USER_BUTTON},
        {RUNTIME_CLASS(CUserButtonArray), EXPTYPE_BUTTON_ARRAY},
        {RUNTIME_CLASS(CIRSignal), EXPTYPE_SIGNAL},
        {RUNTIME_CLASS(CTimeTrigger), EXPTYPE_TIME_TRIGGER},
        {RUNTIME_CLASS(CColor_Def), EXPTYPE_COLOR_DEF},
        {RUNTIME_CLASS(CImageCacheEntry), EXPTYPE_IMAGE_CACHE_ENTRY},
    };
    for (const auto& [runtimeClass, type] : tests) {
        if (object.IsKindOf(runtimeClass))
            return type;
    }
    throw CArchiveException(CArchiveException::badClass,
                            QStringLiteral("no export for an object of class %1")
                                .arg(QString::fromLatin1(object.GetRuntimeClass()->m_lpszClassName)));
}

// Each class writes its own body; the classes' Export operations take the stream as writable because a
// button first brings its stored rectangle up to date and a list prunes itself.
void CQVN4Export::WriteBody(BYTE type, CObject& object)
{
    // The casts rest on the type having come from TypeCode for this same object. A new type code
    // needs a row there and a case here; without the case the object would be written with an
    // empty body.
    switch (type) {
    case EXPTYPE_DEVICE:
        static_cast<CIRDevice&>(object).Export(*this);
        break;
    case EXPTYPE_STATE_GROUP:
    case EXPTYPE_BUTTON_GROUP:
        static_cast<CButtonGroup&>(object).Export(*this);
        break;
    case EXPTYPE_STATE_BUTTON:
    case EXPTYPE_CLICK_DELAY_BUTTON:
    case EXPTYPE_USER_BUTTON:
        static_cast<CUserButton&>(object).Export(*this);
        break;
    case EXPTYPE_BUTTON_ARRAY:
        static_cast<CUserButtonArray&>(object).Export(*this);
        break;
    case EXPTYPE_SIGNAL:
        static_cast<CIRSignal&>(object).Export(*this);
        break;
    case EXPTYPE_TIME_TRIGGER:
        static_cast<CTimeTrigger&>(object).Export(*this);
        break;
    case EXPTYPE_COLOR_DEF:
        static_cast<CColor_Def&>(object).Export(*this);
        break;
    case EXPTYPE_IMAGE_CACHE_ENTRY:
        static_cast<CImageCacheEntry&>(object).Export(*this);
        break;
    default:
        break;
    }
}

void CQVN4Export::WriteObject(const CObject* object)
{
    // Null is written as a complete object with index 0 and type 0, "{!0x00000000,0x00!}". Index 0
    // is free for this because numbering starts at 1.
    if (!object) {
        PutHex("{!", 0, 8);
        WriteByte(EXPTYPE_NONE);
        PutAscii("!}");
        return;
    }
    // value() gives 0 for an object not met yet, which no real index equals, so a nonzero result
    // means the object is already in the stream.
    if (const DWORD index = m_indexes.value(object)) {
        PutHex("{*", index, 8);
        PutAscii("*}");
        return;
    }
    // The type is settled before an index is taken, so an object of an unknown class throws
    // without using up a number or entering the table.
    const BYTE type = TypeCode(*object);
    if (m_nNextIndex == 0xFFFFFFFF)
        throw CArchiveException(CArchiveException::badCount, QStringLiteral("too many objects"));
    const DWORD index = m_nNextIndex++;
    // The index is recorded before the body is written. An object that leads back to itself
    // through its members then becomes a back-reference such as "{*0x00000001*}" instead of
    // recursing without end.
    m_indexes.insert(object, index);
    PutHex("{!", index, 8);
    WriteByte(type);
    WriteBody(type, *const_cast<CObject*>(object));
    PutAscii("!}");
}

void CQVN4Export::BeginImagePass(std::function<bool(int)> iconExists)
{
    m_iconExists = std::move(iconExists);
    m_aImages.clear();
    m_bImagePass = true;
}

// Hands the list over and leaves the formatter with an empty one. Dropping the predicate also
// drops whatever it captured.
QList<CExportIcon> CQVN4Export::EndImagePass()
{
    m_bImagePass = false;
    m_iconExists = nullptr;
    return std::exchange(m_aImages, {});
}

// Returns 1 when the icon is newly noted and 0 otherwise, including for calls made outside the
// image pass, for instance while object bodies are being written. The colour plays no part.
BOOL CQVN4Export::AddImageCacheEntry(int nIcon, int nSizeIndex, COLORREF)
{
    // A negative size index, taken as unsigned, is above 6 too.
    if (!m_bImagePass || unsigned(nSizeIndex) > 6 || nIcon == -1 || !m_iconExists || !m_iconExists(nIcon))
        return 0;
    const CExportIcon icon{nIcon, nSizeIndex};
    for (const CExportIcon& known : m_aImages) {
        // The ids cannot collide, because the size index stays below 100: code 12 at size 3 is
        // 1203, and code 13 starts at 1300.
        if (known.Id() == icon.Id())
            return 0;
    }
    m_aImages.append(icon);
    return 1;
}

void CQVN4Export::ForgetObjects()
{
    // m_nNextIndex is left alone, so objects written later get fresh numbers. Keeping the old
    // pointers would be wrong as well: a new object at a reused address would be taken for an old
    // one and written as a back-reference.
    m_indexes.clear();
}

void CQVN4Export::SetFile(int fd, const QString& path)
{
    m_fd = fd;
    m_strPath = path;
    // Text gathered in memory goes out at once, ahead of anything written later.
    if (m_fd >= 0)
        Flush();
}

void CQVN4Export::Flush()
{
    if (m_fd < 0 || m_buffer.isEmpty())
        return;
    // The buffer is cleared after a complete write; when WriteAll throws, its content stays.
    WriteAll(m_fd, m_buffer.constData(), m_buffer.size(), m_strPath);
    m_buffer.clear();
}

CExportSnapshot TakeExportSnapshot(const CExportModel& model)
{
    CExportSnapshot snapshot;
    CQVN4Export& ex = snapshot.stream;
    try {
        ex.WriteText(QStringLiteral("<QVN4Export"));
        ex.WriteDword(kExportStreamFormat);
        ex.WriteText(QStringLiteral(">"));
        ex.WriteDongleSlots(model.pSlots ? *model.pSlots : std::array<DONGLE_SLOT, kDongleSlotCount>{});
        for (const int value : {g_nPanelCx, g_nPanelCy, g_nPanelScaleX, g_nPanelScaleY})
            ex.WriteDword(DWORD(value));
        const QList<CIRDevice*> devices = model.pDevices ? *model.pDevices : QList<CIRDevice*>{};
        ex.WriteObArray(QList<CObject*>(devices.cbegin(), devices.cend()));
        ex.WriteObArray(model.pClickDelayButtons ? *model.pClickDelayButtons : QList<CObject*>{});
        // Links come in a second loop, after all devices and click-delay buttons have been
        // written, so a link to an object already in the stream comes out as a back-reference,
        // whichever device stands first.
        for (CIRDevice* device : devices)
            device->ExportLinks(ex);
        const CIconImages* icons = model.pIcons;
        ex.BeginImagePass(
            [icons](int nCode) { return icons && icons->IconCodeToImageIndex(nCode) < icons->GetIconCount(); });
        for (CIRDevice* device : devices)
            device->CollectExportImages(ex);
        snapshot.aImages = ex.EndImagePass();
    } catch (const CArchiveException& e) {
        // The text formatted so far stays in the stream, but a non-empty strError makes the
        // writing functions refuse the snapshot.
        snapshot.strError = QString::fromUtf8(e.what());
    }
    // Runs after a failure too, so no pointer into the model leaves this function inside the
    // snapshot.
    ex.ForgetObjects();
    return snapshot;
}

bool WriteExportSnapshot(CExportSnapshot& snapshot, const CIconImages* icons, int fd, const QString& path,
                         QString* pError)
{
    if (!snapshot.strError.isEmpty()) {
        if (pError)
            *pError = snapshot.strError;
        return false;
    }
    CQVN4Export& ex = snapshot.stream;
    try {
        // The byte-order mark is written directly and before SetFile, because SetFile sends the
        // buffered configuration text at once.
        WriteAll(fd, "\xFF\xFE", 2, path);
        ex.SetFile(fd, path);
        // The entries own the pictures while the list holds bare pointers to them; they have to
        // live until WriteObArray has gone through the list.
        std::vector<std::unique_ptr<CImageCacheEntry>> entries;
        QList<CObject*> list;
        for (const CExportIcon& icon : snapshot.aImages) {
            auto entry = std::make_unique<CImageCacheEntry>();
            entry->m_nId = icon.Id();
            if (icons)
                IconToArgbBitmap(icons->GetIcon(icon.nCode, icon.nSizeIndex), 0, &entry->m_pImage);
            list.append(entry.get());
            entries.push_back(std::move(entry));
        }
        ex.WriteObArray(list);
        ex.WriteText(QStringLiteral("</QVN4Export>"));
        // The formatter's destructor writes nothing, so without this call the last part below 4096
        // bytes, closing tag included, would be lost.
        ex.Flush();
    } catch (const CArchiveException& e) {
        if (pError)
            *pError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool WriteExportFile(CExportSnapshot& snapshot, const CIconImages* icons, const QString& path, QString* pError)
{
    QString error;
    const QByteArray native = QFile::encodeName(path);
    bool ok = false;
    if (snapshot.strError.isEmpty()) {
        // A fresh file of our own: whatever was at the name goes first (a link is removed, never followed),
        // and the exclusive creation fails rather than write into something put there meanwhile.
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        const int fd = error.isEmpty()
                           ? ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                           : -1;
        if (fd < 0 && error.isEmpty())
            error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) {
            ok = WriteExportSnapshot(snapshot, icons, fd, path, &error);
            // Some file systems report a failed write only at close, so a failure here counts as a
            // failed export. An earlier error is kept, being the first cause.
            if (::close(fd) != 0 && ok) {
                ok = false;
                error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            }
            // A partly written file is removed, so that it cannot be taken for a complete one.
            if (!ok)
                ::unlink(native.constData());
        }
    } else {
        // Nothing older is left at the name to be sent in its place.
        ::unlink(native.constData());
        error = QStringLiteral("%1: %2").arg(path, snapshot.strError);
    }
    if (!ok) {
        std::fprintf(stderr, "Export stream not written: %s\n", qPrintable(error));
        if (pError)
            *pError = error;
    }
    return ok;
}

bool WriteExportStream(CQuilvane2Dlg& dlg, const QString& path, const std::atomic_bool* pStop, QString* pError)
{
    // Stays empty when the callback did not run or found no configuration store, which is how the
    // code below tells that there is nothing to write.
    std::optional<CExportSnapshot> snapshot;
    const CIconImages* icons = nullptr;
    const bool ran = RunOnGuiThread(
        [&] {
            IConfigurationStore* store = dlg.GetConfigurationStore();
            if (!store)
                return;
            // A store of another class is still exported, but with null icons, so the image pass
            // notes none and the picture list is empty.
            const auto* config = dynamic_cast<const CConfiguration*>(store);
            icons = config ? &config->IconImages() : nullptr;
            snapshot = TakeExportSnapshot(
                CExportModel{&theApp.m_aDongleSlots, &store->GetDevices(), &store->GetClickDelayButtons(), icons});
        },
        pStop);
    if (!ran || !snapshot) {
        if (pError)
            *pError = QStringLiteral("%1: no configuration to export").arg(path);
        return false;
    }
    return WriteExportFile(*snapshot, icons, path, pError);
}
