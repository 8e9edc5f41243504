// The channel cipher and the strict frame reader. Prints, besides Google Benchmark's table, the
// cost of a seal plus open through the channel cipher (its key schedule bound once, as the client
// uses it) as a multiple of bare AES-256-GCM on the same bytes, measured in the same run, with
// and without the cipher's two log records. The bare figure that counts binds its key once too,
// as the channel does; the one that builds a context per message is kept for comparison.
//
// The core is started first, as it always is when the client task runs the cipher: log records
// are then handed to the runtime. With --core_unstarted they are written in-line instead, the
// caller paying for all of it. Console lines of the records go to standard output, which is
// discarded; the table goes to standard error.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quillmar_vantic.h"
#include "utils/common/base64.hpp"
#include "utils/logger/log_msg.hpp"
#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"
#include "utils/websocketclient/wire_messages.hpp"

namespace {

constexpr std::size_t kMessageSize = 1024;

std::vector<std::uint8_t> key_bytes() {
    std::vector<std::uint8_t> key(32);
    RAND_bytes(key.data(), static_cast<int>(key.size()));
    return key;
}

const std::vector<std::uint8_t> kKey = key_bytes();
const std::string kKeyText = vantic::base64::encode(kKey, vantic::base64::kUrlSafeNoPad);

// An application message of 1 KiB, as the model would send it.
std::string message() {
    std::string text = R"({"type":"searchcredentials","data":{"query":")";
    text.append(kMessageSize - text.size() - 3, 'q');
    text += "\"}}";
    return text;
}

// Each iteration of the two benchmarks below queues two records. A run stays well under the
// backlog of 20,000 and starts with none, so the caller never waits for the record writer and
// what is measured is the caller's cost.
constexpr benchmark::IterationCount kIterationsPerRun = 4000;

void drain_backlog(const benchmark::State&) {
    vantic::internal::wait_for_pending_log_records();
}

void bounded(benchmark::internal::Benchmark* bench) {
    bench->Iterations(kIterationsPerRun)->Repetitions(10)->Setup(drain_backlog);
}

// The channel as the client uses it: the key schedule bound once per session key.
void BM_ChannelSealOpen(benchmark::State& state) {
    const std::string plaintext = message();
    vantic::SessionCipher cipher;
    for (auto _ : state) {
        auto sealed = cipher.seal(plaintext, kKeyText);
        auto opened = cipher.open(sealed.value(), kKeyText);
        benchmark::DoNotOptimize(opened.value().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageSize));
}
BENCHMARK(BM_ChannelSealOpen)->Apply(bounded);

// The one-shot functions, which bind the key on every call.
void BM_OneShotSealOpen(benchmark::State& state) {
    const std::string plaintext = message();
    for (auto _ : state) {
        auto sealed = vantic::network_encrypt(plaintext, kKeyText);
        auto opened = vantic::network_decrypt(sealed.value(), kKeyText);
        benchmark::DoNotOptimize(opened.value().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageSize));
}
BENCHMARK(BM_OneShotSealOpen)->Apply(bounded);

// The two log records one seal plus open writes, alone: the part of the cost that is logging.
void BM_ChannelLogRecords(benchmark::State& state) {
    const std::string plaintext = message();
    const std::string envelope = vantic::network_encrypt(plaintext, kKeyText).value();
    for (auto _ : state) {
        vantic::log_msg("network_encrypt called", vantic::CoreLogLevel::Debug,
                        nlohmann::json({{"plaintext", vantic::redacted(plaintext)}}),
                        std::string("src/utils/network_encrypt_decrypt"), 1);
        vantic::log_msg("network_decrypt called", vantic::CoreLogLevel::Debug,
                        nlohmann::json({{"encrypted_data", envelope}}),
                        std::string("src/utils/network_encrypt_decrypt"), 1);
    }
}
BENCHMARK(BM_ChannelLogRecords)->Apply(bounded);

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// What the bare seal+open figures work on: the message, its additional data, and room for the
// sealed and opened bytes, the nonce and the tag.
struct BareBuffers {
    const std::string plaintext = message();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(plaintext.data());
    const int size = static_cast<int>(plaintext.size());
    static constexpr unsigned char aad[] = {'n', 'v', 'n'};
    std::vector<unsigned char> sealed = std::vector<unsigned char>(plaintext.size());
    std::vector<unsigned char> opened = std::vector<unsigned char>(plaintext.size());
    unsigned char nonce[12];
    unsigned char tag[16];
};

// AES-256-GCM with a fresh context and nonce per message, nothing else.
void BM_BareAesGcmSealOpen(benchmark::State& state) {
    BareBuffers b;
    for (auto _ : state) {
        int length = 0;
        RAND_bytes(b.nonce, sizeof b.nonce);
        {
            CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, kKey.data(), b.nonce);
            EVP_EncryptUpdate(ctx.get(), nullptr, &length, b.aad, sizeof b.aad);
            EVP_EncryptUpdate(ctx.get(), b.sealed.data(), &length, b.in, b.size);
            EVP_EncryptFinal_ex(ctx.get(), b.sealed.data() + length, &length);
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, b.tag);
        }
        {
            CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, kKey.data(), b.nonce);
            EVP_DecryptUpdate(ctx.get(), nullptr, &length, b.aad, sizeof b.aad);
            EVP_DecryptUpdate(ctx.get(), b.opened.data(), &length, b.sealed.data(), b.size);
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, b.tag);
            benchmark::DoNotOptimize(
                EVP_DecryptFinal_ex(ctx.get(), b.opened.data() + length, &length));
        }
        benchmark::DoNotOptimize(b.opened.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageSize));
}
// Repeated like the channel figures it is set against, so that one noisy stretch decides neither.
BENCHMARK(BM_BareAesGcmSealOpen)->Iterations(kIterationsPerRun)->Repetitions(10);

