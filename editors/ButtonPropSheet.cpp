/*
 * Shows the properties of a button, group or state group in a sheet with one page per property,
 * and changes the object directly. SheetPagesFor chooses the pages, PageStatus words what each one
 * shows, and a page's Set button runs the matching editor and then reads the object again. OpenFor
 * builds the sheet, runs it in a local event loop and returns after CloseSheet has ended that
 * loop, so a sheet object serves one opening. g_pRunningSheet names the open sheet for the
 * registered callbacks, and a listener closes it when its object goes.
 */
#include "editors/ButtonPropSheet.h"

#include "app/AppGlobals.h"
#include "app/ClickSink.h"
#include "app/HotkeyText.h"
#include "app/KeyboardUse.h"
#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "app/TitleFit.h"
#include "app/WindowFrame.h"
#include "editors/ButtonListEditor.h"
#include "editors/ButtonListRules.h"
#include "editors/DialogRules.h"
#include "editors/TimeSchedDialog.h"
#include "panels/ButtonCommands.h"
#include "panels/ButtonGroup.h"
#include "panels/ClickableHandle.h"
#include "panels/DialogUnits.h"
#include "panels/IRDevice.h"
#include "panels/MainWindowMessages.h"
#include "panels/PanelHost.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "panels/UserButtonArray.h"
#include "platform/MessageLayer.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>
#include <array>

