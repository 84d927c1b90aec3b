/*
 * Constructing one pushes a wait cursor on the application's override stack and destroying it pops
 * it, so instances nest.
 */
#pragma once
#include <QCursor>
#include <QGuiApplication>

// The wait cursor while it lives.
class CWaitCursor
{
public:
    CWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~CWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
