#include "editors/ColorEntries.h"

#include "editors/DevicePropTabs.h"
#include "panels/QuilvaneButton.h"
#include "platform/ResString.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace
{
constexpr UINT IDS_TIP_SET_COLOR = 2074;
constexpr UINT IDS_TIP_CLEAR_COLOR = 2075;
constexpr UINT IDS_TIP_FILL_SWATCH = 2076;
constexpr UINT IDS_TIP_TEXT_SWATCH = 2077;
} // namespace

CColorEntries::CColorEntries(QWidget* owner, BOOL bRelayout) : QObject(owner), m_pOwner(owner), m_bRelayout(bRelayout)
{
}

void CColorEntries::AddRow(QGridLayout* grid, int row, const COLOR_ENTRY_IDS& ids, const QString& unsetText)
{
    const int entry = int(m_entries.size());
    const bool text = (ids.selector & 0xF) == CLRSEL_TEXT;
    ENTRY e{ids};
    grid->addWidget(new QLabel(text ? QStringLiteral("Text") : QStringLiteral("Fill"), m_pOwner), row, 0);
    grid->addWidget(new QLabel(unsetText, m_pOwner), row, 1);
    e.swatch = new CColorSelectBox(m_pOwner);
    e.swatch->setObjectName(QString::number(ids.swatch));
    e.swatch->setToolTip(LoadResString(text ? IDS_TIP_TEXT_SWATCH : IDS_TIP_FILL_SWATCH));
    grid->addWidget(e.swatch, row, 1);
    auto* set = new QPushButton(QStringLiteral("Set"), m_pOwner);
    set->setObjectName(QString::number(ids.set));
    set->setToolTip(LoadResString(IDS_TIP_SET_COLOR));
    set->setAutoDefault(false);
    e.clear = new QPushButton(QStringLiteral("Clear"), m_pOwner);
    e.clear->setObjectName(QString::number(ids.clear));
    e.clear->setToolTip(LoadResString(IDS_TIP_CLEAR_COLOR));
    e.clear->setAutoDefault(false);
    grid->addWidget(set, row, 2);
    grid->addWidget(e.clear, row, 3);
    connect(set, &QPushButton::clicked, this, [this, entry] { OnSet(entry); });
    connect(e.swatch, &CColorSelectBox::clicked, this, [this, entry] { OnSet(entry); });
    connect(e.clear, &QPushButton::clicked, this, [this, entry] { OnClear(entry); });
    m_entries.append(e);
}

void CColorEntries::Load(CQuilvaneButton* object)
{
    m_pObject = object;
    for (ENTRY& e : m_entries)
        e.set = object->GetColor(e.ids.selector, &e.color) == 1;
}

void CColorEntries::Refresh()
{
    for (ENTRY& e : m_entries) {
        e.clear->setEnabled(e.set);
        e.swatch->SetColor(e.color);
        e.swatch->setVisible(e.set);
    }
}

void CColorEntries::Apply(int entry)
{
    const ENTRY& e = m_entries.at(entry);
    m_pObject->SetColor(e.ids.selector, e.set ? &e.color : nullptr);
    m_pObject->RefreshView(m_bRelayout);
    Refresh();
}

// A chooser closed without a choice changes nothing.
void CColorEntries::OnSet(int entry)
{
    ENTRY& e = m_entries[entry];
    e.swatch->SetColor(e.color);
    if (!m_pObject || !e.swatch->SelectColor())
        return;
    e.color = e.swatch->m_crColor;
    e.set = true;
    Apply(entry);
}

void CColorEntries::OnClear(int entry)
{
    if (!m_pObject)
        return;
    m_entries[entry].set = false;
    Apply(entry);
}
