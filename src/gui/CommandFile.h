#pragma once
// Command files and saved receive files: plain files of raw bytes, with no
// header and no encoding of their own.
#include <optional>

#include <QString>

#include "codec/ByteString.h"

// The filter of the Open, Save, Save As and receive-area Save dialogs.
inline constexpr const char* TextFileFilter = "Text file(*.txt)";
inline constexpr const char* CommandFileFilter = "Text file(*.txt);;Any file(*.*)";

// The whole file; nothing when it cannot be read.
std::optional<ByteString> ReadCommandFile(const QString& path);

// Creates or replaces the file with exactly `bytes`; false when it cannot be
// created or written completely.
bool WriteCommandFile(const QString& path, ByteView bytes);

// The name to write when the user chose `chosen` in a save dialog: with the
// text-file filter the file name is turned to lower case and gets ".txt"
// unless it already ends so.  The folders stay as they are, since on this
// system their case matters.
QString SaveNameFor(const QString& chosen, bool textFileFilter);
