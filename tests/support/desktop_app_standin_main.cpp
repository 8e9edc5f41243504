// The desktop-app stand-in as a program of its own, for tests that drive the real application:
//
//   desktop_app_standin --port N
//
// It serves on 127.0.0.1:N and writes one line per happening to stdout, flushed at once:
// "listening N", "connected", "session" (key agreed), "disconnected", and "plaintext <json>"
// for each message the client sent (opened first when it came sealed). It reads commands from
// stdin, one per line: "send <json>" seals that text and sends it to the newest connection,
// "quit" (or the end of stdin) ends it.

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "support/desktop_app_standin.hpp"

namespace {

std::mutex outputMutex;

// One happening per line: a line break inside the text (only possible as JSON whitespace)
// becomes a blank.
void writeLine(std::string_view what, std::string_view text) {
    std::string line(what);
    if (!text.empty()) {
        line += ' ';
        for (const char c : text) {
            line += (c == '\n' || c == '\r') ? ' ' : c;
        }
    }
    line += '\n';
    std::lock_guard lock(outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

bool parsePort(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: desktop_app_standin --port N   (N in 1..65535)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 0;
    if (argc != 3 || std::string_view(argv[1]) != "--port" || !parsePort(argv[2], port)) {
        return usage();
    }

    qv_test::DesktopAppStandin::Options options;
    options.record_traffic = false;  // the transcript goes to stdout; keep no copy
    options.on_happening = writeLine;
    std::unique_ptr<qv_test::DesktopAppStandin> standin;
    try {
        standin = std::make_unique<qv_test::DesktopAppStandin>(port, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "desktop_app_standin: cannot listen on 127.0.0.1:%u: %s\n",
                     static_cast<unsigned>(port), e.what());
        return 1;
    }
    writeLine("listening", std::to_string(port));

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line == "quit") {
            break;
        }
        if (line.starts_with("send ")) {
            standin->send_encrypted(line.substr(5));
        } else if (!line.empty()) {
            std::fprintf(stderr, "desktop_app_standin: unknown command: %s\n", line.c_str());
        }
    }
    return 0;
}
