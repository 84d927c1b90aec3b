/*
 * Lets application code run without a display: one offscreen QApplication per process, and wait
 * boxes that ignore their text.
 */
#include "FuzzSupport.h"

#include "app/Quilvane2App.h"
#include "app/WaitBoxView.h"

#include <QApplication>
#include <memory>

namespace
{

class CSilentWaitBox : public IWaitBoxView
{
public:
    void SetText(const QString&) override {}
    void BringToFront() override {}
};

} // namespace

void EnsureFuzzApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and the argv pointer, so these must outlive this
    // call.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the process
}

void SilenceWaitBox()
{
    theApp.SetWaitBoxFactory([] { return std::make_unique<CSilentWaitBox>(); });
}
