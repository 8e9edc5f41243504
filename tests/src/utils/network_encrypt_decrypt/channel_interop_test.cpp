// The key agreement and the cipher against an independent implementation (WebCrypto in a Node
// process started here): a key agreed there and an envelope sealed there open here, and the
// reverse.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"
#include "utils/websocketclient/client_keys.hpp"
#include "utils/websocketclient/wire_messages.hpp"

namespace vantic {
namespace {

// A child process with its standard input and output connected to us, line by line.
class LinePeer {
  public:
    // started() stays false if either pipe cannot be made. Both pipes are close-on-exec, so the
    // child keeps only the two ends dup2 puts on its standard input and output, which lose that
    // flag.
    LinePeer(const char* program, const std::string& argument) {
        std::array<int, 2> to_child{-1, -1};
        std::array<int, 2> from_child{-1, -1};
        if (pipe2(to_child.data(), O_CLOEXEC) != 0 || pipe2(from_child.data(), O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            execlp(program, program, argument.c_str(), static_cast<char*>(nullptr));
            // This runs only when execlp fails; _exit ends the child with status 127 without
            // running exit handlers or flushing stdio buffers copied from the test process.
            _exit(127);
        }
        // The parent closes the child's ends, so a read sees end of file when the child exits
        // instead of waiting on its own open write end.
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        output_ = from_child[0];
    }

    // Closing input_ first lets the child see end of input; SIGTERM and waitpid then stop and reap
    // it so no child process outlives the test.
    ~LinePeer() {
        if (input_ >= 0) {
            close(input_);
        }
        if (output_ >= 0) {
            close(output_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    LinePeer(const LinePeer&) = delete;
    LinePeer& operator=(const LinePeer&) = delete;

    bool started() const { return pid_ > 0; }

    // It appends the newline the peer splits on and loops because write may accept only part of
    // the text; on an error it gives up silently, and the next read_line then returns nothing.
    void write_line(const std::string& line) {
        const std::string text = line + "\n";
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = write(input_, text.data() + written, text.size() - written);
            if (n <= 0) {
                return;
            }
            written += static_cast<std::size_t>(n);
        }
    }

    // The next line, or nothing when the peer ends or stays silent for 30 s.
    std::optional<std::string> read_line() {
        // Lines already buffered are returned before reading again, so several lines arriving in
        // one read come back one per call.
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd ready{output_, POLLIN, 0};
            // Zero means the 30 s passed and a negative value means an error; both end the wait
            // with no line.
            if (poll(&ready, 1, 30'000) <= 0) {
                return std::nullopt;
            }
            std::array<char, 4096> chunk{};
            const ssize_t n = read(output_, chunk.data(), chunk.size());
            // Zero bytes means the child closed its output, so a final partial line with no
            // newline is never returned.
            if (n <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk.data(), static_cast<std::size_t>(n));
        }
    }

  private:
    // pid_ stays -1 until a successful fork; input_ is the write end of the child's standard
    // input, output_ the read end of its standard output, and buffer_ keeps bytes read past the
    // last returned newline.
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

TEST(ChannelInterop, AgreesAndExchangesEnvelopesWithWebCrypto) {
    // The script path is fixed at build time by QV_TEST_SOURCE_DIR; the peer's first line is a
    // JSON object carrying its public key.
    LinePeer peer("node", std::string(QV_TEST_SOURCE_DIR) + "/webcrypto_peer.mjs");
    ASSERT_TRUE(peer.started());
    const std::optional<std::string> hello = peer.read_line();
    ASSERT_TRUE(hello) << "node did not start the peer script (is node on PATH?)";

    // The peer's key arrives as the desktop app's would: inside a "doKeyExchange" frame.
    const std::string frame = R"({"type":"doKeyExchange","data":{"publickey":)" +
                              nlohmann::json::parse(*hello)["publickey"].dump() + "}}";
    // Passing the key through the wire-message decoder checks that it has the shape the client
    // accepts before the agreement uses it.
    const auto message = decode_utility_ws_message(frame);
    ASSERT_TRUE(message.ok()) << message.error().text;
    const JsonWebKey& peer_key = std::get<DoKeyExchangeData>(message.value()).publickey;

    const auto own = generate_client_keypair();
    ASSERT_TRUE(own.ok());
    const auto secret = compute_shared_secret_client(own.value(), peer_key);
    ASSERT_TRUE(secret.ok()) << secret.error().display();
    // Both sides must derive the same session key text, and the peer echoes its own back for
    // comparison below.
    const std::string session_key = derive_session_key(secret.value());

    // Both texts carry bytes beyond ASCII, so the envelope round trip covers them in each
    // direction.
    const std::string request = "{\"type\":\"getpersonalinfo\",\"data\":{\"q\":\"\xC3\xA9\"}}";
    const std::string reply =
        "{\"type\":\"generalevent\",\"data\":\"\xE2\x9C\x93 \xF0\x9F\x94\x91\"}";
    const auto sealed = network_encrypt(request, session_key);
    ASSERT_TRUE(sealed.ok());
    // One line gives the peer the client's public key to derive the same key, the sealed request
    // to open, and the reply text to seal back.
    peer.write_line(nlohmann::json{
        {"publickey", own.value().public_jwk().to_json()},
        {"envelope", sealed.value()},
        {"reply",
         reply}}.dump());

    // The answer holds the peer's session key, the request it opened and the reply it sealed; no
    // line means the peer failed or fell silent.
    const std::optional<std::string> answer_line = peer.read_line();
    ASSERT_TRUE(answer_line) << "the peer could not open the envelope";
    const nlohmann::json answer = nlohmann::json::parse(*answer_line);
    EXPECT_EQ(answer["session_key"], session_key);
    EXPECT_EQ(answer["opened"], request);
    const auto opened = network_decrypt(answer["envelope"].get<std::string>(), session_key);
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    EXPECT_EQ(opened.value(), reply);
}

}  // namespace
}  // namespace vantic
