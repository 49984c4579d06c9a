#pragma once
// Finds a window's control by its object name, the name its handlers and the
// manual know it by.  A missing control ends the test run with its name, as
// every test that asks for one would otherwise crash on a null pointer.
#include <QObject>
#include <QtGlobal>

template <typename Control>
Control* FindControl(const QObject& window, const char* name)
{
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (!control)
        qFatal("%s has no control named %s", window.metaObject()->className(), name);
    return control;
}
