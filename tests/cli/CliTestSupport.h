#pragma once
// A virtual printer for lumetra-cli to talk to, and the checks on what it received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliProcess.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"

inline constexpr std::string_view CommunicationTestBytes{"\x02k", 2};

class CliPrinterTest : public ::testing::Test {
protected:
    explicit CliPrinterTest(VirtualPrinterOptions options = {}) : printer(std::move(options)) {}

    // lumetra-cli with --port set to the printer, then `args`.
    std::vector<std::string> withPort(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--port", printer.devicePath()});
        return args;
    }
    CliResult run(std::vector<std::string> args, CliProcess::Options options = {})
    {
        return RunCli(withPort(std::move(args)), std::move(options));
    }

    // Everything the printer has received, once at least `size` bytes are in.
    ByteString received(size_t size)
    {
        printer.waitForReceived(size);
        return printer.transcript();
    }

    // Proves that nothing reached the printer before: a test page sent now
    // must be the first thing it received.
    void expectNothingSent()
    {
        const CliResult marker = run({"--no-test", "test-page"});
        ASSERT_EQ(marker.status, 0) << marker.err;
        EXPECT_EQ(received(2), ByteString("\x02Z", 2));
    }

    TempDir dir;
    VirtualPrinter printer;
};
