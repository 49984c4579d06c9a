#pragma once
// The 32 x 32 pictures of the upper toolbar, drawn rather than shipped.
#include <QIcon>

enum class ToolbarGlyph {
    Previous,
    Next,
    Open,
    Save,
    PortSet,
    Print,
    ConfigEeprom,
    DownLoad,
    HideReceiveArea,
    ShowReceiveArea,
};

QIcon ToolbarIcon(ToolbarGlyph glyph);
