// The best-fit label font of one button of 60 x 30 pixels (CUserButton::UpdateLabelLayout with the main
// window's 24 label fonts): a short label, a long one and one of 1,000,000 characters, each a label not
// fitted before (BM_LabelFit) and the same label fitted again (BM_LabelRefit). Target: the million-character
// label costs no more than a label the size of what the button can show.
#include "BenchProgram.h"
#include "panels/ButtonFonts.h"
#include "panels/UserButton.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace
{

QString Words(qsizetype length)
{
    const QString word = QStringLiteral("Channel ");
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += word;
    text.truncate(length);
    return text;
}

struct FitBench {
    QList<QFont> fonts = MakeButtonFonts(QApplication::font());
    CUserButton button;

    FitBench()
    {
        g_pButtonFonts = &fonts;
        button.m_rcWindow = RECT{0, 0, 60, 30};
    }
    ~FitBench() { g_pButtonFonts = nullptr; }
    FitBench(const FitBench&) = delete;
    FitBench& operator=(const FitBench&) = delete;
};

// A number in front makes every label new to the measures, as the labels of a loading configuration are.
void BM_LabelFit(benchmark::State& state)
{
    FitBench bench;
    const QString tail = Words(state.range(0));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString label = QString::number(++n) + tail;
        state.ResumeTiming();
        bench.button.UpdateLabelLayout(label, -1, 1);
        benchmark::DoNotOptimize(bench.button.FontUsed());
    }
}
BENCHMARK(BM_LabelFit)->Arg(5)->Arg(200)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_LabelRefit(benchmark::State& state)
{
    FitBench bench;
    const QString label = Words(state.range(0));
    for (auto _ : state) {
        bench.button.UpdateLabelLayout(label, -1, 1);
        benchmark::DoNotOptimize(bench.button.FontUsed());
    }
}
BENCHMARK(BM_LabelRefit)->Arg(5)->Arg(200)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    CBenchProgram program(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
