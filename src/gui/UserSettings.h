#pragma once
// What the program remembers between runs, in the user's configuration
// folder ($XDG_CONFIG_HOME/lumetra/lumetra.conf, normally ~/.config).
#include <QSettings>

class UserSettings : public QSettings {
public:
    UserSettings() : QSettings(QSettings::IniFormat, QSettings::UserScope, "lumetra", "lumetra") {}
};
