#include "utils/logger/dual_logger.hpp"

#include "utils/logger/log_msg.hpp"

namespace vantic {
namespace {

CoreLogLevel core_level_of(facade::Level level) {
    switch (level) {
        case facade::Level::Error:
            return CoreLogLevel::Error;
        case facade::Level::Warn:
            return CoreLogLevel::Warning;
        case facade::Level::Info:
            return CoreLogLevel::Info;
        case facade::Level::Debug:
            return CoreLogLevel::Debug;
        case facade::Level::Trace:
            return CoreLogLevel::Trace;
    }
    return CoreLogLevel::Info;
}

}  // namespace

bool DualLogger::enabled(facade::Level level, std::string_view /*target*/) const {
    return facade::level_passes(level);
}

void DualLogger::log(const facade::Record& record) {
    if (!enabled(record.level, record.target)) {
        return;
    }
    console_.log(record);
    // The prefix names the library whatever the record's target. Without a runtime log_msg
    // writes synchronously, so a record raised during a failed start-up still lands.
    log_msg("[quilmar_all_vantic] " + record.message, core_level_of(record.level), std::nullopt,
            record.file ? std::string(*record.file) : std::string("unknown"),
            record.line.value_or(0));
}

}  // namespace vantic
