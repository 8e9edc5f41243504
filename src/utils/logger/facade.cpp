/*
 * Keeps the facade's state in two atomics, the threshold and the installed logger, which start at
 * Off and null so that nothing is logged until start-up sets both.
 */
#include "utils/logger/facade.hpp"

namespace vantic::facade {
namespace {

constinit std::atomic<LevelFilter> g_max_level{LevelFilter::Off};
constinit std::atomic<Log*> g_logger{nullptr};

}  // namespace

void set_max_level(LevelFilter filter) {
    g_max_level.store(filter, std::memory_order_relaxed);
}

LevelFilter max_level() {
    return g_max_level.load(std::memory_order_relaxed);
}

std::optional<std::string> set_logger(Log* logger) {
    Log* expected = nullptr;
    // Only a swap from null succeeds, so the first logger stays installed. Its release pairs with
    // the acquire load in dispatch, which then sees the logger fully built.
    if (g_logger.compare_exchange_strong(expected, logger, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
        return std::nullopt;
    }
    return std::string("SetLoggerError(())");
}

void dispatch(const Record& record) {
    // Before a logger is installed records go nowhere.
    Log* logger = g_logger.load(std::memory_order_acquire);
    if (logger != nullptr && logger->enabled(record.level, record.target)) {
        logger->log(record);
    }
}

}  // namespace vantic::facade
