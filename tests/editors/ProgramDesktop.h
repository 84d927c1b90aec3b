#pragma once
// The desktop of the program choosers' tests: a program, a launcher in the user's application folder, a link
// to the program there, a text file that the viewer opens and a file that no program opens.
#include "ScopedXdgDesktop.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

class CProgramDesktop : public CScopedXdgDesktop
{
public:
    CProgramDesktop()
    {
        Write("sys/mime/globs2", "50:text/plain:*.txt\n");
        Write("bin/My Editor", "#!/bin/sh\n", true);
        Write("bin/Viewer", "#!/bin/sh\n", true);
        Write("data/applications/editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=\"" + Path("bin/My Editor") + "\" %F\n");
        Write("sys/applications/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" +
                                                     Path("bin/Viewer") + " %f\nMimeType=text/plain;\n");
        Write("Docs/Notes.TXT", "notes");
        Write("Docs/Odd.xyz", "?");
        QFile::link(Path("bin/My Editor"), Path("data/applications/Editor link"));
    }
};

// Drags the data onto the widget and drops it there when the widget takes the drag; whether it took it.
inline bool DropOn(QWidget* widget, QMimeData& data)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}
