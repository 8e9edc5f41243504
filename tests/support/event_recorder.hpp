#pragma once
// The application's side of the utility-event callback in tests: records every event, can
// answer false, and can hold the calling thread on a chosen event to stall the client.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv_test {

class EventRecorder {
  public:
    static EventRecorder& instance();
    // The C callback to register; it reports to instance().
    static bool callback(const char* text);

    std::vector<std::string> events() const;
    std::size_t size() const;
    bool wait_until(const std::function<bool(const std::vector<std::string>&)>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Events from index `from` on that equal `text`.
    int count_from(std::size_t from, const std::string& text) const;
    // Waits until count_from(from, text) reaches `count`.
    bool wait_for_count(std::size_t from, const std::string& text, int count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    void set_answer(bool answer);
    // The next event equal to `text` holds its caller until release(); waits until held.
    void stall_on(std::string text);
    bool wait_until_stalled(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void release();

  private:
    EventRecorder() = default;
    struct State;
    State& state() const;
};

inline const std::string kConnectedEvent = R"({"data":{"connected":true},"type":"connection"})";
inline const std::string kDisconnectedEvent = R"({"data":{"connected":false},"type":"connection"})";

}  // namespace qv_test
