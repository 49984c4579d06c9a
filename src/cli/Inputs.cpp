#include "cli/Inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/CliStatus.h"
#include "cli/Messages.h"
#include "codec/stringoperation.h"
#include "terminal/SendPages.h"
#include "printer/Download.h"

namespace {

[[noreturn]] void CannotRead(const std::string& path, int error)
{
    TellAppError(CannotOpenFileMessage(path, std::strerror(error)));
    throw CommandEnds{ExitUsage};
}

}  // namespace

ByteString ReadInputFile(const std::string& path)
{
    const bool standardInput = path == "-";
    std::unique_ptr<FILE, int (*)(FILE*)> file(standardInput ? stdin : std::fopen(path.c_str(), "rb"),
                                               standardInput ? [](FILE*) { return 0; } : std::fclose);
    if (!file)
        CannotRead(path, errno);
    ByteString bytes;
    char buffer[64 * 1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        bytes.append(buffer, n);
    if (std::ferror(file.get()))
        CannotRead(path, errno ? errno : EIO);
    return bytes;
}

ByteString CheckedCompactHex(ByteView hexView, std::string_view caption)
{
    ByteString compact;
    if (const int code = CompactHex(hexView, compact); code < 0) {
        Tell(caption, SendCheckMessage(code));
        throw CommandEnds{ExitUsage};
    }
    return compact;
}
