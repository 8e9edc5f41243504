// The core as a shared library: another program loads it by name and finds exactly the C entry
// points, usable before start-up.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(SharedLibrary, ExportsTheCInterfaceAndNothingElse) {
    // Never unloaded: the core keeps process-wide state for the life of the process.
    std::unique_ptr<void, int (*)(void*)> library(
        dlopen(QV_CORE_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), dlclose);
    ASSERT_NE(library, nullptr) << dlerror();

    for (const char* name :
         {"set_utility_version", "quillmar_vantic_init", "quillmar_vantic_export_logs_json",
          "quillmar_vantic_free_cstring", "register_write_text_callback",
          "register_utility_event_callback", "utility_ws_send_message"}) {
        EXPECT_NE(dlsym(library.get(), name), nullptr) << name;
    }
    // Internal C++ symbols stay hidden.
    EXPECT_EQ(dlsym(library.get(), "_ZN6vantic16get_tokio_handleEv"), nullptr);

    using ExportFn = char* (*)();
    using FreeFn = void (*)(char*);
    using SendFn = bool (*)(const char*);
    auto export_logs =
        reinterpret_cast<ExportFn>(dlsym(library.get(), "quillmar_vantic_export_logs_json"));
    auto free_text = reinterpret_cast<FreeFn>(dlsym(library.get(), "quillmar_vantic_free_cstring"));
    auto send = reinterpret_cast<SendFn>(dlsym(library.get(), "utility_ws_send_message"));

    char* text = export_logs();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "[]");
    free_text(text);
    // Before start-up a send is refused as while disconnected, and the host process goes on.
    EXPECT_FALSE(send("{\"type\":\"getpersonalinfo\",\"data\":{}}"));
}

}  // namespace
