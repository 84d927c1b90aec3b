#pragma once
// The user's web browser, for the manual at a section. xdg-open without a desktop environment hands a file
// URL to the file type's application as a bare path, losing the section's #fragment; the browser itself is
// given the whole URL.
#include <QStringList>

class QUrl;

// The browser's command line for the URL: the first entry of $BROWSER whose program exists (a colon-separated
// list of commands, "%s" standing for the URL, else the URL after the command), else the desktop's default
// application for web addresses, then for web pages. Empty when there is none.
QStringList BrowserCommandFor(const QUrl& url);
