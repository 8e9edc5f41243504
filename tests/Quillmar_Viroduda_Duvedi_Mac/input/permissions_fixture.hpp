/*
 * Builds an InputEnvironment for input-service tests out of fakes that the fixture owns. Time
 * moves only when advanceSeconds drives the virtual dispatcher. The poster and the sleep function
 * both record into the same Timeline, so a test can read key posts and sleeps in one order.
 */
#pragma once
// The input services' environment on a virtual clock with recording backends.

#include <gtest/gtest.h>

#include <memory>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "input_fakes.hpp"

namespace qv_test {

class InputServicesTest : public ::testing::Test {
  protected:
    // Each call returns a new environment that points at the same fixture members, so services
    // built from two calls share one dispatcher, logger and set of fakes. The raw dispatcher and
    // logger pointers are valid only while the fixture lives.
    quillmar::InputEnvironment environment() {
        quillmar::InputEnvironment env;
        env.dispatcher = &dispatcher;
        env.logger = &logger;
        env.permissions = permissions;
        env.clicks = clicks;
        env.keyboard = poster;
        env.alerts = presenter;
        env.sleep = recordingSleep(timeline);
        return env;
    }

    void advanceSeconds(double seconds) {
        dispatcher.advance(quillmar::dispatch::durationFromSeconds(seconds));
    }

    quillmar::dispatch::VirtualDispatcher dispatcher;
    RecordingLogger logger;
    Timeline timeline;
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeClickMonitor> clicks = std::make_shared<FakeClickMonitor>();
    std::shared_ptr<RecordingPoster> poster = std::make_shared<RecordingPoster>(timeline);
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
};

}  // namespace qv_test
