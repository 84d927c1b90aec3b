// Build tool: renders the program icon (SVG) as a square PNG of each size asked for, for the desktop's icon
// theme, which wants bitmaps beside the scalable icon.
//   qvn4_render_icon <icon.svg> <output folder> <size>...   writes <output folder>/<size>x<size>/quilvane2.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: qvn4_render_icon <icon.svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer svg(arguments[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "qvn4_render_icon: %s: not a readable SVG file\n", qUtf8Printable(arguments[1]));
        return 1;
    }
    for (const QString& text : arguments.mid(3)) {
        const int size = text.toInt();
        const QString folder = QStringLiteral("%1/%2x%2").arg(arguments[2]).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        if (size <= 0 || !QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/quilvane2.png"))) {
            std::fprintf(stderr, "qvn4_render_icon: cannot write %s/quilvane2.png\n", qUtf8Printable(folder));
            return 1;
        }
    }
    return 0;
}
