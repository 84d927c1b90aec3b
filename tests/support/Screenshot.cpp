/*
 * Renders a widget to an image, rejects it when the sampled pixels all have one colour, and
 * otherwise saves it in the help images folder, which is created when needed.
 */
#include "support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace
{

// A window that drew nothing grabs as one flat colour.
bool HasDrawing(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    // Samples every second row and column, about a quarter of the pixels, and stops at the first
    // difference.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace

QString SaveScreenshot(QWidget& widget, const QString& name)
{
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    if (image.isNull() || !HasDrawing(image))
        return QStringLiteral("nothing drawn for ") + name;
    const QDir folder(QStringLiteral(QVN4_HELP_IMAGES_DIR));
    const QString path = folder.filePath(name);
    if (!QDir().mkpath(folder.path()) || !image.save(path))
        return QStringLiteral("cannot write ") + path;
    return QString();
}