namespace
{
constexpr UINT IDS_TIP_ACTIVATORS = 2021;
constexpr UINT IDS_BUTTON = 2120;
constexpr UINT IDS_BUTTONGROUP_TIP = 2124;
constexpr UINT IDS_DEFINED = 2201;
constexpr UINT IDS_AND_ENABLED = 2202;
constexpr UINT IDS_BUT_DISABLED = 2203;
constexpr UINT IDS_NOT_DEFINED = 2204;
constexpr UINT IDS_COMMAND_DEFINED = 2264;
constexpr UINT IDS_COMMAND_NOT_DEFINED = 2265;
constexpr UINT IDS_NOT_COMPLETE = 2266;
constexpr UINT IDS_MACRO_NOT_DEFINED = 2267;
constexpr UINT IDS_MACRO_DEFINED = 2268;
constexpr UINT IDS_RUN_DEFINED = 2269;
constexpr UINT IDS_STATEGROUP = 2270;
constexpr UINT IDS_BUTTONGROUP = 2271;
constexpr UINT IDS_PROPERTIES = 2272;
constexpr int kSmallIcon = 16; // SM_CXSMICON
constexpr int kIconGap = 2;
constexpr int kMaxTipChars = 79;
constexpr int kGuidanceSheet = 4;
// The width of the sheet's column of pages, in dialog units.
constexpr int kSheetWidthUnits = 160;

// A one-line text, centred in a sunken frame, that takes the width it is given: the sheet keeps its size whatever
// it shows, and a text longer than the room ends in an ellipsis. The texts it is told to show whole get the
// room they need.
class CSheetText : public QLabel
{
public:
    explicit CSheetText(const QString& text, QWidget* parent, const QStringList& whole = {}) : QLabel(text, parent)
    {
        // Ignoring the horizontal hint keeps a long text from widening the sheet.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAlignment(Qt::AlignCenter);
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        int widest = 0;
        for (const QString& shown : whole)
            widest = std::max(widest, fontMetrics().horizontalAdvance(shown));
        // width() less the width of contentsRect() is what the frame takes on both sides, so the
        // widest text fits inside it.
        if (widest > 0)
            setMinimumWidth(widest + width() - contentsRect().width());
    }
    // Reports no width of its own; only the minimum set in the constructor reserves room.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect room = contentsRect();
        if (fontMetrics().horizontalAdvance(text()) <= room.width()) {
            QLabel::paintEvent(event);
            return;
        }
        // A text too long for the room bypasses QLabel's painting, so the frame has to be drawn
        // here as well.
        QPainter painter(this);
        drawFrame(&painter);
        painter.drawText(room, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

struct PAGE_TEMPLATE {
    UINT templateId;
    const char* title; // the frame's title; empty for the action's sub-pages
    int setId;         // 0: no Set button
    int statusId;
    UINT tipId; // 0: no tips
};

// The page's enum value is the index, so the rows must stand in the order of PropPage. A row out
// of place would give a page another page's ids and tip.
const PAGE_TEMPLATE& TemplateOf(PropPage page)
{
    static const std::array<PAGE_TEMPLATE, 14> table = {{
        {125, "Appearance", 1125, 1139, 2025},
        {117, "Button Action", 0, 0, 2031},
        {118, "", 1117, 1137, 2023},
        {119, "", 1118, 1140, 2026},
        {166, "", 1227, 1226, 0},
        {169, "", 1233, 1232, 0},
        {120, "Activators", 1119, 1134, IDS_TIP_ACTIVATORS},
        {121, "StateGroup Clustering", 1121, 1136, 2022},
        {123, "Command", 1123, 1137, 2023},
        {124, "Key Trigger", 1124, 1138, 2024},
        {185, "State Shift Delay", 1250, 1249, 2342},
        {127, "Time Trigger", 1128, 1144, 2030},
        {128, "Tracker", 1126, 1142, 2028},
        {129, "Listen Trigger", 1127, 1143, 2029},
    }};
    return table[size_t(page)];
}

// The combo box stores the row number of an entry here, not its action, and ActionRow turns it
// back.
const std::array<ACTION_ROW, 6> kActionRows = {{
    {ACTION_NONE, 2353},
    {ACTION_SEND, 2354},
    {ACTION_SEND_HOLD, 2358},
    {ACTION_MACRO, 2355},
    {ACTION_RUN, 2356},
    {ACTION_KEYBOARD, 2357},
}};
// The index of ACTION_SEND_HOLD above; it has to follow when the rows are reordered.
constexpr int kHoldRow = 2;

PAGE_STATUS Defined(bool bDefined, UINT yes = IDS_DEFINED, UINT no = IDS_NOT_DEFINED)
{
    return {LoadResString(bDefined ? yes : no), bDefined};
}

// A signal's description when it has one; the fallback text when it is defined without one.
PAGE_STATUS Described(bool bDefined, const QString& description, UINT unnamed, UINT undefined)
{
    if (!bDefined)
        return {LoadResString(undefined), false};
    return {description.isEmpty() ? LoadResString(unnamed) : description, true};
}

// The action has two parts, a program and keys. Both present count as defined, one alone as not
// complete but still highlighted, and none as not defined. With another action selected the parts
// do not count at all.
PAGE_STATUS KeyboardStatus(const CUserButton& button)
{
    if (button.m_nAction != ACTION_KEYBOARD)
        return Defined(false);
    const int parts = int(!button.m_keyAction.m_strProgram.isEmpty()) + int(!button.m_keyAction.m_adwKeys.isEmpty());
    if (parts == 2)
        return {QStringLiteral(" ") + LoadResString(IDS_DEFINED), true};
    return parts == 1 ? PAGE_STATUS{LoadResString(IDS_NOT_COMPLETE), true} : Defined(false);
}

QString TimeStatusText(bool bArmed)
{
    return LoadResString(IDS_DEFINED) + QStringLiteral(" ") +
           LoadResString(bArmed ? IDS_AND_ENABLED : IDS_BUT_DISABLED);
}

// A trigger that is defined but not armed is still highlighted; only its text differs.
PAGE_STATUS TimeStatus(const CTimeTrigger& trigger)
{
    if (!trigger.IsDefined())
        return Defined(false);
    return {TimeStatusText(trigger.IsArmed()), true};
}

// The statuses in the sheet's own words, which show whole (an object's description may end in an ellipsis).
QStringList OwnStatusTexts()
{
    // CSheetText takes the widest of these as its minimum width, so a new fixed status text has to
    // be added here to be sure of showing whole.
    QStringList texts{TimeStatusText(true), TimeStatusText(false)};
    for (UINT id : {IDS_DEFINED, IDS_NOT_DEFINED, IDS_COMMAND_DEFINED, IDS_COMMAND_NOT_DEFINED, IDS_NOT_COMPLETE,
                    IDS_MACRO_NOT_DEFINED, IDS_MACRO_DEFINED, IDS_RUN_DEFINED})
        texts.append(LoadResString(id));
    return texts;
}

PAGE_STATUS ButtonStatus(PropPage page, CUserButton& button)
{
    QString description;
    switch (page) {
    case PropPage::ActionQVN: {
        const bool bDefined = button.GetSignalDescription(description, 0);
        return Described(bDefined, description, IDS_COMMAND_DEFINED, IDS_COMMAND_NOT_DEFINED);
    }
    case PropPage::ActionMacro:
        return Defined(button.m_macroSteps.GetSize() > 0, IDS_MACRO_DEFINED, IDS_MACRO_NOT_DEFINED);
    case PropPage::ActionRun:
        // The keyboard action uses the same program text, so a program alone does not prove a run
        // action; the action number has to match too.
        if (button.m_nAction == ACTION_RUN && !button.m_keyAction.m_strProgram.isEmpty())
            return {QStringLiteral(" ") + LoadResString(IDS_RUN_DEFINED), true};
        return Defined(false);
    case PropPage::ActionKeybd:
        return KeyboardStatus(button);
    case PropPage::Key:
        if (!button.m_dwKeyTrigger)
            return Defined(false);
        return {FormatHotkeyText(button.m_dwKeyTrigger), true};
    case PropPage::Time:
        return TimeStatus(button.m_timeTrigger);
    case PropPage::Trig: {
        const bool bDefined = button.GetIrTriggerDescription(description);
        return Described(bDefined, description, IDS_DEFINED, IDS_NOT_DEFINED);
    }
    default:
        return Defined(false);
    }
}

// The object's command that edits the page's property (with the page's direction); 0 for the pages whose
// editor the page runs itself.
UINT CommandOf(PropPage page)
{
    switch (page) {
    case PropPage::ActionQVN:
    case PropPage::QVN:
        return ID_EDIT_COMMAND;
    case PropPage::ActionMacro:
        return ID_EDIT_MACRO;
    case PropPage::Key:
        return ID_EDIT_KEY_TRIGGER;
    case PropPage::Time:
        return ID_EDIT_TIME_TRIGGER;
    case PropPage::Track:
        return ID_EDIT_TRACKER;
    case PropPage::Trig:
        return ID_EDIT_TRIGGER;
    default:
        return 0;
    }
}

QString SheetCaption(UINT kind)
{
    return LoadResString(kind) + QStringLiteral(" ") + LoadResString(IDS_PROPERTIES);
}

// One width for every kind of object, which shows the longest of the captions whole.
int SheetWidth(const QFont& font)
{
    int width = DialogUnitsToPixels(QSize(kSheetWidthUnits, 0), font).width();
    for (UINT kind : {IDS_STATEGROUP, IDS_BUTTONGROUP, IDS_BUTTON})
        width = std::max(width, TitleBarWidth(font, SheetCaption(kind)));
    return width;
}

QWidget* MainWindow()
{
    return g_pMainDlg ? g_pMainDlg->GetWindow() : nullptr;
}

// The sheet whose event loop is running, or null. RunSheet sets it; Finish and the destructor
// clear it, each only if it still names that sheet.
CPropSheetMain* g_pRunningSheet = nullptr;

// Receives the sheet's numbered messages (the main window finds it as the sheet's first target child).
class CSheetMessages : public CMessageTarget
{
public:
    explicit CSheetMessages(CPropSheetMain* sheet) : CMessageTarget(sheet), m_sheet(*sheet) {}
    LRESULT OnMessage(UINT message, WPARAM, LPARAM) override
    {
        // Other messages are ignored and also answered with 0.
        if (message == UM_REFRESH_PROPERTIES)
            m_sheet.OnRefreshProperties();
        return 0;
    }

private:
    CPropSheetMain& m_sheet;
};
} // namespace

// Works in two stages: properties that do not need a CUserButton are answered in the switch, and
// the rest go to ButtonStatus. An object that is neither clickable nor a CUserButton where one is
// needed reads as not defined.
PAGE_STATUS PageStatus(PropPage page, CObject* object, int direction)
{
    CQuilvaneButton* clickable = AsClickable(object);
    if (!clickable)
        return Defined(false);
    switch (page) {
    case PropPage::Label:
        // Only a name, never a property that counts as defined.
        return {clickable->GetName(0), false};
    case PropPage::Activator: {
        const CUserButtonArray* list = clickable->GetActivators();
        return Defined(list && list->GetSize() > 0);
    }
    case PropPage::Cluster: {
        auto* group = dynamic_cast<CStateGroup*>(object);
        return Defined(group && group->m_aClusters.GetSize() > 0);
    }
    case PropPage::ShiftDelay: {
        auto* group = dynamic_cast<CStateGroup*>(object);
        return Defined(group && group->m_tsDeviceWait != 0);
    }
    case PropPage::QVN: {
        QString description;
        const bool bDefined = clickable->GetSignalDescription(description, direction);
        return Described(bDefined, description, IDS_DEFINED, IDS_NOT_DEFINED);
    }
    case PropPage::Track: {
        const QString text = clickable->GetSignalStatusText(direction);
        // GetSignalStatusText returns no flag, so the text itself is compared with the "not
        // defined" string to decide on the highlight.
        return {text, text != LoadResString(IDS_NOT_DEFINED)};
    }
    default:
        break;
    }
    auto* button = dynamic_cast<CUserButton*>(object);
    if (!button)
        return Defined(false);
    if (page == PropPage::Action) {
        // The action page has no property of its own: it reports the status of the sub-page for
        // the current action. No action and both kinds of send fall to ActionQVN, the same choice
        // as in OnActionChanged, and the two must stay alike.
        const DWORD action = button->m_nAction;
        const PropPage shown = action == ACTION_MACRO      ? PropPage::ActionMacro
                               : action == ACTION_RUN      ? PropPage::ActionRun
                               : action == ACTION_KEYBOARD ? PropPage::ActionKeybd
                                                           : PropPage::ActionQVN;
        return ButtonStatus(shown, *button);
    }
    return ButtonStatus(page, *button);
}

QList<SHEET_PAGE> SheetPagesFor(CObject* object)
{
    // A state group is a button group too: it is tested first.
    if (dynamic_cast<CStateGroup*>(object)) {
        // An entry holds the page, its direction and a title id that replaces the template's
        // title. Directions 1 and 2 turn one page kind into two pages, each with its own title.
        return {{PropPage::Label},        {PropPage::ShiftDelay},     {PropPage::QVN, 1, 2273},
                {PropPage::QVN, 2, 2274}, {PropPage::Track, 1, 2275}, {PropPage::Track, 2, 2276},
                {PropPage::Cluster},      {PropPage::Activator}};
    }
    if (dynamic_cast<CButtonGroup*>(object))
        return {{PropPage::Label}, {PropPage::Activator}};
    // An object of no known kind gets no pages, which OpenFor answers with a beep.
    if (!dynamic_cast<CUserButton*>(object))
        return {};
    QList<SHEET_PAGE> pages = {{PropPage::Label}, {PropPage::Action}};
    if (dynamic_cast<CStateButton*>(object))
        pages.append({PropPage::Track, 0, 2277});
    pages.append({{PropPage::Trig}, {PropPage::Key}, {PropPage::Time}, {PropPage::Activator}});
    return pages;
}

// Returns row numbers of kActionRows, not actions. A state button is not offered the hold row, so
// it gets 0, 1, 3, 4, 5.
QList<int> ActionRowsFor(const CUserButton& button)
{
    QList<int> rows;
    for (int row = 0; row < int(kActionRows.size()); ++row) {
        if (row != kHoldRow || !dynamic_cast<const CStateButton*>(&button))
            rows.append(row);
    }
    return rows;
}

const ACTION_ROW& ActionRow(int row)
{
    return kActionRows.at(size_t(row));
}

// ---------------------------------------------------------------------------------------------------------------

CPropSheetPage::CPropSheetPage(PropPage page, CObject* object, CPropSheetMain* sheet, int direction, QWidget* pParent)
    : QGroupBox(pParent), m_page(page), m_pObject(object), m_pSheet(sheet), m_nDirection(direction)
{
    const PAGE_TEMPLATE& tpl = TemplateOf(page);
    setObjectName(QString::number(tpl.templateId));
    setTitle(QString::fromLatin1(tpl.title));
    if (!*tpl.title)
        setFlat(true);
    auto* layout = new QVBoxLayout(this);
    if (tpl.tipId) {
        QString tip = LoadResString(tpl.tipId);
        // This tip has a place for the kind of object, filled before the cut below, so the
        // inserted word counts towards the 79 characters.
        if (tpl.tipId == IDS_TIP_ACTIVATORS)
            tip = tip.arg(LoadResString(dynamic_cast<CButtonGroup*>(object) ? IDS_BUTTONGROUP_TIP : IDS_BUTTON));
        setToolTip(tip.left(kMaxTipChars));
    }
    // Only the action page ends here. It has no status label, which RefreshPage allows for, and
    // its own constructor adds the combo box and sub-pages.
    if (!tpl.setId)
        return;
    m_pStatus = new CSheetText(LoadResString(IDS_NOT_DEFINED), this, OwnStatusTexts());
    m_pStatus->setObjectName(QString::number(tpl.statusId));
    m_pStatus->setToolTip(toolTip());
    m_pSet = new QPushButton(QStringLiteral("Set"), this);
    m_pSet->setObjectName(QString::number(tpl.setId));
    m_pSet->setToolTip(toolTip());
    // Keeps Enter in the sheet from pressing a page's Set button.
    m_pSet->setAutoDefault(false);
    connect(m_pSet, &QPushButton::clicked, this, &CPropSheetPage::OnSetClicked);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pStatus, 1);
    row->addWidget(m_pSet);
    layout->addLayout(row);
    if (page == PropPage::Trig) {
        // Shown by the template but never used.
        auto* disable = new QCheckBox(QStringLiteral("Disable"), this);
        disable->setObjectName(QStringLiteral("1054"));
        disable->setEnabled(false);
        layout->addWidget(disable);
    }
    // Inside this constructor the call runs CPropSheetPage's own version, even for an action page
    // under construction.
    RefreshPage();
}

UINT CPropSheetPage::GetTemplateId() const
{
    return TemplateOf(m_page).templateId;
}

UINT CPropSheetPage::HelpTopic() const
{
    return m_page == PropPage::ShiftDelay ? kHelpTopicStateShiftDelayPage : GetTemplateId();
}

void CPropSheetPage::RefreshPage()
{
    const PAGE_STATUS status = PageStatus(m_page, m_pObject, m_nDirection);
    // Kept before the label test, so a page without a label still knows its status.
    m_strStatus = status.text;
    m_bHighlighted = status.highlighted;
    if (!m_pStatus)
        return;
    m_pStatus->setText(m_strStatus);
    // A defined property shows in the highlight colours.
    m_pStatus->setAutoFillBackground(m_bHighlighted);
    // Starts from the page's own palette each time, so a property that is no longer defined loses
    // its highlight.
    QPalette colours = palette();
    if (m_bHighlighted) {
        colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
        colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
    }
    m_pStatus->setPalette(colours);
}

// Runs the editor of the page's property and then shows the new status. Pages with an object
// command go through RunObjectCommand; the others are told apart by page kind. The editors are
// expected to return only when they are finished, since the status is read right after them.
void CPropSheetPage::OnSetClicked()
{
    auto* button = dynamic_cast<CUserButton*>(m_pObject);
    CPanelHost& panel = PanelHost();
    // The run-program and keyboard dialogs register with the main window, which disables the sheet.
    if (m_page == PropPage::ActionRun || m_page == PropPage::ActionKeybd) {
        if (button)
            m_page == PropPage::ActionRun ? panel.RunRunAction(button) : panel.RunKeyboardAction(button);
    } else {
        // Disables the sheet while the editor runs; the SetEditing(0) below must be reached on
        // each path through this branch, or the sheet would stay disabled.
        m_pSheet->SetEditing(1);
        if (const UINT command = CommandOf(m_page)) {
            RunObjectCommand(m_pObject, command, m_nDirection);
        } else if (m_page == PropPage::Label) {
            // A group opens its appearance dialog directly, while other objects go through the
            // command.
            if (auto* group = dynamic_cast<CButtonGroup*>(m_pObject))
                group->RunAppearance();
            else
                RunObjectCommand(m_pObject, ID_EDIT_APPEARANCE, 0);
        } else if (m_page == PropPage::Activator) {
            if (CQuilvaneButton* clickable = AsClickable(m_pObject))
                panel.EditButtonList(ButtonListEdit::Activators, m_pObject, clickable->GetActivators());
        } else if (auto* group = dynamic_cast<CStateGroup*>(m_pObject); group && m_page == PropPage::Cluster) {
            panel.EditButtonList(ButtonListEdit::Cluster, group, &group->m_aClusters);
            // Runs whatever the editor answered, because just opening it can drop refused entries
            // from m_aClusters.
            group->ResetClusters();
        } else if (group && m_page == PropPage::ShiftDelay) {
            // Mode 2 opens only minutes and seconds, but locked hours and days are joined back in.
            // A delay of 3700 seconds opens as 1 hour, 1 minute, 40 seconds; changing the seconds
            // to 50 stores 3710.
            CClickDelayTimeDialog delay(group->m_tsDeviceWait, 2, MainWindow());
            if (Prompts().RunModal(delay) == IDOK)
                group->m_tsDeviceWait = JoinDelay(delay.m_fields);
        }
        m_pSheet->SetEditing(0);
    }
    // A sub-page's editor may change the action too (a command signal makes it a send).
    if (auto* action = qobject_cast<CPropSheetAction*>(parentWidget()))
        action->RefreshPage();
    else
        RefreshPage();
}

bool CPropSheetPage::event(QEvent* event)
{
    // The type matches the one OnRefreshProperties builds, the message number added to
    // QEvent::User. Each page swallows the event, but only the time page reads its object again.
    if (event->type() == QEvent::User + int(UM_REFRESH_PROPERTIES)) {
        if (m_page == PropPage::Time)
            RefreshPage();
        return true;
    }
    return QGroupBox::event(event);
}

// ---------------------------------------------------------------------------------------------------------------

CPropSheetAction::CPropSheetAction(CUserButton* button, CPropSheetMain* sheet, QWidget* pParent)
    : CPropSheetPage(PropPage::Action, button, sheet, 0, pParent), m_pButton(button), m_pCombo(new QComboBox(this))
{
    m_pCombo->setObjectName(QString::number(IDC_ACTION));
    m_pCombo->setToolTip(toolTip());
    for (int row : ActionRowsFor(*button))
        m_pCombo->addItem(LoadResString(ActionRow(row).textId), row);
    layout()->addWidget(m_pCombo);
    auto* subPages = new QGridLayout;
    subPages->setContentsMargins(0, 0, 0, 0);
    // The four sub-pages share one grid cell, and OnActionChanged leaves one of them visible, so
    // they replace each other in place.
    for (PropPage page : {PropPage::ActionQVN, PropPage::ActionMacro, PropPage::ActionRun, PropPage::ActionKeybd}) {
        auto* sub = new CPropSheetPage(page, button, sheet, 0, this);
        subPages->addWidget(sub, 0, 0);
        m_subPages.append(sub);
    }
    // The cast holds because the base constructor installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(subPages);
    SelectCurrentAction();
    OnActionChanged();
    // Connected last: adding the first item makes the combo box select it, and a connected slot
    // would write that row's action into the button.
    connect(m_pCombo, &QComboBox::currentIndexChanged, this, &CPropSheetAction::OnActionChanged);
}

void CPropSheetAction::SelectCurrentAction()
{
    // Blocked so that showing the button's action does not count as the user choosing one.
    const QSignalBlocker quiet(m_pCombo);
    // Clears the selection first, so an action the list does not offer ends with nothing selected
    // instead of a wrong entry.
    m_pCombo->setCurrentIndex(-1);
    for (int i = 0; i < m_pCombo->count(); ++i) {
        if (ActionRow(m_pCombo->itemData(i).toInt()).action == m_pButton->m_nAction) {
            m_pCombo->setCurrentIndex(i);
            break;
        }
    }
}

void CPropSheetAction::OnActionChanged()
{
    // Without a selection (an action the list does not offer) the button keeps its action.
    if (m_pCombo->currentIndex() >= 0)
        m_pButton->m_nAction = ActionRow(m_pCombo->currentData().toInt()).action;
    // Read back from the button, which covers both a new choice and an action kept without a
    // selection.
    const DWORD action = m_pButton->m_nAction;
    const PropPage shown = action == ACTION_MACRO      ? PropPage::ActionMacro
                           : action == ACTION_RUN      ? PropPage::ActionRun
                           : action == ACTION_KEYBOARD ? PropPage::ActionKeybd
                                                       : PropPage::ActionQVN;
    for (CPropSheetPage* sub : m_subPages)
        sub->setVisible(sub->Page() == shown);
    // The hidden sub-pages may hold old texts; each is refreshed when its action is selected.
    if (CPropSheetPage* sub = ShownSubPage())
        sub->RefreshPage();
}

void CPropSheetAction::RefreshPage()
{
    // An editor may have changed the action, so the combo box follows the button first.
    // OnActionChanged then writes the same action back and switches the sub-page.
    SelectCurrentAction();
    OnActionChanged();
    CPropSheetPage::RefreshPage();
}

CPropSheetPage* CPropSheetAction::ShownSubPage() const
{
    for (CPropSheetPage* sub : m_subPages) {
        // isHidden() rather than isVisible(): until the sheet itself is shown, isVisible() is
        // false for each child, and the constructor already needs the answer through
        // OnActionChanged.
        if (!sub->isHidden())
            return sub;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------

CPropSheetMain::CPropSheetMain(QWidget* pParent) : QDialog(pParent)
{
    // First of the sheet's children: the main window's messages find it.
    new CSheetMessages(this);
    setObjectName(QString::number(IDD));
    // The main window has to stay usable beside the sheet.
    setModal(false);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The topic is worked out when F1 is pressed, so it follows the focus.
    connect(help, &QShortcut::activated, this, [this] { Prompts().Help(DialogHelpContext(HelpTopic())); });
}

// The innermost page that holds the focus answers; outside the pages, the sheet's topic for its object.
UINT CPropSheetMain::HelpTopic() const
{
    for (const QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (const auto* page = qobject_cast<const CPropSheetPage*>(w))
            return page->HelpTopic();
    }
    return dynamic_cast<CStateGroup*>(m_pObject)    ? kHelpTopicPropSheetStateGroup
           : dynamic_cast<CButtonGroup*>(m_pObject) ? kHelpTopicPropSheetButtonGroup
                                                    : kHelpTopicPropSheetUserButton;
}

CPropSheetMain::~CPropSheetMain()
{
    if (g_pRunningSheet == this)
        g_pRunningSheet = nullptr;
}

CPropSheetMain* CPropSheetMain::Active()
{
    return g_pRunningSheet;
}

// Meant to be called once per sheet, as it installs the layout and the pages for this object. It
// returns only after the sheet has closed.
void CPropSheetMain::OpenFor(CQuilvaneButton* object)
{
    m_pObject = dynamic_cast<CObject*>(object);
    const QList<SHEET_PAGE> pages = SheetPagesFor(m_pObject);
    // Returns before anything is registered, so no sheet counts as running.
    if (pages.isEmpty()) {
        Prompts().Beep();
        return;
    }
    const UINT kind = dynamic_cast<CStateGroup*>(m_pObject)    ? IDS_STATEGROUP
                      : dynamic_cast<CButtonGroup*>(m_pObject) ? IDS_BUTTONGROUP
                                                               : IDS_BUTTON;
    setWindowTitle(SheetCaption(kind));
    auto* layout = new QVBoxLayout(this);
    // The sheet takes the size of its contents and cannot be resized, so switching to a taller
    // sub-page adjusts it by itself.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A strut sets the least width of a vertical layout without adding an item.
    layout->addStrut(SheetWidth(font()));
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(kIconGap);
    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("65535"));
    m_pIcon->setFixedSize(kSmallIcon, kSmallIcon);
    m_pIcon->setAlignment(Qt::AlignCenter);
    m_pLabel = new CSheetText(QString(), this);
    m_pLabel->setObjectName(QString::number(IDC_LABEL));
    m_pLabel->installEventFilter(this);
    top->addWidget(m_pIcon);
    top->addWidget(m_pLabel, 1);
    layout->addLayout(top);
    // Null for groups. It is used only for the action page, which SheetPagesFor lists for a
    // CUserButton alone.
    auto* button = dynamic_cast<CUserButton*>(m_pObject);
    for (const SHEET_PAGE& row : pages) {
        CPropSheetPage* page = row.page == PropPage::Action
                                   ? new CPropSheetAction(button, this, this)
                                   : new CPropSheetPage(row.page, m_pObject, this, row.direction, this);
        if (row.titleId)
            page->setTitle(LoadResString(row.titleId));
        layout->addWidget(page);
        m_pages.append(page);
    }
    // A window that shows the object must not outlive it: whatever deletes it closes the sheet first.
    m_hObject = ClickableHandle(object);
    SetClickableGoneListener(this, [this](LPARAM handle) {
        if (handle == m_hObject)
            CloseSheet();
    });
    RunSheet();
    Finish();
}

void CPropSheetMain::Finish()
{
    // The listener goes first, so a later deletion cannot call into a sheet that has finished.
    SetClickableGoneListener(this, nullptr);
    hide();
    if (g_pRunningSheet == this)
        g_pRunningSheet = nullptr;
    // From here on GetObject() has nothing to give and SetEditing finds no object.
    m_pObject = nullptr;
    m_hObject = 0;
    if (g_pMainDlg)
        g_pMainDlg->SetActivePropSheet(nullptr);
    else
        g_pActivePropSheet = nullptr;
}

void CPropSheetMain::RunSheet()
{
    // A new window does not know its frame before it is shown: the sheet reopens where it was left when its
    // client area is put back where it was.
    if (g_pMainDlg) {
        const RECT& last = g_pMainDlg->m_rcPropSheet;
        // An empty rectangle means no earlier position is known, and the sheet docks beside the
        // main window. Otherwise the stored client corner is used with the present size, as the
        // pages may differ from last time.
        if (last.right > last.left && last.bottom > last.top)
            setGeometry(QRect(g_pMainDlg->m_ptPropSheetClient, size()));
        else
            g_pMainDlg->DockDialogBeside(this);
    }
    // Decided after the sheet has been placed and before it shows, because the answer depends on
    // whether the two windows overlap.
    KeepAboveMainWindowWhereOver();
    show();
    // Opened by the pointer, the sheet leaves the keys with the panel; opened by keys, it takes them.
    if (QWidget* main = MainWindow(); main && !LastInputWasKey())
        main->activateWindow();
    // Set before SetEditing(0), which gives a field the focus only while the sheet is running.
    m_bRunning = true;
    g_pRunningSheet = this;
    // Also the first fill of the label and the icon.
    SetEditing(0);
    if (g_pMainDlg)
        g_pMainDlg->SetActivePropSheet(this);
    else
        g_pActivePropSheet = this;
    QEventLoop loop;
    // CloseSheet ends the loop through this pointer. The loop is local, so the pointer is cleared
    // as soon as exec() returns.
    m_pLoop = &loop;
    loop.exec();
    m_pLoop = nullptr;
}

// Beside the main window, a window without owner, transient for the program as a whole: a window manager that
// minimises a window together with the one it is transient for (openbox) minimises it alone. Where the screen
// has no room beside the window the sheet lies over it, and is transient for it, which keeps it above the window.
void CPropSheetMain::KeepAboveMainWindowWhereOver()
{
    const QWidget* main = MainWindow();
    // Forces the native window to exist; before that windowHandle() is null.
    winId();
    const bool over = main && main->windowHandle() && geometry().intersects(WindowFrame(*main));
    windowHandle()->setTransientParent(over ? main->windowHandle() : nullptr);
}

// Brackets each editor run from OnSetClicked: 1 disables the sheet and brings the object's panel
// forward, 0 enables it and reads the name and icon again, as the editor may have changed them.
void CPropSheetMain::SetEditing(BOOL bEditing)
{
    // No label means OpenFor has not built the sheet.
    if (!m_pLabel)
        return;
    // While this is set, CGetClickDialog::WaitForClick refuses to start.
    g_bModalEditActive = bEditing ? 1 : 0;
    if (bEditing)
        m_pField = focusWidget(); // disabled, the sheet loses it; the field takes it back afterwards
    setEnabled(!bEditing);
    CQuilvaneButton* clickable = AsClickable(m_pObject);
    if (!clickable)
        return;
    if (bEditing) {
        // The editor needs the object's window: its panel comes to the front.
        if (g_pMainDlg && g_pMainDlg->GetCurrentDevice() != clickable->GetDevice())
            g_pMainDlg->SelectTabOf(m_pObject);
        return;
    }
    m_pLabel->setText(QStringLiteral("[") + clickable->GetName(1) + QStringLiteral("] / ") +
                      clickable->GetDeviceName());
    RefreshIcon();
    if (m_bRunning)
        FocusField();
}

// The field that had the focus last, else the first one.
void CPropSheetMain::FocusField()
{
    // Taking the field out of m_pField makes it serve once, and the QPointer turns null if the
    // widget was deleted meanwhile.
    QPointer<QWidget> field = std::exchange(m_pField, nullptr);
    if (!field)
        field = focusWidget();
    // The remembered Set button may sit on a sub-page that the editor's change of action has
    // hidden, so it is checked before use.
    if (field && field != this && field->isVisible() && field->isEnabled()) {
        field->setFocus();
        return;
    }
    // With the focus on the sheet itself, the next child is the first in tab order.
    setFocus();
    focusNextChild();
}

// Returns the width the icon takes, 16 + 2 = 18 pixels, or 0 when the object has none and the
// label is hidden.
int CPropSheetMain::RefreshIcon()
{
    CQuilvaneButton* clickable = AsClickable(m_pObject);
    const QIcon icon = clickable ? clickable->GetIcon(0) : QIcon();
    if (icon.isNull()) {
        m_pIcon->clear();
        m_pIcon->hide();
        return 0;
    }
    m_pIcon->setPixmap(icon.pixmap(kSmallIcon, kSmallIcon));
    m_pIcon->show();
    return kSmallIcon + kIconGap;
}

// Only asks the sheet to end; Finish() runs later, when OpenFor gets control back. The close
// button, Escape, the registered close callback and the deletion of the object all come here.
void CPropSheetMain::CloseSheet()
{
    // Several of these can arrive for one closing; only the first stores the position and ends the
    // loop.
    if (!m_bRunning)
        return;
    m_bRunning = false;
    if (g_pMainDlg) {
        const QRect frame = WindowFrame(*this);
        // QRect's right() and bottom() name the last pixel inside, while RECT stores the edge
        // after it. A frame at 100 with a width of 200 has right() 299 and stores 300.
        g_pMainDlg->m_rcPropSheet = RECT{frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
        // RunSheet places the sheet by its client area, so that corner is kept apart from the
        // frame.
        g_pMainDlg->m_ptPropSheetClient = geometry().topLeft();
    }
    // A page's editor that waits for panel clicks ends first.
    if (g_bModalEditActive)
        CancelMainClickSink();
    // exit() does not return into RunSheet at once; the loop ends when control comes back to it,
    // after a nested editor loop has ended.
    if (m_pLoop)
        m_pLoop->exit(IDCANCEL);
    hide();
}

void CPropSheetMain::OnRefreshProperties()
{
    if (!m_bRunning)
        return;
    // One event on the stack serves all pages, as sendEvent delivers at once and takes no
    // ownership. findChildren also finds the sub-pages inside the action page.
    QEvent refresh(QEvent::Type(QEvent::User + int(UM_REFRESH_PROPERTIES)));
    for (CPropSheetPage* page : findChildren<CPropSheetPage*>())
        QCoreApplication::sendEvent(page, &refresh);
}

void CPropSheetMain::closeEvent(QCloseEvent* event)
{
    // Ignored so that Qt does not close the window itself; CloseSheet stores the position and ends
    // the loop.
    event->ignore();
    CloseSheet();
}

// Escape arrives here. QDialog's own version would hide the sheet and leave RunSheet's loop
// running.
void CPropSheetMain::reject()
{
    CloseSheet();
}

bool CPropSheetMain::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the label brings the object's panel to the front.
    if (watched == m_pLabel && event->type() == QEvent::MouseButtonRelease && g_pMainDlg && GetObject())
        g_pMainDlg->SelectTabOf(GetObject());
    return QDialog::eventFilter(watched, event);
}

void CPropSheetMain::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    TellGuidanceOfSheet();
}

void CPropSheetMain::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        TellGuidanceOfSheet();
}

