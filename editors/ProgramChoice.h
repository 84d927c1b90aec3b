#pragma once
// What the keyboard action and run-program dialogs share to choose a program: the selection list with its
// "Set" button, the program's icon and display name, the folders the file chooser opens in, the file chooser
// itself, dropped files, and a receiver of numbered messages for the dialog (the chooser's Help button, the
// keystroke engine's reports).
#include "platform/MessageLayer.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

// The rows that open the file chooser, and the folder each opens in.
enum class ProgramFolder { StartMenu = 1, StartMenuAllUsers = 2, Documents = 3 };
QString ProgramFolderPath(ProgramFolder folder);

// The program's own file chooser over owner in the folder, with the title of that string: hidden read-only
// files, Help button, the file must exist, and links are chosen as themselves. helpContext holds the
// chooser's help context while it is open. Empty when cancelled.
QString ChooseProgramFile(QWidget* owner, ProgramFolder folder, UINT titleId, DWORD& helpContext);

// The dialog takes files dropped on it from now on: the first local file of a drop goes to take. Drops end with
// setAcceptDrops(false).
void AcceptFileDrops(QWidget* dialog, std::function<void(const QString&)> take);

// The program group's controls, named by their ids; "Set" is enabled for every row but the first.
struct PROGRAM_CHOICE {
    QListWidget* list = nullptr;
    QPushButton* set = nullptr;
    QLabel* icon = nullptr;
    QLineEdit* name = nullptr;
};
struct PROGRAM_CHOICE_IDS {
    int list;
    int set;
    int icon;
    int name;
};
PROGRAM_CHOICE MakeProgramChoice(QWidget* dialog, const QStringList& rows, const PROGRAM_CHOICE_IDS& ids, UINT tipId);
// Shows the program's icon and display name; false (both emptied) when the desktop cannot describe it.
bool ShowProgramFile(const PROGRAM_CHOICE& controls, const QString& path);

// Hands a dialog's numbered messages to a function; a child of the dialog, so the dialog is found as the
// owner of the file chooser's Help button.
class CDialogMessages : public CMessageTarget
{
    Q_OBJECT
public:
    using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;
    CDialogMessages(QObject* parent, Handler handler) : CMessageTarget(parent), m_handler(std::move(handler)) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return m_handler ? m_handler(message, wParam, lParam) : 0;
    }

private:
    Handler m_handler;
};
