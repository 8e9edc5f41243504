// Peak memory of the utility client while whatever listens on its port sends large frames before
// any key is agreed. Each case runs in a fresh process (so peaks do not mix): that process forks
// the peer, a bare WebSocket server that sends the case's frames and then a "client_id", starts
// the real client through the C interface, waits until the peer has heard the client's answer
// (every frame before it has been handled) and every log record is written, and prints its peak
// resident set (VmHWM).
//
// Cases: near-8 MiB "encrypted" frames for no agreed key, back to back and 50 ms apart; 8 MiB
// records of many small values with "type" before "data" and after it.
//
// Optional argument: the number of encrypted frames (default 60).

#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "client/bench_support.hpp"
#include "quillmar_vantic.h"
#include "support/loopback_ports.hpp"
#include "utils/logger/log_msg.hpp"
#include "utils/websocketclient/utility_client_config.hpp"

namespace {

using qv_bench::FigureOutput;

constexpr std::size_t kFrameBytes = 8 * 1024 * 1024 - 1024;  // under the client's read limit
constexpr int kRecordFrames = 3;

struct Case {
    const char* name;
    std::string (*frame)();
    int frames;
    std::chrono::milliseconds gap;
};

std::string encrypted_frame() {
    const std::string head = R"({"type":"encrypted","data":{"payload":")";
    const std::string tail = R"("}})";
    return head + std::string(kFrameBytes - head.size() - tail.size(), 'A') + tail;
}

// `data` of about kFrameBytes: `open`, `item` repeated with commas, `close`.
std::string filled(std::string_view open, std::string_view item, std::string_view close,
                   std::size_t budget) {
    std::string data(open);
    data.reserve(budget + item.size() + 1);
    while (data.size() + item.size() + close.size() + 1 < budget) {
        if (data.size() > open.size()) {
            data += ',';
        }
        data += item;
    }
    data += close;
    return data;
}

constexpr std::size_t kRecordBudget = kFrameBytes - 64;
std::string zeros_type_first() {
    return R"({"type":"encrypted","data":)" + filled("[", "0", "]", kRecordBudget) + "}";
}
std::string zeros_data_first() {
    return R"({"data":)" + filled("[", "0", "]", kRecordBudget) + R"(,"type":"encrypted"})";
}
std::string members_type_first() {
    return R"({"type":"encrypted","data":)" + filled("{", R"("k":0)", "}", kRecordBudget) + "}";
}
std::string members_data_first() {
    return R"({"data":)" + filled("{", R"("k":0)", "}", kRecordBudget) + R"(,"type":"encrypted"})";
}

long vm_hwm_kib() {
    return qv_bench::status_kib("VmHWM:");
}

// The peer: accepts one connection, sends the frames, greets the client, and ends once the
// client has answered (it handles frames in order, so every earlier frame has been handled).
[[noreturn]] void run_peer(boost::asio::ip::tcp::acceptor& acceptor, const Case& c) {
    namespace websocket = boost::beast::websocket;
    try {
        boost::asio::ip::tcp::socket socket(acceptor.get_executor());
        acceptor.accept(socket);
        websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(socket));
        ws.accept();
        ws.text(true);
        const std::string frame = c.frame();
        for (int i = 0; i < c.frames; ++i) {
            ws.write(boost::asio::buffer(frame));
            if (c.gap.count() > 0) {
                std::this_thread::sleep_for(c.gap);
            }
        }
        ws.write(boost::asio::buffer(std::string(R"({"type":"client_id","data":{"id":"b"}})")));
        boost::beast::flat_buffer buffer;
        for (;;) {
            ws.read(buffer);
            const std::string text = boost::beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            if (text.find("doKeyExchange") != std::string::npos) {
                break;
            }
        }
        ws.close(websocket::close_code::normal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer: %s\n", e.what());
        std::_Exit(1);
    }
    std::_Exit(0);
}

// One case, in a process of its own; returns its exit status.
[[noreturn]] void run_case(const Case& c) {
    FigureOutput out;
    const qv_test::PortBlock range = qv_test::free_port_block(1);
    // The peer listens before the client scans and is forked before any thread starts.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io,
                                            {boost::asio::ip::address_v4::loopback(), range.first});
    const pid_t peer = fork();
    if (peer == 0) {
        run_peer(acceptor, c);
    }
    acceptor.close();
    // Error records go to standard error; only the figures are wanted.
    if (FILE* null = std::fopen("/dev/null", "w")) {
        dup2(fileno(null), STDERR_FILENO);
        std::fclose(null);
    }

    auto& config = vantic::internal::utility_client_config();
    config.first_port = range.first;
    config.last_port = range.last;
    config.retry_wait = std::chrono::milliseconds(20);
    char* answer = quillmar_vantic_init();
    quillmar_vantic_free_cstring(answer);
    const long started = vm_hwm_kib();

    int status = 0;
    waitpid(peer, &status, 0);
    vantic::internal::wait_for_pending_log_records();
    const long peak = vm_hwm_kib();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out.print("%-34s peer failed\n", c.name);
        std::_Exit(1);
    }
    out.print("%-34s %3d frames: peak %7.1f MiB (%+7.1f MiB over start-up)\n", c.name, c.frames,
              static_cast<double>(peak) / 1024, static_cast<double>(peak - started) / 1024);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const int encrypted_frames = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::vector<Case> cases{
        {"encrypted, back to back", &encrypted_frame, encrypted_frames, {}},
        {"encrypted, 50 ms apart", &encrypted_frame, encrypted_frames,
         std::chrono::milliseconds(50)},
        {"[0,0,...], \"type\" first", &zeros_type_first, kRecordFrames, {}},
        {"[0,0,...], \"data\" first", &zeros_data_first, kRecordFrames, {}},
        {"{\"k\":0,...}, \"type\" first", &members_type_first, kRecordFrames, {}},
        {"{\"k\":0,...}, \"data\" first", &members_data_first, kRecordFrames, {}},
    };
    int failures = 0;
    for (const Case& c : cases) {
        const pid_t child = fork();
        if (child == 0) {
            run_case(c);
        }
        int status = 0;
        waitpid(child, &status, 0);
        failures += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
