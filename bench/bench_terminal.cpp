// The terminal's two heavy paths, on a loaded-or-not machine, offscreen:
//  1. receiving: the virtual printer sends 4 MiB as fast as the pseudo-terminal
//     takes it while the receive area is shown, in the text view and then in
//     the hex view; MiB/s from the first byte sent to the last byte shown, and
//     a check that the shown text stands for every byte, in order;
//  2. the send area: opening a 4 MiB command file in each view, and switching
//     the view of a 4 MiB page; seconds until the window is idle again.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <random>

#include "VirtualPrinter.h"
#include "gui/Prompt.h"
#include "codec/stringoperation.h"
#include "link/PortLink.h"
#include "gui/ByteTextEdit.h"
#include "gui/FormMain.h"

namespace {

constexpr size_t kBytes = 4u << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// What a printer sends and what command files hold: text lines, control
// bytes, zero bytes, double-byte characters and stretches of binary data.
ByteString MixedBytes()
{
    std::mt19937 rng(7);
    const auto byteIn = [&](int low, int high) {
        return static_cast<char>(std::uniform_int_distribution<int>(low, high)(rng));
    };
    ByteString bytes;
    bytes.reserve(kBytes + 64);
    while (bytes.size() < kBytes) {
        const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
        if (kind < 55)
            bytes.push_back(byteIn(0x20, 0x7E));
        else if (kind < 62)
            bytes += "\r\n";
        else if (kind < 70)
            bytes.push_back(byteIn(0x00, 0x1F));
        else if (kind < 85)
            bytes += {byteIn(0xB0, 0xD7), byteIn(0xA1, 0xFE)};
        else
            for (int i = 0; i < 8; ++i)
                bytes.push_back(byteIn(0x00, 0xFF));
    }
    bytes.resize(kBytes);
    return bytes;
}

// Answers the Open dialog with one file.
class OneFilePrompter final : public Prompter {
public:
    QString file;
    MsgAnswer message(QWidget*, const QString& caption, const QString& text, MsgIcon, MsgButtons) override
    {
        std::fprintf(stderr, "unexpected message: %s: %s\n", qPrintable(caption), qPrintable(text));
        return MsgAnswer::Ok;
    }
    QString openFileName(QWidget*, const QString&, const QString&, QString*) override { return file; }
    QString saveFileName(QWidget*, const QString&, const QString&, QString*) override { return {}; }
    void beep() override {}
};

void WaitIdle()
{
    QCoreApplication::processEvents();
}

ByteString ShownBytes(const ByteString& shown, bool hex)
{
    if (!hex)
        return TextToBytes(shown);
    ByteString compact;
    return CompactHex(shown, compact) < 0 ? ByteString("<bad hex view>") : HexToBytes(compact);
}

// The main window's controls the measurements work, by their object names.
struct Controls {
    QPushButton* clear;
    QCheckBox* sendHex;
    ByteTextEdit* receiveArea;
    QAction* open;

    explicit Controls(TMainForm& form)
        : clear(form.findChild<QPushButton*>("Button9"))
        , sendHex(form.findChild<QCheckBox*>("Cb_ShowHex"))
        , receiveArea(form.findChild<ByteTextEdit*>("MemoRecive"))
        , open(form.findChild<QAction*>("m_open"))
    {
    }
};

bool Receive(TMainForm& form, const Controls& controls, VirtualPrinter& printer, const ByteString& bytes, bool hex,
             const char* name)
{
    controls.clear->click();
    form.chooseReceiveHexView(hex);
    QElapsedTimer clock;
    clock.start();
    printer.send(bytes);
    while (form.receiveLog().bytes().size() < bytes.size() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    WaitIdle();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool whole = form.receiveLog().bytes() == bytes && ShownBytes(controls.receiveArea->text8(), hex) == bytes;
    std::printf("%s: %.2f MiB/s\n", name, bytes.size() / kMiB / seconds);
    if (!whole)
        std::printf("%s_complete: 0 bool\n", name);
    return whole;
}

double Seconds(const std::function<void()>& action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    WaitIdle();
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OneFilePrompter prompter;
    setPrompter(&prompter);
    const ByteString bytes = MixedBytes();

    VirtualPrinter printer;
    PortLink link;
    TMainForm form(link);
    constexpr uint32_t NoFlowControl = 2;
    if (!link.SerialOpen(printer.devicePath(), 115200, 8, 0, NoFlowControl, 0)) {
        std::fprintf(stderr, "cannot open %s\n", printer.devicePath().c_str());
        return 1;
    }
    link.PortOpen = true;
    form.portConnected(false);
    form.show();
    form.showReceiveArea(true);
    WaitIdle();

    const Controls controls(form);
    bool ok = Receive(form, controls, printer, bytes, false, "receive_text_view_4MiB");
    ok = Receive(form, controls, printer, bytes, true, "receive_hex_view_4MiB") && ok;
    form.showReceiveArea(false);
    controls.clear->click();

    QTemporaryDir dir;
    prompter.file = dir.filePath("commands.bin");
    QFile file(prompter.file);
    file.open(QIODevice::WriteOnly);
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();

    controls.sendHex->setChecked(false);
    std::printf("open_4MiB_text_view: %.3f s\n", Seconds([&] { controls.open->trigger(); }));
    controls.sendHex->setChecked(true);
    std::printf("open_4MiB_hex_view: %.3f s\n", Seconds([&] { controls.open->trigger(); }));
    ok = ShownBytes(form.pageText(), true) == bytes && ok;

    std::printf("switch_4MiB_page_to_text: %.3f s\n", Seconds([&] { controls.sendHex->setChecked(false); }));
    ok = ShownBytes(form.pageText(), false) == bytes && ok;
    std::printf("switch_4MiB_page_to_hex: %.3f s\n", Seconds([&] { controls.sendHex->setChecked(true); }));
    ok = ShownBytes(form.pageText(), true) == bytes && ok;

    std::printf("terminal_bytes_intact: %d bool\n", ok ? 1 : 0);
    form.hide();
    setPrompter(nullptr);
    return ok ? 0 : 1;
}
