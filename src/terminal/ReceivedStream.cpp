#include "terminal/ReceivedStream.h"

#include "codec/EscapeForm.h"
#include "terminal/ReceiveLog.h"

// The receive area's rules decide what is settled; only the settled part is
// written, since a stream cannot take back what it wrote.
ByteString ReceivedStream::append(ByteView bytes)
{
    pending_.append(bytes);
    const size_t settled = pending_.size() - ReceiveLog::OpenTail(pending_, hex_);
    ByteString text = ReceiveLog::Render(ByteView(pending_).substr(0, settled), hex_);
    pending_.erase(0, settled);
    return text;
}

ByteString ReceivedStream::finish()
{
    ByteString text = ReceiveLog::Render(pending_, hex_);
    pending_.clear();
    return text;
}

ByteString ReceivedStream::flush()
{
    const size_t settled = pending_.size() - ReceiveLog::OpenTail(pending_, hex_);
    ByteString text = ReceiveLog::Render(ByteView(pending_).substr(0, settled), hex_);
    // Each held byte alone, and a '<' as its escape, so that nothing after
    // it can make it part of an escape.
    for (const char byte : ByteView(pending_).substr(settled)) {
        if (byte == '<' && !hex_) {
            char escape[kEscapeLength];
            WriteEscape(escape, static_cast<unsigned char>(byte));
            text.append(escape, kEscapeLength);
        } else {
            text += ReceiveLog::Render(ByteView(&byte, 1), hex_);
        }
    }
    pending_.clear();
    return text;
}
