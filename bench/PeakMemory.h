#pragma once
// Peak resident memory of the benchmark process, from the kernel's own counters, reported as benchmark
// counters.
#include <QFile>
#include <benchmark/benchmark.h>

#include <malloc.h>

// The process's resident memory field of /proc/self/status ("VmRSS:", "VmHWM:"), in MB.
inline double StatusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The peak resident size starts again from what the process holds now, so each benchmark reports its own.
inline void ResetPeakRss()
{
    malloc_trim(0); // what earlier benchmarks freed goes back to the system first
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

inline void ReportPeakRss(benchmark::State& state, double startMb)
{
    const double peak = StatusMb("VmHWM:");
    state.counters["peak_rss_MB"] = peak;
    state.counters["peak_rss_growth_MB"] = peak - startMb;
}
