// The platform's threads, semaphores and thread-local slots; on both OSes (the Windows build
// runs this file too).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pthread.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace vox::platform {
namespace {

// Shared between a test and a thread it starts: the thread records its id and stack size, then
// blocks on the semaphore until the test releases it.
struct Gate {
  // Starts without a token, so Acquire blocks until the test calls Release.
  Semaphore open{false};
  std::atomic<uint32_t> id{0};
  size_t stack_bytes = 0;
};

// Thread body for StartThread; its return value 7 becomes the thread's exit status.
uint32_t WaitAtGate(void* argument) {
  auto* gate = static_cast<Gate*>(argument);
  gate->id = CurrentThreadId();
#ifndef _WIN32  // Windows reserves stacks in its own granularity: their size is not checked
  pthread_attr_t attributes;
  // Reads the running thread's actual stack size; if this fails, stack_bytes stays 0 and the stack
  // check below fails.
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &gate->stack_bytes);
    pthread_attr_destroy(&attributes);
  }
#endif
  gate->open.Acquire();
  return 7;
}

TEST(Thread, RunsWithItsStackReportsItsIdAndExitStatusOnlyAfterTheEnd) {
  Gate gate;
  auto thread = StartThread(WaitAtGate, &gate, 0x10000);
  ASSERT_NE(thread, nullptr);
  // The id is known as soon as the thread has been started.
  EXPECT_NE(thread->id(), 0u);
  EXPECT_NE(thread->id(), CurrentThreadId());

  EXPECT_FALSE(thread->Wait(20));
  EXPECT_FALSE(thread->HasEnded());
  // While the thread still runs, ExitStatus reports 259, not the 7 it will return.
  EXPECT_EQ(thread->ExitStatus(), 259u);

  gate.open.Release();
  EXPECT_TRUE(thread->Wait(UINT32_MAX));
  EXPECT_TRUE(thread->HasEnded());
  EXPECT_EQ(thread->ExitStatus(), 7u);
  EXPECT_EQ(thread->id(), gate.id.load());
#ifndef _WIN32
  EXPECT_GE(gate.stack_bytes, 0x10000u);
  // The requested 0x10000 bytes may be rounded up, but not beyond 0x40000.
  EXPECT_LT(gate.stack_bytes, 0x40000u);
#endif
}

TEST(WaitAnyThread, TimesOutWhileAllRunAndNamesTheOneThatEnded) {
  Gate first, second;
  auto a = StartThread(WaitAtGate, &first, 0x10000);
  auto b = StartThread(WaitAtGate, &second, 0x10000);
  ASSERT_TRUE(a && b);
  // The null entry in the middle must be skipped, yet it still counts in the returned index, so
  // the second thread is index 2.
  Thread* threads[] = {a.get(), nullptr, b.get()};

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitAnyThread(threads, 3, 50), -1);
  // Accepts 45 ms as a margin against the 50 ms timeout.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));

  second.open.Release();
  EXPECT_EQ(WaitAnyThread(threads, 3, 5000), 2);
  first.open.Release();
  EXPECT_TRUE(a->Wait(UINT32_MAX));
  EXPECT_TRUE(b->Wait(UINT32_MAX));
}

TEST(Semaphore, IsBinaryAndWakesAWaiterOnAnotherThread) {
  Semaphore semaphore(true);
  EXPECT_TRUE(semaphore.TryAcquire(0));
  // The only token was taken above, so a 10 ms wait fails.
  EXPECT_FALSE(semaphore.TryAcquire(10));

  // Two releases before an acquire leave one token, not two.
  semaphore.Release();
  semaphore.Release();
  EXPECT_TRUE(semaphore.TryAcquire(0));
  EXPECT_FALSE(semaphore.TryAcquire(0));

  std::atomic<bool> through{false};
  std::thread waiter([&] {
    semaphore.Acquire();
    through = true;
  });
  // Gives the waiter time to block in Acquire before the release.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(through);
  semaphore.Release();
  waiter.join();
  EXPECT_TRUE(through);
}

std::atomic<int> g_released_sum{0};
std::atomic<int> g_release_calls{0};

// Release callback of the slot: it sums the released values and counts the calls, so the test can
// tell whose values were released.
void CountRelease(void* value) {
  g_released_sum += *static_cast<int*>(value);
  ++g_release_calls;
}

struct SlotUse {
  ThreadLocalSlot* slot;
  int value;
  void* seen_before = nullptr;
  void* seen_after = nullptr;
};

// Thread body: a new thread sees null before its own Set, then its own pointer.
uint32_t UseSlot(void* argument) {
  auto* use = static_cast<SlotUse*>(argument);
  use->seen_before = use->slot->Get();
  use->slot->Set(&use->value);
  use->seen_after = use->slot->Get();
  return 0;
}

TEST(ThreadLocalSlot, KeepsOneValuePerThreadAndReleasesItWhenTheThreadEnds) {
  g_released_sum = 0;
  g_release_calls = 0;
  ThreadLocalSlot slot(CountRelease);
  int mine = 1000;
  slot.Set(&mine);

  SlotUse a{&slot, 3}, b{&slot, 40};
  auto ta = StartThread(UseSlot, &a, 0x10000);
  auto tb = StartThread(UseSlot, &b, 0x10000);
  ASSERT_TRUE(ta && tb);
  EXPECT_TRUE(ta->Wait(UINT32_MAX));
  EXPECT_TRUE(tb->Wait(UINT32_MAX));

  EXPECT_EQ(a.seen_before, nullptr);
  EXPECT_EQ(a.seen_after, &a.value);
  // Released once each, at the end of the threads that set it; ours stays.
  EXPECT_EQ(g_release_calls, 2);
  // 3 + 40 comes from the two started threads; the main thread's 1000 is not released.
  EXPECT_EQ(g_released_sum, 43);
  EXPECT_EQ(slot.Get(), &mine);
  // Clears the main thread's value before the slot goes out of scope.
  slot.Set(nullptr);
}

}  // namespace
}  // namespace vox::platform
