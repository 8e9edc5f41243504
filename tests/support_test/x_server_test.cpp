// The display harness the end-to-end tests rely on: a server of our own, a window manager with
// a tray, and nothing left behind.
#include <gtest/gtest.h>

// Xlib defines macros (None, Bool, Status) that clash with gtest, so it comes second.
#include <X11/Xlib.h>

#include "support/x_server.hpp"

namespace {

TEST(XServer, StartsADisplayWithWindowManagerAndTrayAndStopsThem) {
    std::string error;
    auto server = qv_test::XServer::start({}, &error);
    ASSERT_NE(server, nullptr) << error;
    Display* d = XOpenDisplay(server->display().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DisplayWidth(d, 0), 1280);
    XCloseDisplay(d);

    EXPECT_FALSE(server->systemTrayOwned());
    ASSERT_TRUE(server->startWindowManager());
    EXPECT_TRUE(server->systemTrayOwned());

    const std::string display = server->display();
    server.reset();
    EXPECT_EQ(XOpenDisplay(display.c_str()), nullptr);
}

TEST(XServer, ExtraArgumentsReachTheServer) {
    auto server = qv_test::XServer::start({.extraArguments = {"-extension", "XTEST"}});
    ASSERT_NE(server, nullptr);
    Display* d = XOpenDisplay(server->display().c_str());
    ASSERT_NE(d, nullptr);
    int opcode = 0, event = 0, errorBase = 0;
    EXPECT_FALSE(XQueryExtension(d, "XTEST", &opcode, &event, &errorBase));
    XCloseDisplay(d);
}

TEST(XServer, TwoServersGetDifferentDisplays) {
    auto a = qv_test::XServer::start();
    auto b = qv_test::XServer::start();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->display(), b->display());
}

}  // namespace
