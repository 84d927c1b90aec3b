#pragma once
// A fresh application object with journaling fakes of everything its start-up drives (desktop shell, main
// window, keystroke engine, event log, wait box, drivers) and its files in a temporary folder: settings,
// data, the user's data home and a private runtime folder. Each fake writes what happens to it into one
// journal, so tests read the order of events.
#include "app/AppShell.h"
#include "app/Quilvane2App.h"
#include "app/WaitBoxView.h"
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "platform/EventLog.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

struct BoxShown {
    QString text;
    QString caption;
    MsgIcon icon;
    int autoCloseMs;
};

class CFakeShell : public IAppShell
{
public:
    explicit CFakeShell(QStringList* journal) : m_journal(journal) {}
    void MessageBox(const QString& text, const QString& caption, MsgIcon icon, int autoCloseMs) override
    {
        boxes.append({text, caption, icon, autoCloseMs});
        m_journal->append(QStringLiteral("box ") + caption);
    }
    QString PickConfigFile(const QString& dataFolder) override
    {
        m_journal->append(QStringLiteral("pick in ") + dataFolder);
        if (onPick)
            onPick();
        return pickAnswer;
    }
    void Beep() override { m_journal->append(QStringLiteral("beep")); }
    bool StartProcess(const QString& program, const QStringList& arguments) override
    {
        m_journal->append(QStringLiteral("start ") + (QStringList(program) + arguments).join('|'));
        if (onStart)
            onStart();
        return true;
    }
    bool ReplaceProcess(const QString& program, const QStringList& arguments) override
    {
        m_journal->append(QStringLiteral("replace ") + (QStringList(program) + arguments).join('|'));
        if (onStart)
            onStart();
        return replaces;
    }

    QList<BoxShown> boxes;
    bool replaces = true;         // false: the process cannot be replaced
    QString pickAnswer;           // what the file prompt gives: a path, or empty for Cancel
    std::function<void()> onPick; // what happens while the file prompt is open
    std::function<void()> onStart;

private:
    QStringList* m_journal;
};

class CFakeMainWindow : public IMainWindow
{
public:
    CFakeMainWindow(QStringList* journal, std::function<void()> whileRunning)
        : m_journal(journal), m_whileRunning(std::move(whileRunning))
    {
    }
    ~CFakeMainWindow() override { m_journal->append(QStringLiteral("destroy main window object")); }
    void DoModal() override
    {
        m_journal->append(QStringLiteral("run main window"));
        if (m_whileRunning)
            m_whileRunning();
    }
    void Restore() override { m_journal->append(QStringLiteral("restore")); }
    void DestroyWindow() override { m_journal->append(QStringLiteral("destroy main window")); }
    void EndSession() override { m_journal->append(QStringLiteral("end session")); }

private:
    QStringList* m_journal;
    std::function<void()> m_whileRunning;
};

class CFakeKeyEngine : public IKeyEngine
{
public:
    CFakeKeyEngine(QStringList* journal, std::function<QString()> state) : m_journal(journal), m_state(state) {}
    void Init(CDynamicLibrary* pKeyRecordLib) override
    {
        m_journal->append(QStringLiteral("key engine init with ") +
                          (pKeyRecordLib ? QStringLiteral("library") : QStringLiteral("none")));
    }
    void Stop() override { m_journal->append(QStringLiteral("key engine stop; ") + m_state()); }

private:
    QStringList* m_journal;
    std::function<QString()> m_state;
};

class CJournalEventLog : public CEventLog
{
public:
    explicit CJournalEventLog(QStringList* journal) : m_journal(journal) {}
    void Report(WORD category, DWORD eventId, const QString& text) const override
    {
        if (IsRegistered())
            m_journal->append(QStringLiteral("event %1 0x%2 '%3'").arg(category).arg(eventId, 0, 16).arg(text));
    }

private:
    QStringList* m_journal;
};

class CJournalWaitBox : public IWaitBoxView
{
public:
    explicit CJournalWaitBox(QStringList* journal) : m_journal(journal)
    {
        m_journal->append(QStringLiteral("wait box open"));
    }
    ~CJournalWaitBox() override { m_journal->append(QStringLiteral("wait box closed")); }
    void SetText(const QString& text) override { m_journal->append(QStringLiteral("wait text ") + text); }
    void BringToFront() override {}

private:
    QStringList* m_journal;
};

// A driver whose open gives a chosen status.
class CFakeDriver : public CBase_IO
{
public:
    CFakeDriver(QStringList* journal, DWORD type, DWORD openStatus, std::function<QString()> state)
        : m_journal(journal), m_type(type), m_openStatus(openStatus), m_state(state)
    {
    }
    ~CFakeDriver() override { m_journal->append(QStringLiteral("delete driver %1").arg(m_type)); }
    DWORD Open(DONGLE_SLOT* pSlot) override
    {
        m_journal->append(QStringLiteral("open driver %1 on port %2").arg(m_type).arg(pSlot->Port));
        return m_openStatus;
    }
    DWORD Close() override
    {
        m_journal->append(QStringLiteral("close driver %1; ").arg(m_type) + m_state());
        return 0;
    }

private:
    QStringList* m_journal;
    DWORD m_type;
    DWORD m_openStatus;
    std::function<QString()> m_state;
};

class CAppHarness
{
public:
    CAppHarness();
    ~CAppHarness();

    // InitInstance with the program at programFolder (an empty temporary folder unless given).
    BOOL Start(const QStringList& arguments);
    // Drivers from now on open with these statuses by type; a type not listed has no driver.
    void SetDriverStatuses(QMap<DWORD, DWORD> statuses);
    // What has been freed and released so far, as the fakes report it at their moment.
    QString State() const;
    // The settings file's path, the data folder, the user's data home, the runtime folder.
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    CRegistryKey Registry() const;

    QStringList journal;
    CQuilvane2App app;
    CFakeShell* shell = nullptr;
    QString programFolder;
    std::function<void()> whileRunning; // what the main window does while it runs

private:
    QTemporaryDir m_dir;
    QMap<DWORD, DWORD> m_driverStatuses;
};
