#pragma once
// What the benchmarks of the program's windows and files share: a QApplication on the offscreen platform
// (unless the environment names another) and a temporary folder for the program's data and settings.
#include "app/AppGlobals.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

class CBenchProgram
{
public:
    CBenchProgram(int& argc, char** argv) : m_app(Offscreen(argc), argv)
    {
        benchmark::Initialize(&argc, argv);
        qputenv("QVN4_REGISTRY", m_dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    }
    QString DataFolder() const { return m_dir.path(); }

private:
    static int& Offscreen(int& argc)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }

    QApplication m_app;
    QTemporaryDir m_dir;
};

// main() of the benchmarks that write and read the configuration file, kept in the temporary folder.
inline int RunConfigFileBenchmarks(int argc, char** argv)
{
    CBenchProgram program(argc, argv);
    g_strDataFolder = program.DataFolder();
    g_strConfigFile = QStringLiteral("\\Quilvane.cfg");
    g_bNoSave = false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
