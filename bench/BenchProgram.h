#pragma once
// What the benchmarks of the program's windows and files share: a QApplication on the offscreen platform
// (unless the environment names another) and a temporary folder for the program's data and settings.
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
