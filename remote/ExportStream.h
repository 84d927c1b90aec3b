#pragma once
// The export stream: the whole configuration as text for the satellite computers, in UTF-16LE after the
// byte-order mark FF FE. Every number is a fixed-width lower-case hexadecimal field, every object carries an
// index and a type code the first time, and later mentions are back-references to that index. After the
// configuration come the pictures of the icons in use, as base64 PNGs.
//
// The devices and buttons belong to the user-interface thread, so the stream is written in two passes: the
// configuration text (the model pass) is formatted in memory on that thread, with the icons it uses noted;
// the satellite send thread then encodes the pictures and writes the file, taking icons under the icon
// images' own lock. Nothing reads the stream back.
#include "drivers/DongleSlot.h"
#include "drivers/ExportWriter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <atomic>
#include <functional>

class CIconImages;
class CIRDevice;
class CQuilvane2Dlg;

// The file's name in the data folder; the satellite send deletes it after sending.
inline const QString kExportStreamName = QStringLiteral("\\QVN4ExportStream.cfgt");
QString ExportStreamPath();

constexpr DWORD kExportStreamFormat = 6;

// Array kinds.
enum : BYTE {
    EXPARRAY_OBARRAY = 0,
    EXPARRAY_BYTEARRAY = 1,
    EXPARRAY_WORDARRAY = 2,
    EXPARRAY_RECT = 3,
    EXPARRAY_DONGLE_SLOTS = 4,
};

// Object type codes.
enum : BYTE {
    EXPTYPE_NONE = 0,
    EXPTYPE_DEVICE = 1,
    EXPTYPE_STATE_GROUP = 2,
    EXPTYPE_BUTTON_GROUP = 3,
    EXPTYPE_STATE_BUTTON = 4,
    EXPTYPE_CLICK_DELAY_BUTTON = 5,
    EXPTYPE_USER_BUTTON = 6,
    EXPTYPE_BUTTON_ARRAY = 7,
    EXPTYPE_SIGNAL = 8,
    EXPTYPE_TIME_TRIGGER = 9,
    EXPTYPE_COLOR_DEF = 10,
    EXPTYPE_IMAGE_CACHE_ENTRY = 11,
};

// An icon whose picture the stream carries.
struct CExportIcon {
    int nCode = -1;
    int nSizeIndex = 0;
    int Id() const { return nCode * 100 + nSizeIndex; }
    bool operator==(const CExportIcon&) const = default;
};

// The formatter. Text goes into a buffer that is written to the file given by SetFile whenever it holds 4096
// bytes or more; without a file it stays in memory (the model pass). A class outside the tables, or a write
// that fails, throws CArchiveException.
class CQVN4Export : public IExportWriter
{
public:
    CQVN4Export() = default;
    CQVN4Export(const CQVN4Export&) = delete;
    CQVN4Export& operator=(const CQVN4Export&) = delete;
    CQVN4Export(CQVN4Export&&) = default;
    CQVN4Export& operator=(CQVN4Export&&) = default;
    ~CQVN4Export() = default;

    bool IsStoring() const override { return true; }
    void WriteByte(BYTE value) override;
    void WriteWord(WORD value) override;
    void WriteDword(DWORD value) override;
    void WriteInt64(qint64 value) override;
    // The characters as they are between quotation marks: nothing is escaped.
    void WriteString(const QString& text) override;
    void WriteByteArray(const QByteArray& bytes) override;
    void WriteWordArray(const QList<quint16>& words) override;
    // Top, left, bottom, right.
    void WriteRect(const RECT& rect) override;
    void WriteObject(const CObject* object) override;
    void WriteObArray(const QList<CObject*>& objects) override;
    void WriteDongleSlots(const std::array<DONGLE_SLOT, kDongleSlotCount>& aSlots);
    // The characters alone, without a separator: the opening and closing tags.
    void WriteText(const QString& text);

    // The image pass: while it runs, AddImageCacheEntry notes each icon id (code * 100 + size index) once,
    // refusing a size index above 6, code -1, a code for which iconExists is false, and an id already noted.
    void BeginImagePass(std::function<bool(int nCode)> iconExists);
    QList<CExportIcon> EndImagePass();
    BOOL AddImageCacheEntry(int nIcon, int nSizeIndex, COLORREF colour) override;

    // Ends the model pass: the objects met so far are forgotten (the model may change or go once the
    // user-interface thread moves on), while their indexes stay taken.
    void ForgetObjects();
    // Writes what the buffer holds to fd and sends every later item there; -1 keeps the text in memory.
    // path names the file in error messages.
    void SetFile(int fd, const QString& path);
    void Flush();
    const QByteArray& Buffer() const { return m_buffer; }

private:
    void Put(QStringView text);
    void PutAscii(const char* text);
    void PutHex(const char* prefix, quint64 value, int digits);
    void OpenArray(BYTE kind, qsizetype count);
    static BYTE TypeCode(const CObject& object);
    void WriteBody(BYTE type, CObject& object);

    QByteArray m_buffer;
    QHash<const CObject*, DWORD> m_indexes;
    DWORD m_nNextIndex = 1;
    bool m_bImagePass = false;
    std::function<bool(int)> m_iconExists;
    QList<CExportIcon> m_aImages;
    int m_fd = -1;
    QString m_strPath;
};

// What the stream is made of, read on the user-interface thread.
struct CExportModel {
    const std::array<DONGLE_SLOT, kDongleSlotCount>* pSlots = nullptr;
    const QList<CIRDevice*>* pDevices = nullptr;
    const QList<CObject*>* pClickDelayButtons = nullptr;
    const CIconImages* pIcons = nullptr; // null: no icon is taken
};

// The model pass, on the user-interface thread: the text up to the image list and the icons it uses.
struct CExportSnapshot {
    CQVN4Export stream;
    QList<CExportIcon> aImages;
    QString strError; // empty when the pass went through
};
CExportSnapshot TakeExportSnapshot(const CExportModel& model);

// The file pass, on any thread: the byte-order mark, the snapshot, the pictures of its icons (taken from
// icons, which may be null) and the closing tag, written to the open file fd. False, with the reason in
// *pError, when a write failed.
bool WriteExportSnapshot(CExportSnapshot& snapshot, const CIconImages* icons, int fd, const QString& path,
                         QString* pError);

// Creates the file at path (never through a symbolic link, readable by the user only; an existing file is
// truncated) and writes the snapshot into it. False, with nothing left at path and the reason on stderr and
// in *pError, when the file could not be created or written; the caller then sends nothing.
bool WriteExportFile(CExportSnapshot& snapshot, const CIconImages* icons, const QString& path,
                     QString* pError = nullptr);

// The satellite send's entry point, on its own thread: the model pass of the main window's configuration
// on the user-interface thread, then the file at path. False when the stop flag ended the wait, the model
// pass failed or the file could not be written.
bool WriteExportStream(CQuilvane2Dlg& dlg, const QString& path, const std::atomic_bool* pStop = nullptr,
                       QString* pError = nullptr);
