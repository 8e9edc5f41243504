#pragma once
// The core library's C entry points as the shell calls them, recorded: what start-up returns,
// which text was freed, which callbacks were registered and which version was handed over.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core_bridge.hpp"

namespace qv_test {

struct FakeCore {
    // What quillmar_vantic_init returns: a fresh copy of this text, or null.
    static inline std::optional<std::string> initResult =
        R"({"success":true,"error":null,"details":null})";
    static inline char* handedOut = nullptr;
    static inline int initCalls = 0;
    static inline int frees = 0;
    static inline bool freedWhatWasHandedOut = true;
    static inline std::vector<std::string> versions;
    static inline quillmar_vantic_text_callback writeText = nullptr;
    static inline quillmar_vantic_text_callback utilityEvent = nullptr;
    static inline std::vector<std::string> calls;  // entry points in call order

    static void reset(std::optional<std::string> result) {
        initResult = std::move(result);
        handedOut = nullptr;
        initCalls = frees = 0;
        freedWhatWasHandedOut = true;
        versions.clear();
        writeText = utilityEvent = nullptr;
        calls.clear();
    }

    static quillmar::CoreEntryPoints entryPoints() {
        return {
            [](const char* version) {
                calls.push_back("set_utility_version");
                versions.emplace_back(version);
            },
            []() -> char* {
                calls.push_back("quillmar_vantic_init");
                ++initCalls;
                if (!initResult) {
                    return nullptr;
                }
                handedOut = new char[initResult->size() + 1];
                std::memcpy(handedOut, initResult->c_str(), initResult->size() + 1);
                return handedOut;
            },
            [](char* text) {
                calls.push_back("quillmar_vantic_free_cstring");
                ++frees;
                freedWhatWasHandedOut = freedWhatWasHandedOut && text == handedOut;
                delete[] text;
            },
            [](quillmar_vantic_text_callback callback) {
                calls.push_back("register_write_text_callback");
                writeText = callback;
            },
            [](quillmar_vantic_text_callback callback) {
                calls.push_back("register_utility_event_callback");
                utilityEvent = callback;
            },
        };
    }
};

}  // namespace qv_test
