#include <gtest/gtest.h>

#include <future>

#include "app/tray.hpp"

using namespace vostek;

TEST(TrayClicks, ClicksDuringAHandledClickAreDropped) {
  app::TrayClicks clicks;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  int handled = 0;
  ASSERT_TRUE(clicks.Click([&] {
    ++handled;
    started.set_value();
    released.wait();
  }));
  started.get_future().wait();
  // The first click is still being handled: these are dropped, not queued.
  EXPECT_FALSE(clicks.Click([&] { ++handled; }));
  EXPECT_FALSE(clicks.Click([&] { ++handled; }));
  release.set_value();
  clicks.WaitIdle();
  EXPECT_EQ(handled, 1);
  // Once the loop waits again, the next click is taken.
  EXPECT_TRUE(clicks.Click([&] { ++handled; }));
  clicks.WaitIdle();
  EXPECT_EQ(handled, 2);
}
