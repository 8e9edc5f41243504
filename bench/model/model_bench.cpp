// Targets: decrypting a 1 KiB vault text within 10 us; decoding a "macfirstthreecredentials"
// event of 1,000 passes within 10 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "passphrase_cipher.hpp"
#include "utility_payloads.hpp"
#include "utility_vocabulary.hpp"

namespace quillmar {
namespace {

// Fixtures are encrypted and then decrypted with this one passphrase.
constexpr std::string_view kPassphrase = "correct horse battery staple";

void BM_DecryptOneKiBText(benchmark::State& state) {
    const std::string plaintext(1024, 'x');
    // Encryption happens once, outside the loop, so only decryption is timed.
    const std::string encrypted = cryptoJSEncrypt(plaintext, kPassphrase).value();
    for (auto _ : state) {
        auto decrypted = cryptoJSDecrypt(encrypted, kPassphrase);
        benchmark::DoNotOptimize(decrypted);
    }
    // The reported rate counts 1024 plaintext bytes per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_DecryptOneKiBText)->Unit(benchmark::kMicrosecond);

// A pass as the desktop app lists it: its item text encrypted with the passphrase.
std::string passJson(int id, const std::string& encryptedItem) {
    // The id sets both the uid suffix and the name. For example, id 3 gives uid
    // "5f0c9a1e-8d0b-4f7e-9a43-100000000003". The escaped slashes are valid JSON.
    return R"({"id":)" + std::to_string(id) + R"(,"uid":"5f0c9a1e-8d0b-4f7e-9a43-)" +
           std::to_string(100000000000 + id) + R"(","name":"Service )" + std::to_string(id) +
           R"(","url":"https:\/\/login.service)" + std::to_string(id) +
           R"(.example\/signin","onlyble":false,"data":")" + encryptedItem +
           R"(","passtype":"password","passperiod":"90"})";
}

std::string firstThreeCredentialsEvent(int passes) {
    const std::string item =
        R"({"version":1,"uid":"5f0c9a1e","name":"Service","typeofmaindata":"credentials",)"
        R"("fields":"U2FsdGVkX1+0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh==",)"
        R"("onlyble":false,"createdate":"2024-01-02 10:00:00","updatedate":"2024-01-03 11:00:00"})";
    // One encrypted item is shared by every pass, so building the event costs a single encryption.
    const std::string encryptedItem = cryptoJSEncrypt(item, kPassphrase).value();
    std::string text = R"({"type":"macfirstthreecredentials","data":{"credentials":[)";
    for (int i = 0; i < passes; ++i) {
        // A comma goes before every pass except the first, which keeps the array valid JSON.
        if (i > 0) {
            text += ',';
        }
        text += passJson(i + 1, encryptedItem);
    }
    return text + "]}}";
}

void BM_DecodeFirstThreeCredentialsEvent(benchmark::State& state) {
    const std::string text = firstThreeCredentialsEvent(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each iteration decodes in two stages: first the envelope and its type, then the typed
        // payload from the envelope's data.
        auto envelope = decodeUtilityEventEnvelope(text);
        if (!envelope || lookupUtilityEventType(envelope.value().type) !=
                             UtilityEventType::macFirstThreeCredentials) {
            state.SkipWithError("envelope did not decode");
            break;
        }
        auto response = decodeUtilityPayload<FirstThreeCredentialsResponse>(*envelope.value().data);
        // Fewer decoded credentials than the argument fails the run, so a partial decode is never
        // timed.
        if (!response || response->credentials.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("passes did not decode");
            break;
        }
        benchmark::DoNotOptimize(response);
    }
    // Bytes processed are iterations times the full event size, not only the credential data.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["event_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeFirstThreeCredentialsEvent)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmar

BENCHMARK_MAIN();
