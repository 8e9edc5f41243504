// A program around SingleInstance for tests with real processes:
//
//   single_instance_probe <folder> [arguments...]
//
// Prints "holder" and then "link <line>" for each line later copies send, until stdin ends; or,
// when another copy holds the lock, forwards its URL arguments and prints "forwarded <n>" (or
// "forward failed"); or prints "unavailable <reason>" and exits 3.

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "single_instance.hpp"

namespace {

void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: single_instance_probe <folder> [arguments...]\n");
        return 2;
    }
    std::vector<std::string> arguments(argv + 2, argv + argc);
    quillmar::SingleInstance instance(QString::fromLocal8Bit(argv[1]), QStringLiteral("probe"));
    std::string error;
    switch (instance.acquire(&error)) {
        case quillmar::SingleInstance::Outcome::busy: {
            const auto urls = quillmar::urlArguments(arguments);
            say(instance.forward(urls) ? "forwarded " + std::to_string(urls.size())
                                       : "forward failed");
            return 0;
        }
        case quillmar::SingleInstance::Outcome::unavailable:
            say("unavailable " + error);
            return 3;
        case quillmar::SingleInstance::Outcome::holder:
            break;
    }
    if (!instance.listen([](const std::string& line) { say("link " + line); }, &error)) {
        say("listen failed " + error);
        return 4;
    }
    say("holder");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
