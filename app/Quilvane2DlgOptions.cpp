// "Program Options...": the dialog saves the options itself; a change that only holds from the next start ends
// the program, which starts itself again on the way out.
#include "app/MainDialogWindow.h"
#include "app/Quilvane2Dlg.h"

namespace
{

std::function<BOOL(QWidget*)>& ProgramOptions()
{
    static std::function<BOOL(QWidget*)> run;
    return run;
}

} // namespace

void RegisterProgramOptionsDialog(std::function<BOOL(QWidget* parent)> run)
{
    ProgramOptions() = std::move(run);
}

void CQuilvane2Dlg::RunProgramOptions()
{
    const auto& run = ProgramOptions();
    if (run && run(m_pWnd.get()))
        ExitProgram(true);
}
