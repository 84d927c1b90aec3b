/*
 * Builds colour rows and ties them to the colours of a button object. AddRow records an entry for
 * each row, Load fills the entries from the object, and Refresh shows them; since Load covers the
 * entries present and leaves the controls alone, rows are added before it and Refresh comes after.
 * A click changes the entry first, then Apply passes it to the object. The two free functions hold
 * no state and also serve the device colour page.
 */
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

COLOR_ROW AddColorRow(QWidget* owner, QGridLayout* grid, int row, const COLOR_ENTRY_IDS& ids, const QString& unsetText,
                      const std::function<void()>& onSet, const std::function<void()>& onClear)
{
    // The low four bits of a selector tell text from fill; the device page puts its colour group
    // in the bits above.
    const bool text = (ids.selector & 0xF) == CLRSEL_TEXT;
    COLOR_ROW controls;
    grid->addWidget(new QLabel(text ? QStringLiteral("Text") : QStringLiteral("Fill"), owner), row, 0);
    // The swatch hides while unset, uncovering the text behind it.
    grid->addWidget(new QLabel(unsetText, owner), row, 1);
    controls.swatch = new CColorSelectBox(owner);
    controls.swatch->setObjectName(QString::number(ids.swatch));
    controls.swatch->setToolTip(LoadResString(text ? IDS_TIP_TEXT_SWATCH : IDS_TIP_FILL_SWATCH));
    // Shares the label's cell and lies over it, being the later sibling.
    grid->addWidget(controls.swatch, row, 1);
    controls.set = new QPushButton(QStringLiteral("Set"), owner);
    controls.set->setObjectName(QString::number(ids.set));
    controls.set->setToolTip(LoadResString(IDS_TIP_SET_COLOR));
    controls.clear = new QPushButton(QStringLiteral("Clear"), owner);
    controls.clear->setObjectName(QString::number(ids.clear));
    controls.clear->setToolTip(LoadResString(IDS_TIP_CLEAR_COLOR));
    grid->addWidget(controls.set, row, 2);
    grid->addWidget(controls.clear, row, 3);
    QObject::connect(controls.set, &QPushButton::clicked, owner, onSet);
    QObject::connect(controls.swatch, &CColorSelectBox::clicked, owner, onSet);
    QObject::connect(controls.clear, &QPushButton::clicked, owner, onClear);
    return controls;
}

void ShowColorRow(const COLOR_ROW& controls, bool bSet, COLORREF color)
{
    controls.clear->setEnabled(bSet);
    controls.swatch->SetColor(color);
    controls.swatch->setVisible(bSet);
}

CColorEntries::CColorEntries(QWidget* owner, BOOL bRelayout) : QObject(owner), m_pOwner(owner), m_bRelayout(bRelayout)
{
}

void CColorEntries::AddRow(QGridLayout* grid, int row, const COLOR_ENTRY_IDS& ids, const QString& unsetText)
{
    // The callbacks capture the entry's number, not its address, as a growing list may move its
    // entries.
    const int entry = int(m_entries.size());
    ENTRY e{ids};
    e.controls = AddColorRow(
        m_pOwner, grid, row, ids, unsetText, [this, entry] { OnSet(entry); }, [this, entry] { OnClear(entry); });
    // Otherwise Enter could press one of these in a dialog.
    e.controls.set->setAutoDefault(false);
    e.controls.clear->setAutoDefault(false);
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
    for (const ENTRY& e : m_entries)
        ShowColorRow(e.controls, e.set, e.color);
}

void CColorEntries::Apply(int entry)
{
    const ENTRY& e = m_entries.at(entry);
    // A null colour takes the object's own away.
    m_pObject->SetColor(e.ids.selector, e.set ? &e.color : nullptr);
    m_pObject->RefreshView(m_bRelayout);
    Refresh();
}

// A chooser closed without a choice changes nothing.
void CColorEntries::OnSet(int entry)
{
    ENTRY& e = m_entries[entry];
    // The chooser opens at the swatch's colour, so that is set first.
    e.controls.swatch->SetColor(e.color);
    if (!m_pObject || !e.controls.swatch->SelectColor())
        return;
    e.color = e.controls.swatch->m_crColor;
    e.set = true;
    Apply(entry);
}

void CColorEntries::OnClear(int entry)
{
    if (!m_pObject)
        return;
    // The colour itself is kept, so the next Set starts from it.
    m_entries[entry].set = false;
    Apply(entry);
}
