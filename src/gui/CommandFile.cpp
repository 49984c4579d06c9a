/*
 * Reads and writes command files as raw bytes through QFile, and builds the name a save dialog's
 * choice is written under. Reading fails on an open or read error; writing fails on a short write,
 * a failed flush or an error left after closing.
 */
#include "gui/CommandFile.h"

#include <QFile>
#include <QFileInfo>

std::optional<ByteString> ReadCommandFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return ByteString(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool WriteCommandFile(const QString& path, ByteView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto size = static_cast<qint64>(bytes.size());
    const bool written = file.write(bytes.data(), size) == size && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

QString SaveNameFor(const QString& chosen, bool textFileFilter)
{
    if (!textFileFilter)
        return chosen;
    const QFileInfo info(chosen);
    QString name = info.fileName().toLower();
    if (!name.endsWith(".txt"))
        name += ".txt";
    // The folder part is cut from the chosen path by length, so only the file name is changed:
    // "D:/Cmds/Test" gives "D:/Cmds/" plus "test.txt".
    const QString folder = chosen.left(chosen.size() - info.fileName().size());
    return folder + name;
}
