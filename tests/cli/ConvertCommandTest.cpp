// convert as a filter: round trips through escape text and hex view give
// back the bytes, and a bad hex view is refused with the codec's message.
#include <gtest/gtest.h>

#include <random>

#include "CliProcess.h"
#include "codec/stringoperation.h"

namespace {

// Random bytes rich in what the codec treats specially: escapes spelled
// out, CR LF, lone CR and LF, double-byte lead bytes and zero bytes.
ByteString TrickyBytes(unsigned seed)
{
    // About one draw in three appends a single random byte; the other draws append a whole piece.
    // Over 400 draws this mixes byte sequences that look like escapes with real ones, and the
    // fixed seed makes any failure repeat exactly.
    static constexpr std::string_view Pieces[] = {"<\\x41>", "<\\X4f>", "<", "\\x", "\r\n", "\r", "\n",
                                                  "\xB0\xA1", "\x81", "\x80", std::string_view("\0", 1), "A"};
    std::mt19937 random(seed);
    ByteString bytes;
    for (int i = 0; i < 400; ++i) {
        if (random() % 3 == 0)
            bytes += static_cast<char>(random() % 256);
        else
            bytes += Pieces[random() % std::size(Pieces)];
    }
    return bytes;
}

ByteString Convert(const std::string& from, const std::string& to, const ByteString& input)
{
    // The output is returned even when the status check fails, so the round trip's final
    // comparison still shows what went wrong.
    const CliResult result = RunCli({"convert", "--from", from, "--to", to}, WithInput(input));
    EXPECT_EQ(result.status, 0) << from << " to " << to << ": " << result.err;
    return result.out;
}

TEST(ConvertCommandTest, RoundTripsGiveBackTheBytes)
{
    // Each neighbouring pair in a chain is one convert run. {"bytes", "text", "hex", "bytes"} runs
    // bytes→text, then text→hex, then hex→bytes, and compares the result with the start. The
    // text→text and hex→hex steps check that converting a form to itself keeps it decodable.
    const std::vector<std::vector<std::string>> chains = {
        {"bytes", "text", "bytes"},
        {"bytes", "hex", "bytes"},
        {"bytes", "text", "hex", "bytes"},
        {"bytes", "hex", "text", "bytes"},
        {"bytes", "text", "text", "hex", "hex", "bytes"},
    };
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const ByteString bytes = TrickyBytes(seed);
        for (const auto& chain : chains) {
            SCOPED_TRACE(::testing::PrintToString(chain) + " seed " + std::to_string(seed));
            ByteString data = bytes;
            for (size_t i = 1; i < chain.size(); ++i)
                data = Convert(chain[i - 1], chain[i], data);
            EXPECT_EQ(data, bytes);
        }
    }
}

TEST(ConvertCommandTest, WritesTheCodecsForms)
{
    // The literal is split after "\x01" because "\x01A" would be read as a single hex escape. The
    // count 11 is 1 + 1 + 6 for "<\x41>" + 2 + 1.
    const ByteString bytes("\x01" "A<\\x41>\r\n\x02", 11);
    EXPECT_EQ(Convert("bytes", "text", bytes), BytesToText(bytes));
    EXPECT_EQ(Convert("bytes", "hex", bytes), BytesToHex(bytes));
    EXPECT_EQ(Convert("text", "hex", "<\\x01>A\r\nB"), TextToHex("<\\x01>A\r\nB"));
    // The lone "1" decodes as byte 01, which text shows as <\x01>. CR LF passes through between 41
    // and 42.
    EXPECT_EQ(Convert("hex", "text", "1 41\r\n42"), "<\\x01>A\r\nB");
    // Escapes decode to raw bytes and are not written back as escapes, so <\x3c> becomes a bare
    // '<'.
    EXPECT_EQ(Convert("text", "text", "<\\x41><\\x3c>"), "A<");
}

TEST(ConvertCommandTest, RefusesABadHexViewOrForm)
{
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    };
    // Codec refusals carry the "Convert:" caption. Option errors carry the program name and a help
    // hint. "--from=hex" and "-f" count as the same option as "--from", and --port is not an
    // option of convert.
    const Case cases[] = {
        {{"--from", "hex", "--to", "bytes"}, "41 4G", "Convert: Invalid data inputed!\n"},
        {{"--from", "hex", "--to", "text"}, "41 414", "Convert: Input error, please input one or two continuous characters\n"},
        {{"--from", "hex", "--to", "bytes"}, "41\n", "Convert: Invalid data inputed!\n"},
        {{"--from", "hex"}, "41", "lumetra-cli: missing --to text|hex|bytes\nTry 'lumetra-cli convert --help'.\n"},
        {{"--from", "base64", "--to", "bytes"}, "",
         "lumetra-cli: --from must be text, hex or bytes, not 'base64'\nTry 'lumetra-cli convert --help'.\n"},
        {{"--from", "hex", "--to", "bytes", "--from", "text"}, "41",
         "lumetra-cli: option '--from' given twice\nTry 'lumetra-cli convert --help'.\n"},
        {{"--from=hex", "--to", "bytes", "-f", "hex"}, "41",
         "lumetra-cli: option '--from' given twice\nTry 'lumetra-cli convert --help'.\n"},
        {{"--port", "COM1", "--from", "hex", "--to", "bytes"}, "",
         "lumetra-cli: unknown option '--port'\nTry 'lumetra-cli convert --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "convert");
        const CliResult result = RunCli(args, WithInput(c.input));
        // Every refusal exits with status 2 and writes nothing to standard output.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