// A tip showing may point at what the sheet now covers, or the user turned to the sheet: the tip goes.
void CPropSheetMain::TellGuidanceOfSheet()
{
    // Moves made while the sheet is not running, such as its placing before it shows, are not
    // reported.
    if (g_pMainDlg && m_bRunning)
        g_pMainDlg->OnGuidanceEvent(kGuidanceSheet, 2);
}

// ---------------------------------------------------------------------------------------------------------------

void RegisterButtonPropSheet()
{
    PROPERTY_SHEET_EDITORS editors;
    editors.open = [](CQuilvaneButton* object) {
        // The sheet lives on the stack for the whole opening, since OpenFor blocks until it has
        // closed.
        CPropSheetMain sheet(MainWindow());
        sheet.OpenFor(object);
    };
    editors.close = [] {
        // Without a running sheet there is nothing to close. Otherwise this ends the loop, and the
        // open callback then destroys the sheet.
        if (CPropSheetMain* sheet = CPropSheetMain::Active())
            sheet->CloseSheet();
    };
    editors.shown = []() -> CObject* {
        CPropSheetMain* sheet = CPropSheetMain::Active();
        return sheet ? sheet->GetObject() : nullptr;
    };
    editors.timeSchedule = [](CQuilvaneButton* object) -> BOOL {
        auto* button = dynamic_cast<CUserButton*>(object);
        if (!button)
            return 0;
        CTimeSchedDialog dialog(MainWindow());
        // The dialog gets a pointer to the button's own trigger, not a copy, so the button must
        // live as long as the dialog runs.
        dialog.m_pTrigger = &button->m_timeTrigger;
        dialog.m_rcAnchor = button->GetLayoutRect(1);
        return Prompts().RunModal(dialog) == IDOK;
    };
    SetPropertySheetEditors(std::move(editors));
}
