// The client's building blocks that need no connection: UTF-8 checking, the preview cut, the
// connection event text and the outbound queue under concurrent producers.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <string>
#include <thread>
#include <vector>

#include "utils/websocketclient/doorbell.hpp"
#include "utils/websocketclient/event_delivery.hpp"
#include "utils/websocketclient/outbound_queue.hpp"
#include "utils/websocketclient/outbound_send.hpp"
#include "utils/common/utf8_check.hpp"

namespace {

// One table row: name labels failures through SCOPED_TRACE, bytes is the input, and error is the
// exact text utf8_error must return.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: valid
};

TEST(Utf8Error, NamesTheFirstBadSequenceAndWhereItStarts) {
    // The rows fix the message format. For a bad byte, the count is the bytes of its sequence read
    // before it, and at least one. So a bad third byte of a three-byte character gives "2 bytes
    // from index 1". A lead byte that can never start a sequence, or whose second byte is out of
    // its allowed range, gives 1. "incomplete" is reported only when the input ends mid-sequence
    // with no bad byte before the end.
    const std::vector<Utf8Case> cases = {
        {"ascii", "plain text", ""},
        {"two three and four byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ""},
        {"empty", "", ""},
        {"stray continuation byte", "ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"byte that never starts a sequence", "\xFF",
         "invalid utf-8 sequence of 1 bytes from index 0"},
        {"overlong lead byte", "\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"bad second byte", "\xC3\x28", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"bad third byte", "x\xE2\x82\x28", "invalid utf-8 sequence of 2 bytes from index 1"},
        {"bad fourth byte", "\xF0\x9F\x98\x28", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"surrogate", "\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"overlong three byte form", "\xE0\x80\xAF",
         "invalid utf-8 sequence of 1 bytes from index 0"},
        {"cut after lead byte", "ab\xE2", "incomplete utf-8 byte sequence from index 2"},
        {"cut inside sequence", "ab\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"bad byte before the end wins", "\xE2\x28",
         "invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = vantic::utf8_error(c.bytes);
        if (c.error.empty()) {
            // The streamed *error is evaluated only when the check fails, that is when an error is
            // present, so it never reads an empty optional.
            EXPECT_FALSE(error.has_value()) << *error;
        } else {
            // value_or turns a wrongly valid answer into a readable mismatch instead of a throw.
            EXPECT_EQ(error.value_or("<valid>"), c.error);
        }
    }
}

// The limit counts bytes, and the cut moves back to the start of any character that would cross
// it.
TEST(Utf8Prefix, CutsAtTheLimitButNeverInsideACharacter) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // With 119 ASCII bytes before the three-byte euro, the euro would fill bytes 119 to 121, so
    // 119 remain. With 117 bytes before it, the euro ends exactly at 120 and stays, and only the
    // final b is dropped.
    const struct {
        std::string text;
        std::size_t limit;
        std::size_t expected_size;
    } cases[] = {
        {"short", 120, 5},
        {std::string(120, 'a'), 120, 120},
        {std::string(121, 'a'), 120, 120},
        {std::string(119, 'a') + euro, 120, 119},  // the euro sign would straddle the cut
        {std::string(117, 'a') + euro + "b", 120, 120},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantic::utf8_prefix(c.text, c.limit).size(), c.expected_size) << c.text;
    }
}

// Compared as exact text, so the lack of spaces and the order of data before type are part of what
// is checked.
TEST(ConnectionEvent, IsCompactJsonWithKeysInAscendingOrder) {
    EXPECT_EQ(vantic::connection_event_text(true),
              R"({"data":{"connected":true},"type":"connection"})");
    EXPECT_EQ(vantic::connection_event_text(false),
              R"({"data":{"connected":false},"type":"connection"})");
}

TEST(OutboundQueue, KeepsEachProducersOrderLosesNothingAndRefusesBeyondCapacity) {
    // io is never run in this test; the bell is only handed its executor.
    boost::asio::io_context io;
    vantic::Doorbell bell(io.get_executor());
    vantic::OutboundQueue queue(vantic::kOutboundCapacity, bell);

    // Four producers of 2000 texts each, 8000 in all, push "producer:index" so the consumer can
    // tell who sent each text and in which place.
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            // i advances only on Queued, so each index is pushed exactly once however often the
            // queue refuses.
            for (int i = 0; i < kPerProducer;) {
                // Full is the only refusal; the producer simply tries again.
                if (queue.try_push(std::to_string(p) + ":" + std::to_string(i)) ==
                    vantic::PushResult::Queued) {
                    ++i;
                }
            }
        });
    }
    std::vector<int> next(kProducers, 0);
    int taken = 0;
    // The main thread is the one consumer and polls without waiting. A lost text would keep this
    // loop from reaching 8000, and a duplicate or swapped text fails the order check below.
    while (taken < kProducers * kPerProducer) {
        if (auto text = queue.try_pop()) {
            const auto colon = text->find(':');
            const int producer = std::stoi(text->substr(0, colon));
            // Only the order within one producer is checked; texts of different producers may
            // interleave freely.
            ASSERT_EQ(std::stoi(text->substr(colon + 1)), next[producer])
                << "order of " << producer;
            ++next[producer];
            ++taken;
        }
    }
    for (auto& t : producers)
        t.join();
    // All 8000 texts were taken and every producer has finished, so nothing may remain.
    EXPECT_FALSE(queue.has_items());

    // Filling to exactly capacity must succeed every time, and the next push is refused. One pop,
    // which returns the oldest "x", frees a slot for exactly one more.
    for (std::size_t i = 0; i < vantic::kOutboundCapacity; ++i) {
        ASSERT_EQ(queue.try_push("x"), vantic::PushResult::Queued);
    }
    EXPECT_EQ(queue.try_push("one too many"), vantic::PushResult::Full);
    EXPECT_EQ(queue.try_pop(), "x");
    EXPECT_EQ(queue.try_push("fits again"), vantic::PushResult::Queued);
}

}  // namespace
