#include "dispatch/dispatcher.hpp"

#include <algorithm>
#include <cmath>

namespace quillmar::dispatch {

Duration durationFromSeconds(double seconds) {
    if (!(seconds > 0.0)) {
        return Duration::zero();  // negative and NaN delays mean "now"
    }
    const double nanoseconds = std::round(seconds * 1e9);
    if (nanoseconds >= static_cast<double>(Duration::max().count())) {
        return Duration::max();
    }
    return Duration(static_cast<Duration::rep>(nanoseconds));
}

}  // namespace quillmar::dispatch

namespace quillmar::dispatch {

void Dispatcher::asyncAfter(std::shared_ptr<DispatchQueue> queue, Duration delay,
                            std::shared_ptr<DispatchWorkItem> item) {
    const MonotonicTime start = now();
    delay = std::max(delay, Duration::zero());
    // A far deadline saturates instead of wrapping into the past.
    const MonotonicTime deadline =
        delay >= MonotonicTime::max() - start ? MonotonicTime::max() : start + delay;
    asyncAt(std::move(queue), deadline, std::move(item));
}

}  // namespace quillmar::dispatch
