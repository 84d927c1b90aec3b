/*
 * Times storing and loading an object archive in memory, with an array of 10,000 small objects.
 * Both benchmarks build the same Panel and store it through Stored; the load benchmark does so
 * once, outside the timed loop, and then reads those bytes again in each round.
 */
#include "platform/Archive.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// About the size of a button: a few numbers, a label and a reference back to its panel.
class CBenchItem : public CObject
{
    DECLARE_SERIAL(CBenchItem)
public:
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_dwStyle << m_strLabel << m_nSize;
            ar.WriteObject(m_pParent);
        } else {
            // Must read the fields in the order the storing branch writes them.
            ar >> m_dwStyle >> m_strLabel >> m_nSize;
            m_pParent = ar.ReadObject(nullptr);
        }
    }
    DWORD m_dwStyle = 0x40;
    QString m_strLabel;
    LONG m_nSize = -1;
    CObject* m_pParent = nullptr;
};

IMPLEMENT_SERIAL(CBenchItem, CObject, kCurrentSchema)

constexpr int kItems = 10000;

struct Panel {
    Panel()
    {
        CRuntimeClass::Register(RUNTIME_CLASS(CBenchItem));
        for (int i = 0; i < kItems; ++i) {
            auto& item = items.emplace_back(std::make_unique<CBenchItem>());
            item->m_strLabel = QStringLiteral("Button %1").arg(i);
            // Each item refers to the array that is still being stored, so the archive meets a
            // cycle on every item.
            item->m_pParent = &array;
            array.m_items.append(item.get());
        }
    }
    CObArray array;
    // Owns the items; the array holds bare pointers to them.
    std::vector<std::unique_ptr<CBenchItem>> items;
};

QByteArray Stored(const CObject* root)
{
    CArchive out;
    out.WriteObject(root);
    return out.Bytes();
}

void BM_ArchiveStore(benchmark::State& state)
{
    const Panel panel;
    for (auto _ : state)
        benchmark::DoNotOptimize(Stored(&panel.array));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ArchiveStore);

void BM_ArchiveLoad(benchmark::State& state)
{
    const Panel panel;
    const QByteArray bytes = Stored(&panel.array);
    for (auto _ : state) {
        CArchive in(bytes);
        benchmark::DoNotOptimize(in.ReadObject(nullptr));
        // Freed inside the timed loop, so the measured time includes it and memory doesn't grow
        // from round to round.
        in.DeleteLoadedObjects();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ArchiveLoad);

} // namespace
