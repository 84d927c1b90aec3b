#pragma once
// Stands in for the browser: while it lives, URLs of its scheme that the program opens are recorded here
// instead of being handed to the desktop.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

class CUrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit CUrlRecorder(const QString& scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "Open");
    }
    ~CUrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.append(url); }

private:
    QString m_scheme;
};
