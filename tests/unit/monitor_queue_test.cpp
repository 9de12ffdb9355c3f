#include <gtest/gtest.h>

#include "monitor/list_pacer.hpp"
#include "monitor/message_queue.hpp"
#include "util/origin.hpp"

using namespace vostek;

TEST(MessageQueue, ListsCoalesceEchoesKeepOrderDiscardKeepsEchoes) {
  int wakes = 0;
  monitor::MessageQueue q([&] { ++wakes; });
  EXPECT_TRUE(q.PutEcho("a"));
  EXPECT_TRUE(q.PutUseLogList());
  EXPECT_FALSE(q.PutUseLogList());  // covered by the waiting list
  EXPECT_TRUE(q.PutEcho("b"));
  EXPECT_EQ(q.Size(), 3u);
  EXPECT_EQ(wakes, 3);

  auto e = q.TryTake();
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->useLogList);
  EXPECT_EQ(e->bytes, "a");
  e = q.TryTake();
  ASSERT_TRUE(e && e->useLogList);
  // Once taken, a new record needs a new entry: the taken one may read the log too early.
  EXPECT_TRUE(q.PutUseLogList());
  EXPECT_EQ(q.DiscardLists(), 1u);
  EXPECT_NE(q.Generation(), e->generation);  // the taken list is stale and must not be sent
  e = q.TryTake();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->bytes, "b");
  EXPECT_FALSE(q.TryTake());
  // After discarding, the next record queues a list again.
  EXPECT_TRUE(q.PutUseLogList());
  e = q.TryTake();
  ASSERT_TRUE(e && e->useLogList);
  EXPECT_EQ(e->generation, q.Generation());
}

TEST(MessageQueue, FullQueueDropsWithoutWaitingAndFinishesOnlyWhenGoneAndReplaced) {
  monitor::MessageQueue q;
  for (size_t i = 0; i < monitor::MessageQueue::kCapacity; ++i) ASSERT_TRUE(q.PutEcho("x"));
  EXPECT_FALSE(q.PutEcho("y"));
  EXPECT_FALSE(q.PutUseLogList());
  EXPECT_EQ(q.Size(), monitor::MessageQueue::kCapacity);

  q.MarkReadEnded();
  q.MarkReplaced();
  EXPECT_FALSE(q.Finished());  // what waits is still sent (and fails) first
  while (q.TryTake()) {
  }
  EXPECT_TRUE(q.Finished());

  monitor::MessageQueue current;
  current.MarkReadEnded();
  EXPECT_FALSE(current.Finished());  // the current client still receives records
}

TEST(LoopbackOrigin, OnlyTheThreeLoopbackHosts) {
  struct Case {
    const char* origin;
    bool loopback;
  } cases[] = {
      {"http://127.0.0.1:9966", true},
      {"http://localhost", true},
      {"https://LOCALHOST:1", true},
      {"http://[::1]:9966", true},
      {"http://127.0.0.1", true},
      {"http://example.com", false},
      {"http://127.0.0.1.evil.com", false},
      {"http://localhost.evil.com:9966", false},
      {"http://evil.com/127.0.0.1", false},
      {"http://127.0.0.1@evil.com", false},
      {"http://127.0.0.2", false},
      {"null", false},
      {"", false},
      {"127.0.0.1:9966", false},
      {"http://127.0.0.1:99x", false},
      {"http://[::2]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(util::IsLoopbackOrigin(c.origin), c.loopback) << c.origin;
}

TEST(OwnOrigin, OnlyTheLoopbackNamesAtTheGivenPortOverHttp) {
  struct Case {
    const char* origin;
    std::int64_t port;
    bool own;
  } cases[] = {
      {"http://127.0.0.1:9966", 9966, true},
      {"http://LocalHost:9966", 9966, true},
      {"http://[::1]:9966", 9966, true},
      {"HTTP://127.0.0.1:9966", 9966, true},
      {"http://127.0.0.1", 80, true},
      {"http://127.0.0.1:80", 80, true},
      {"http://localhost:31337", 9966, false},
      {"http://127.0.0.1:1122", 9966, false},
      {"http://127.0.0.1", 9966, false},
      {"http://127.0.0.1:", 80, false},
      {"https://127.0.0.1:9966", 9966, false},
      {"ws://127.0.0.1:9966", 9966, false},
      {"http://127.0.0.1:9966/", 9966, false},
      {"http://127.0.0.1:99660", 9966, false},
      {"http://127.0.0.1:0009966", 9966, false},
      {"http://127.0.0.1.evil.com:9966", 9966, false},
      {"http://evil.com:9966", 9966, false},
      {"null", 9966, false},
      {"", 9966, false},
  };
  for (const auto& c : cases) EXPECT_EQ(util::IsOwnOrigin(c.origin, c.port), c.own) << c.origin << " " << c.port;
}

TEST(MessageQueue, ListAtFrontOnlyForAWaitingListWithItsFirstRecordTime) {
  monitor::MessageQueue q;
  EXPECT_FALSE(q.ListAtFront());
  q.PutEcho("a");
  auto before = monitor::MessageQueue::Clock::now();
  q.PutUseLogList();
  EXPECT_FALSE(q.ListAtFront());  // the echo goes first
  q.TryTake();
  auto at = q.ListAtFront();
  ASSERT_TRUE(at);
  EXPECT_GE(*at, before);
  q.PutUseLogList();  // covered: the time stays that of the first record
  EXPECT_EQ(q.ListAtFront(), at);
}

TEST(ListPacer, HoldsEachListForEightTimesWhatTheLastOneCostCappedAtTwoSeconds) {
  using namespace std::chrono_literals;
  using Clock = monitor::ListPacer::Clock;
  const Clock::time_point t0{std::chrono::hours(1)};
  monitor::ListPacer p;
  EXPECT_EQ(p.Due(t0), t0);  // nothing sent yet: at once

  struct Case {
    Clock::duration cost, requestedAfterEnd, wait;  // wait: from the request to the due time
  } cases[] = {
      {50us, 1s, 400us},                          // a small log: practically at once
      {25ms, 1s, 200ms},                          // held from the first record it covers
      {25ms, 50ms, 200ms}, {25ms, -10ms, 210ms},  // asked while the last list was still going out
      {400ms, 5s, 2s},                            // very large log: never more than two seconds
      {-5ms, 1s, 0ms},                            // a clock that went backwards counts as no cost
  };
  for (const auto& c : cases) {
    const auto end = t0 + 10s;
    p.Sent(c.cost, end);
    const auto requested = end + c.requestedAfterEnd;
    EXPECT_EQ(p.Due(requested) - requested, c.wait) << c.cost.count();
  }
}