// AES-256-GCM as the channel binds it: one context per direction, given the cipher and the key
// once; per message only a fresh nonce.
void BM_BareAesGcmKeyBoundSealOpen(benchmark::State& state) {
    BareBuffers b;
    const CipherCtx seal_ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const CipherCtx open_ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (EVP_EncryptInit_ex(seal_ctx.get(), EVP_aes_256_gcm(), nullptr, kKey.data(), nullptr) != 1 ||
        EVP_DecryptInit_ex(open_ctx.get(), EVP_aes_256_gcm(), nullptr, kKey.data(), nullptr) != 1) {
        state.SkipWithError("cipher contexts not set up");
        return;
    }
    for (auto _ : state) {
        int length = 0;
        RAND_bytes(b.nonce, sizeof b.nonce);
        EVP_EncryptInit_ex(seal_ctx.get(), nullptr, nullptr, nullptr, b.nonce);
        EVP_EncryptUpdate(seal_ctx.get(), nullptr, &length, b.aad, sizeof b.aad);
        EVP_EncryptUpdate(seal_ctx.get(), b.sealed.data(), &length, b.in, b.size);
        EVP_EncryptFinal_ex(seal_ctx.get(), b.sealed.data() + length, &length);
        EVP_CIPHER_CTX_ctrl(seal_ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, b.tag);

        EVP_DecryptInit_ex(open_ctx.get(), nullptr, nullptr, nullptr, b.nonce);
        EVP_DecryptUpdate(open_ctx.get(), nullptr, &length, b.aad, sizeof b.aad);
        EVP_DecryptUpdate(open_ctx.get(), b.opened.data(), &length, b.sealed.data(), b.size);
        EVP_CIPHER_CTX_ctrl(open_ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, b.tag);
        if (EVP_DecryptFinal_ex(open_ctx.get(), b.opened.data() + length, &length) != 1) {
            state.SkipWithError("the sealed message did not open");
            break;
        }
        benchmark::DoNotOptimize(b.opened.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageSize));
}
BENCHMARK(BM_BareAesGcmKeyBoundSealOpen)->Iterations(kIterationsPerRun)->Repetitions(10);

// A typical incoming "encrypted" frame: the envelope of a 1 KiB message, as a string member.
void BM_DecodeEncryptedFrame(benchmark::State& state) {
    const std::string frame =
        vantic::build_encrypted_frame(vantic::network_encrypt(message(), kKeyText).value());
    for (auto _ : state) {
        auto decoded = vantic::decode_utility_ws_message(frame);
        benchmark::DoNotOptimize(
            std::get<vantic::EncryptedPayload>(decoded.value()).payload.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_DecodeEncryptedFrame);

// Keeps the real and CPU time per iteration of every run it shows.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            // A repeated benchmark counts by its median, a single run by itself.
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpu_times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpu_times;
};

}  // namespace

int main(int argc, char** argv) {
    // The console lines of log records are not what is measured.
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
        dup2(devnull, STDOUT_FILENO);
        close(devnull);
    }
    bool start_core = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--core_unstarted") == 0) {
            start_core = false;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    if (start_core) {
        quillmar_vantic_free_cstring(quillmar_vantic_init());
    }
    // Repetitions of the channel and the bare figures interleaved, so that a noisy stretch of
    // the machine weighs on both alike.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave.data());
    int arg_count = static_cast<int>(args.size());
    benchmark::Initialize(&arg_count, args.data());
    RecordingReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios by real time, and by the calling thread's CPU time, which a machine shared with
    // other load inflates less (preemption is not counted).
    const auto print_ratios = [](const std::map<std::string, double>& times, const char* by) {
        const auto time_of = [&](const char* name) {
            const auto found = times.find(name);
            return found == times.end() ? 0.0 : found->second;
        };
        const double channel = time_of("BM_ChannelSealOpen");
        const double bound = time_of("BM_BareAesGcmKeyBoundSealOpen");
        const double per_message_context = time_of("BM_BareAesGcmSealOpen");
        const double logging = time_of("BM_ChannelLogRecords");
        if (channel > 0 && bound > 0) {
            std::cerr << "seal+open of 1 KiB through the channel cipher, by " << by << ": "
                      << channel / bound
                      << "x bare AES-256-GCM with its key bound once (target: at most 3x)\n";
            if (logging > 0) {
                std::cerr << "  without its two log records: " << (channel - logging) / bound
                          << "x; the records alone: " << logging / bound << "x\n";
            }
        }
        if (channel > 0 && per_message_context > 0) {
            std::cerr << "  against bare AES-256-GCM with a context per message: "
                      << channel / per_message_context << "x\n";
        }
    };
    print_ratios(reporter.times, "real time");
    print_ratios(reporter.cpu_times, "CPU time");
    benchmark::Shutdown();
    return 0;
}
