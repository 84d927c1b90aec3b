/*
 * Saves six environment variables, clears them and points four of them into the temporary folder;
 * the destructor puts each one back. Tests fill the folder through Write. The environment belongs
 * to the whole process, so nested objects must end in reverse order of creation.
 */
#pragma once
// A desktop of the test's own: the XDG folders point into a temporary folder for the object's life (data,
// sys, config and etc below it), and the desktop's name and the user's browser ($BROWSER) are unset.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

class CScopedXdgDesktop
{
public:
    CScopedXdgDesktop()
    {
        for (const char* name : kVariables) {
            // The separate flag tells an unset variable from an empty one, so the destructor
            // restores either state exactly.
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        qputenv("XDG_DATA_HOME", Path("data").toUtf8());
        qputenv("XDG_DATA_DIRS", Path("sys").toUtf8());
        qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path("etc").toUtf8());
    }
    ~CScopedXdgDesktop()
    {
        for (const Saved& saved : m_saved) {
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    // A copy would restore the variables a second time, possibly too early.
    CScopedXdgDesktop(const CScopedXdgDesktop&) = delete;
    CScopedXdgDesktop& operator=(const CScopedXdgDesktop&) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }
    void Write(const QString& relative, const QString& content, bool executable = false) const
    {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        // A fatal assertion leaves only this function; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        file.write(content.toUtf8());
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
    }

private:
    static constexpr const char* kVariables[] = {"XDG_DATA_HOME",   "XDG_DATA_DIRS",       "XDG_CONFIG_HOME",
                                                 "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "BROWSER"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
};
