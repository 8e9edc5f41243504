// One running copy per user, with real processes: the lock is exclusive, dies with its holder,
// has exactly one winner among racing copies, and later copies hand their URLs to the holder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTemporaryDir>

#include "single_instance.hpp"
#include "support/child_process.hpp"

namespace {

using namespace std::chrono_literals;
using qv_test::ChildProcess;

// The probe program's path, given to this file at build time.
const std::string kProbe = QV_SINGLE_INSTANCE_PROBE;

// Each test gets its own QTemporaryDir as the lock folder, so runs never see one another's locks;
// run puts the probe path and that folder in front of the given arguments.
class SingleInstanceProcesses : public ::testing::Test {
  protected:
    std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {kProbe, folder.path().toStdString()});
        auto child = ChildProcess::start(arguments);
        EXPECT_NE(child, nullptr);
        return child;
    }

    // The probe prints "holder" only after it has the lock and is listening, so a returned child
    // can already take forwards.
    std::unique_ptr<ChildProcess> holder() {
        auto child = run({});
        EXPECT_TRUE(child->waitForLine("holder", 10s));
        return child;
    }

    // Runs a later copy to its end; its one line.
    std::string later(std::vector<std::string> arguments) {
        auto child = run(std::move(arguments));
        const auto status = child->waitForExit(10s);
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const auto lines = child->outputLines();
        return lines.empty() ? "" : lines.front();
    }

    QTemporaryDir folder;
};

TEST_F(SingleInstanceProcesses, ASecondCopyFindsTheLockBusyAndEnds) {
    auto first = holder();
    EXPECT_EQ(later({}), "forwarded 0");
    // Only arguments with a scheme are forwarded, so neither the flag nor the path counts.
    EXPECT_EQ(later({"--verbose", "/tmp/file"}), "forwarded 0");  // not URLs
    // A nullopt from waitForExit means the holder was still running 200 ms later.
    EXPECT_TRUE(first->waitForExit(200ms) == std::nullopt);       // the holder runs on
    EXPECT_EQ(first->outputLines(), std::vector<std::string>{"holder"});
}

TEST_F(SingleInstanceProcesses, AKilledHolderBlocksNoLaterStart) {
    auto first = holder();
    // SIGKILL gives the holder no chance to tidy up, so its socket file stays in the folder.
    kill(first->pid(), SIGKILL);
    first->waitForExit(10s);
    // Its socket file is left behind; the next holder replaces it and is reachable.
    auto second = holder();
    EXPECT_EQ(later({"quillmar://after-kill"}), "forwarded 1");
    EXPECT_TRUE(second->waitForLine("link quillmar://after-kill", 10s));
}

// Three rounds give the race more chances to go wrong; in each, three copies start together with
// one URL, so one should print "holder" and two "forwarded 1".
TEST_F(SingleInstanceProcesses, OfThreeRacingCopiesExactlyOneHolds) {
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<ChildProcess>> copies;
        for (int i = 0; i < 3; ++i) {
            copies.push_back(run({"quillmar://race"}));
        }
        int holders = 0, forwarded = 0;
        for (auto& copy : copies) {
            // The predicate skips any other line, such as a "link …" line from the holder.
            const auto line = copy->waitForLine(
                [](const std::string& l) { return l == "holder" || l.starts_with("forwarded"); },
                10s);
            ASSERT_TRUE(line);
            holders += *line == "holder";
            forwarded += *line == "forwarded 1";
        }
        EXPECT_EQ(holders, 1);
        EXPECT_EQ(forwarded, 2);
        for (auto& copy : copies) {
            copy->stop();
        }
    }
}

TEST_F(SingleInstanceProcesses, LaterCopiesHandTheirUrlsOverOnePerLine) {
    auto first = holder();
    EXPECT_EQ(later({}), "forwarded 0");
    EXPECT_EQ(later({"quillmar://one", "--flag", "https://two.example/p?q=1"}), "forwarded 2");
    // The literal is split because 'c', 'd' and 'e' are hex digits: written as one piece,
    // "\xafcode" would be read as a single escape.
    const std::string unicode =
        "quillmar://\xc3\xbcn\xc3\xaf"
        "code/\xe9\x9b\xaa";
    EXPECT_EQ(later({unicode}), "forwarded 1");
    EXPECT_EQ(later({"x-scheme:a\nb"}), "forwarded 1");  // a line break cannot split a URL

    // The later copies ran one after another, so once the last link is printed, the whole output
    // is compared.
    ASSERT_TRUE(first->waitForLine("link x-scheme:a%0Ab", 10s));
    EXPECT_EQ(
        first->outputLines(),
        (std::vector<std::string>{"holder", "link quillmar://one", "link https://two.example/p?q=1",
                                  "link " + unicode, "link x-scheme:a%0Ab"}));
}

// QLocalSocket in this process needs a QCoreApplication; being static, it is made once and lasts
// until the program ends.
TEST_F(SingleInstanceProcesses, TheHolderReadsAtMost64KiBPerConnection) {
    static int argc = 1;
    static char name[] = "single_instance_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    auto first = holder();

    QLocalSocket socket;
    // Connects straight to the holder's socket file, bypassing the probe's forward, so raw bytes
    // can be sent.
    socket.connectToServer(folder.filePath("probe.socket"));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // 100 KiB of 1 KiB lines: only the lines wholly inside the first 64 KiB count.
    const QByteArray line = QByteArray("quillmar://") + QByteArray(1012, 'a') + '\n';
    ASSERT_EQ(line.size(), 1024);
    QByteArray bytes;
    for (int i = 0; i < 100; ++i) {
        bytes += line;
    }
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    // Waits for the connection to end before starting the next copy.
    socket.waitForDisconnected(5000);
    // A copy after the flood is still heard.
    EXPECT_EQ(later({"quillmar://after"}), "forwarded 1");
    ASSERT_TRUE(first->waitForLine("link quillmar://after", 10s));
    int links = 0;
    for (const auto& l : first->outputLines()) {
        links += l.starts_with("link quillmar://aaa");
    }
    EXPECT_EQ(links, 64);
}

TEST(SingleInstance, AMissingFolderMakesTheLockUnavailable) {
    quillmar::SingleInstance instance(QStringLiteral("/nonexistent/quillmar-runtime"),
                                      QStringLiteral("probe"));
    std::string error;
    EXPECT_EQ(instance.acquire(&error), quillmar::SingleInstance::Outcome::unavailable);
    // The error text carries the system's message for the missing folder.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Cases that fail: a scheme may not be empty (":nothing"), may not start with a digit ("1abc:x")
// and may not hold a space ("a b:c").
TEST(SingleInstance, OnlyArgumentsWithASchemeAreUrls) {
    const std::pair<const char*, bool> cases[] = {
        {"quillmar://open", true},
        {"https://x.example", true},
        {"mailto:a@b.c", true},
        {"x-y.z+1:rest", true},
        {"/tmp/file", false},
        {"relative/path", false},
        {"--flag", false},
        {":nothing", false},
        {"1abc:x", false},
        {"a b:c", false},
        {"", false},
    };
    for (const auto& [argument, expected] : cases) {
        EXPECT_EQ(quillmar::isUrlArgument(argument), expected) << argument;
    }
}

}  // namespace
