// The manual has a section of its own for every help context the program can open. The contexts are read out of
// the sources, as the program chooses them: a window's template id (IDD) on the help base, a help topic (a UINT
// constant named "...Help...") on the help base, a context given whole (a DWORD constant named "...Help..."),
// and a context written out whole (0x20xxx) where a file prompt is opened.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace
{

constexpr unsigned kHelpBase = 0x20000;
const QString kSourceDir = QStringLiteral(QVN4_FIXTURES_DIR "/../..");
const QStringList kWindowFolders = {QStringLiteral("app"), QStringLiteral("editors"), QStringLiteral("panels"),
                                    QStringLiteral("remote")};

QString ReadText(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return QString::fromUtf8(file.readAll());
}

// Each context with the file and name it was found under.
QMap<unsigned, QString> HelpContextsInSources()
{
    static const QRegularExpression kTemplate(QStringLiteral("\\bIDD\\s*=\\s*(\\d+)"));
    static const QRegularExpression kConstant(
        QStringLiteral("\\b(UINT|DWORD)\\s+(\\w*Help\\w*)\\s*=\\s*(0x[0-9A-Fa-f]+|\\d+)"));
    static const QRegularExpression kWhole(QStringLiteral("\\b0x20[0-9A-Fa-f]{3}\\b"));
    QMap<unsigned, QString> contexts;
    for (const QString& folder : kWindowFolders) {
        const QDir dir(kSourceDir + '/' + folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files)) {
            const QString text = ReadText(dir.filePath(name));
            const QString where = folder + '/' + name;
            for (const auto& m : kTemplate.globalMatch(text))
                contexts.insert(kHelpBase + m.captured(1).toUInt(), where + " IDD");
            for (const auto& m : kConstant.globalMatch(text)) {
                const unsigned value = m.captured(3).toUInt(nullptr, 0);
                if (value == 0 || value == kHelpBase)
                    continue; // "none" and the base itself
                contexts.insert(m.captured(1) == u"UINT" ? kHelpBase + value : value, where + ' ' + m.captured(2));
            }
            for (const auto& m : kWhole.globalMatch(text)) {
                if (m.captured(0).toUInt(nullptr, 16) != kHelpBase)
                    contexts.insert(m.captured(0).toUInt(nullptr, 16), where + ' ' + m.captured(0));
            }
        }
    }
    return contexts;
}

// The text of the section that holds the anchor "context-<n>", without its markup; empty when there is none.
QString SectionText(const QString& manual, unsigned context)
{
    const qsizetype anchor = manual.indexOf(QStringLiteral("id=\"context-%1\"").arg(context));
    if (anchor < 0)
        return QString();
    const qsizetype start = manual.lastIndexOf(QStringLiteral("<section"), anchor);
    const qsizetype end = manual.indexOf(QStringLiteral("</section>"), anchor);
    if (start < 0 || end < 0 || manual.lastIndexOf(QStringLiteral("</section>"), anchor) > start)
        return QString();
    return QTextDocumentFragment::fromHtml(manual.mid(start, end - start)).toPlainText().simplified();
}

TEST(HelpManual, EveryContextTheProgramOpensHasItsSection)
{
    const QMap<unsigned, QString> contexts = HelpContextsInSources();
    ASSERT_TRUE(contexts.contains(kHelpBase + 110)) << "the main window's context is read from the sources";
    const QString manual = ReadText(kSourceDir + "/resources/help/Quilvane2.html");
    for (auto it = contexts.cbegin(); it != contexts.cend(); ++it) {
        const QString text = SectionText(manual, it.key());
        // A heading and at least a sentence under it.
        EXPECT_GE(text.split(' ', Qt::SkipEmptyParts).size(), 8)
            << "context-" << it.key() << " (" << qPrintable(it.value()) << ") has no section of its own";
    }
}

// Each anchor is on one element only, so a context cannot land in two places.
TEST(HelpManual, AnchorsAreUnique)
{
    const QString manual = ReadText(kSourceDir + "/resources/help/Quilvane2.html");
    static const QRegularExpression kAnchor(QStringLiteral("id=\"(context-\\d+)\""));
    QSet<QString> seen;
    for (const auto& m : kAnchor.globalMatch(manual)) {
        EXPECT_FALSE(seen.contains(m.captured(1))) << qPrintable(m.captured(1));
        seen.insert(m.captured(1));
    }
}

} // namespace
